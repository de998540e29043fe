/*
 * Turns every action a flow takes through a message box, a prompt, the strip or the composer into
 * a line appended to the Transcript the object was built with, so doubles built on one Transcript
 * write a single ordered log. Each double also keeps the values a test reads back and answers from
 * queues the test fills beforehand. Each object guards its state with its own mutex and the
 * Transcript guards its lines with another, so flows on worker threads can call in while the test
 * reads. Texts are converted from UTF-16 to UTF-8 before they are logged.
 */
#include "tests/support/recording_ui.h"

#include <utility>

#include "platform/codepage/codepage.h"

namespace platform::ui {

namespace {

std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

// Gives the lowercase word DescribeBox prints for an icon. A value outside the listed enumerators
// falls through to "none".
std::string_view IconName(Icon icon) {
    switch (icon) {
        case Icon::None:
            return "none";
        case Icon::Error:
            return "error";
        case Icon::Warning:
            return "warning";
        case Icon::Information:
            return "information";
        case Icon::Exclamation:
            return "exclamation";
        case Icon::Question:
            return "question";
    }
    return "none";
}


}  // namespace

// Lines from different doubles and threads land in the order this lock is taken.
void Transcript::Add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

// Returns a copy, so a test can inspect the lines while workers keep appending.
std::vector<std::string> Transcript::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void Transcript::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

// An Error box captioned "App" with text "Oops" gives "box error: App | Oops".
std::string DescribeBox(const MessageBox& box) {
    std::string line = "box ";
    line += IconName(box.icon);
    line += ": ";
    line += Utf8(box.caption);
    line += " | ";
    line += Utf8(box.text);
    return line;
}

// --- RecordingUi ---------------------------------------------------------------------

RecordingUi::RecordingUi(std::shared_ptr<Transcript> transcript) : m_transcript(std::move(transcript)) {}

// The line goes to the transcript before this object's lock is taken, so the two mutexes are never
// held together. Then the box is stored and the next queued answer is returned, or the box's first
// button if nothing is queued.
Answer RecordingUi::Show(const MessageBox& box) {
    m_transcript->Add(DescribeBox(box));
    std::lock_guard lock(m_mutex);
    m_boxes.push_back(box);
    if (m_answers.empty()) {
        return FirstButtonOf(box.buttons);
    }
    Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

// With nothing queued this returns a value-initialized LoginAnswer, the same value
// QueueLoginCancel queues.
LoginAnswer RecordingUi::AskLogin(const LoginRequest& request) {
    m_transcript->Add(std::string("login error=") + (request.showError ? "1" : "0") +
                      " user=" + Utf8(request.userName));
    std::lock_guard lock(m_mutex);
    m_loginRequests.push_back(request);
    if (m_logins.empty()) {
        return LoginAnswer{};
    }
    LoginAnswer answer = m_logins.front();
    m_logins.pop_front();
    return answer;
}

// Any question other than SendEmptyMessage is logged as discard-changes, and an unscripted
// confirmation answers false.
bool RecordingUi::Confirm(Confirmation question) {
    m_transcript->Add(question == Confirmation::SendEmptyMessage ? "confirm empty-message" : "confirm discard-changes");
    std::lock_guard lock(m_mutex);
    if (m_confirmations.empty()) {
        return false;
    }
    bool confirmed = m_confirmations.front();
    m_confirmations.pop_front();
    return confirmed;
}

void RecordingUi::QueueAnswer(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

void RecordingUi::QueueLogin(std::u16string userName, std::u16string password) {
    std::lock_guard lock(m_mutex);
    // The leading true is what sets a scripted login apart from the value-initialized answer of a
    // cancel.
    m_logins.push_back(LoginAnswer{true, std::move(userName), std::move(password)});
}

void RecordingUi::QueueLoginCancel() {
    std::lock_guard lock(m_mutex);
    m_logins.push_back(LoginAnswer{});
}

void RecordingUi::QueueConfirmation(bool confirmed) {
    std::lock_guard lock(m_mutex);
    m_confirmations.push_back(confirmed);
}

std::vector<MessageBox> RecordingUi::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<LoginRequest> RecordingUi::LoginRequests() const {
    std::lock_guard lock(m_mutex);
    return m_loginRequests;
}

// Lets a test check that the flow consumed every queued login.
std::size_t RecordingUi::UnusedLoginAnswers() const {
    std::lock_guard lock(m_mutex);
    return m_logins.size();
}

// --- RecordingStripView --------------------------------------------------------------

RecordingStripView::RecordingStripView(std::shared_ptr<Transcript> transcript) : m_transcript(std::move(transcript)) {}

// The test-side setters change the boxes without a transcript line, so the log holds only what the
// flow did.
void RecordingStripView::SetMessageText(std::u16string text) {
    std::lock_guard lock(m_mutex);
    m_message = std::move(text);
}

void RecordingStripView::SetRecipientText(std::u16string text) {
    std::lock_guard lock(m_mutex);
    m_recipients = std::move(text);
}

std::u16string RecordingStripView::MessageText() {
    std::lock_guard lock(m_mutex);
    return m_message;
}

std::u16string RecordingStripView::RecipientText() {
    std::lock_guard lock(m_mutex);
    return m_recipients;
}

void RecordingStripView::SetSendEnabled(bool enabled) {
    m_transcript->Add(enabled ? "send enabled" : "send disabled");
    std::lock_guard lock(m_mutex);
    m_sendEnabled = enabled;
}

// Only logged: busy state is not stored, so a test checks it through the transcript.
void RecordingStripView::SetBusy(bool busy) { m_transcript->Add(busy ? "busy" : "not busy"); }

void RecordingStripView::EmptyMessageBox() {
    m_transcript->Add("empty message box");
    std::lock_guard lock(m_mutex);
    m_message.clear();
}

void RecordingStripView::EmptyRecipientBox() {
    m_transcript->Add("empty recipient box");
    std::lock_guard lock(m_mutex);
    m_recipients.clear();
}

// Logs only and leaves the stored message as it was, unlike EmptyMessageBox.
void RecordingStripView::ResetMessageBox() { m_transcript->Add("reset message box"); }

void RecordingStripView::RefreshRecipientEntries() { m_transcript->Add("refresh recipient entries"); }

void RecordingStripView::FocusRecipientBox() { m_transcript->Add("focus recipient box"); }

// Only this method sets the flag, and nothing in this class clears it.
void RecordingStripView::IgnoreNextEnter() {
    m_transcript->Add("ignore next enter");
    std::lock_guard lock(m_mutex);
    m_ignoreNextEnter = true;
}

// Logs the escaped text and recipients as passed, then empties both boxes, so later reads return
// empty strings.
void RecordingStripView::OpenSmsComposer(const std::u16string& escapedText, const std::u16string& recipients) {
    m_transcript->Add("open composer text=" + Utf8(escapedText) + " recipients=" + Utf8(recipients));
    std::lock_guard lock(m_mutex);
    m_message.clear();
    m_recipients.clear();
}

bool RecordingStripView::SendEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sendEnabled;
}

bool RecordingStripView::IgnoringNextEnter() const {
    std::lock_guard lock(m_mutex);
    return m_ignoreNextEnter;
}

// --- RecordingComposerView -----------------------------------------------------------

RecordingComposerView::RecordingComposerView(std::shared_ptr<Transcript> transcript)
    : m_transcript(std::move(transcript)) {}

void RecordingComposerView::SetText(std::u16string text) {
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
}

// Writes the same field as SetRecipients but without a transcript line, so a test can tell the
// user's input from a flow's change.
void RecordingComposerView::TypeRecipients(std::u16string text) {
    std::lock_guard lock(m_mutex);
    m_recipients = std::move(text);
}

void RecordingComposerView::SetSubject(std::u16string subject) {
    std::lock_guard lock(m_mutex);
    m_subject = std::move(subject);
}

void RecordingComposerView::SetHasPicture(bool hasPicture) {
    std::lock_guard lock(m_mutex);
    m_hasPicture = hasPicture;
}

void RecordingComposerView::SetVisible(bool visible) {
    std::lock_guard lock(m_mutex);
    m_visible = visible;
}

bool RecordingComposerView::IsVisible() {
    std::lock_guard lock(m_mutex);
    return m_visible;
}

std::u16string RecordingComposerView::Text() {
    std::lock_guard lock(m_mutex);
    return m_text;
}

std::u16string RecordingComposerView::Recipients() {
    std::lock_guard lock(m_mutex);
    return m_recipients;
}

std::u16string RecordingComposerView::Subject() {
    std::lock_guard lock(m_mutex);
    return m_subject;
}

bool RecordingComposerView::HasPicture() {
    std::lock_guard lock(m_mutex);
    return m_hasPicture;
}

void RecordingComposerView::SetRecipients(const std::u16string& text) {
    m_transcript->Add("composer recipients: " + Utf8(text));
    std::lock_guard lock(m_mutex);
    m_recipients = text;
}

void RecordingComposerView::SetStatusLine(const std::u16string& text) {
    m_transcript->Add("composer status: " + Utf8(text));
    std::lock_guard lock(m_mutex);
    m_status = text;
}

void RecordingComposerView::SetSendEnabled(bool enabled) {
    m_transcript->Add(enabled ? "composer send enabled" : "composer send disabled");
    std::lock_guard lock(m_mutex);
    m_sendEnabled = enabled;
}

void RecordingComposerView::FocusRecipients() { m_transcript->Add("composer focus recipients"); }

// Sets only the closed flag; IsVisible keeps returning whatever the test last set.
void RecordingComposerView::Close() {
    m_transcript->Add("composer close");
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

std::u16string RecordingComposerView::StatusLine() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

bool RecordingComposerView::SendEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_sendEnabled;
}

bool RecordingComposerView::Closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

}  // namespace platform::ui
