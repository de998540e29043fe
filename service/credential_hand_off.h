#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/account_context.h"

class LoginSession;

// HKLM key shared by the toolbars of every browser process and the softphone.
inline constexpr std::u16string_view kCommonKeyPath = u"SOFTWARE\\Orlix-Software\\Common";

// The token of "user@domain:password" by Toolbar.talkwell.authMethod (ignoring case):
// "base64" (the text in the 8-bit code page, Base64) or "aes" (the text in UTF-8,
// protected as stored passwords are). Empty for any other method, and when the text
// cannot be carried whole: characters outside the code page (base64), more than 127
// UTF-8 bytes (aes).
std::string CredentialToken(std::u16string_view identityAndPassword, TextTable& texts);
// The text back; nullopt when the token cannot be decoded. A base64 token is read as
// UTF-8 when its bytes are well-formed UTF-8, otherwise in the 8-bit code page, so a
// peer writing either form is understood; an aes token is read as UTF-8.
std::optional<std::u16string> CredentialTokenDecode(std::string_view token, TextTable& texts);

// Writes the token of the login identity, ":" and the password to "auth" when sharing
// is on (Toolbar.talkwell.auth "true", method base64 or aes) and "auth" is empty. True
// when written.
bool PublishCredentials(LoginSession& session, TextTable& texts);

// Makes LoginSession::SetLoggedIn(true) publish the credentials, with the settings of
// texts (which must outlive the session). Idempotent.
void AttachCredentialHandOff(LoginSession& session, TextTable& texts);

// The hand-off run when a strip is created and sharing is on: registers "tb" in
// "running", publishes this toolbar's credentials or adopts the softphone's.
// An adopted token without ":" or too short to hold "@" and the default domain is
// ignored.
void ExchangeCredentialsAtStart(AccountContext account = AccountContext::Process());
