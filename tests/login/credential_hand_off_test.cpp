/*
 * Tests how toolbar processes share one account through a common key under the local-machine root.
 * That key holds a "running" list of process tags and an "auth" token carrying
 * user@domain:password. ExchangeCredentialsAtStart adds "tb" to the running list and adopts a
 * published token when the list already names "dp" or "tb"; it publishes its own saved account
 * into an empty auth. PublishCredentials writes only into an empty auth. CredentialToken and
 * CredentialTokenDecode convert the identity for the configured base64 or aes method, and two
 * text-table switches gate the whole exchange.
 */
#include <gtest/gtest.h>

#include "config/credential_cipher.h"
#include "platform/codepage/codepage.h"
#include "service/protocol.h"
#include "tests/login/service_account.h"
#include "tests/support/temp_dir.h"

namespace {

namespace registry = platform::registry;
using relaystrip::test::kPassword16;
using relaystrip::test::kUser16;

// Turns a missing value or a non-string into distinct marker strings, so a failed comparison shows
// which of the two occurred.
std::u16string Common(std::u16string_view name) {
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kCommonKeyPath, name, value) != registry::kSuccess) {
        return u"<missing>";
    }
    return value.AsString().value_or(u"<not a string>");
}

// Creates the common key, then sets one string value in it.
void SetCommon(std::u16string_view name, std::u16string_view text) {
    registry::CreateKey(registry::Root::LocalMachine, kCommonKeyPath);
    registry::SetValue(registry::Root::LocalMachine, kCommonKeyPath, name, registry::Value::String(text));
}

// The base64 form an ASCII identity takes in the auth value.
std::u16string Base64Token(std::string_view text) { return platform::codepage::Utf8ToUtf16(Base64Encode(text)); }

// The hand-off works on the registry alone, so no service is needed; the account's
// session and settings still come from the settings key as in a real process.
class CredentialHandOff : public ::testing::Test {
protected:
    // Each test runs with sharing on and the base64 method. TearDown restores profile 1 so these
    // Set calls do not reach other tests.
    void SetUp() override {
        TextTable::Instance().Set("Toolbar.talkwell.auth", "true");
        TextTable::Instance().Set("Toolbar.talkwell.authMethod", "base64");
    }
    void TearDown() override { TextTable::Instance().ApplyProfile(1); }

    relaystrip::test::ServiceAccount s;
};

}  // namespace

TEST_F(CredentialHandOff, FirstToolbarPublishesItsSavedCredentials) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"running"), u"tb");
    // The token carries the user name with its domain suffix added, then ':', then the password.
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
}

TEST_F(CredentialHandOff, FirstToolbarWithoutAPasswordPublishesNothing) {
    s.SaveCredentials(kUser16, u"");
    s.Load();
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"running"), u"tb");
    EXPECT_EQ(Common(u"auth"), u"<missing>");
}

TEST_F(CredentialHandOff, TheSoftphonesCredentialsAreAdopted) {
    s.SaveLoginOption(u"0");
    s.SaveCredentials(u"111", u"old");
    s.Load();
    SetCommon(u"running", u"dp");
    // The password contains colons, so the token is split at its first ':'. The domain suffix is
    // dropped from the user name, and adopting also sets the login option to 2.
    SetCommon(u"auth", Base64Token("912@sms.corvane.example:pw:with:colons"));

    ExchangeCredentialsAtStart(s.Account());

    EXPECT_EQ(Common(u"running"), u"dp,tb");
    EXPECT_EQ(s.session->UserName(), u"912");
    EXPECT_EQ(s.session->Password(), u"pw:with:colons");
    EXPECT_EQ(s.settings->LoginOption(), 2);
    // Reloading from the registry shows the adopted account and option were stored, not only held
    // in memory.
    s.Load();  // and they were written through
    EXPECT_EQ(s.session->UserName(), u"912");
    EXPECT_EQ(s.session->Password(), u"pw:with:colons");
    EXPECT_EQ(s.settings->LoginOption(), 2);
}

