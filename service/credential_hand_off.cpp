/*
 * Shares the toolbar's login credentials with other toolbar processes and the softphone through
 * two string values, "auth" and "running", under a machine-wide registry key. CredentialToken and
 * CredentialTokenDecode turn "identity:password" into a Base64 or protected token and back, by the
 * configured method. ExchangeCredentialsAtStart runs at strip creation. It installs
 * PublishCredentials as the session's publisher, adds the "tb" tag to "running", and then either
 * publishes this toolbar's token or adopts the one already in "auth". A later log-in publishes
 * only while "auth" is empty, so a log-in never replaces a token already shared.
 */
#include "service/credential_hand_off.h"

#include <vector>

#include "config/credential_cipher.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"
#include "platform/trace/trace.h"
#include "service/login_session.h"

namespace {

using platform::text::EqualsIgnoringAsciiCase;

namespace registry = platform::registry;

// Longest UTF-8 input accepted for an aes token; longer input gets no token rather than a
// shortened one.
constexpr std::size_t kMaxAesTokenInputBytes = 127;

// None stands for any configured method other than base64 and aes, and it turns sharing off.
enum class TokenMethod { None, Base64, Aes };

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsWellFormedUtf8(std::string_view bytes) {
    // Example: the bytes C3 A9 pass with a lead in C2..DF and a second byte in 80..BF, while C0 80
    // fails at once because C0 and C1 are not accepted leads.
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
            // Raising the low bound for E0 excludes overlong three-byte forms, and lowering the
            // high bound for ED excludes the surrogates.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 needs at least 90 next, which excludes overlong four-byte forms, and F4 is capped
            // at 8F so nothing passes U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input fails.
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            // Only the second byte has a lead-specific range; later bytes are plain continuation
            // bytes 80..BF.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

TokenMethod ConfiguredMethod(TextTable& texts) {
    std::u16string method = texts.Get(u"Toolbar.talkwell.authMethod");
    // The comparison ignores ASCII case, so "Base64" and "AES" are accepted too.
    if (method.empty() || EqualsIgnoringAsciiCase(method, u"base64")) {
        return TokenMethod::Base64;  // an empty method counts as base64
    }
    return EqualsIgnoringAsciiCase(method, u"aes") ? TokenMethod::Aes : TokenMethod::None;
}

// The switch is read ignoring case; when it is off every hand-off step stays idle.
bool SharingOn(TextTable& texts) { return texts.GetSwitchIgnoringCase(u"Toolbar.talkwell.auth"); }

// The sharing key, created with its parents when missing. A machine hive the user may
// not write counts as no key: sharing is then silently off.
bool OpenCommonKey() { return registry::CreateKey(registry::Root::LocalMachine, kCommonKeyPath) == registry::kSuccess; }

// A missing value, a failed read or a non-string value all read as empty, which callers take as no
// token or no running tags.
std::u16string ReadCommon(std::u16string_view name) {
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kCommonKeyPath, name, value) != registry::kSuccess) {
        return {};
    }
    return value.AsString().value_or(std::u16string());
}

void WriteCommon(std::u16string_view name, std::u16string_view text) {
    // An empty text deletes the value instead of storing "", so an empty token leaves "auth"
    // absent and the next process publishes its own.
    if (text.empty()) {
        registry::DeleteValue(registry::Root::LocalMachine, kCommonKeyPath, name);
        return;
    }
    registry::SetValue(registry::Root::LocalMachine, kCommonKeyPath, name, registry::Value::String(text));
}

std::vector<std::u16string> Tags(std::u16string_view running) {
    std::vector<std::u16string> tags;
    std::size_t start = 0;
    // Splits on every comma and keeps empty pieces: "" gives one empty tag, "dp,tb" gives "dp" and
    // "tb", and "tb," gives "tb" and "". The <= collects the piece after a trailing comma; start
    // only passes the size after the last piece.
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
        // Exact, case-sensitive match of a whole tag, so "tb" does not match "tbx".
        if (each == tag) {
            return true;
        }
    }
    return false;
}

// With user "u" and domain "d" this gives "u@d:" followed by the password.
std::u16string TokenInput(LoginSession& session) { return session.LoginIdentity() + u":" + session.Password(); }

