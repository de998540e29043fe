#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"

// The toolbar's message boxes and prompts on Qt, owned by a window (the strip), or by
// none for the ones that stand on their own. A box or prompt is made on the heap and
// goes with its owner: when a page closes the owner's window while it is up, it ends as
// dismissed (the box's cancel answer, a cancelled log-in). Once the owner is gone,
// nothing more is shown for it: a flow that finishes after its window closed stays quiet.
class QtMessageBoxes final : public platform::ui::MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner);
    platform::ui::Answer Show(const platform::ui::MessageBox& box) override;

private:
    QPointer<QWidget> m_owner;
    const bool m_owned;
};

class QtPrompts final : public platform::ui::Prompts {
public:
    explicit QtPrompts(QWidget* owner);
    platform::ui::LoginAnswer AskLogin(const platform::ui::LoginRequest& request) override;
    bool Confirm(platform::ui::Confirmation question) override;

private:
    QPointer<QWidget> m_owner;
    const bool m_owned;
};