TEST_F(CredentialHandOff, ASecondToolbarExchangesWithWhatTheFirstPublished) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    SetCommon(u"running", u"tb");
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"running"), u"tb");
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));  // auth was empty: published
}

TEST_F(CredentialHandOff, OtherProgramsRunningWithoutTheSoftphoneChangeNothingElse) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    SetCommon(u"running", u"xx");
    // With only an unknown tag in the running list the token is not adopted, though "tb" is still
    // appended.
    SetCommon(u"auth", Base64Token("1@sms.corvane.example:p"));
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"running"), u"xx,tb");
    EXPECT_EQ(s.session->UserName(), kUser16);
}

TEST_F(CredentialHandOff, UnusableTokensAreIgnored) {
    // Each token must leave the saved account and option 0 untouched. One lacks ':', one's user
    // part is shorter than the domain suffix, one is the suffix with nothing before it, and one is
    // not base64.
    const std::vector<std::pair<const char*, std::u16string>> cases = {
        {"no colon", Base64Token("912@sms.corvane.example")},
        {"shorter than the domain suffix", Base64Token("x@d:pw")},
        {"only the suffix", Base64Token("@sms.corvane.example") + u""},
        {"not a token at all", u"!!!!"},
    };
    for (const auto& [name, token] : cases) {
        s.SaveLoginOption(u"0");
        s.SaveCredentials(kUser16, kPassword16);
        s.Load();
        SetCommon(u"running", u"dp");
        SetCommon(u"auth", token);
        ExchangeCredentialsAtStart(s.Account());
        EXPECT_EQ(s.session->UserName(), kUser16) << name;
        EXPECT_EQ(s.session->Password(), kPassword16) << name;
        EXPECT_EQ(s.settings->LoginOption(), 0) << name;
    }
}

// A user part exactly the length of the suffix is accepted and yields an empty user name, unlike
// the shorter case above.
TEST_F(CredentialHandOff, TheExactSuffixLengthLeavesAnEmptyUserName) {
    s.SaveLoginOption(u"0");
    s.Load();
    SetCommon(u"running", u"dp");
    SetCommon(u"auth", Base64Token("@sms.corvane.example:pw"));
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(s.session->UserName(), u"");
    EXPECT_EQ(s.session->Password(), u"pw");
}

TEST_F(CredentialHandOff, NothingHappensWhenSharingIsOffOrTheMethodIsUnknown) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    // "false", an empty switch and an unknown method each disable sharing entirely: nothing
    // reaches running or auth, and PublishCredentials returns false.
    for (auto [auth, method] : {std::pair{"false", "base64"}, std::pair{"", "base64"}, std::pair{"true", "rot13"}}) {
        TextTable::Instance().Set("Toolbar.talkwell.auth", auth);
        TextTable::Instance().Set("Toolbar.talkwell.authMethod", method);
        ExchangeCredentialsAtStart(s.Account());
        EXPECT_EQ(Common(u"running"), u"<missing>") << auth << method;
        EXPECT_FALSE(PublishCredentials(*s.session, TextTable::Instance())) << auth << method;
        EXPECT_EQ(Common(u"auth"), u"<missing>") << auth << method;
    }
}

// "TRUE" enables sharing because the switch is compared without case; the empty method then
// publishes the base64 form.
TEST_F(CredentialHandOff, SwitchAndMethodIgnoreCaseAndAnEmptyMethodMeansBase64) {
    TextTable::Instance().Set("Toolbar.talkwell.auth", "TRUE");
    TextTable::Instance().Set("Toolbar.talkwell.authMethod", "");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
}

