/*
 * Each proxy method forwards one call to its view through the helpers of ui_call.h. AskView is
 * used for calls with an answer, paired with a neutral value: an empty string, false, a default
 * LoginAnswer, or the box's cancel answer. PostToView is used for calls without one. Arguments are
 * captured by value, so a queued closure owns its copies after the worker's call has returned.
 * Every proxy holds a dispatcher that is never null, because OrClosed fills the gap.
 */
#include "platform/ui/view_proxies.h"

#include <utility>

#include "platform/ui/ui_call.h"

namespace platform::ui {

namespace {

// Stands in for a missing dispatcher: nothing reaches any view, every question gets its
// neutral answer at once.
class ClosedDispatcher final : public UiDispatcher {
public:
    // The closure is destroyed unrun, which drops the last copy of AskView's guard once AskView
    // resets its own. The slot is then abandoned, and Wait returns the neutral answer at once.
    bool Post(std::function<void()>) override { return false; }
    // Because this always answers false, both helpers take their posting path and never reach a
    // view.
    bool IsUiThread() const override { return false; }
    void Shutdown() override {}
};

// This lets every method dereference m_ui without a null check.
std::shared_ptr<UiDispatcher> OrClosed(std::shared_ptr<UiDispatcher> ui) {
    return ui ? std::move(ui) : std::make_shared<ClosedDispatcher>();
}

}  // namespace

// --- StripViewProxy ------------------------------------------------------------------

StripViewProxy::StripViewProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<StripView> view)
    : m_ui(OrClosed(std::move(ui))), m_view(std::move(view)) {}

// The worker blocks until the UI thread answers. An empty box and an unanswered query both come
// back as an empty string.
std::u16string StripViewProxy::MessageText() {
    return AskView(*m_ui, m_view, std::u16string(), [](StripView& strip) { return strip.MessageText(); });
}

std::u16string StripViewProxy::RecipientText() {
    return AskView(*m_ui, m_view, std::u16string(), [](StripView& strip) { return strip.RecipientText(); });
}

void StripViewProxy::SetSendEnabled(bool enabled) {
    // The flag is copied into the closure, so it keeps the value it had at the moment of the call.
    PostToView(*m_ui, m_view, [enabled](StripView& strip) { strip.SetSendEnabled(enabled); });
}

void StripViewProxy::SetBusy(bool busy) {
    PostToView(*m_ui, m_view, [busy](StripView& strip) { strip.SetBusy(busy); });
}

void StripViewProxy::EmptyMessageBox() {
    PostToView(*m_ui, m_view, [](StripView& strip) { strip.EmptyMessageBox(); });
}

void StripViewProxy::EmptyRecipientBox() {
    PostToView(*m_ui, m_view, [](StripView& strip) { strip.EmptyRecipientBox(); });
}

void StripViewProxy::ResetMessageBox() {
    PostToView(*m_ui, m_view, [](StripView& strip) { strip.ResetMessageBox(); });
}

void StripViewProxy::RefreshRecipientEntries() {
    PostToView(*m_ui, m_view, [](StripView& strip) { strip.RefreshRecipientEntries(); });
}

void StripViewProxy::FocusRecipientBox() {
    PostToView(*m_ui, m_view, [](StripView& strip) { strip.FocusRecipientBox(); });
}

void StripViewProxy::IgnoreNextEnter() {
    PostToView(*m_ui, m_view, [](StripView& strip) { strip.IgnoreNextEnter(); });
}

void StripViewProxy::OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) {
    // Both texts are copied into the closure, because the caller's references may be gone by the
    // time the UI thread runs it.
    PostToView(*m_ui, m_view,
               [escapedText, recipients](StripView& strip) { strip.OpenSmsComposer(escapedText, recipients); });
}

// --- ComposerViewProxy ---------------------------------------------------------------

ComposerViewProxy::ComposerViewProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<ComposerView> view)
    : m_ui(OrClosed(std::move(ui))), m_view(std::move(view)) {}

bool ComposerViewProxy::IsVisible() {
    // A composer that is gone, or a call that was dropped, reads as not visible.
    return AskView(*m_ui, m_view, false, [](ComposerView& composer) { return composer.IsVisible(); });
}

std::u16string ComposerViewProxy::Text() {
    return AskView(*m_ui, m_view, std::u16string(), [](ComposerView& composer) { return composer.Text(); });
}

std::u16string ComposerViewProxy::Recipients() {
    return AskView(*m_ui, m_view, std::u16string(), [](ComposerView& composer) { return composer.Recipients(); });
}

std::u16string ComposerViewProxy::Subject() {
    return AskView(*m_ui, m_view, std::u16string(), [](ComposerView& composer) { return composer.Subject(); });
}

bool ComposerViewProxy::HasPicture() {
    return AskView(*m_ui, m_view, false, [](ComposerView& composer) { return composer.HasPicture(); });
}

void ComposerViewProxy::SetRecipients(const std::u16string& text) {
    // The text is copied, so later changes to the caller's string do not reach the queued call.
    PostToView(*m_ui, m_view, [text](ComposerView& composer) { composer.SetRecipients(text); });
}

void ComposerViewProxy::SetStatusLine(const std::u16string& text) {
    PostToView(*m_ui, m_view, [text](ComposerView& composer) { composer.SetStatusLine(text); });
}

void ComposerViewProxy::SetSendEnabled(bool enabled) {
    PostToView(*m_ui, m_view, [enabled](ComposerView& composer) { composer.SetSendEnabled(enabled); });
}

void ComposerViewProxy::FocusRecipients() {
    PostToView(*m_ui, m_view, [](ComposerView& composer) { composer.FocusRecipients(); });
}

void ComposerViewProxy::Close() {
    // The close is queued behind everything already posted to the same dispatcher, so earlier
    // updates are applied first.
    PostToView(*m_ui, m_view, [](ComposerView& composer) { composer.Close(); });
}

// --- MessageBoxesProxy and PromptsProxy ----------------------------------------------

MessageBoxesProxy::MessageBoxesProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<MessageBoxes> boxes)
    : m_ui(OrClosed(std::move(ui))), m_boxes(std::move(boxes)) {}

Answer MessageBoxesProxy::Show(const MessageBox& box) {
    // The neutral answer depends on the box's buttons. For example, an unanswered Yes/No box
    // yields No, and an OK/Cancel box yields Cancel. The box is copied into the closure.
    return AskView(*m_ui, m_boxes, CancelAnswerOf(box.buttons), [box](MessageBoxes& boxes) { return boxes.Show(box); });
}

PromptsProxy::PromptsProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<Prompts> prompts)
    : m_ui(OrClosed(std::move(ui))), m_prompts(std::move(prompts)) {}

LoginAnswer PromptsProxy::AskLogin(const LoginRequest& request) {
    // When no answer comes, the caller gets a default-constructed LoginAnswer.
    return AskView(*m_ui, m_prompts, LoginAnswer(), [request](Prompts& prompts) { return prompts.AskLogin(request); });
}

bool PromptsProxy::Confirm(Confirmation question) {
    // An unanswered confirmation counts as declined.
    return AskView(*m_ui, m_prompts, false, [question](Prompts& prompts) { return prompts.Confirm(question); });
}

}  // namespace platform::ui
