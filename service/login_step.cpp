#include "service/login_step.h"

#include <vector>

#include "config/credential_cipher.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/trace/trace.h"
#include "service/login_session.h"
#include "service/protocol.h"
#include "service/w3client.h"
#include "platform/text/ascii_case.h"

namespace {

using platform::text::EqualsIgnoringAsciiCase;

namespace registry = platform::registry;
using platform::ui::Icon;
using platform::ui::MessageBox;

constexpr std::size_t kMaxAesTokenInputBytes = 127;

enum class TokenMethod { None, Base64, Aes };

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsWellFormedUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

TokenMethod ConfiguredMethod() {
    std::u16string method = TextTable::Instance().Get(u"Toolbar.talkwell.authMethod");
    if (method.empty() || EqualsIgnoringAsciiCase(method, u"base64")) {
        return TokenMethod::Base64;  // an empty method counts as base64
    }
    return EqualsIgnoringAsciiCase(method, u"aes") ? TokenMethod::Aes : TokenMethod::None;
}

bool SharingOn() { return TextTable::Instance().GetSwitchIgnoringCase(u"Toolbar.talkwell.auth"); }

// The sharing key, created with its parents when missing. A machine hive the user may
// not write counts as no key: sharing is then silently off.
bool OpenCommonKey() { return registry::CreateKey(registry::Root::LocalMachine, kCommonKeyPath) == registry::kSuccess; }

std::u16string ReadCommon(std::u16string_view name) {
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kCommonKeyPath, name, value) != registry::kSuccess) {
        return {};
    }
    return value.AsString().value_or(std::u16string());
}

void WriteCommon(std::u16string_view name, std::u16string_view text) {
    if (text.empty()) {
        registry::DeleteValue(registry::Root::LocalMachine, kCommonKeyPath, name);
        return;
    }
    registry::SetValue(registry::Root::LocalMachine, kCommonKeyPath, name, registry::Value::String(text));
}

std::vector<std::u16string> Tags(std::u16string_view running) {
    std::vector<std::u16string> tags;
    std::size_t start = 0;
    while (start <= running.size()) {
        std::size_t end = running.find(u',', start);
        if (end == std::u16string_view::npos) {
            end = running.size();
        }
        tags.emplace_back(running.substr(start, end - start));
        start = end + 1;
    }
    return tags;
}

bool HasTag(std::u16string_view running, std::u16string_view tag) {
    for (const std::u16string& each : Tags(running)) {
        if (each == tag) {
            return true;
        }
    }
    return false;
}

std::u16string TokenInput(LoginSession& session) { return session.LoginIdentity() + u":" + session.Password(); }

void PublishOwnCredentials(LoginSession& session) {
    std::string token = CredentialToken(TokenInput(session));
    WriteCommon(u"auth", platform::codepage::AnsiToUtf16(token));
}

// The softphone's credentials replace ours: user name without "@" and the domain, the
// password after the first ":", and automatic log-in from now on.
void AdoptCredentials(std::u16string_view token, AccountContext account) {
    auto text = CredentialTokenDecode(platform::codepage::Utf16ToAnsi(token));
    if (!text) {
        platform::trace::Line("credential hand-off: the shared token cannot be decoded; ignored");
        return;
    }
    std::size_t colon = text->find(u':');
    std::size_t suffix = account.session.DefaultDomain().size() + 1;
    if (colon == std::u16string::npos || colon < suffix) {
        platform::trace::Line("credential hand-off: the shared token holds no usable identity; ignored");
        return;
    }
    std::u16string userName = text->substr(0, colon - suffix);
    std::u16string password = text->substr(colon + 1);
    account.settings.SetLoginOption(2, 2);
    account.session.SetUserName(userName);
    account.session.SetPassword(password);
}

void Exchange(AccountContext account) {
    std::u16string auth = ReadCommon(u"auth");
    if (auth.empty()) {
        PublishOwnCredentials(account.session);
    } else {
        AdoptCredentials(auth, account);
    }
}

