#pragma once

#include <string>
#include <utility>

#include "platform/ui/strip_view.h"

namespace platform::ui {

// The strip as seen by a flow that runs without one: the log-in step of a dialog, or a
// call started from the contacts dialog. It holds the recipient text the flow reads and
// the error-reported flag the step keeps; every other change has no window to go to.
// Used by one thread at a time, like the flow that owns it.
class DetachedStripView final : public StripView {
public:
    explicit DetachedStripView(std::u16string recipientText = {}) : m_recipientText(std::move(recipientText)) {}

    std::u16string MessageText() override { return {}; }
    std::u16string RecipientText() override { return m_recipientText; }
    void SetSendEnabled(bool) override {}
    void SetBusy(bool) override {}
    void EmptyMessageBox() override {}
    void EmptyRecipientBox() override {}
    void ResetMessageBox() override {}
    void RefreshRecipientEntries() override {}
    void FocusRecipientBox() override {}
    void IgnoreNextEnter() override {}
    void OpenSmsComposer(const std::u16string&, const std::u16string&) override {}

private:
    std::u16string m_recipientText;
};

}  // namespace platform::ui
