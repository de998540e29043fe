/*
 * Carries out SMS sends from two places, the strip's quick send and the message composer.
 * SendButtonCommand makes sure the session is logged in, then either opens the composer or runs
 * QuickSendWorker, which checks the recipients, posts the SendSMS document, shows the outcome,
 * logs it and resets the strip. On the composer side, ComposerSend checks visibility and an empty
 * message, ComposerRecipientSteps validates the list, and ComposerSmsSend posts it and applies the
 * closing rule. Each side has an async variant that runs on the task runner, and outcomes come
 * back through a SendReport and an optional callback.
 */
#include "messaging/sms_dispatch.h"

#include "config/text_table.h"
#include "config/token.h"
#include "config/user_settings.h"
#include "contacts/number_rules.h"
#include "history/sent_log.h"
#include "messaging/sms_rules.h"
#include "platform/codepage/codepage.h"
#include "service/login_session.h"
#include "service/login_step.h"
#include "service/protocol.h"
#include "service/service_exchange.h"

namespace {

using platform::ui::Icon;
using platform::ui::MessageBox;

MessageBox Box(TextTable& texts, std::u16string_view textKey, std::u16string_view captionKey, Icon icon) {
    return MessageBox{texts.Get(textKey), texts.Get(captionKey), icon};
}

MessageBox ConnectionErrorBox(TextTable& texts) {
    return Box(texts, u"CorvaneToolbar.sendSMS.connectionError.caption", u"application.name", Icon::Error);
}

// An answer that came back but cannot be read: the message may or may not have gone.
MessageBox UnreadableAnswerBox(TextTable& texts) {
    return Box(texts, u"CorvaneToolbar.sms.badAnswer.text", u"application.name", Icon::Error);
}

// The refusal text is the general failure text followed by the tail of the service's answer,
// converted from UTF-8.
MessageBox RefusalBox(TextTable& texts, std::string_view body, std::u16string_view captionKey) {
    return MessageBox{
        texts.Get(u"CorvaneToolbar.smsFailed.messageBox") + platform::codepage::Utf8ToUtf16(FailureTail(body)),
        texts.Get(captionKey), Icon::Information};
}

// A null report is allowed, so callers that do not need the outcome may pass none.
void Report(SendReport* report, SendOutcome outcome, std::string reason = {}) {
    if (report != nullptr) {
        *report = SendReport{outcome, std::move(reason)};
    }
}

void Finish(const QuickSendContext& context, const SendReport& report) {
    if (context.finished) {
        context.finished(report);
    }
}

void LogSms(std::u16string_view message, std::u16string_view recipients, bool sent, TextTable& texts) {
    SentLogAppend(u"SMS", u"", message, recipients, u"", sent, texts);
}

// The SendSMS document with the identity as the sends carry it.
std::string SendSmsDocument(const AccountContext& account, std::u16string_view recipients, std::u16string_view message) {
    // The login is sent in its country-prefixed form, together with the session's password.
    LoginSession& session = account.session;
    return BuildSendSms(CountryPrefixedLoginForm(session.LoginIdentity(), account.texts), session.Password(), recipients,
                        message);
}

}  // namespace

void SendButtonCommand(const QuickSendContext& context, SendCommandVariant variant) {
    LoginSession& session = context.account.session;
    TextTable& texts = context.account.texts;
    // Login option 1 clears the session on every command, so each send goes through a fresh
    // log-in.
    if (context.account.settings.LoginOption() == 1) {
        session.SetLoggedIn(false);
    }
    // This starts with errorShown false, so a session that was already logged in never counts as
    // having reported an error.
    LoginStepOutcome login{session.IsLoggedIn() ? 1 : -1, false};
    if (!session.IsLoggedIn()) {
        login = EnsureLogin(*context.strip, *context.boxes, *context.prompts, context.addressBook, false, context.account);
    }
    if (!session.IsLoggedIn()) {
        // The generic connection box is shown only when the log-in step showed nothing itself, and
        // its text depends on the command variant.
        if (!login.errorShown) {
            context.boxes->Show(variant == SendCommandVariant::SendButton
                                    ? ConnectionErrorBox(texts)
                                    : Box(texts, u"CorvaneToolbar.sendSMS.connectionError.sendMessage.text",
                                          u"CorvaneToolbar.sendSMS.connectionError.caption", Icon::Error));
        }
        Finish(context, SendReport{SendOutcome::NotLoggedIn, {}});
        return;
    }
    if (DecideQuickSend(context.draft, texts) == QuickSendDecision::OpenComposer) {
        std::u16string message = context.draft.message;
        // A placeholder message reaches the composer as empty text, and the message is XML-escaped
        // before it is handed over.
        if (IsMessagePlaceholder(message, texts)) {
            message.clear();
        }
        context.strip->OpenSmsComposer(XmlEscapeText(message), context.draft.recipients);
        Finish(context, SendReport{SendOutcome::InputProblem, {}});
        return;
    }
    SendReport report;
    QuickSendWorker(context, &report);
    Finish(context, report);
}

