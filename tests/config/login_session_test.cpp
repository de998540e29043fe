/*
 * Exercises LoginSession against fresh per-test settings hives. The session reads the account
 * values once when it is built, falls back to profile 1's domain and server when they are empty,
 * and writes changes through to the settings key. It also reports logged-in state to an optional
 * publisher callback. Each test builds its sessions from a TextTable that SetUp has set to profile
 * 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/profiles.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "service/login_session.h"
#include "tests/config/settings_hive.h"

namespace {

using relaystrip::test::SettingsHive;

class LoginSessionTest : public SettingsHive {
protected:
    void SetUp() override { m_table.ApplyProfile(1); }

    std::u16string ProfileText(std::string_view key) {
        return platform::codepage::Utf8ToUtf16(ProfileValue(1, key));
    }

    TextTable m_table;
};

TEST_F(LoginSessionTest, LoadsTheAccountOnceAndStartsLoggedOut) {
    CreateSettingsKey();
    Put(u"Username", u"912000000");
    // The stored form is the protected one; Password() is expected to give the clear text, the
    // same pair the registry key test checks.
    Put(u"Password", u"95583D4D5F0B698FE490528B97799C92");
    Put(u"DefaultDomain", u"other.corvane.example");
    Put(u"Server", u"https://192.0.2.44/mcg/mcg");
    Put(u"IsAuth", u"1");
    LoginSession session(m_table);
    EXPECT_EQ(session.UserName(), u"912000000");
    EXPECT_EQ(session.Password(), u"segredo");
    EXPECT_EQ(session.DefaultDomain(), u"other.corvane.example");
    EXPECT_EQ(session.Server(), u"https://192.0.2.44/mcg/mcg");
    EXPECT_EQ(session.LoginIdentity(), u"912000000@other.corvane.example");
    EXPECT_FALSE(session.IsLoggedIn());

    // Values are read once at construction, so a later write by someone else does not show
    // through.
    Put(u"Username", u"changed by another process");
    EXPECT_EQ(session.UserName(), u"912000000");
}

TEST_F(LoginSessionTest, DomainAndServerDefaultToTheProfile) {
    CreateSettingsKey();
    // An empty stored domain counts as missing and gives the profile's domain.
    Put(u"DefaultDomain", u"");
    LoginSession session(m_table);
    EXPECT_EQ(session.UserName(), u"");
    EXPECT_EQ(session.DefaultDomain(), ProfileText("Toolbar.defaultDomain"));
    EXPECT_EQ(session.Server(), ProfileText("Toolbar.server"));
    EXPECT_EQ(session.LoginIdentity(), u"@" + ProfileText("Toolbar.defaultDomain"));
}

TEST_F(LoginSessionTest, WithoutTheKeyEveryTextStaysEmpty) {
    // No settings key exists here. The setters report NoKey yet keep the value in memory, and
    // SetLoggedIn returns false while the in-memory flag is still set.
    LoginSession session(m_table);
    EXPECT_EQ(session.DefaultDomain(), u"");
    EXPECT_EQ(session.Server(), u"");
    EXPECT_EQ(session.SetUserName(u"912"), WriteResult::NoKey);
    EXPECT_EQ(session.SetPassword(u"segredo"), WriteResult::NoKey);
    EXPECT_EQ(session.UserName(), u"912");
    EXPECT_EQ(session.Password(), u"segredo");
    EXPECT_FALSE(session.SetLoggedIn(true));
    EXPECT_TRUE(session.IsLoggedIn());
}

TEST_F(LoginSessionTest, SettersWriteThroughAndEmptyTextsDelete) {
    CreateSettingsKey();
    const std::u16string longPassword = u"Xk9#mP2$vL8@qR5!wN3^tB7&yH4*jF6(cD1)zS0-gA2+eU9=iO8[uY7]rT6{pE5}";
    {
        LoginSession session(m_table);
        EXPECT_EQ(session.SetUserName(u"912000000"), WriteResult::Written);
        EXPECT_EQ(session.SetPassword(longPassword), WriteResult::Written);
    }
    EXPECT_EQ(Stored(u"Username"), u"912000000");
    // Matches the 160 stored characters the registry length cases give for this same 64-character
    // password.
    EXPECT_EQ(Stored(u"Password").size(), 160u);
    LoginSession next(m_table);
    EXPECT_EQ(next.Password(), longPassword);
    // An empty text deletes the value rather than storing an empty string.
    EXPECT_EQ(next.SetPassword(u""), WriteResult::Deleted);
    EXPECT_EQ(next.SetUserName(u""), WriteResult::Deleted);
    EXPECT_EQ(Stored(u"Password"), u"<missing>");
    EXPECT_EQ(Stored(u"Username"), u"<missing>");
}

TEST_F(LoginSessionTest, PasswordTooLongToStoreIsRefusedAndNothingChanges) {
    CreateSettingsKey();
    LoginSession session(m_table);
    ASSERT_EQ(session.SetPassword(u"segredo"), WriteResult::Written);
    // 112 ASCII letters are 112 bytes, one past the limit; the refusal leaves both the cached and
    // the stored password as they were.
    EXPECT_EQ(session.SetPassword(std::u16string(112, u'a')), WriteResult::TooLong);
    EXPECT_EQ(session.Password(), u"segredo");
    EXPECT_EQ(LoginSession(m_table).Password(), u"segredo");
    EXPECT_NE(m_table.Get(u"loginform.error.passwordTooLong"), u"");
}

TEST_F(LoginSessionTest, LoggedInStateIsWrittenAndPublished) {
    CreateSettingsKey();
    LoginSession session(m_table);
    EXPECT_FALSE(session.SetLoggedIn(true)) << "nothing to publish to yet";
    EXPECT_EQ(Stored(u"IsAuth"), u"1");
    EXPECT_TRUE(session.IsLoggedIn());

    int published = 0;
    // The callback's return value becomes SetLoggedIn's result, and logging out does not call it.
    session.SetCredentialPublisher([&published](LoginSession& published_session) {
        ++published;
        return published_session.IsLoggedIn();
    });
    EXPECT_TRUE(session.SetLoggedIn(true));
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(session.SetLoggedIn(false));
    EXPECT_EQ(published, 1) << "logging out publishes nothing";
    EXPECT_EQ(Stored(u"IsAuth"), u"0");
    EXPECT_FALSE(session.IsLoggedIn());
}

}  // namespace
