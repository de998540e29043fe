/*
 * Checks the credential cipher that turns bytes into upper-case hexadecimal and back. Fixed
 * expected forms and a length table pin the stored format. Malformed stored forms must be refused
 * with nullopt. A fixture over the settings hive shows a machine-wide registry value replacing the
 * built-in key, and a malformed value being ignored in its favour.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/credential_cipher.h"
#include "platform/registry/registry.h"
#include "tests/config/settings_hive.h"

namespace {

using relaystrip::test::SettingsHive;
namespace registry = platform::registry;

// Expected forms made with the openssl command-line tool (aes-128-cbc, key and vector
// both the built-in key), so the check does not lean on the code under test.
TEST(CredentialCipher, ProtectedFormsOfTheBuiltInKey) {
    struct Case {
        const char* name;
        std::string plain;
        std::string stored;
    };
    const Case cases[] = {
        {"short", "segredo", "95B2616E165D1FF30112A197548F2CD6"},
        {"15 bytes: one block", "123456789012345", "9948778CEABF43D65C0E6D26D13796D7"},
        {"16 bytes: a whole block of padding", "1234567890123456",
         "7769CAE190907BD163795BC380B9871EA4C9C3788B03695B8521F5F6AF227F51"},
    };
    // Each case runs both ways, so the expected form also checks UnprotectBytes.
    for (const Case& c : cases) {
        EXPECT_EQ(ProtectBytes(c.plain, BuiltInCipherKey()), c.stored) << c.name;
        EXPECT_EQ(UnprotectBytes(c.stored, BuiltInCipherKey()), c.plain) << c.name;
    }
}

TEST(CredentialCipher, LengthOfTheProtectedForm) {
    struct Case {
        std::size_t plainBytes;
        std::size_t hexCharacters;
    };
    // The table follows one rule: whole 16-byte blocks with padding always added, at two hex
    // characters per byte. For 111 bytes that is 7 blocks, or 224 characters. 112 bytes needs an
    // eighth block, giving 256.
    const Case cases[] = {{1, 32}, {15, 32}, {16, 64}, {31, 64}, {32, 96}, {47, 96}, {48, 128}, {64, 160}, {111, 224},
                          {112, 256}};
    for (const Case& c : cases) {
        std::string plain(c.plainBytes, 'p');
        std::optional<std::string> stored = ProtectBytes(plain, BuiltInCipherKey());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), c.hexCharacters) << c.plainBytes;
        EXPECT_EQ(ProtectedLength(c.plainBytes), c.hexCharacters) << c.plainBytes;
        // Only upper-case hex digits may appear in the stored form.
        EXPECT_EQ(stored->find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(UnprotectBytes(*stored, BuiltInCipherKey()), plain) << c.plainBytes;
    }
}

TEST(CredentialCipher, OnlyWellFormedUpperCaseHexIsUnprotected) {
    const std::string good = "95B2616E165D1FF30112A197548F2CD6";
    std::string lower = good;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    struct Case {
        const char* name;
        std::string stored;
    };
    // The 30-character case decodes to 15 bytes, not a whole block. The last case changes only the
    // final digit.
    const Case cases[] = {
        {"lower-case digits", lower},
        {"one lower-case digit", "95b2616E165D1FF30112A197548F2CD6"},
        {"odd length", good.substr(0, 31)},
        {"partial block", good.substr(0, 30)},
        {"not hexadecimal", "95G2616E165D1FF30112A197548F2CD6"},
        {"empty", ""},
        {"damaged padding", "95B2616E165D1FF30112A197548F2CD7"},
    };
    // Decoding the untouched form first proves the key works, so each nullopt below comes from the
    // damage alone.
    ASSERT_EQ(UnprotectBytes(good, BuiltInCipherKey()), "segredo");
    for (const Case& c : cases) {
        EXPECT_EQ(UnprotectBytes(c.stored, BuiltInCipherKey()), std::nullopt) << c.name;
    }
}

class CredentialKeySetting : public SettingsHive {
protected:
    static void PutKey(const registry::Value& value) {
        ASSERT_EQ(registry::CreateKey(registry::Root::LocalMachine, kCipherKeyPath), registry::kSuccess);
        ASSERT_EQ(registry::SetValue(registry::Root::LocalMachine, kCipherKeyPath, kCipherKeyValueName, value),
                  registry::kSuccess);
    }
};

TEST_F(CredentialKeySetting, MissingSettingUsesTheBuiltInKey) {
    EXPECT_EQ(CredentialCipherKey(), BuiltInCipherKey());
    EXPECT_EQ(ProtectUtf8("segredo"), "95B2616E165D1FF30112A197548F2CD6");
}

TEST_F(CredentialKeySetting, MachineWideSettingReplacesTheKey) {
    // Upper- and lower-case hex are both accepted for the key setting, unlike stored forms, and
    // each must give the same protected text.
    for (std::u16string hex : {u"00112233445566778899AABBCCDDEEFF", u"00112233445566778899aabbccddeeff"}) {
        PutKey(registry::Value::String(hex));
        EXPECT_EQ(ProtectUtf8("segredo"), "0FAEEF07CEA309B3F66ACAD9AD12D83F");
        EXPECT_EQ(UnprotectToUtf8("0FAEEF07CEA309B3F66ACAD9AD12D83F"), "segredo");
    }
}

TEST_F(CredentialKeySetting, MalformedSettingFallsBackToTheBuiltInKey) {
    // Too few digits, a non-hex digit, an empty string and a DWORD instead of a string must each
    // leave the built-in key in use.
    const registry::Value malformed[] = {
        registry::Value::String(u"00112233445566778899AABBCCDDEE"),
        registry::Value::String(u"00112233445566778899AABBCCDDEEFG"),
        registry::Value::String(u""),
        registry::Value::Dword(7),
    };
    for (const registry::Value& value : malformed) {
        PutKey(value);
        EXPECT_EQ(CredentialCipherKey(), BuiltInCipherKey());
    }
}

}  // namespace
