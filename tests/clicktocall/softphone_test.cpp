#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clicktocall/call_commands.h"
#include "clicktocall/softphone.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "tests/clicktocall/softphone_stand_in.h"
#include "tests/login/service_account.h"
#include "tests/support/temp_dir.h"

namespace {

using clicktocall::CallOutcome;
using platform::codepage::Utf8ToUtf16;
using relaystrip::test::kPassword16;
using relaystrip::test::kUser16;
using relaystrip::test::Record;
using relaystrip::test::RegisterSoftphone;
using relaystrip::test::StandInSoftphone;
using relaystrip::test::UnregisterSoftphone;

class SoftphoneTest : public ::testing::Test {
protected:
    // The key is deleted before s.Load() so a key left by an earlier run cannot make the softphone
    // look installed; tests that need it register it themselves.
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        UnregisterSoftphone();
        s.Load();
    }
    void TearDown() override {
        UnregisterSoftphone();
        // Tests here write into TextTable::Instance(), which outlives the fixture; reapplying
        // profile 1 after every test keeps those values from reaching the next one.
        TextTable::Instance().ApplyProfile(1);
    }

    // Built anew for every command; s.ui fills both the second and third slots.
    clicktocall::CallContext Context() {
        return clicktocall::CallContext{s.strip, s.ui, s.ui, SharedAddressBook(), s.Account()};
    }
    std::string Domain() { return platform::codepage::Utf16ToUtf8(s.session->DefaultDomain()); }
    // Writes the two keys SoftphoneCredentialsWanted reads, but into the shared table the commands
    // consult, unlike the local table in the credentials test.
    static void ShareCredentials(std::u16string_view auth, std::u16string_view method) {
        TextTable::Instance().Set(u"Toolbar.talkwell.auth", auth);
        TextTable::Instance().Set(u"Toolbar.talkwell.authMethod", method);
    }

    relaystrip::test::ServiceAccount s;
};

