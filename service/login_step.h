#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/message_box.h"
#include "platform/ui/prompts.h"
#include "platform/ui/strip_view.h"
#include "service/protocol.h"

class LoginSession;
class UserSettings;

// The toolbar's log-in step and the sharing of credentials with the softphone.

// The account a flow works with: the process-wide session and settings in the toolbar,
// instances of their own in tests.
struct AccountContext {
    LoginSession& session;
    UserSettings& settings;

    static AccountContext Process();  // LoginSession::Instance(), UserSettings::Instance()
};

// What the log-in step needs of the address book, which lives in the layer above
// (contacts/ supplies SharedAddressBook()).
class AddressBookCheck {
public:
    virtual ~AddressBookCheck() = default;
    // The login identity as the ListContactsPhones request carries it.
    virtual std::u16string RequestLogin(std::u16string_view identity) = 0;
    // Reads a 2xx ListContactsPhones answer and makes its list the shared contact list
    // (an answer marked failed leaves no list; one that cannot be read leaves the shared
    // list as it was). There is a list for Accepted and Empty.
    virtual AnswerKind AdoptAnswer(std::string_view answer) = 0;
};

// The log-in step the toolbar commands run: asks for credentials as the log-in option
// requires, checks them by fetching the address book and loops until a list is
// obtained. 1 logged in, 0 the request could not be sent, -1 cancelled, refused or no
// connection. Any box it shows, and a cancelled dialog, set the strip's error-reported
// flag so the command that asked shows no second one.
int EnsureLogin(platform::ui::StripView& strip, platform::ui::MessageBoxes& boxes, platform::ui::Prompts& prompts,
                AddressBookCheck& addressBook, bool reportSendFailure,
                AccountContext account = AccountContext::Process());

// With option -1 no dialog can change the credentials, so a refusal is final: the step
// sends at most this many requests before it gives up.
inline constexpr int kSilentLoginAttempts = 1;

// The login dialog's prefill: the stored user name unless it is empty, is "@" followed
// by the default domain, or the log-in option is 1.
std::u16string LoginDialogPrefill(AccountContext account = AccountContext::Process());

// --- One exchange with the service ---------------------------------------------------

enum class ServiceStage {
    ConnectFailed,  // no usable service address or the client could not connect
    SendFailed,     // the request could not be sent (service down, time-out, connection closed)
    Answered,       // an answer came back; see statusClass
};

enum class DocumentForm {
    FormArgument,  // one unnamed form argument with the default form Content-Type
    RawXmlBody,    // raw body with "Content-Type: text/xml " (AddContact)
};

struct ServiceAnswer {
    ServiceStage stage = ServiceStage::ConnectFailed;
    int statusClass = 0;  // first digit of the HTTP status; 2 lets the caller read the body
    std::string body;
};

// Posts one document to the base of the Server value (ServiceBaseAddress) plus
// "mcg/mcg", with Toolbar.timeout and the toolbar's agent, and reads the whole answer.
ServiceAnswer PostServiceDocument(std::u16string_view server, std::string_view document,
                                  DocumentForm form = DocumentForm::FormArgument);

// --- Credentials shared with the softphone -------------------------------------------

// HKLM key shared by the toolbars of every browser process and the softphone.
inline constexpr std::u16string_view kCommonKeyPath = u"SOFTWARE\\Orlix-Software\\Common";

// The token of "user@domain:password" by Toolbar.talkwell.authMethod (ignoring case):
// "base64" (the text in the 8-bit code page, Base64) or "aes" (the text in UTF-8,
// protected as stored passwords are). Empty for any other method, and when the text
// cannot be carried whole: characters outside the code page (base64), more than 127
// UTF-8 bytes (aes).
std::string CredentialToken(std::u16string_view identityAndPassword);
// The text back; nullopt when the token cannot be decoded. A base64 token is read as
// UTF-8 when its bytes are well-formed UTF-8, otherwise in the 8-bit code page, so a
// peer writing either form is understood; an aes token is read as UTF-8.
std::optional<std::u16string> CredentialTokenDecode(std::string_view token);

// Writes the token of the login identity, ":" and the password to "auth" when sharing
// is on (Toolbar.talkwell.auth "true", method base64 or aes) and "auth" is empty. True
// when written.
bool PublishCredentials(LoginSession& session);

// Makes LoginSession::SetLoggedIn(true) publish the credentials. Idempotent.
void AttachCredentialHandOff(LoginSession& session);

// The hand-off run when a strip is created and sharing is on: registers "tb" in
// "running", publishes this toolbar's credentials or adopts the softphone's.
// An adopted token without ":" or too short to hold "@" and the default domain is
// ignored.
void ExchangeCredentialsAtStart(AccountContext account = AccountContext::Process());