// Sending directly needs a non-empty resolved list containing only recipient characters and a
// real, non-placeholder message; anything else opens the composer. For example, an empty recipient
// box always leads to the composer.
QuickSendDecision DecideQuickSend(const QuickSendDraft& draft, TextTable& texts) {
    const std::u16string resolved = ResolveRecipients(draft.recipients, RecipientFallback::WholeText);
    const bool placeholder = IsMessagePlaceholder(draft.message, texts);
    const bool hasMessage = !placeholder && !draft.message.empty();
    if (!resolved.empty() && hasMessage && HasOnlyRecipientCharacters(resolved)) {
        return QuickSendDecision::Send;
    }
    return QuickSendDecision::OpenComposer;
}

bool SendButtonCommandAsync(QuickSendContext context, SendCommandVariant variant) {
    platform::tasks::TaskRunner& runner = context.runner;
    // The context is moved into the task, and the return value tells whether the runner accepted
    // it.
    return runner.Start("quick send command",
                        [context = std::move(context), variant](std::stop_token) { SendButtonCommand(context, variant); });
}

// Send is disabled first, and every exit path enables it again; the function always returns 0.
// Validation problems show a warning, or nothing, without posting, while each answer from the
// service is shown, logged and followed by a strip reset.
int QuickSendWorker(const QuickSendContext& context, SendReport* report) {
    platform::ui::StripView& strip = *context.strip;
    platform::ui::MessageBoxes& boxes = *context.boxes;
    LoginSession& session = context.account.session;
    TextTable& texts = context.account.texts;
    strip.SetSendEnabled(false);

    std::u16string resolved = ResolveRecipients(context.draft.recipients, RecipientFallback::WholeText);
    std::u16string message = context.draft.message;
    std::u16string to;
    bool placeholder = IsMessagePlaceholder(message, context.account.texts);
    // The target is set only for a non-empty resolved list and a real message; a placeholder
    // message is cleared instead, and a target with characters outside the recipient set blocks
    // the send.
    if (!resolved.empty() && !placeholder) {
        to = resolved;
    } else if (placeholder) {
        message.clear();
    }
    const std::u16string logMessage = message;
    bool sendOn = true;
    if (!HasOnlyRecipientCharacters(to)) {
        to.clear();
        sendOn = false;
    }

    // A single recipient gets a trailing ';' so the list check sees a list; for example, "0170123"
    // becomes "0170123;".
    if (resolved.find(u';') == std::u16string::npos) {
        resolved += u';';
    }
    RecipientListCheck check = CheckRecipientList(resolved, texts);
    if (!check.lengthsOk) {
        strip.IgnoreNextEnter();
        boxes.Show(
            Box(texts, u"sendMessageForm.invalid.recipient.label", u"sendMessageForm.windowSMS.title", Icon::Warning));
        strip.SetSendEnabled(true);
        Report(report, SendOutcome::InputProblem);
        return 0;
    }
    // Lists with more tokens than kMaxSmsRecipients are turned away with a warning.
    if (check.tokens > kMaxSmsRecipients) {
        boxes.Show(
            Box(texts, u"sendMessageForm.invalid.maxrecipients.label", u"sendMessageForm.windowSMS.title", Icon::Warning));
        strip.SetSendEnabled(true);
        Report(report, SendOutcome::InputProblem);
        return 0;
    }
    if (!message.empty() && sendOn && !HasOnlyRecipientCharacters(resolved)) {
        strip.FocusRecipientBox();
        sendOn = false;
    }
    if (message.empty() || !sendOn) {
        strip.SetSendEnabled(true);  // nothing was posted, so there is nothing to report
        Report(report, SendOutcome::InputProblem);
        return 0;
    }

    ServiceAnswer answer = PostServiceDocument(session.Server(), SendSmsDocument(context.account, to, message), texts);
    // When the connection could not be made, only the button is restored: there is no box, no log
    // entry and no reset of the boxes.
    if (answer.stage == ServiceStage::ConnectFailed) {
        strip.SetSendEnabled(true);
        Report(report, SendOutcome::Unreachable);
        return 0;
    }
    if (answer.stage == ServiceStage::SendFailed) {
        boxes.Show(ConnectionErrorBox(texts));
        LogSms(logMessage, resolved, false, texts);
        strip.EmptyRecipientBox();
        strip.EmptyMessageBox();
        strip.ResetMessageBox();
        strip.SetSendEnabled(true);
        Report(report, SendOutcome::Unreachable);
        return 0;
    }

    // Only a 2xx status is read as an answer. Any outcome other than 0 or the unreadable marker
    // counts as sent, and a refusal reports the tail of the answer as its reason.
    if (answer.statusClass == 2) {
        int outcome = SmsAnswerOutcome(answer.body);
        if (outcome == kAnswerUnreadable) {
            boxes.Show(UnreadableAnswerBox(texts));
            LogSms(logMessage, resolved + u";", false, texts);
            Report(report, SendOutcome::BadAnswer);
        } else {
            boxes.Show(outcome != 0
                                   ? Box(texts, u"CorvaneToolbar.smsSent.messageBox", u"application.name", Icon::Information)
                                   : RefusalBox(texts, answer.body, u"application.name"));
            LogSms(logMessage, resolved + u";", outcome != 0, texts);
            Report(report, outcome != 0 ? SendOutcome::Sent : SendOutcome::Refused,
                   outcome != 0 ? std::string() : FailureTail(answer.body));
        }
    } else {
        boxes.Show(ConnectionErrorBox(texts));
        LogSms(logMessage, resolved + u";", false, texts);
        Report(report, SendOutcome::Unreachable);
    }
    // Once the service has answered in any way, both boxes are emptied and the recipient entries
    // refreshed, whether or not the message went.
    strip.EmptyMessageBox();
    strip.EmptyRecipientBox();
    strip.RefreshRecipientEntries();
    strip.ResetMessageBox();
    strip.SetSendEnabled(true);
    return 0;
}

