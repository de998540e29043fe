#include "messaging/sms_dispatch.h"

#include <thread>

#include "config/text_table.h"
#include "config/token.h"
#include "config/user_settings.h"
#include "contacts/number_rules.h"
#include "history/sent_log.h"
#include "messaging/sms_rules.h"
#include "platform/codepage/codepage.h"
#include "service/login_session.h"
#include "service/protocol.h"

namespace {

using platform::ui::Icon;
using platform::ui::MessageBox;

std::u16string Text(std::u16string_view key) { return TextTable::Instance().Get(key); }

MessageBox Box(std::u16string_view textKey, std::u16string_view captionKey, Icon icon) {
    return MessageBox{Text(textKey), Text(captionKey), icon};
}

MessageBox ConnectionErrorBox() {
    return Box(u"CorvaneToolbar.sendSMS.connectionError.caption", u"application.name", Icon::Error);
}

// An answer that came back but cannot be read: the message may or may not have gone.
MessageBox UnreadableAnswerBox() { return Box(u"CorvaneToolbar.sms.badAnswer.text", u"application.name", Icon::Error); }

MessageBox RefusalBox(std::string_view body, std::u16string_view captionKey) {
    return MessageBox{Text(u"CorvaneToolbar.smsFailed.messageBox") + platform::codepage::Utf8ToUtf16(FailureTail(body)),
                      Text(captionKey), Icon::Information};
}

void LogSms(std::u16string_view message, std::u16string_view recipients, bool sent) {
    SentLogAppend(u"SMS", u"", message, recipients, u"", sent);
}

// The SendSMS document with the identity as the sends carry it.
std::string SendSmsDocument(LoginSession& session, std::u16string_view recipients, std::u16string_view message) {
    return BuildSendSms(CountryPrefixedLoginForm(session.LoginIdentity()), session.Password(), recipients, message);
}

void Start(const WorkerStarter& starter, std::function<void()> work) {
    if (starter) {
        starter(std::move(work));
    } else {
        std::thread(std::move(work)).detach();
    }
}

}  // namespace

void SendButtonCommand(const QuickSendContext& context, SendCommandVariant variant, const WorkerStarter& starter) {
    LoginSession& session = context.account.session;
    if (context.account.settings.LoginOption() == 1) {
        session.SetLoggedIn(false);
    }
    if (!session.IsLoggedIn()) {
        EnsureLogin(context.strip, context.boxes, context.prompts, context.addressBook, false, context.account);
    }
    if (session.IsLoggedIn()) {
        QuickSendCheck(context, starter);
    } else if (!context.strip.ErrorReported()) {
        context.boxes.Show(variant == SendCommandVariant::SendButton
                               ? ConnectionErrorBox()
                               : Box(u"CorvaneToolbar.sendSMS.connectionError.sendMessage.text",
                                     u"CorvaneToolbar.sendSMS.connectionError.caption", Icon::Error));
    }
    context.strip.SetErrorReported(false);
}

QuickSendDecision QuickSendCheck(const QuickSendContext& context, const WorkerStarter& starter) {
    std::u16string recipientText = context.strip.RecipientText();
    std::u16string resolved = ResolveRecipients(recipientText, RecipientFallback::WholeText);
    std::u16string message = context.strip.MessageText();
    std::u16string kept;
    bool placeholder = IsMessagePlaceholder(message);
    if (!resolved.empty() && !placeholder) {
        kept = resolved;
    } else if (placeholder) {
        message.clear();
    }
    std::u16string escaped = XmlEscapeText(message);
    if (!resolved.empty() && !message.empty() && HasOnlyRecipientCharacters(kept)) {
        QuickSendContext copy = context;
        Start(starter, [copy] { QuickSendWorker(copy); });
        return QuickSendDecision::WorkerStarted;
    }
    context.strip.OpenSmsComposer(escaped, recipientText);
    return QuickSendDecision::ComposerOpened;
}