TEST(CallNumber, TakesTheNumberFromTheRecipientBox) {
    struct Case {
        std::u16string_view text;
        std::u16string_view call;
        std::u16string_view video;
    };
    // The call form first cuts the text at the first ';', then both forms take what lies between
    // the first '(' and the last ')'; text with no '(' is kept whole and an unclosed '(' gives "".
    // Trace: "Ana (912345678);Rui (913)" becomes "Ana (912345678)" and then "912345678" for a
    // call, but "912345678);Rui (913" for video; "(x) (y)" has no ';', so both give "x) (y".
    const Case cases[] = {
        {u"Ana (912345678);Rui (913)", u"912345678", u"912345678);Rui (913"},
        {u"912345678", u"912345678", u"912345678"},
        {u"912345678;913456789", u"912345678", u"912345678;913456789"},
        {u"", u"", u""},
        {u"Ana (", u"", u""},
        {u"(x) (y)", u"x) (y", u"x) (y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clicktocall::CallNumber(c.text, true), c.call);
        EXPECT_EQ(clicktocall::CallNumber(c.text, false), c.video);
    }
}

TEST(CallNumber, LengthMustBeAtLeastMinAndBelowMax) {
    // The minimum is inclusive, the maximum exclusive, and an empty number passes: with 4 and 15,
    // lengths 0, 4 and 14 are allowed, 3 and 15 are not.
    EXPECT_TRUE(clicktocall::CallNumberLengthAllowed(u"", 4, 15));
    EXPECT_FALSE(clicktocall::CallNumberLengthAllowed(u"123", 4, 15));
    EXPECT_TRUE(clicktocall::CallNumberLengthAllowed(u"1234", 4, 15));
    EXPECT_TRUE(clicktocall::CallNumberLengthAllowed(u"12345678901234", 4, 15));
    EXPECT_FALSE(clicktocall::CallNumberLengthAllowed(u"123456789012345", 4, 15));
}

TEST(SoftphoneCredentials, AreWantedOnlyForTrueWithAKnownMethod) {
    struct Case {
        std::u16string_view auth;
        std::u16string_view method;
        bool wanted;
    };
    // Only "true" with base64 or aes, regardless of letter case in either, wants credentials;
    // "rsa", an empty method, an empty auth, "false" and "yes" all refuse.
    const Case cases[] = {
        {u"true", u"base64", true}, {u"TRUE", u"AES", true},  {u"true", u"rsa", false},
        {u"true", u"", false},      {u"", u"base64", false},  {u"false", u"base64", false},
        {u"yes", u"aes", false},
    };
    for (const Case& c : cases) {
        TextTable config;
        config.Set(u"Toolbar.talkwell.auth", c.auth);
        config.Set(u"Toolbar.talkwell.authMethod", c.method);
        EXPECT_EQ(clicktocall::SoftphoneCredentialsWanted(config), c.wanted);
    }
}

TEST_F(SoftphoneTest, InstalledOnlyWithTheKeyAndAReadableProgram) {
    StandInSoftphone softphone;
    EXPECT_EQ(clicktocall::SoftphoneFolder(), u"");
    EXPECT_FALSE(clicktocall::SoftphoneInstalledCheck());
    RegisterSoftphone(softphone.RegisteredFolder());
    EXPECT_EQ(clicktocall::SoftphoneFolder(), softphone.RegisteredFolder());
    EXPECT_TRUE(clicktocall::SoftphoneInstalledCheck());
    // The name is appended to the folder as registered, without a separator of its own.
    RegisterSoftphone(Utf8ToUtf16(softphone.Folder().string()));
    EXPECT_FALSE(clicktocall::SoftphoneInstalledCheck());
    RegisterSoftphone(u"/nonexistent/");
    EXPECT_FALSE(clicktocall::SoftphoneInstalledCheck());
}

TEST_F(SoftphoneTest, EachCommandHandsItsParameterLineAsOneArgument) {
    struct Case {
        const char* name;
        std::u16string recipientText;
        bool video;
        std::vector<std::string> expected;  // "DOMAIN" stands for the default domain
    };
    const Case cases[] = {
        {"call", u"Ana (912345678);Rui (913)", false, {"tel://912345678@DOMAIN"}},
        {"call without a number", u"", false, {"tel://"}},
        {"call with shell characters", u"91 '$x' `y`", false, {"tel://91 '$x' `y`@DOMAIN"}},
        {"video call", u"Ana (912345678);Rui (913)", true, {"tel://912345678);Rui (913@DOMAIN video"}},
        {"video call without a number", u"", true, {"tel:// video"}},
    };
    StandInSoftphone softphone;
    RegisterSoftphone(softphone.RegisteredFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.strip.SetRecipientText(c.recipientText);
        const CallOutcome outcome = c.video ? clicktocall::VideoCallCommand(Context()) : clicktocall::CallCommand(Context());
        ASSERT_EQ(outcome, CallOutcome::Started);
        Record record = softphone.Read();
        std::vector<std::string> expected = c.expected;
        for (std::string& argument : expected) {
            if (std::size_t at = argument.find("DOMAIN"); at != std::string::npos) {
                argument.replace(at, 6, Domain());
            }
        }
        EXPECT_EQ(record.arguments, expected);
        EXPECT_EQ(record.folder, softphone.CanonicalFolder());
    }
    EXPECT_TRUE(s.ui.Boxes().empty());

    // Opening the softphone with the installed flag set and no credentials wanted passes no
    // arguments at all.
    EXPECT_EQ(clicktocall::OpenSoftphoneCommand(Context(), true), CallOutcome::Started);
    EXPECT_EQ(softphone.Read().arguments, std::vector<std::string>{});
}

TEST_F(SoftphoneTest, CredentialsFollowTheNumberAfterTheLogInStep) {
    // With login option "2" and saved credentials, none of the commands below ask the UI to log
    // in, as the check after the loop confirms.
    s.SaveLoginOption(u"2");
    s.SaveCredentials(kUser16, kPassword16);
    s.Load();
    StandInSoftphone softphone;
    RegisterSoftphone(softphone.RegisteredFolder());
    for (std::u16string_view method : {u"base64", u"AES"}) {
        SCOPED_TRACE(platform::codepage::Utf16ToUtf8(method));
        ShareCredentials(u"TRUE", method);
        // The decoded token holds this fixed identity and password whatever number is dialled.
        const std::string identity = "912345678@" + Domain() + ":s3cret";
        auto token = [&](const std::string& argument, std::size_t at) {
            // Decodes the argument from offset at with the same shared table the command read; a
            // failed decode yields a marker that can never equal identity.
            auto decoded = CredentialTokenDecode(argument.substr(at), TextTable::Instance());
            return decoded ? platform::codepage::Utf16ToUtf8(*decoded) : std::string("(undecodable)");
        };

        s.strip.SetRecipientText(u"Ana (913456789)");
        ASSERT_EQ(clicktocall::CallCommand(Context()), CallOutcome::Started);
        Record call = softphone.Read();
        ASSERT_EQ(call.arguments.size(), 1u);
        const std::string prefix = "tel://913456789@" + Domain() + "?auth=";
        ASSERT_TRUE(call.arguments[0].starts_with(prefix)) << call.arguments[0];
        EXPECT_EQ(token(call.arguments[0], prefix.size()), identity);

        s.strip.SetRecipientText(u"");
        ASSERT_EQ(clicktocall::CallCommand(Context()), CallOutcome::Started);
        Record empty = softphone.Read();
        ASSERT_EQ(empty.arguments.size(), 1u);
        ASSERT_TRUE(empty.arguments[0].starts_with("tel://?auth=")) << empty.arguments[0];
        EXPECT_EQ(token(empty.arguments[0], 12), identity);

        ASSERT_EQ(clicktocall::OpenSoftphoneCommand(Context(), true), CallOutcome::Started);
        Record open = softphone.Read();
        ASSERT_EQ(open.arguments.size(), 1u);
        ASSERT_TRUE(open.arguments[0].starts_with("?auth=")) << open.arguments[0];
        // "?auth=" is 6 characters: opening the softphone passes the token alone.
        EXPECT_EQ(token(open.arguments[0], 6), identity);

        // The video call never carries credentials.
        s.strip.SetRecipientText(u"913456789");
        ASSERT_EQ(clicktocall::VideoCallCommand(Context()), CallOutcome::Started);
        EXPECT_EQ(softphone.Read().arguments, std::vector<std::string>{"tel://913456789@" + Domain() + " video"});
    }
    // Neither method, nor any of the four commands per method, asked the UI to log in.
    EXPECT_TRUE(s.ui.LoginRequests().empty());

    // "rsa" is not a known method, so the call falls back to the plain argument with no "?auth="
    // part.
    ShareCredentials(u"true", u"rsa");
    s.strip.SetRecipientText(u"913456789");
    ASSERT_EQ(clicktocall::CallCommand(Context()), CallOutcome::Started);
    EXPECT_EQ(softphone.Read().arguments, std::vector<std::string>{"tel://913456789@" + Domain()});
}

TEST_F(SoftphoneTest, NothingStartsWhenTheLogInIsCancelledOrTheNumberIsInvalid) {
    StandInSoftphone softphone;
    RegisterSoftphone(softphone.RegisteredFolder());
    s.SaveLoginOption(u"0");
    s.Load();
    ShareCredentials(u"true", u"base64");
    s.ui.QueueLoginCancel();
    s.strip.SetRecipientText(u"913456789");
    // With login option "0" and credentials wanted, the command asks the UI to log in, and the
    // queued cancel makes it return NotLoggedIn.
    EXPECT_EQ(clicktocall::CallCommand(Context()), CallOutcome::NotLoggedIn);
    s.ui.QueueLoginCancel();
    EXPECT_EQ(clicktocall::OpenSoftphoneCommand(Context(), true), CallOutcome::NotLoggedIn);
    // One login request per command; each cancel is queued just before the command that consumes
    // it.
    EXPECT_EQ(s.ui.LoginRequests().size(), 2u);

    // Fifteen characters: refused for the call with the default limits of 4 and 15.
    s.strip.SetRecipientText(u"123456789012345");
    EXPECT_EQ(clicktocall::CallCommand(Context()), CallOutcome::InvalidNumber);
    s.strip.SetRecipientText(u"123");
    EXPECT_EQ(clicktocall::CallCommand(Context()), CallOutcome::InvalidNumber);
    const auto boxes = s.ui.Boxes();
    // Only the two invalid numbers produced boxes; the cancelled logins added none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, TextTable::Instance().Get(u"sendMessageForm.invalid.recipient.label"));
    EXPECT_EQ(boxes[0].caption, TextTable::Instance().Get(u"sendMessageForm.windowSMS.title"));
    EXPECT_EQ(boxes[0].icon, platform::ui::Icon::Exclamation);
    EXPECT_FALSE(boxes[0].text.empty());

    EXPECT_EQ(clicktocall::OpenSoftphoneCommand(Context(), false), CallOutcome::NotInstalled);
}

TEST_F(SoftphoneTest, ASoftphoneThatCannotStartIsReported) {
    relaystrip::test::TempDir empty;
    // The registered folder exists but holds no program, so each launch fails.
    RegisterSoftphone(Utf8ToUtf16(empty.Path().string() + "/"));
    s.strip.SetRecipientText(u"913456789");
    EXPECT_EQ(clicktocall::CallCommand(Context()), CallOutcome::StartFailed);
    EXPECT_EQ(clicktocall::VideoCallCommand(Context()), CallOutcome::StartFailed);
    const auto boxes = s.ui.Boxes();
    // One error box per failed start, captioned with the application name.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, platform::ui::Icon::Error);
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(boxes[0].caption, TextTable::Instance().Get(u"application.name"));
}

TEST_F(SoftphoneTest, WithoutTheKeyTheProgramIsLookedUpOnThePath) {
    StandInSoftphone softphone;
    EXPECT_FALSE(clicktocall::SoftphoneInstalledCheck());
    relaystrip::test::ScopedEnv path("PATH", softphone.Folder().string() + ":/usr/bin:/bin");
    s.strip.SetRecipientText(u"913456789");
    ASSERT_EQ(clicktocall::CallCommand(Context()), CallOutcome::Started);
    Record record = softphone.Read();
    EXPECT_EQ(record.folder, std::filesystem::canonical(std::filesystem::current_path()).string());
    EXPECT_EQ(record.arguments, std::vector<std::string>{"tel://913456789@" + Domain()});
    // Not installed, so the options item does nothing.
    EXPECT_EQ(clicktocall::OpenSoftphoneCommand(Context(), clicktocall::SoftphoneInstalledCheck()),
              CallOutcome::NotInstalled);
}

}  // namespace