TEST_F(CredentialHandOff, PublishWritesOnlyWhenAuthIsEmpty) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    EXPECT_TRUE(PublishCredentials(*s.session, TextTable::Instance()));
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
    // A new password does not replace a published token: the second publish returns false and the
    // first token stays.
    s.session->SetPassword(u"other");
    EXPECT_FALSE(PublishCredentials(*s.session, TextTable::Instance()));
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
}

TEST_F(CredentialHandOff, ASuccessfulLogInPublishes) {
    ASSERT_TRUE(s.service.Started()) << s.service.Error();
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    // A log-in accepted through EnsureLogin with option 2 publishes the account into the empty
    // auth value.
    EXPECT_TRUE(EnsureLogin(s.strip, s.ui, s.ui, SharedAddressBook(), false, s.Account()).LoggedIn());
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
}

TEST_F(CredentialHandOff, AMachineHiveThatCannotBeWrittenDisablesSharingSilently) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    // A machine hive at a path that cannot exist makes every write fail. The exchange then changes
    // nothing and keeps the saved account.
    relaystrip::test::ScopedEnv hive("ORLIX_MACHINE_HIVE", "/proc/no-such-folder/machine.db");
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_FALSE(PublishCredentials(*s.session, TextTable::Instance()));
    EXPECT_EQ(s.session->UserName(), kUser16);
}

// The base64 method encodes the identity in an 8-bit code page, giving an empty token when a
// letter has no byte there. The aes method protects the UTF-8 bytes and refuses long input. An
// unknown method gives no token, and every token produced must decode back to its text.
TEST(CredentialToken, Forms) {
    // Which bytes go into the token, per method; empty when no token may be published.
    struct Case {
        const char* method;
        std::u16string text;
        std::string input;  // what the token carries: Base64 of it, or its protected form
    };
    // 1 + 63 × 2 = 127 bytes is accepted; adding "x" makes 128 and one more é makes 129, and both
    // are refused.
    const std::u16string longText = u"a" + std::u16string(63, u'é');  // 127 UTF-8 bytes
    const std::vector<Case> cases = {
        {"base64", u"user@d:pw", "user@d:pw"},
        {"base64", u"joão@d:pé", "jo\xE3o@d:p\xE9"},  // the 8-bit code page
        {"base64", u"ç€@d:p", "\xE7\x80@d:p"},
        {"base64", u"łukasz@d:pw", ""},  // a letter the code page lacks would become "?"
        {"AES", u"user@d:pässword", "user@d:p\xC3\xA4ssword"},
        {"aes", u"joão@d:pé", "jo\xC3\xA3o@d:p\xC3\xA9"},
        {"aes", longText, platform::codepage::Utf16ToUtf8(longText)},
        {"aes", longText + u"x", ""},  // 128 bytes: refused, never cut
        {"aes", u"a" + std::u16string(64, u'é'), ""},
        {"md5", u"user@d:pw", ""},
    };
    for (const Case& c : cases) {
        TextTable::Instance().Set("Toolbar.talkwell.authMethod", c.method);
        const std::string token = CredentialToken(c.text, TextTable::Instance());
        // Only "aes" and "AES" occur among the cases, so checking those two spellings picks the
        // expected form.
        const bool aes = std::string_view(c.method) == "aes" || std::string_view(c.method) == "AES";
        std::string expected;
        // Refused cases keep expected empty, so they must produce an empty token and are not
        // decoded.
        if (!c.input.empty()) {
            expected = aes ? ProtectUtf8(c.input).value() : Base64Encode(c.input);
        }
        EXPECT_EQ(token, expected) << c.method << ' ' << platform::codepage::Utf16ToUtf8(c.text);
        if (!expected.empty()) {
            EXPECT_EQ(CredentialTokenDecode(token, TextTable::Instance()), c.text)
                << c.method << ' ' << platform::codepage::Utf16ToUtf8(c.text);
        }
    }
    TextTable::Instance().ApplyProfile(1);
}

