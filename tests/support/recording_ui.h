#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/composer_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"

// Test stand-ins for the whole seam. Everything that happens through them lands, in
// order, in one transcript shared by the boxes, the prompts and the views, so a test
// can check the order of effects across them (flows run on worker threads, hence the
// locks).
namespace platform::ui {

class Transcript {
public:
    void Add(std::string line);
    std::vector<std::string> Lines() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Transcript forms: "box error: CAPTION | TEXT" (icon none, error, warning, information,
// exclamation, question), "login error=0 user=NAME", "confirm empty-message",
// "confirm discard-changes". Texts are written as UTF-8.
std::string DescribeBox(const MessageBox& box);

// Answers message boxes from a queue (the first button when the queue is empty), the
// login dialog from a queue of answers and confirmations from a queue of booleans; an
// unscripted login or confirmation is cancelled.
class RecordingUi : public MessageBoxes, public Prompts {
public:
    explicit RecordingUi(std::shared_ptr<Transcript> transcript = std::make_shared<Transcript>());

    Answer Show(const MessageBox& box) override;
    LoginAnswer AskLogin(const LoginRequest& request) override;
    bool Confirm(Confirmation question) override;

    void QueueAnswer(Answer answer);
    void QueueLogin(std::u16string userName, std::u16string password);
    void QueueLoginCancel();
    void QueueConfirmation(bool confirmed);

    std::vector<MessageBox> Boxes() const;
    std::vector<LoginRequest> LoginRequests() const;
    std::size_t UnusedLoginAnswers() const;
    const std::shared_ptr<Transcript>& Log() const { return m_transcript; }

private:
    std::shared_ptr<Transcript> m_transcript;
    mutable std::mutex m_mutex;
    std::vector<MessageBox> m_boxes;
    std::vector<LoginRequest> m_loginRequests;
    std::deque<Answer> m_answers;
    std::deque<LoginAnswer> m_logins;
    std::deque<bool> m_confirmations;
};

// A strip whose boxes hold what the test put in them. Operations are written to the
// transcript as "send enabled", "send disabled", "busy", "not busy",
// "empty message box", "empty recipient box", "reset message box",
// "refresh recipient entries", "focus recipient box", "ignore next enter",
// "error reported=1" / "error reported=0" and "open composer text=T recipients=R".
class RecordingStripView : public StripView {
public:
    explicit RecordingStripView(std::shared_ptr<Transcript> transcript = std::make_shared<Transcript>());

    void SetMessageText(std::u16string text);
    void SetRecipientText(std::u16string text);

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

    bool SendEnabled() const;
    bool IgnoringNextEnter() const;
    const std::shared_ptr<Transcript>& Log() const { return m_transcript; }

private:
    std::shared_ptr<Transcript> m_transcript;
    mutable std::mutex m_mutex;
    std::u16string m_message;
    std::u16string m_recipients;
    bool m_sendEnabled = true;
    bool m_ignoreNextEnter = false;
};

// A composer whose fields hold what the test put in them. Transcript forms:
// "composer status: TEXT", "composer send enabled", "composer send disabled",
// "composer recipients: TEXT", "composer focus recipients", "composer close".
class RecordingComposerView : public ComposerView {
public:
    explicit RecordingComposerView(std::shared_ptr<Transcript> transcript = std::make_shared<Transcript>());

    void SetText(std::u16string text);
    void TypeRecipients(std::u16string text);  // as the user typed it; not a flow's change
    void SetSubject(std::u16string subject);
    void SetHasPicture(bool hasPicture);
    void SetVisible(bool visible);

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

    std::u16string StatusLine() const;
    bool SendEnabled() const;
    bool Closed() const;
    const std::shared_ptr<Transcript>& Log() const { return m_transcript; }

private:
    std::shared_ptr<Transcript> m_transcript;
    mutable std::mutex m_mutex;
    std::u16string m_text;
    std::u16string m_recipients;
    std::u16string m_subject;
    std::u16string m_status;
    bool m_hasPicture = false;
    bool m_visible = true;
    bool m_sendEnabled = true;
    bool m_closed = false;
};

}  // namespace platform::ui
