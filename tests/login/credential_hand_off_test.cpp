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

std::u16string Common(std::u16string_view name) {
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kCommonKeyPath, name, value) != registry::kSuccess) {
        return u"<missing>";
    }
    return value.AsString().value_or(u"<not a string>");
}

void SetCommon(std::u16string_view name, std::u16string_view text) {
    registry::CreateKey(registry::Root::LocalMachine, kCommonKeyPath);
    registry::SetValue(registry::Root::LocalMachine, kCommonKeyPath, name, registry::Value::String(text));
}

std::u16string Base64Token(std::string_view text) { return platform::codepage::Utf8ToUtf16(Base64Encode(text)); }

// The hand-off works on the registry alone, so no service is needed; the account's
// session and settings still come from the settings key as in a real process.
class CredentialHandOff : public ::testing::Test {
protected:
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
    SetCommon(u"auth", Base64Token("912@sms.corvane.example:pw:with:colons"));

    ExchangeCredentialsAtStart(s.Account());

    EXPECT_EQ(Common(u"running"), u"dp,tb");
    EXPECT_EQ(s.session->UserName(), u"912");
    EXPECT_EQ(s.session->Password(), u"pw:with:colons");
    EXPECT_EQ(s.settings->LoginOption(), 2);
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
    SetCommon(u"auth", Base64Token("1@sms.corvane.example:p"));
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_EQ(Common(u"running"), u"xx,tb");
    EXPECT_EQ(s.session->UserName(), kUser16);
}

TEST_F(CredentialHandOff, UnusableTokensAreIgnored) {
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
    for (auto [auth, method] : {std::pair{"false", "base64"}, std::pair{"", "base64"}, std::pair{"true", "rot13"}}) {
        TextTable::Instance().Set("Toolbar.talkwell.auth", auth);
        TextTable::Instance().Set("Toolbar.talkwell.authMethod", method);
        ExchangeCredentialsAtStart(s.Account());
        EXPECT_EQ(Common(u"running"), u"<missing>") << auth << method;
        EXPECT_FALSE(PublishCredentials(*s.session)) << auth << method;
        EXPECT_EQ(Common(u"auth"), u"<missing>") << auth << method;
    }
}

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
    EXPECT_TRUE(PublishCredentials(*s.session));
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
    s.session->SetPassword(u"other");
    EXPECT_FALSE(PublishCredentials(*s.session));
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
}

TEST_F(CredentialHandOff, ASuccessfulLogInPublishes) {
    ASSERT_TRUE(s.service.Started()) << s.service.Error();
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    EXPECT_EQ(EnsureLogin(s.strip, s.ui, s.ui, SharedAddressBook(), false, s.Account()), 1);
    EXPECT_EQ(Common(u"auth"), Base64Token("912345678@sms.corvane.example:s3cret"));
}

TEST_F(CredentialHandOff, AMachineHiveThatCannotBeWrittenDisablesSharingSilently) {
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    relaystrip::test::ScopedEnv hive("ORLIX_MACHINE_HIVE", "/proc/no-such-folder/machine.db");
    ExchangeCredentialsAtStart(s.Account());
    EXPECT_FALSE(PublishCredentials(*s.session));
    EXPECT_EQ(s.session->UserName(), kUser16);
}

TEST(CredentialToken, Forms) {
    TextTable::Instance().Set("Toolbar.talkwell.authMethod", "base64");
    EXPECT_EQ(CredentialToken(u"user@d:pw"), Base64Encode("user@d:pw"));
    EXPECT_EQ(CredentialTokenDecode(CredentialToken(u"user@d:pw")), u"user@d:pw");
    EXPECT_EQ(CredentialToken(u"ç@d:p"), Base64Encode("\xE7@d:p"));  // 8-bit code page

    TextTable::Instance().Set("Toolbar.talkwell.authMethod", "AES");
    std::string token = CredentialToken(u"user@d:pässword");
    EXPECT_EQ(token, ProtectUtf8("user@d:p\xC3\xA4ssword").value());
    EXPECT_EQ(CredentialTokenDecode(token), u"user@d:pässword");
    EXPECT_EQ(CredentialTokenDecode("not hex"), std::nullopt);
    // At most 127 UTF-8 bytes go into the token, never half a character.
    std::u16string longText = u"a" + std::u16string(100, u'é');
    auto back = CredentialTokenDecode(CredentialToken(longText));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, u"a" + std::u16string(63, u'é'));

    TextTable::Instance().Set("Toolbar.talkwell.authMethod", "md5");
    EXPECT_EQ(CredentialToken(u"user@d:pw"), "");
    TextTable::Instance().ApplyProfile(1);
}
