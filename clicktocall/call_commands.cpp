#include "clicktocall/call_commands.h"

#include <algorithm>
#include <optional>

#include "clicktocall/softphone.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "service/credential_hand_off.h"
#include "service/login_session.h"
#include "service/login_step.h"
#include "platform/text/ascii_case.h"

namespace clicktocall {

namespace {

using platform::text::EqualsIgnoringAsciiCase;

using platform::ui::Icon;
using platform::ui::MessageBox;

// The credential part of a parameter line, after the log-in step: "?auth=" and the
// token of the login identity as stored, ":" and the password. Nothing when the user
// is not logged in afterwards.
std::optional<std::u16string> CredentialPart(const CallContext& context) {
    // The log-in step may prompt the user; its result is not used, and the session is checked
    // afterwards instead.
    EnsureLogin(context.strip, context.boxes, context.prompts, context.addressBook, false, context.account);
    LoginSession& session = context.account.session;
    if (!session.IsLoggedIn()) {
        return std::nullopt;
    }
    // For identity "ann" and password "pw" the token is made from "ann:pw", then widened from the
    // ANSI code page to UTF-16.
    const std::string token = CredentialToken(session.LoginIdentity() + u":" + session.Password(), context.account.texts);
    return u"?auth=" + platform::codepage::AnsiToUtf16(token);
}

CallOutcome Launch(const CallContext& context, std::u16string_view parameterLine) {
    // A return of 0 from SoftphoneLaunch counts as started; any other value shows the error box.
    if (SoftphoneLaunch(parameterLine) == 0) {
        return CallOutcome::Started;
    }
    TextTable& texts = context.account.texts;
    std::u16string text = texts.Get(kSoftphoneStartErrorKey);
    if (text.empty()) {
        text = kSoftphoneStartErrorFallback;
    }
    context.boxes.Show(MessageBox{text, texts.Get(u"application.name"), Icon::Error});
    return CallOutcome::StartFailed;
}

}  // namespace

// Example: "Ann (0123456789);Bob" with cutAtSemicolon gives "Ann (0123456789)", then "0123456789)"
// after the "(", and "0123456789" once the last character, whatever it is, is dropped. Text
// without "(" comes back unchanged.
std::u16string CallNumber(std::u16string_view recipientText, bool cutAtSemicolon) {
    std::u16string_view number = recipientText;
    if (cutAtSemicolon) {
        // With no ";" find gives npos and substr keeps the whole text.
        number = number.substr(0, number.find(u';'));
    }
    const std::size_t parenthesis = number.find(u'(');
    if (parenthesis != std::u16string_view::npos) {
        number = number.substr(parenthesis + 1);
        if (!number.empty()) {
            number.remove_suffix(1);
        }
    }
    return std::u16string(number);
}

bool CallNumberLengthAllowed(std::u16string_view number, long min, long max) {
    const auto length = static_cast<long>(number.size());
    // max is exclusive and an empty number always passes: with min 9 and max 16, ten digits pass
    // and sixteen do not.
    return number.empty() || (length >= min && length < max);
}

bool SoftphoneCredentialsWanted(TextTable& config) {
    const std::u16string auth = config.Get(u"Toolbar.talkwell.auth");
    const std::u16string method = config.Get(u"Toolbar.talkwell.authMethod");
    if (auth.empty() || method.empty()) {
        return false;  // both then count as "false" and "base64"
    }
    return EqualsIgnoringAsciiCase(auth, u"true") &&
           (EqualsIgnoringAsciiCase(method, u"base64") || EqualsIgnoringAsciiCase(method, u"aes"));
}

std::u16string CallParameterLine(std::u16string_view number, std::u16string_view domain, bool video) {
    std::u16string line = u"tel://";
    if (!number.empty()) {
        line.append(number);
        line.append(u"@");
        line.append(domain);
    }
    if (video) {
        line.append(u" video");
    }
    return line;
}

CallOutcome CallCommand(const CallContext& context) {
    TextTable& config = context.account.texts;
    const std::u16string number = CallNumber(context.strip.RecipientText(), true);
    if (!CallNumberLengthAllowed(number, config.GetNumber(u"Toolbar.msisdn.limit.min"),
                                 config.GetNumber(u"Toolbar.msisdn.limit.max"))) {
        context.boxes.Show(MessageBox{config.Get(u"sendMessageForm.invalid.recipient.label"),
                                      config.Get(u"sendMessageForm.windowSMS.title"), Icon::Exclamation});
        return CallOutcome::InvalidNumber;
    }
    std::u16string line = CallParameterLine(number, context.account.session.DefaultDomain(), false);
    if (SoftphoneCredentialsWanted(config)) {
        std::optional<std::u16string> credentials = CredentialPart(context);
        if (!credentials) {
            return CallOutcome::NotLoggedIn;
        }
        line.append(*credentials);
    }
    return Launch(context, line);
}

CallOutcome VideoCallCommand(const CallContext& context) {
    // Unlike CallCommand, the video call keeps the text after ";", checks no length and sends no
    // credentials.
    const std::u16string number = CallNumber(context.strip.RecipientText(), false);
    return Launch(context, CallParameterLine(number, context.account.session.DefaultDomain(), true));
}

CallOutcome OpenSoftphoneCommand(const CallContext& context, bool softphoneInstalled) {
    if (!softphoneInstalled) {
        return CallOutcome::NotInstalled;
    }
    std::u16string line;
    // This command has no number, so its parameter line is only the "?auth=" part, or empty when
    // credentials are not wanted.
    if (SoftphoneCredentialsWanted(context.account.texts)) {
        std::optional<std::u16string> credentials = CredentialPart(context);
        if (!credentials) {
            return CallOutcome::NotLoggedIn;
        }
        line = std::move(*credentials);
    }
    return Launch(context, line);
}

}  // namespace clicktocall