MessageBox ConnectionErrorBox() {
    TextTable& table = TextTable::Instance();
    return MessageBox{table.Get(u"CorvaneToolbar.sendSMS.connectionError.caption"), table.Get(u"application.name"),
                      Icon::Error};
}

}  // namespace

AccountContext AccountContext::Process() { return AccountContext{LoginSession::Instance(), UserSettings::Instance()}; }

std::string CredentialToken(std::u16string_view identityAndPassword) {
    switch (ConfiguredMethod()) {
        case TokenMethod::Base64: {
            std::string ansi = platform::codepage::Utf16ToAnsi(identityAndPassword);
            // A character the code page lacks would come out as "?": the softphone would
            // get, and a toolbar adopting the token would save, a password nobody typed.
            if (platform::codepage::AnsiToUtf16(ansi) != identityAndPassword) {
                platform::trace::Line("credential hand-off: the identity does not fit the 8-bit code page; no token");
                return {};
            }
            return Base64Encode(ansi);
        }
        case TokenMethod::Aes: {
            std::string utf8 = platform::codepage::Utf16ToUtf8(identityAndPassword);
            // A shortened input would publish somebody else's identity or a wrong password.
            if (utf8.size() > kMaxAesTokenInputBytes) {
                platform::trace::Line("credential hand-off: the identity is too long for an aes token; no token");
                return {};
            }
            return ProtectUtf8(utf8).value_or(std::string());
        }
        case TokenMethod::None:
            break;
    }
    return {};
}

std::optional<std::u16string> CredentialTokenDecode(std::string_view token) {
    switch (ConfiguredMethod()) {
        case TokenMethod::Base64: {
            // The toolbar writes the 8-bit code page; a peer may write UTF-8. Bytes that are
            // well-formed UTF-8 are read as such, any others as the code page.
            std::string bytes = Base64Decode(token);
            return IsWellFormedUtf8(bytes) ? platform::codepage::Utf8ToUtf16(bytes)
                                           : platform::codepage::AnsiToUtf16(bytes);
        }
        case TokenMethod::Aes:
            if (auto plain = UnprotectToUtf8(token)) {
                return platform::codepage::Utf8ToUtf16(*plain);
            }
            return std::nullopt;
        case TokenMethod::None:
            break;
    }
    return std::nullopt;
}

bool PublishCredentials(LoginSession& session) {
    if (!SharingOn() || ConfiguredMethod() == TokenMethod::None) {
        return false;
    }
    if (!OpenCommonKey()) {
        return false;
    }
    if (!ReadCommon(u"auth").empty()) {
        return false;
    }
    std::string token = CredentialToken(TokenInput(session));
    WriteCommon(u"auth", platform::codepage::AnsiToUtf16(token));
    return !token.empty();
}

void AttachCredentialHandOff(LoginSession& session) {
    session.SetCredentialPublisher([](LoginSession& s) { return PublishCredentials(s); });
}

void ExchangeCredentialsAtStart(AccountContext account) {
    AttachCredentialHandOff(account.session);
    if (!SharingOn() || ConfiguredMethod() == TokenMethod::None) {
        return;
    }
    if (!OpenCommonKey()) {
        return;
    }
    std::u16string running = ReadCommon(u"running");
    if (HasTag(running, u"tb")) {
        Exchange(account);  // another toolbar process runs
        return;
    }
    bool wasEmpty = running.empty();
    WriteCommon(u"running", wasEmpty ? std::u16string(u"tb") : running + u",tb");
    if (wasEmpty) {
        if (!account.session.UserName().empty() && !account.session.Password().empty()) {
            PublishOwnCredentials(account.session);
        }
        return;
    }
    if (HasTag(running, u"dp")) {
        Exchange(account);
    }
}

std::u16string LoginDialogPrefill(AccountContext account) {
    std::u16string userName = account.session.UserName();
    std::u16string domainOnly(u"@");
    domainOnly += account.session.DefaultDomain();
    if (userName.empty() || userName == domainOnly || account.settings.LoginOption() == 1) {
        return {};
    }
    return userName;
}

