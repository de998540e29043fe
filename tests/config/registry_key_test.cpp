/*
 * Checks RegistryKey against fresh hives: which root names it accepts, how Open keeps its path,
 * when ReadString falls back to the default, the character limit on writes, and how password
 * values are stored protected and sized. Most tests run on the settings key, which the fixture
 * creates and then opens without the create flag before each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/registry_key.h"
#include "tests/config/settings_hive.h"

namespace {

using relaystrip::test::SettingsHive;
namespace registry = platform::registry;

class RegistryKeyTest : public SettingsHive {
protected:
    void SetUp() override {
        CreateSettingsKey();
        ASSERT_TRUE(m_key.Open(kSettingsKeyPath, false));
    }

    RegistryKey m_key;
};

TEST(RegistryKeyRoots, OnlyThePredefinedRootsAreAccepted) {
    RegistryKey key;
    // Short and full root names are accepted, full names in lower case too. The current-config
    // root, an empty name and a name carrying a subkey path are refused.
    for (const char* name : {"HKCU", "HKLM", "HKCR", "HKU", "HKEY_CURRENT_USER", "hkey_local_machine"}) {
        EXPECT_TRUE(key.SetRoot(name)) << name;
    }
    for (const char* name : {"HKCC", "HKEY_CURRENT_CONFIG", "", "HKCU\\Software"}) {
        EXPECT_FALSE(key.SetRoot(name)) << name;
    }
}

TEST_F(RegistryKeyTest, OpenRemembersOnlySuccessfulPaths) {
    RegistryKey key;
    // A failed Open records the error and keeps the previous path, which is empty at first. Open
    // with true creates a missing key, and an empty path succeeds and clears the path.
    EXPECT_FALSE(key.Open(u"SOFTWARE\\Nobody", false));
    EXPECT_EQ(key.LastError(), registry::kFileNotFound);
    EXPECT_EQ(key.Path(), u"");
    ASSERT_TRUE(key.Open(kSettingsKeyPath, false));
    EXPECT_FALSE(key.Open(u"SOFTWARE\\Nobody", false));
    EXPECT_EQ(key.Path(), kSettingsKeyPath);
    EXPECT_TRUE(key.Open(u"SOFTWARE\\Somebody\\New", true));
    EXPECT_EQ(registry::KeyExists(registry::Root::CurrentUser, u"SOFTWARE\\Somebody\\New"), registry::kSuccess);
    EXPECT_TRUE(key.Open(u"", false));
    EXPECT_EQ(key.Path(), u"");
}

TEST_F(RegistryKeyTest, ReadStringGivesTheDefaultUnlessAUsableString) {
    struct Case {
        const char* name;
        std::optional<registry::Value> stored;  // nullopt: no value
        std::u16string read;
    };
    // The longest allowed string reads back unchanged, while one character more reads as the
    // default, as do empty, numeric and multi-string values.
    const std::u16string longest(RegistryKey::kMaxValueCharacters, u'x');
    const Case cases[] = {
        {"string", registry::Value::String(u"text"), u"text"},
        {"expandable string", registry::Value::String(u"%HOME%", registry::kRegExpandSz), u"%HOME%"},
        {"missing", std::nullopt, u"default"},
        {"empty string", registry::Value::String(u""), u"default"},
        {"number", registry::Value::Dword(5), u"default"},
        {"multi-string", registry::Value::MultiString({u"a", u"b"}), u"default"},
        {"longest string written", registry::Value::String(longest), longest},
        {"one character longer", registry::Value::String(longest + u"x"), u"default"},
    };
    for (const Case& c : cases) {
        // Each case starts from a missing value so an earlier case cannot leak into it.
        registry::DeleteValue(registry::Root::CurrentUser, kSettingsKeyPath, u"Probe");
        if (c.stored) {
            PutRaw(u"Probe", *c.stored);
        }
        EXPECT_EQ(m_key.ReadString(u"Probe", u"default"), c.read) << c.name;
    }
}

TEST_F(RegistryKeyTest, EveryValueWrittenReadsBack) {
    // A letter outside ASCII, so the full-length write is shown to work for such characters too.
    const std::u16string longest(RegistryKey::kMaxValueCharacters, u'é');
    EXPECT_TRUE(m_key.WriteString(u"Probe", longest));
    EXPECT_EQ(m_key.ReadString(u"Probe", u""), longest);
    EXPECT_FALSE(m_key.WriteString(u"Probe", longest + u"x"));
    EXPECT_EQ(m_key.Write(u"Probe", longest + u"x"), WriteResult::TooLong);
    EXPECT_EQ(m_key.ReadString(u"Probe", u""), longest) << "a refused write leaves the value";
    EXPECT_EQ(m_key.ValueType(u"Probe"), registry::kRegSz);
}

TEST_F(RegistryKeyTest, PasswordsAreStoredProtected) {
    // These three names, the last in lower case, are stored protected, while Username with the
    // same text stays in the clear.
    for (std::u16string_view name : {u"Password", u"ProxyPassword", u"password"}) {
        ASSERT_TRUE(m_key.WriteString(name, u"segredo"));
        EXPECT_EQ(Stored(name), u"95B2616E165D1FF30112A197548F2CD6");
        EXPECT_EQ(m_key.ReadString(name, u""), u"segredo");
    }
    ASSERT_TRUE(m_key.WriteString(u"Username", u"segredo"));
    EXPECT_EQ(Stored(u"Username"), u"segredo");
}

TEST_F(RegistryKeyTest, PasswordLengths) {
    struct Case {
        const char* name;
        std::u16string password;
        bool fits;
        std::size_t storedCharacters;
    };
    // Stored size follows 32 characters per 16-byte block, always one block more than the whole
    // blocks the input fills: 15 bytes take 1 block (32), 16 take 2 (64), 48 take 4 (128) and 111
    // take 7 (224). From 112 bytes, which would need 8 blocks, the password is refused; 55
    // two-byte letters make 110 bytes and fit, and 56 make 112 and do not.
    const Case cases[] = {
        {"15 bytes", std::u16string(15, u'a'), true, 32},
        {"16 bytes", std::u16string(16, u'a'), true, 64},
        {"47 bytes", std::u16string(47, u'a'), true, 96},
        {"48 bytes", std::u16string(48, u'a'), true, 128},
        {"64 characters from a password manager", u"Xk9#mP2$vL8@qR5!wN3^tB7&yH4*jF6(cD1)zS0-gA2+eU9=iO8[uY7]rT6{pE5}",
         true, 160},
        {"111 bytes", std::u16string(111, u'a'), true, 224},
        {"112 bytes", std::u16string(112, u'a'), false, 0},
        {"56 two-byte letters (112 bytes)", std::u16string(56, u'ç'), false, 0},
        {"55 two-byte letters (110 bytes)", std::u16string(55, u'ç'), true, 224},
    };
    for (const Case& c : cases) {
        // Deleting first makes the "<missing>" check of a refused case meaningful.
        registry::DeleteValue(registry::Root::CurrentUser, kSettingsKeyPath, u"Password");
        EXPECT_EQ(RegistryKey::PasswordFits(c.password), c.fits) << c.name;
        if (c.fits) {
            EXPECT_EQ(m_key.Write(u"Password", c.password), WriteResult::Written) << c.name;
            EXPECT_EQ(Stored(u"Password").size(), c.storedCharacters) << c.name;
            EXPECT_EQ(m_key.ReadString(u"Password", u""), c.password) << c.name;
        } else {
            EXPECT_EQ(m_key.Write(u"Password", c.password), WriteResult::TooLong) << c.name;
            EXPECT_EQ(Stored(u"Password"), u"<missing>") << c.name;
        }
    }
}

TEST_F(RegistryKeyTest, StoredPasswordThatCannotBeUnprotectedReadsAsDefault) {
    // Lower-case digits, clear text and a truncated form all fail to unprotect and read as the
    // given empty default.
    const std::u16string cases[] = {
        u"95b2616e165d1ff30112a197548f2cd6",  // lower-case digits
        u"segredo",                           // the password in the clear
        u"95B2616E165D1FF3",                  // half a block
    };
    for (const std::u16string& stored : cases) {
        Put(u"Password", stored);
        EXPECT_EQ(m_key.ReadString(u"Password", u""), u"");
    }
}

TEST_F(RegistryKeyTest, DeleteAndTypeOfValues) {
    // A missing value reports kRegNone, and deleting it again fails.
    PutRaw(u"Number", registry::Value::Dword(3));
    EXPECT_EQ(m_key.ValueType(u"Number"), registry::kRegDword);
    EXPECT_TRUE(m_key.DeleteValue(u"Number"));
    EXPECT_EQ(m_key.ValueType(u"Number"), registry::kRegNone);
    EXPECT_FALSE(m_key.DeleteValue(u"Number"));
}

TEST_F(SettingsHive, WriteToAMissingKeyFails) {
    RegistryKey key;
    // The key is deleted behind the open key object, so a write fails and a read falls back to the
    // default.
    ASSERT_TRUE(key.Open(u"SOFTWARE\\Temporary", true));
    ASSERT_EQ(registry::DeleteKey(registry::Root::CurrentUser, u"SOFTWARE\\Temporary"), registry::kSuccess);
    EXPECT_EQ(key.Write(u"Probe", u"x"), WriteResult::Failed);
    EXPECT_EQ(key.ReadString(u"Probe", u"default"), u"default");
}

}  // namespace
