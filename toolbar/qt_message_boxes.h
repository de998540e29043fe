#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/message_box.h"

// The toolbar's message boxes on Qt, owned by a window (the strip), or by none for the
// ones that stand on their own. A box is made on the heap and goes with its owner: when a
// page closes the owner's window while it is up, it ends as dismissed (the box's cancel
// answer). Once the owner is gone, nothing more is shown for it: a flow that finishes
// after its window closed stays quiet. (The band's prompts are BandPrompts.)
class QtMessageBoxes final : public platform::ui::MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* owner);
    platform::ui::Answer Show(const platform::ui::MessageBox& box) override;

private:
    QPointer<QWidget> m_owner;
    const bool m_owned;
};