void PublishOwnCredentials(LoginSession& session, TextTable& texts) {
    // Writes without checking "auth", replacing any token there. The token's bytes are widened
    // from the 8-bit code page here and narrowed back the same way before decoding.
    std::string token = CredentialToken(TokenInput(session), texts);
    WriteCommon(u"auth", platform::codepage::AnsiToUtf16(token));
}

// The softphone's credentials replace ours: user name without "@" and the domain, the
// password after the first ":", and automatic log-in from now on.
void AdoptCredentials(std::u16string_view token, AccountContext account) {
    auto text = CredentialTokenDecode(platform::codepage::Utf16ToAnsi(token), account.texts);
    if (!text) {
        platform::trace::Line("credential hand-off: the shared token cannot be decoded; ignored");
        return;
    }
    std::size_t colon = text->find(u':');
    std::size_t suffix = account.session.DefaultDomain().size() + 1;
    // Rejecting a colon before the suffix length keeps colon - suffix from going below zero.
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
    // An empty "auth" means nobody has published yet, so this process offers its own; otherwise it
    // takes the published credentials.
    std::u16string auth = ReadCommon(u"auth");
    if (auth.empty()) {
        PublishOwnCredentials(account.session, account.texts);
    } else {
        AdoptCredentials(auth, account);
    }
}

}  // namespace


std::string CredentialToken(std::u16string_view identityAndPassword, TextTable& texts) {
    switch (ConfiguredMethod(texts)) {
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
            // A failed protection also gives an empty token.
            return ProtectUtf8(utf8).value_or(std::string());
        }
        case TokenMethod::None:
            break;
    }
    return {};
}

std::optional<std::u16string> CredentialTokenDecode(std::string_view token, TextTable& texts) {
    switch (ConfiguredMethod(texts)) {
        case TokenMethod::Base64: {
            // The toolbar writes the 8-bit code page; a peer may write UTF-8. Bytes that are
            // well-formed UTF-8 are read as such, any others as the code page.
            std::string bytes = Base64Decode(token);
            // Base64Decode cannot fail, so the base64 method always yields a text, possibly empty;
            // only aes can give nullopt.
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

bool PublishCredentials(LoginSession& session, TextTable& texts) {
    // Same gate as ExchangeCredentialsAtStart: sharing switched on and a known method.
    if (!SharingOn(texts) || ConfiguredMethod(texts) == TokenMethod::None) {
        return false;
    }
    if (!OpenCommonKey()) {
        return false;
    }
    // The first writer wins: a token already shared is left alone, and the call reports false.
    if (!ReadCommon(u"auth").empty()) {
        return false;
    }
    std::string token = CredentialToken(TokenInput(session), texts);
    WriteCommon(u"auth", platform::codepage::AnsiToUtf16(token));
    // An empty token only deletes the already empty value, so true means a token was actually
    // stored.
    return !token.empty();
}

void AttachCredentialHandOff(LoginSession& session, TextTable& texts) {
    // The lambda holds texts by reference, hence the lifetime rule; setting it again just replaces
    // the same publisher.
    session.SetCredentialPublisher([&texts](LoginSession& s) { return PublishCredentials(s, texts); });
}

void ExchangeCredentialsAtStart(AccountContext account) {
    // Attached before the sharing check, so a later SetLoggedIn(true) still consults the settings
    // as they are then.
    AttachCredentialHandOff(account.session, account.texts);
    if (!SharingOn(account.texts) || ConfiguredMethod(account.texts) == TokenMethod::None) {
        return;
    }
    if (!OpenCommonKey()) {
        return;
    }
    std::u16string running = ReadCommon(u"running");
    // "tb" already listed means another toolbar process registered first, so this one exchanges
    // without adding a second tag.
    if (HasTag(running, u"tb")) {
        Exchange(account);  // another toolbar process runs
        return;
    }
    bool wasEmpty = running.empty();
    // Appends to the existing tags; for example "dp" becomes "dp,tb".
    WriteCommon(u"running", wasEmpty ? std::u16string(u"tb") : running + u",tb");
    if (wasEmpty) {
        // No one had registered yet, so there is nothing to adopt. It publishes only when both a
        // user name and a password are stored.
        if (!account.session.UserName().empty() && !account.session.Password().empty()) {
            PublishOwnCredentials(account.session, account.texts);
        }
        return;
    }
    // Only a "dp" tag prompts an exchange here; with other tags alone nothing more happens.
    if (HasTag(running, u"dp")) {
        Exchange(account);
    }
}