int QuickSendWorker(const QuickSendContext& context) {
    platform::ui::StripView& strip = context.strip;
    LoginSession& session = context.account.session;
    strip.SetSendEnabled(false);

    std::u16string resolved = ResolveRecipients(strip.RecipientText(), RecipientFallback::WholeText);
    std::u16string message = strip.MessageText();
    std::u16string to;
    bool placeholder = IsMessagePlaceholder(message);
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

    if (resolved.find(u';') == std::u16string::npos) {
        resolved += u';';
    }
    RecipientListCheck check = CheckRecipientList(resolved);
    if (!check.lengthsOk) {
        strip.IgnoreNextEnter();
        context.boxes.Show(
            Box(u"sendMessageForm.invalid.recipient.label", u"sendMessageForm.windowSMS.title", Icon::Warning));
        strip.SetSendEnabled(true);
        return 0;
    }
    if (check.tokens > kMaxSmsRecipients) {
        context.boxes.Show(
            Box(u"sendMessageForm.invalid.maxrecipients.label", u"sendMessageForm.windowSMS.title", Icon::Warning));
        strip.SetSendEnabled(true);
        return 0;
    }
    if (!message.empty() && sendOn && !HasOnlyRecipientCharacters(resolved)) {
        strip.FocusRecipientBox();
        sendOn = false;
    }
    if (message.empty() || !sendOn) {
        strip.SetSendEnabled(true);  // nothing was posted, so there is nothing to report
        return 0;
    }

    ServiceAnswer answer = PostServiceDocument(session.Server(), SendSmsDocument(session, to, message));
    if (answer.stage == ServiceStage::ConnectFailed) {
        strip.SetSendEnabled(true);
        return 0;
    }
    if (answer.stage == ServiceStage::SendFailed) {
        context.boxes.Show(ConnectionErrorBox());
        LogSms(logMessage, resolved, false);
        strip.EmptyRecipientBox();
        strip.EmptyMessageBox();
        strip.ResetMessageBox();
        strip.SetSendEnabled(true);
        return 0;
    }

    if (answer.statusClass == 2) {
        int outcome = SmsAnswerOutcome(answer.body);
        if (outcome == kAnswerUnreadable) {
            context.boxes.Show(UnreadableAnswerBox());
            LogSms(logMessage, resolved + u";", false);
        } else {
            context.boxes.Show(outcome != 0
                                   ? Box(u"CorvaneToolbar.smsSent.messageBox", u"application.name", Icon::Information)
                                   : RefusalBox(answer.body, u"application.name"));
            LogSms(logMessage, resolved + u";", outcome != 0);
        }
    } else {
        context.boxes.Show(ConnectionErrorBox());
        LogSms(logMessage, resolved + u";", false);
    }
    strip.EmptyMessageBox();
    strip.EmptyRecipientBox();
    strip.RefreshRecipientEntries();
    strip.ResetMessageBox();
    strip.SetSendEnabled(true);
    return 0;
}

std::optional<std::u16string> ComposerRecipientSteps(const ComposerContext& context) {
    platform::ui::ComposerView& composer = context.composer;
    auto stop = [&composer](std::u16string_view key) -> std::optional<std::u16string> {
        composer.SetStatusLine(Text(key));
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
    if (!CheckRecipientList(list).lengthsOk) {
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

void ComposerClosingRule(platform::ui::ComposerView& composer, bool refused) {
    composer.SetSendEnabled(true);
    if (refused && !TextTable::Instance().GetSwitch(u"Toolbar.messageCloseOnFail")) {
        return;
    }
    composer.Close();
}

ComposerSendResult ComposerSmsSend(const ComposerContext& context) {
    platform::ui::ComposerView& composer = context.composer;
    LoginSession& session = context.account.session;

    std::optional<std::u16string> list = ComposerRecipientSteps(context);
    if (!list) {
        return ComposerSendResult::Stopped;
    }
    std::u16string typedText = composer.Text();
    std::u16string message = typedText.empty() ? std::u16string(u" ") : typedText;

    ServiceAnswer answer = PostServiceDocument(session.Server(), SendSmsDocument(session, *list, message));
    if (answer.stage == ServiceStage::ConnectFailed) {
        ComposerClosingRule(composer, false);
        return ComposerSendResult::NoConnection;
    }
    bool boxShown = false;
    if (answer.stage == ServiceStage::SendFailed) {
        context.boxes.Show(ConnectionErrorBox());
        boxShown = true;
    }

    ComposerSendResult result = ComposerSendResult::Failed;
    if (answer.stage == ServiceStage::Answered && answer.statusClass == 2) {
        int outcome = answer.body.empty() ? -1 : SmsAnswerOutcome(answer.body);
        LogSms(typedText, *list, outcome == 1 || outcome == -1);
        if (outcome == kAnswerUnreadable) {
            context.boxes.Show(UnreadableAnswerBox());
        } else if (outcome == 1) {
            context.boxes.Show(Box(u"CorvaneToolbar.smsSent.messageBox", u"CorvaneToolbar.smsSent.messageBox.title",
                                   Icon::Information));
        } else if (outcome == 0) {
            context.boxes.Show(RefusalBox(answer.body, u"CorvaneToolbar.smsFailed.messageBox.title"));
        }
        result = outcome == 0                   ? ComposerSendResult::Refused
                 : outcome == kAnswerUnreadable ? ComposerSendResult::Failed
                                                : ComposerSendResult::Sent;
    } else {
        if (!boxShown) {
            context.boxes.Show(ConnectionErrorBox());
        }
        LogSms(typedText, *list, false);
    }
    ComposerClosingRule(composer, result == ComposerSendResult::Refused);
    return result;
}

ComposerSendResult ComposerSend(const ComposerContext& context) {
    platform::ui::ComposerView& composer = context.composer;
    composer.SetStatusLine(u"");
    composer.SetSendEnabled(false);
    if (!composer.IsVisible()) {
        return ComposerSendResult::Stopped;
    }
    if (composer.Text().empty() && composer.Subject().empty() && !composer.HasPicture() &&
        !context.prompts.Confirm(platform::ui::Confirmation::SendEmptyMessage)) {
        return ComposerSendResult::Stopped;
    }
    return ComposerSmsSend(context);
}
