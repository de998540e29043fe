#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"

// The toolbar's message boxes and prompts on Qt, owned by a window (the strip). Later
// work may put its own login dialog behind Prompts.
class QtMessageBoxes final : public platform::ui::MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner);
    platform::ui::Answer Show(const platform::ui::MessageBox& box) override;

private:
    QPointer<QWidget> m_owner;
};

class QtPrompts final : public platform::ui::Prompts {
public:
    explicit QtPrompts(QWidget* owner);
    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest& request) override;
    bool Confirm(platform::ui::Confirmation question) override;

private:
    QPointer<QWidget> m_owner;
};
