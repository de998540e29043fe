/*
 * Tests UserSettings, which loads the user's choices from the current user's settings key when it
 * is built. Its setters write the choices back and report a WriteResult. SettingsHive supplies
 * Put, Stored and the key path. UserSettingsTest applies profile 1 so the table's values are
 * known, then creates the key. The tests cover the load rules for each value, the write and delete
 * rules, and what happens when the key is absent. They also check how SetLoginOption forgets the
 * password and logs out an attached LoginSession.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/text_table.h"
#include "config/user_settings.h"
#include "service/login_session.h"
#include "tests/config/settings_hive.h"

namespace {

using relaystrip::test::SettingsHive;
namespace registry = platform::registry;

class UserSettingsTest : public SettingsHive {
protected:
    void SetUp() override {
        m_table.ApplyProfile(1);
        CreateSettingsKey();
    }

    // The value is deleted first, so a nullopt case really tests a missing value and every other
    // case writes fresh text.
    void PutOrDelete(std::u16string_view name, const std::optional<std::u16string>& text) {
        registry::DeleteValue(registry::Root::CurrentUser, kSettingsKeyPath, name);
        if (text) {
            Put(name, *text);
        }
    }

    TextTable m_table;
};

TEST_F(UserSettingsTest, LoginOptionLoading) {
    struct Case {
        std::optional<std::u16string> stored;
        int loaded;
    };
    // Only "0", "1", "2" and "-1" load as written. Any other text, including a leading blank, an
    // empty value or no value at all, loads as 2.
    const Case cases[] = {{u"0", 0},  {u"1", 1},    {u"2", 2},       {u"-1", -1},
                          {u"7", 2},  {u" 1", 2},   {u"", 2},        {std::nullopt, 2}};
    for (const Case& c : cases) {
        PutOrDelete(u"LoginOption", c.stored);
        EXPECT_EQ(UserSettings(m_table).LoginOption(), c.loaded) << (c.stored ? "stored" : "missing");
    }
}

// The first-run question goes to one window of a browser run while no option is
// chosen, and choosing for the user is left to the user.
TEST_F(UserSettingsTest, TheFirstRunQuestionIsTakenOnceAndOnlyWhileNoOptionIsChosen) {
    // With -1 stored, the first TakeFirstRunQuestion on an object is true and every later one is
    // false. The option stays -1. A new object answers true again, and once option 0 is stored the
    // answer is false.
    PutOrDelete(u"LoginOption", u"-1");
    UserSettings unchosen(m_table);
    EXPECT_TRUE(unchosen.TakeFirstRunQuestion());
    EXPECT_FALSE(unchosen.TakeFirstRunQuestion());
    EXPECT_EQ(unchosen.LoginOption(), -1);
    EXPECT_TRUE(UserSettings(m_table).TakeFirstRunQuestion()) << "a new browser run asks again";

    PutOrDelete(u"LoginOption", u"0");
    EXPECT_FALSE(UserSettings(m_table).TakeFirstRunQuestion());
}

TEST_F(UserSettingsTest, Click2CallIsOnOnlyForExactlyTrue) {
    struct Case {
        std::optional<std::u16string> stored;
        bool on;
    };
    // Only exactly "true" turns the switch on among non-empty texts, but an empty or missing value
    // loads as on.
    const Case cases[] = {{u"true", true}, {u"TRUE", false}, {u"false", false},
                          {u"yes", false}, {u"", true},      {std::nullopt, true}};
    for (const Case& c : cases) {
        PutOrDelete(u"Click2Call", c.stored);
        EXPECT_EQ(UserSettings(m_table).Click2Call(), c.on);
    }
}

TEST_F(UserSettingsTest, AppCompactIsOnUnlessExactlyFalse) {
    struct Case {
        std::optional<std::u16string> stored;
        bool on;
    };
    // Only exactly "false" turns the switch off among non-empty texts. An empty or missing value
    // loads as off.
    const Case cases[] = {{u"false", false}, {u"true", true}, {u"yes", true},
                          {u"FALSE", true},  {u"", false},    {std::nullopt, false}};
    for (const Case& c : cases) {
        PutOrDelete(u"AppCompact", c.stored);
        EXPECT_EQ(UserSettings(m_table).AppCompact(), c.on);
    }
}

// The password is written through WriteString on an opened key, and the user name through Put.
// Both texts load as stored at 100 characters and load empty at 101.
TEST_F(UserSettingsTest, ProxyTextsLongerThan100CharactersLoadEmpty) {
    RegistryKey key;
    ASSERT_TRUE(key.Open(kSettingsKeyPath, false));
    for (std::size_t length : {std::size_t{100}, std::size_t{101}}) {
        std::u16string text(length, u'p');
        Put(u"ProxyUsername", text);
        ASSERT_TRUE(key.WriteString(u"ProxyPassword", text));
        UserSettings settings(m_table);
        std::u16string expected = length <= 100 ? text : u"";
        EXPECT_EQ(settings.ProxyUsername(), expected) << length;
        EXPECT_EQ(settings.ProxyPassword(), expected) << length;
    }
}

TEST_F(UserSettingsTest, EverySetterRoundTripsThroughTheHive) {
    {
        // This object is scoped so that it is destroyed before the next one loads from the hive.
        UserSettings settings(m_table);
        settings.SetLoginOption(0, 2);
        EXPECT_EQ(settings.SetClick2Call(false), WriteResult::Written);
        EXPECT_EQ(settings.SetAppCompact(true), WriteResult::Written);
        EXPECT_EQ(settings.SetProxyUsername(u"proxyuser"), WriteResult::Written);
        EXPECT_EQ(settings.SetProxyPassword(u"proxy senha ç"), WriteResult::Written);
        EXPECT_EQ(settings.SetUpdateNotification(u"2.1.0"), WriteResult::Written);
        EXPECT_EQ(settings.SetSplitterLocation(u"310"), WriteResult::Written);
        EXPECT_EQ(settings.SetSplitterLocation2(u"520"), WriteResult::Written);
    }
    UserSettings loaded(m_table);
    EXPECT_EQ(loaded.LoginOption(), 0);
    EXPECT_FALSE(loaded.Click2Call());
    EXPECT_TRUE(loaded.AppCompact());
    EXPECT_EQ(loaded.ProxyUsername(), u"proxyuser");
    EXPECT_EQ(loaded.ProxyPassword(), u"proxy senha ç");
    EXPECT_EQ(loaded.UpdateNotification(), u"2.1.0");
    EXPECT_EQ(loaded.SplitterLocation(), u"310");
    EXPECT_EQ(loaded.SplitterLocation2(), u"520");
    // The stored password differs from the plain text, so the setter changes it before writing and
    // the loader turns it back.
    EXPECT_NE(Stored(u"ProxyPassword"), u"proxy senha ç");

    // The other values of each switch, and empty texts, which delete.
    loaded.SetClick2Call(true);
    loaded.SetAppCompact(false);
    // An empty text deletes the value and returns Deleted. A deleted SplitterLocation later loads
    // as "-1".
    EXPECT_EQ(loaded.SetProxyUsername(u""), WriteResult::Deleted);
    EXPECT_EQ(loaded.SetProxyPassword(u""), WriteResult::Deleted);
    EXPECT_EQ(loaded.SetUpdateNotification(u""), WriteResult::Deleted);
    EXPECT_EQ(loaded.SetSplitterLocation(u""), WriteResult::Deleted);
    for (std::u16string_view name : {u"ProxyUsername", u"ProxyPassword", u"UpdateNotification", u"SplitterLocation"}) {
        EXPECT_EQ(Stored(name), u"<missing>") << std::string(name.begin(), name.end());
    }
    UserSettings reloaded(m_table);
    EXPECT_TRUE(reloaded.Click2Call());
    EXPECT_FALSE(reloaded.AppCompact());
    EXPECT_EQ(reloaded.ProxyUsername(), u"");
    EXPECT_EQ(reloaded.SplitterLocation(), u"-1");
}

TEST_F(UserSettingsTest, LoginOptionIsWrittenAsZeroOneOrTwo) {
    struct Case {
        int option;
        std::u16string stored;
    };
    // An option outside 0 to 2, including -1, is stored as "2", while the object keeps the very
    // number it was given.
    const Case cases[] = {{0, u"0"}, {1, u"1"}, {2, u"2"}, {-1, u"2"}, {7, u"2"}};
    UserSettings settings(m_table);
    for (const Case& c : cases) {
        settings.SetLoginOption(c.option, c.option);
        EXPECT_EQ(Stored(u"LoginOption"), c.stored) << c.option;
        EXPECT_EQ(settings.LoginOption(), c.option);
    }
}

// Values Put after construction are still seen, so the splitters are not cached when the object is
// built.
TEST_F(UserSettingsTest, SplittersAreReadAfreshOnEveryQuery) {
    UserSettings settings(m_table);
    EXPECT_EQ(settings.SplitterLocation(), u"-1");
    Put(u"SplitterLocation", u"144");
    Put(u"SplitterLocation2", u"233");
    EXPECT_EQ(settings.SplitterLocation(), u"144");
    EXPECT_EQ(settings.SplitterLocation2(), u"233");
}

// Texts too long to be read back are refused with TooLong and nothing is written, so the earlier
// user name survives. The limits shown are 101 characters for the proxy texts, 255 for the update
// notification, and 100 proxy characters still fit.
TEST_F(UserSettingsTest, TextsThatCouldNotBeReadBackAreRefused) {
    UserSettings settings(m_table);
    settings.SetProxyUsername(u"before");
    EXPECT_EQ(settings.SetProxyUsername(std::u16string(101, u'u')), WriteResult::TooLong);
    EXPECT_EQ(settings.SetProxyPassword(std::u16string(101, u'p')), WriteResult::TooLong);
    EXPECT_EQ(settings.SetUpdateNotification(std::u16string(255, u'v')), WriteResult::TooLong);
    EXPECT_EQ(settings.ProxyUsername(), u"before");
    EXPECT_EQ(Stored(u"ProxyUsername"), u"before");
    EXPECT_EQ(settings.SetProxyPassword(std::u16string(100, u'p')), WriteResult::Written);
    EXPECT_EQ(UserSettings(m_table).ProxyPassword(), std::u16string(100, u'p'));
}

// The plain SettingsHive fixture never creates the settings key. Loading gives 0, false, false and
// empty, and setters return NoKey without creating the key. SetAppCompact still changes the value
// held by this object, but a new object loads the default again.
TEST_F(SettingsHive, WithoutTheKeyNothingIsLoadedOrWritten) {
    TextTable table;
    table.ApplyProfile(1);
    UserSettings settings(table);
    EXPECT_EQ(settings.LoginOption(), 0);
    EXPECT_FALSE(settings.Click2Call());
    EXPECT_FALSE(settings.AppCompact());
    EXPECT_EQ(settings.InstallPath(), u"");
    EXPECT_EQ(settings.SetAppCompact(true), WriteResult::NoKey);
    EXPECT_EQ(settings.SetProxyUsername(u"x"), WriteResult::NoKey);
    settings.SetLoginOption(1, 2);
    EXPECT_TRUE(settings.AppCompact());  // the process keeps the change
    EXPECT_EQ(registry::KeyExists(registry::Root::CurrentUser, kSettingsKeyPath), registry::kFileNotFound);
    UserSettings nextStart(table);
    EXPECT_FALSE(nextStart.AppCompact());
    EXPECT_EQ(nextStart.ProxyUsername(), u"");
}

// The log-in option rules and the login session they act on.
class LoginOptionRules : public UserSettingsTest {
protected:
    // Each case starts with a stored user name, a password written directly, and IsAuth "1".
    void SetUp() override {
        UserSettingsTest::SetUp();
        Put(u"Username", u"912000000");
        RegistryKey key;
        ASSERT_TRUE(key.Open(kSettingsKeyPath, false));
        ASSERT_TRUE(key.WriteString(u"Password", u"segredo"));
        Put(u"IsAuth", u"1");
    }
};

// Per the cases: the password is forgotten and the session logged out when the option changes or
// the new option is 1. With the option unchanged and the session logged out, the password is
// forgotten for "false" in any case, and kept for "true" or an empty value. A logout writes IsAuth
// "0". The user name is kept every time.
TEST_F(LoginOptionRules, WhenThePasswordIsForgotten) {
    struct Case {
        const char* name;
        int newOption;
        int previousOption;
        bool loggedIn;
        std::u16string talkwellAuth;
        bool forgotten;
        bool loggedOut;
    };
    const Case cases[] = {
        {"option changed", 0, 2, true, u"false", true, true},
        {"prompt at every use", 1, 1, true, u"true", true, true},
        {"unchanged, logged in", 2, 2, true, u"false", false, false},
        {"unchanged, logged out, no sharing", 2, 2, false, u"false", true, false},
        {"unchanged, logged out, sharing ignoring case", 0, 0, false, u"FALSE", true, false},
        {"unchanged, logged out, sharing on", 2, 2, false, u"true", false, false},
        {"unchanged, logged out, sharing empty", 2, 2, false, u"", false, false},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case, restoring the stored values and reapplying profile 1
        // before the case sets the auth row.
        SetUp();
        m_table.Set(u"Toolbar.talkwell.auth", c.talkwellAuth);
        UserSettings settings(m_table);
        LoginSession session(m_table);
        settings.AttachLoginSession(&session);
        session.SetLoggedIn(c.loggedIn);
        ASSERT_EQ(session.Password(), u"segredo");

        settings.SetLoginOption(c.newOption, c.previousOption);
        EXPECT_EQ(session.Password().empty(), c.forgotten) << c.name;
        EXPECT_EQ(Stored(u"Password") == u"<missing>", c.forgotten) << c.name;
        EXPECT_EQ(session.IsLoggedIn(), c.loggedIn && !c.loggedOut) << c.name;
        if (c.loggedOut) {
            EXPECT_EQ(Stored(u"IsAuth"), u"0") << c.name;
        }
        EXPECT_EQ(Stored(u"Username"), u"912000000") << c.name;
    }
}

// With no session attached, changing the option from 2 to 1 still deletes the stored password,
// writes IsAuth "0" and stores the new option.
TEST_F(LoginOptionRules, WithoutASessionTheStoredValuesFollowTheRules) {
    UserSettings settings(m_table);
    settings.SetLoginOption(1, 2);
    EXPECT_EQ(Stored(u"Password"), u"<missing>");
    EXPECT_EQ(Stored(u"IsAuth"), u"0");
    EXPECT_EQ(Stored(u"LoginOption"), u"1");
}

}  // namespace
