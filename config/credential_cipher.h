#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The protection of stored passwords and of the "aes" credential token shared with the
// softphone: PKCS#7 padding, AES-128-CBC whose initialisation vector is the key itself,
// the ciphertext written as upper-case hexadecimal.
using CipherKey = std::array<std::uint8_t, 16>;

// The machine-wide value that holds the key as 32 hexadecimal digits, so that the
// softphone and every toolbar use the same one and a deployment can replace it.
inline constexpr std::u16string_view kCipherKeyPath = u"SOFTWARE\\Orlix-Software\\Common";
inline constexpr std::u16string_view kCipherKeyValueName = u"CredentialKey";

// The key used when the machine-wide value is missing or malformed.
CipherKey BuiltInCipherKey();

// HKLM kCipherKeyPath\kCipherKeyValueName (upper- or lower-case hex), else the built-in key.
CipherKey CredentialCipherKey();

// Length of the protected form of a text of plainBytes bytes: whole blocks, padding
// always added, two digits per byte.
constexpr std::size_t ProtectedLength(std::size_t plainBytes) { return (plainBytes / 16 + 1) * 32; }

// Upper-case hexadecimal of the ciphertext; nullopt only when the cipher library fails.
std::optional<std::string> ProtectBytes(std::string_view plain, const CipherKey& key);

// The plain bytes back; nullopt for anything that is not the upper-case hexadecimal of
// whole blocks with valid padding (lower-case digits included).
std::optional<std::string> UnprotectBytes(std::string_view hex, const CipherKey& key);

// The same with the current credential key.
std::optional<std::string> ProtectUtf8(std::string_view utf8);
std::optional<std::string> UnprotectToUtf8(std::string_view hex);