int EnsureLogin(platform::ui::StripView& strip, platform::ui::MessageBoxes& boxes, platform::ui::Prompts& prompts,
                AddressBookCheck& addressBook, bool reportSendFailure, AccountContext account) {
    AttachCredentialHandOff(account.session);
    LoginSession& session = account.session;
    strip.SetBusy(true);
    auto finish = [&strip](int result) {
        strip.SetBusy(false);
        return result;
    };
    auto reportError = [&] {
        boxes.Show(ConnectionErrorBox());
        strip.SetErrorReported(true);
    };

    bool tried = false;
    bool haveList = false;
    int silentAttempts = 0;
    while (true) {
        if (haveList) {
            session.SetLoggedIn(true);
            return finish(1);
        }
        int option = account.settings.LoginOption();
        bool showDialog = false;
        switch (option) {
            case 0:
                showDialog = !session.IsLoggedIn();
                break;
            case 1:
                session.SetLoggedIn(false);
                showDialog = true;
                break;
            case -1:
                if (silentAttempts >= kSilentLoginAttempts) {
                    platform::trace::Line("log-in step: saved credentials refused and no dialog may ask; giving up");
                    return finish(-1);
                }
                ++silentAttempts;
                break;
            default:
                showDialog = tried || session.Password().empty();
                break;
        }
        if (showDialog) {
            platform::ui::LoginAnswer answer =
                prompts.AskLogin(platform::ui::LoginRequest{tried, LoginDialogPrefill(account)});
            if (!answer.confirmed) {
                strip.SetErrorReported(true);
                return finish(-1);
            }
            session.SetUserName(answer.userName);
            if (session.SetPassword(answer.password) == WriteResult::TooLong) {
                boxes.Show(MessageBox{TextTable::Instance().Get(u"loginform.error.passwordTooLong"),
                                      TextTable::Instance().Get(u"application.name"), platform::ui::Icon::Warning});
                continue;  // ask again; nothing was sent
            }
        }

        tried = true;
        session.SetLoggedIn(false);
        std::string document =
            BuildListContactsPhones(addressBook.RequestLogin(session.LoginIdentity()), session.Password());
        ServiceAnswer answer = PostServiceDocument(session.Server(), document);
        switch (answer.stage) {
            case ServiceStage::ConnectFailed:
                reportError();
                return finish(-1);
            case ServiceStage::SendFailed:
                if (reportSendFailure) {
                    reportError();
                }
                return finish(0);
            case ServiceStage::Answered:
                break;
        }
        if (answer.statusClass != 2) {
            reportError();
            return finish(0);
        }
        const AnswerKind read = addressBook.AdoptAnswer(answer.body);
        if (read == AnswerKind::Unreadable) {
            // Neither a list nor a refusal: asking for the password again would blame
            // the user for the service's fault.
            platform::trace::Line("log-in step: the address-book answer could not be read");
            reportError();
            return finish(0);
        }
        haveList = read != AnswerKind::Refused;
    }
}

ServiceAnswer PostServiceDocument(std::u16string_view server, std::string_view document, DocumentForm form) {
    ServiceAnswer answer;
    W3Client client(W3Client::ConfiguredTimeout());
    if (!client.Connect(ServiceBaseAddress(server), {}, {}, kServiceAgent)) {
        answer.stage = ServiceStage::ConnectFailed;
        return answer;
    }
    if (form == DocumentForm::RawXmlBody) {
        client.SetContentTypeHeader(kAddContactContentType);
        client.SetPostBody(document.data(), document.size());
    } else {
        client.AddPostArgument(document);
    }
    if (!client.Request(kServicePath)) {
        answer.stage = ServiceStage::SendFailed;
        return answer;
    }
    char buffer[1024];
    while (std::size_t length = client.Response(buffer, sizeof buffer)) {
        answer.body.append(buffer, length);
    }
    answer.statusClass = client.QueryStatus();
    answer.stage = ServiceStage::Answered;
    client.Close();
    return answer;
}