TEST(CredentialTokenDecode, ReadsATokenInTheFormItWasWritten) {
    struct Case {
        const char* method;
        std::string token;
        std::optional<std::u16string> text;
    };
    // Base64 tokens decode as UTF-8 when every byte sequence is valid UTF-8, otherwise the whole
    // text is read in the 8-bit code page. That includes encoded surrogates and overlong forms. An
    // aes token that cannot be read gives nullopt.
    const std::vector<Case> cases = {
        {"base64", Base64Encode("jo\xE3o@d:p\xE9"), u"joão@d:pé"},          // Windows-1252, as the toolbar writes
        {"base64", Base64Encode("jo\xC3\xA3o@d:p\xC3\xA9"), u"joão@d:pé"},  // UTF-8, as a peer may write
        {"base64", Base64Encode("\x80 \xC3\xA9"), u"€ Ã©"},                 // one stray byte: all Windows-1252
        {"base64", Base64Encode("\xED\xA0\x80"), u"í\u00A0€"},              // an encoded surrogate is no UTF-8
        {"base64", Base64Encode("\xC0\xAF"), u"À¯"},                        // nor an overlong form
        {"base64", Base64Encode("user@d:pw"), u"user@d:pw"},
        {"aes", ProtectUtf8("jo\xC3\xA3o@d:p\xC3\xA9").value(), u"joão@d:pé"},
        {"aes", "not hex", std::nullopt},
    };
    for (const Case& c : cases) {
        TextTable::Instance().Set("Toolbar.talkwell.authMethod", c.method);
        EXPECT_EQ(CredentialTokenDecode(c.token, TextTable::Instance()), c.text) << c.method << ' ' << c.token;
    }
    TextTable::Instance().ApplyProfile(1);
}

// One toolbar publishes "joão" / "pé", a second toolbar process adopts them: the same
// account must arrive, in either method.
TEST_F(CredentialHandOff, AnAccountWithAccentsComesBackAsItWasPublished) {
    for (const char* method : {"base64", "aes"}) {
        TextTable::Instance().Set("Toolbar.talkwell.authMethod", method);
        // Fresh hives for each method, so the first pass's running list and token cannot steer the
        // second.
        relaystrip::test::ResetToolbarHives();
        s.SaveCredentials(u"joão", u"pé");
        s.Load();
        ExchangeCredentialsAtStart(s.Account());
        ASSERT_EQ(Common(u"running"), u"tb") << method;
        ASSERT_NE(Common(u"auth"), u"<missing>") << method;

        // The second process has another account saved; only the shared key stays.
        registry::DeleteKey(registry::Root::CurrentUser, kSettingsKeyPath);
        registry::CreateKey(registry::Root::CurrentUser, kSettingsKeyPath);
        s.SaveCredentials(u"other", u"x");
        s.Load();
        ExchangeCredentialsAtStart(s.Account());

        EXPECT_EQ(s.session->UserName(), u"joão") << method;
        EXPECT_EQ(s.session->Password(), u"pé") << method;
        s.Load();  // as written through
        EXPECT_EQ(s.session->UserName(), u"joão") << method;
        EXPECT_EQ(s.session->Password(), u"pé") << method;
    }
}

TEST_F(CredentialHandOff, AnIdentityTooLongForAnAesTokenIsNotPublished) {
    TextTable::Instance().Set("Toolbar.talkwell.authMethod", "aes");
    // A 29-byte user with suffix, plus ':' and 100 password bytes, makes 130 bytes, over the 127
    // an aes token allows. Nothing is published, directly or at start.
    s.SaveCredentials(kUser16, std::u16string(50, u'é'));  // 100 bytes: fits the settings, not the token
    s.Load();
    SetCommon(u"running", u"tb");
    EXPECT_FALSE(PublishCredentials(*s.session, TextTable::Instance()));
    EXPECT_EQ(Common(u"auth"), u"<missing>");
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"auth"), u"<missing>");
}
