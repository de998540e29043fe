/*
 * Enciphers and deciphers credential bytes with OpenSSL's AES-128-CBC and carries the ciphertext
 * as upper-case hexadecimal. The key comes from the machine-wide registry value when that value
 * holds 32 hex digits, and from the compiled-in halves otherwise. RunCipher serves both
 * directions: ProtectBytes hex-encodes its output, while UnprotectBytes decodes the hex and checks
 * block lengths before calling it. ProtectUtf8 and UnprotectToUtf8 read the key again on every
 * call.
 */
#include "config/credential_cipher.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/registry/registry.h"

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Gives the value 0 to 15 of one hex digit, or -1 for any other character; lower-case letters
// count only when asked for.
int HexValue(char c, bool acceptLowerCase) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (acceptLowerCase && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::string> DecodeHex(std::string_view hex, bool acceptLowerCase) {
    // An odd count cannot pair into bytes, so "ABC" fails, while "0A1F" gives the two bytes 0x0A
    // and 0x1F.
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i], acceptLowerCase);
        int low = HexValue(hex[i + 1], acceptLowerCase);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::optional<std::string> RunCipher(std::string_view input, const CipherKey& key, bool encrypt) {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) {
        return std::nullopt;
    }
    // The vector is the key: the stored form has always been made that way and the
    // softphone reads it the same way.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), key.data(), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Encryption with padding adds up to one block, so 16 spare bytes cover it; a 5-byte input
    // yields 16 bytes.
    std::string output(input.size() + 16, '\0');
    int written = 0;
    if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &finalWritten) !=
        1) {
        return std::nullopt;  // bad padding or a partial block
    }
    // Trims the buffer to what the update and final steps actually wrote.
    output.resize(static_cast<std::size_t>(written + finalWritten));
    return output;
}

}  // namespace

CipherKey BuiltInCipherKey() {
    // Assembled from two halves so the key does not sit in the binary as one run.
    constexpr std::array<std::uint8_t, 8> kFirstHalf{0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x4B, 0xD8, 0x16};
    constexpr std::array<std::uint8_t, 8> kSecondHalf{0x6F, 0xA3, 0x28, 0xC5, 0x70, 0x1E, 0x9B, 0x84};
    CipherKey key{};
    // The first half fills bytes 0 to 7 and the second half fills bytes 8 to 15.
    for (std::size_t i = 0; i < 8; ++i) {
        key[i] = kFirstHalf[i];
        key[i + 8] = kSecondHalf[i];
    }
    return key;
}

CipherKey CredentialCipherKey() {
    namespace registry = platform::registry;
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kCipherKeyPath, kCipherKeyValueName, value) !=
        registry::kSuccess) {
        return BuiltInCipherKey();
    }
    std::optional<std::u16string> text = value.AsString();
    // The text must be exactly 32 characters so that the 16 decoded bytes fill the key.
    if (!text || text->size() != 32) {
        return BuiltInCipherKey();
    }
    std::string ascii;
    for (char16_t c : *text) {
        // A non-ASCII character becomes '?', which DecodeHex rejects, so such a value falls back
        // to the built-in key.
        ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    std::optional<std::string> bytes = DecodeHex(ascii, true);
    if (!bytes) {
        return BuiltInCipherKey();
    }
    CipherKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>((*bytes)[i]);
    }
    return key;
}

std::optional<std::string> ProtectBytes(std::string_view plain, const CipherKey& key) {
    std::optional<std::string> cipherText = RunCipher(plain, key, true);
    if (!cipherText) {
        return std::nullopt;
    }
    std::string hex;
    hex.reserve(cipherText->size() * 2);
    // The high nibble comes first: the byte 0xA7 becomes "A7".
    for (unsigned char byte : *cipherText) {
        hex.push_back(kUpperHexDigits[byte >> 4]);
        hex.push_back(kUpperHexDigits[byte & 0x0F]);
    }
    return hex;
}

std::optional<std::string> UnprotectBytes(std::string_view hex, const CipherKey& key) {
    // Lower-case digits are refused here, though CredentialCipherKey accepts them for the key.
    std::optional<std::string> cipherText = DecodeHex(hex, false);
    // Empty input or a partial block cannot be a padded ciphertext, so it fails before OpenSSL is
    // involved.
    if (!cipherText || cipherText->empty() || cipherText->size() % 16 != 0) {
        return std::nullopt;
    }
    return RunCipher(*cipherText, key, false);
}

std::optional<std::string> ProtectUtf8(std::string_view utf8) { return ProtectBytes(utf8, CredentialCipherKey()); }

std::optional<std::string> UnprotectToUtf8(std::string_view hex) { return UnprotectBytes(hex, CredentialCipherKey()); }
