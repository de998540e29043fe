#pragma once

#include <memory>
#include <string>

#include "platform/ui/composer_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/view_ref.h"

// What a worker holds instead of a view: a thread-safe stand-in that queues each call to
// the UI thread, in the order the calls are made (one queue for all proxies of a
// dispatcher, so effects on the strip, the boxes and the composer keep their order
// too). Calls without an answer return at once; calls with one (a query, a box, a
// prompt) make the worker wait until the UI thread has answered. Once the view is gone
// or the dispatcher has shut down every call does nothing and every question gets the
// neutral answer: empty texts, false, an unconfirmed prompt, the box's cancel button.
//
// Typical use: the UI thread makes the proxies when it starts a flow,
//   auto strip = std::make_shared<StripViewProxy>(dispatcher, ViewRef<StripView>(stripWeak));
// and hands the shared_ptrs to the task; the task never sees the widgets.
namespace platform::ui {

// The answer of a box dismissed without a choice (Escape, window closed, view gone):
// Cancel where the box has it, No for Yes/No, Ok for a box with Ok alone.
constexpr Answer CancelAnswerOf(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::OkCancel:
        case Buttons::YesNoCancel:
        case Buttons::RetryCancel:
            return Answer::Cancel;
    }
    return Answer::Cancel;
}

class StripViewProxy final : public StripView {
public:
    StripViewProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<StripView> view);

    std::u16string MessageText() override;
    std::u16string RecipientText() override;
    void SetSendEnabled(bool enabled) override;
    void SetBusy(bool busy) override;
    void EmptyMessageBox() override;
    void EmptyRecipientBox() override;
    void ResetMessageBox() override;
    void RefreshRecipientEntries() override;
    void FocusRecipientBox() override;
    void IgnoreNextEnter() override;
    void OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) override;

private:
    const std::shared_ptr<UiDispatcher> m_ui;
    const ViewRef<StripView> m_view;
};

class ComposerViewProxy final : public ComposerView {
public:
    ComposerViewProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<ComposerView> view);

    bool IsVisible() override;
    std::u16string Text() override;
    std::u16string Recipients() override;
    std::u16string Subject() override;
    bool HasPicture() override;
    void SetRecipients(const std::u16string& text) override;
    void SetStatusLine(const std::u16string& text) override;
    void SetSendEnabled(bool enabled) override;
    void FocusRecipients() override;
    void Close() override;

private:
    const std::shared_ptr<UiDispatcher> m_ui;
    const ViewRef<ComposerView> m_view;
};

class MessageBoxesProxy final : public MessageBoxes {
public:
    MessageBoxesProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<MessageBoxes> boxes);

    Answer Show(const MessageBox& box) override;

private:
    const std::shared_ptr<UiDispatcher> m_ui;
    const ViewRef<MessageBoxes> m_boxes;
};

class PromptsProxy final : public Prompts {
public:
    PromptsProxy(std::shared_ptr<UiDispatcher> ui, ViewRef<Prompts> prompts);

    LoginAnswer AskLogin(const LoginRequest& request) override;
    bool Confirm(Confirmation question) override;

private:
    const std::shared_ptr<UiDispatcher> m_ui;
    const ViewRef<Prompts> m_prompts;
};

}  // namespace platform::ui