// Returns the checked list, or nullopt after writing the reason to the status line and focusing
// the recipients. Non-empty tokens are counted after a trailing ';' is added; for example, "a;;b"
// becomes "a;;b;" and holds 2. A non-empty resolved list replaces the composer's text, and a list
// that resolves to nothing becomes ";", which is then reported as having no recipients.
std::optional<std::u16string> ComposerRecipientSteps(const ComposerContext& context) {
    platform::ui::ComposerView& composer = *context.composer;
    TextTable& texts = context.account.texts;
    auto stop = [&composer, &texts](std::u16string_view key) -> std::optional<std::u16string> {
        composer.SetStatusLine(texts.Get(key));
        composer.FocusRecipients();
        return std::nullopt;
    };

    std::u16string typed = composer.Recipients();
    if (!typed.empty() && typed.back() != u';') {
        typed += u';';
    }
    int typedTokens = 0;
    CToken tokens(typed);
    tokens.SetDelimiter(u";");
    while (tokens.HasMoreTokens()) {
        if (!tokens.NextToken().empty()) {
            ++typedTokens;
        }
    }
    if (typedTokens > kMaxSmsRecipients) {
        return stop(u"sendMessageForm.invalid.maxrecipients.label");
    }
    std::u16string list = ResolveRecipients(typed, RecipientFallback::None);
    if (!list.empty()) {
        composer.SetRecipients(list);
    }
    if (list.find(u';') == std::u16string::npos) {
        list += u';';
    }
    if (!CheckRecipientList(list, texts).lengthsOk) {
        return stop(u"sendMessageForm.invalid.recipient.label");
    }
    if (list == u";") {
        return stop(u"sendMessageForm.noRecipients.messageBox");
    }
    if (!HasOnlyRecipientCharacters(list)) {
        return stop(u"sendMessageForm.invalid.recipient.label");
    }
    return list;
}

// Send is always enabled again here. A refusal keeps the composer open only when
// Toolbar.messageCloseOnFail is off; every other outcome closes it.
void ComposerClosingRule(platform::ui::ComposerView& composer, bool refused, TextTable& texts) {
    composer.SetSendEnabled(true);
    if (refused && !texts.GetSwitch(u"Toolbar.messageCloseOnFail")) {
        return;
    }
    composer.Close();
}

