/*
 * Implements RegistryKey over the platform registry calls. It keeps a root and a remembered subkey
 * path, bounds string reads and writes by kMaxValueCharacters, and protects the two password value
 * names through the credential cipher. Each operation passes the root and path to the platform
 * layer again. Open, ReadString and ValueType store their status for LastError.
 */
#include "config/registry_key.h"

#include "config/credential_cipher.h"
#include "platform/codepage/codepage.h"
#include "platform/text/ascii_case.h"

namespace registry = platform::registry;

namespace {

using platform::text::EqualsIgnoringAsciiCase;

std::u16string AsciiToUtf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string Utf16ToAscii(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Non-ASCII characters become '?', which the hex decoder rejects, so a stored password
        // holding such characters reads as the default.
        ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return ascii;
}

}  // namespace

bool RegistryKey::SetRoot(Root root) {
    m_root = root;
    return true;
}

bool RegistryKey::SetRoot(std::string_view rootName) {
    std::optional<Root> root = registry::ParseRoot(rootName);
    if (!root) {
        return false;
    }
    m_root = *root;
    return true;
}

bool RegistryKey::Open(std::u16string_view path, bool create) {
    if (path.empty()) {
        // An empty path succeeds without touching the registry.
        m_path.clear();
        m_lastError = registry::kSuccess;
        return true;
    }
    m_lastError = create ? registry::CreateKey(m_root, path) : registry::KeyExists(m_root, path);
    // On failure, the previously remembered path stays in place.
    if (m_lastError != registry::kSuccess) {
        return false;
    }
    m_path = path;
    return true;
}

std::u16string RegistryKey::ReadString(std::u16string_view name, std::u16string_view defaultValue) {
    registry::Value value;
    m_lastError = registry::GetValue(m_root, m_path, name, value);
    if (m_lastError != registry::kSuccess) {
        return std::u16string(defaultValue);
    }
    // A readable value of another type, such as a number, still gives the default.
    if (value.type != registry::kRegSz && value.type != registry::kRegExpandSz) {
        return std::u16string(defaultValue);
    }
    std::optional<std::u16string> text = value.AsString();
    // A value longer than 254 characters is refused, matching what Write allows.
    if (!text || text->empty() || text->size() > kMaxValueCharacters) {
        return std::u16string(defaultValue);
    }
    if (!IsProtectedName(name)) {
        return *text;
    }
    std::optional<std::string> plain = UnprotectToUtf8(Utf16ToAscii(*text));
    // A password that fails to decipher, or deciphers to nothing, gives the default.
    if (!plain || plain->empty()) {
        return std::u16string(defaultValue);
    }
    return platform::codepage::Utf8ToUtf16(*plain);
}

WriteResult RegistryKey::Write(std::u16string_view name, std::u16string_view value) {
    std::u16string stored(value);
    if (IsProtectedName(name)) {
        std::string utf8 = platform::codepage::Utf16ToUtf8(value);
        // A 111-byte password protects to (6+1)*32 = 224 digits and fits; a 112-byte password
        // needs (7+1)*32 = 256 digits and is refused.
        if (ProtectedLength(utf8.size()) > kMaxValueCharacters) {
            return WriteResult::TooLong;  // checked before enciphering: nothing partial is kept
        }
        std::optional<std::string> hex = ProtectUtf8(utf8);
        if (!hex) {
            return WriteResult::Failed;
        }
        stored = AsciiToUtf16(*hex);
    }
    // Plain values are measured in UTF-16 units.
    if (stored.size() > kMaxValueCharacters) {
        return WriteResult::TooLong;
    }
    if (registry::SetValue(m_root, m_path, name, registry::Value::String(stored)) != registry::kSuccess) {
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

bool RegistryKey::WriteString(std::u16string_view name, std::u16string_view value) {
    return Write(name, value) == WriteResult::Written;
}

bool RegistryKey::DeleteValue(std::u16string_view name) {
    return registry::DeleteValue(m_root, m_path, name) == registry::kSuccess;
}

registry::ValueType RegistryKey::ValueType(std::u16string_view name) {
    registry::Value value;
    m_lastError = registry::GetValue(m_root, m_path, name, value);
    // On failure, the type is kRegNone and LastError holds the status.
    return m_lastError == registry::kSuccess ? value.type : registry::kRegNone;
}

bool RegistryKey::IsProtectedName(std::u16string_view name) {
    return EqualsIgnoringAsciiCase(name, u"Password") || EqualsIgnoringAsciiCase(name, u"ProxyPassword");
}

bool RegistryKey::PasswordFits(std::u16string_view password) {
    // This is the same bound Write applies, so a true result means Write will not return TooLong
    // for this password.
    return ProtectedLength(platform::codepage::Utf16ToUtf8(password).size()) <= kMaxValueCharacters;
}
