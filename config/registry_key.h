#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

// What a write did. Written and Deleted mean the registry now holds what was asked;
// NoKey means the key does not exist and nothing was written (not an error for the
// write-through rule); TooLong means the value (for a password: its protected form)
// exceeds kMaxValueCharacters and was refused.
enum class WriteResult { Written, Deleted, NoKey, TooLong, Failed };

// Registry access for one key: set the root, Open the path, then read or write. Every
// operation opens the remembered path under the root again, so an instance is cheap and
// short-lived.
class RegistryKey {
public:
    using Root = platform::registry::Root;

    // A string value holds at most this many characters both ways: whatever WriteString
    // accepts, ReadString gives back.
    static constexpr std::size_t kMaxValueCharacters = 254;

    bool SetRoot(Root root);
    // "HKCR", "HKCU", "HKLM", "HKU" or the long names; false for anything else.
    bool SetRoot(std::string_view rootName);

    // Opens (with create: creates) the subkey and remembers its path; an empty path
    // succeeds and forgets the remembered one.
    bool Open(std::u16string_view path, bool create);

    // The value when it exists, has a string type, fits kMaxValueCharacters and is not
    // empty; the default otherwise. "Password" and "ProxyPassword" are unprotected first
    // (the default when that fails).
    std::u16string ReadString(std::u16string_view name, std::u16string_view defaultValue);

    // Writes a REG_SZ value, protecting the two password names first. False when the
    // (protected) value is longer than kMaxValueCharacters or the write fails.
    bool WriteString(std::u16string_view name, std::u16string_view value);
    // The same with the reason (Written, TooLong or Failed).
    WriteResult Write(std::u16string_view name, std::u16string_view value);

    bool DeleteValue(std::u16string_view name);

    // The value's registry type; 0 when it cannot be queried.
    platform::registry::ValueType ValueType(std::u16string_view name);

    // The platform result of the last open or query.
    platform::registry::Status LastError() const { return m_lastError; }
    const std::u16string& Path() const { return m_path; }

    // "Password" and "ProxyPassword" (compared ignoring ASCII case, as value names are).
    static bool IsProtectedName(std::u16string_view name);
    // Whether a password's protected form fits in a value (at most 111 UTF-8 bytes).
    static bool PasswordFits(std::u16string_view password);

private:
    platform::registry::Status m_lastError = platform::registry::kSuccess;
    Root m_root = Root::CurrentUser;
    std::u16string m_path;
};