ComposerSendResult ComposerSmsSend(const ComposerContext& context, SendReport* report) {
    platform::ui::ComposerView& composer = *context.composer;
    platform::ui::MessageBoxes& boxes = *context.boxes;
    LoginSession& session = context.account.session;
    TextTable& texts = context.account.texts;

    std::optional<std::u16string> list = ComposerRecipientSteps(context);
    if (!list) {
        Report(report, SendOutcome::InputProblem);
        return ComposerSendResult::Stopped;
    }
    std::u16string typedText = composer.Text();
    // An empty text is posted as a single space, but the log keeps the text exactly as typed.
    std::u16string message = typedText.empty() ? std::u16string(u" ") : typedText;

    ServiceAnswer answer = PostServiceDocument(session.Server(), SendSmsDocument(context.account, *list, message), texts);
    // When the connection fails, the composer closes with no box, because the closing rule only
    // keeps it open after a refusal.
    if (answer.stage == ServiceStage::ConnectFailed) {
        ComposerClosingRule(composer, false, texts);
        Report(report, SendOutcome::Unreachable);
        return ComposerSendResult::NoConnection;
    }
    if (answer.stage == ServiceStage::SendFailed) {
        // The service was never reached: the message stays in the composer to be sent
        // again once it is.
        boxes.Show(ConnectionErrorBox(texts));
        LogSms(typedText, *list, false, texts);
        composer.SetSendEnabled(true);
        Report(report, SendOutcome::Unreachable);
        return ComposerSendResult::NotReached;
    }

    ComposerSendResult result = ComposerSendResult::Failed;
    // The report starts as Unreachable and is overwritten as the answer is read; a status outside
    // 2xx leaves it there, and the result stays Failed.
    Report(report, SendOutcome::Unreachable);
    if (answer.statusClass == 2) {
        // An empty body gives -1, which is logged and reported as sent, just like 1.
        int outcome = answer.body.empty() ? -1 : SmsAnswerOutcome(answer.body);
        LogSms(typedText, *list, outcome == 1 || outcome == -1, texts);
        if (outcome == kAnswerUnreadable) {
            boxes.Show(UnreadableAnswerBox(texts));
            Report(report, SendOutcome::BadAnswer);
        } else if (outcome == 1) {
            boxes.Show(Box(texts, u"CorvaneToolbar.smsSent.messageBox", u"CorvaneToolbar.smsSent.messageBox.title",
                           Icon::Information));
        } else if (outcome == 0) {
            boxes.Show(RefusalBox(texts, answer.body, u"CorvaneToolbar.smsFailed.messageBox.title"));
            Report(report, SendOutcome::Refused, FailureTail(answer.body));
        }
        if (outcome == 1 || outcome == -1) {
            Report(report, SendOutcome::Sent);
        }
        result = outcome == 0                   ? ComposerSendResult::Refused
                 : outcome == kAnswerUnreadable ? ComposerSendResult::Failed
                                                : ComposerSendResult::Sent;
    } else {
        boxes.Show(ConnectionErrorBox(texts));
        LogSms(typedText, *list, false, texts);
    }
    ComposerClosingRule(composer, result == ComposerSendResult::Refused, texts);
    return result;
}

// The status line is cleared and Send disabled before anything is checked. A hidden composer, or a
// message with no text, subject or picture that the user does not confirm, ends as Cancelled
// without posting.
ComposerSendResult ComposerSend(const ComposerContext& context, SendReport* report) {
    platform::ui::ComposerView& composer = *context.composer;
    composer.SetStatusLine(u"");
    composer.SetSendEnabled(false);
    if (!composer.IsVisible()) {
        Report(report, SendOutcome::Cancelled);
        return ComposerSendResult::Stopped;
    }
    if (composer.Text().empty() && composer.Subject().empty() && !composer.HasPicture() &&
        !context.prompts->Confirm(platform::ui::Confirmation::SendEmptyMessage)) {
        Report(report, SendOutcome::Cancelled);
        return ComposerSendResult::Stopped;
    }
    return ComposerSmsSend(context, report);
}

// done is called from inside the task itself, not dispatched to the UI thread. The return value
// tells whether the runner took the task.
bool ComposerSendAsync(ComposerContext context, std::function<void(ComposerSendReport)> done) {
    platform::tasks::TaskRunner& runner = context.runner;
    return runner.Start("composer send", [context = std::move(context), done = std::move(done)](std::stop_token) {
        ComposerSendReport outcome;
        outcome.result = ComposerSend(context, &outcome.report);
        if (done) {
            done(std::move(outcome));
        }
    });
}
