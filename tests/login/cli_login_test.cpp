/*
 * Checks the command-line client's login and send-sms commands end to end against a dev service
 * account. Cli runs relaystrip::cli::Run with in-memory streams, given stdin text and an
 * interactive flag, and returns the code and both outputs. The fixture reads back what was saved
 * in the settings key. Code 0 is success, 1 a refusal or failure reported on standard error, and 2
 * a usage error. The tests also check where a password may come from, that it is never echoed, and
 * that it is saved only after the service accepts it. Sends are checked against the service outbox
 * and the sent log.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"
#include "config/registry_key.h"
#include "platform/codepage/codepage.h"
#include "service/protocol.h"
#include "tests/login/service_account.h"
#include "tests/service/answer_relay.h"

namespace {

using namespace relaystrip::test;

// One run of the command-line client: its return code and everything written to each stream.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// interactive tells the client whether it has a terminal. With false it must not prompt, so input
// it would have asked for becomes an error.
CliRun Cli(const std::vector<std::string>& args, const std::string& input = {}, bool interactive = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int code = relaystrip::cli::Run(args, in, out, err, interactive);
    return CliRun{code, out.str(), err.str()};
}

class CliLogin : public ::testing::Test {
protected:
    // Every test here talks to the service, so a failed start stops the test at once and prints
    // the service's error.
    void SetUp() override { ASSERT_TRUE(s.service.Started()) << s.service.Error(); }

    // Reads one string from the settings key, giving an empty string when the value is absent.
    std::u16string Stored(std::u16string_view name) {
        RegistryKey key;
        OpenSettingsKey(key);
        return key.ReadString(name, u"");
    }

    // Every value of the settings key, as name=type:bytes lines.
    std::vector<std::string> AllSettings() {
        std::vector<platform::registry::NamedValue> values;
        EXPECT_EQ(platform::registry::EnumValues(platform::registry::Root::CurrentUser, kSettingsKeyPath, values),
                  platform::registry::kSuccess);
        std::vector<std::string> lines;
        // Raw value bytes are copied into each line as they are. Comparing two snapshots therefore
        // catches any changed, added or removed value, whatever its type.
        for (const auto& value : values) {
            lines.push_back(platform::codepage::Utf16ToUtf8(value.name) + "=" + std::to_string(value.value.type) + ":" +
                            std::string(value.value.data.begin(), value.value.data.end()));
        }
        return lines;
    }

    ServiceAccount s;
};

}  // namespace

TEST_F(CliLogin, PasswordFromStandardInputIsCheckedAndSaved) {
    s.service.ImportContacts(kAccountLogin, {devservice::ContactRecord{-1, 1, "Ana", "913000001@x", "", "", 0, {}}});
    CliRun run = Cli({"login", "--user", kUser, "--password-stdin"}, std::string(kPassword) + "\n");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Logged in as 912345678@sms.corvane.example; 1 contacts in the address book\n");
    EXPECT_EQ(Stored(u"Username"), kUser16);
    EXPECT_EQ(Stored(u"Password"), kPassword16);
    EXPECT_EQ(run.out.find(kPassword), std::string::npos);
    EXPECT_EQ(run.err.find(kPassword), std::string::npos);
}

// Whatever account is saved and whatever the log-in option, the account on the command
// line is the one checked, and it is saved only when the service accepts it.
TEST_F(CliLogin, TheGivenAccountIsCheckedAndSavedOnlyWhenAccepted) {
    // A second account with two contacts, so the "2 contacts" in an accepted run's output shows
    // which account logged in.
    constexpr char kOtherAccount[] = "913000000@sms.corvane.example";
    s.service.AddAccount(kOtherAccount, "other");
    s.service.ImportContacts(kOtherAccount, {devservice::ContactRecord{-1, 1, "Rui", "913000002@x", "", "", 0, {}},
                                             devservice::ContactRecord{-1, 1, "Ana", "913000001@x", "", "", 0, {}}});
    struct Case {
        const char* option;
        const char* user;
        const char* password;
        bool accepted;
    };
    // Covers options -1 to 2. A wrong password must be refused even though a saved account the
    // service accepts is present. The kUser/"wrong" case shows the saved password is never used as
    // a fallback.
    const Case cases[] = {
        {"2", "913000000", "other", true},  {"2", "913000000", "wrong", false},  {"2", kUser, "wrong", false},
        {"-1", "913000000", "other", true}, {"-1", "913000000", "wrong", false}, {"0", "913000000", "wrong", false},
        {"1", "913000000", "other", true},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh hives and writes the server, option and saved account again,
        // so one case's outcome cannot leak into the next.
        ResetToolbarHives();
        WriteToolbarSetting(u"Server", s.service.BaseUrl16());
        s.SaveLoginOption(platform::codepage::Utf8ToUtf16(c.option));
        s.SaveCredentials(kUser16, kPassword16);  // a saved account the service accepts
        const std::vector<std::string> before = AllSettings();
        const std::size_t requests = s.service.RequestCount();

        CliRun run = Cli({"login", "--user", c.user, "--password-stdin"}, std::string(c.password) + "\n");

        const std::string name = std::string("option ") + c.option + ", " + c.user + "/" + c.password;
        // Exactly one request per run, accepted or refused: no retry with the saved credentials.
        EXPECT_EQ(s.service.RequestCount(), requests + 1) << name;
        // The one request carried the given account, not the saved one.
        EXPECT_NE(s.service.LastRequest().find(Base64Encode(std::string(c.password))), std::string::npos) << name;
        if (c.accepted) {
            EXPECT_EQ(run.code, 0) << name << run.err;
            EXPECT_EQ(run.out, "Logged in as 913000000@sms.corvane.example; 2 contacts in the address book\n") << name;
            EXPECT_EQ(Stored(u"Username"), platform::codepage::Utf8ToUtf16(c.user)) << name;
            EXPECT_EQ(Stored(u"Password"), platform::codepage::Utf8ToUtf16(c.password)) << name;
        } else {
            EXPECT_EQ(run.code, 1) << name;
            EXPECT_EQ(run.out, "") << name;
            EXPECT_NE(run.err.find("the service refused the user name or password"), std::string::npos) << name;
            // On refusal the whole settings key, byte for byte, must match the snapshot taken
            // before the run.
            EXPECT_EQ(AllSettings(), before) << name;
        }
    }
}

TEST_F(CliLogin, ARefusedPasswordFailsWithoutPrompting) {
    CliRun run = Cli({"login", "--user", kUser, "--password-stdin"}, "wrong\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("the service refused the user name or password"), std::string::npos) << run.err;
}

// With interactive set, the prompts read a user name, a refused password, an empty line and then
// the right password. The refusal prints the login form's error label, and the client asks again
// until the right password is accepted and saved.
TEST_F(CliLogin, OnATerminalARefusalAsksAgainWithTheErrorLine) {
    CliRun run = Cli({"login"}, std::string(kUser) + "\nwrong\n\n" + kPassword + "\n", true);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(u"loginform.error.label"))),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Stored(u"Password"), kPassword16);
}

TEST_F(CliLogin, UsageErrors) {
    // Each argument list must end with code 2, whether from a missing option value, an extra
    // argument, a password given on the command line, or a send without text.
    const std::vector<std::vector<std::string>> cases = {
        {"login", "--password", "x"},  // a password never comes from the command line
        {"login", "--user", kUser},    // no terminal and no --password-stdin
        {"login", "--user"},           // option without its value
        {"login", "extra"},
        {"send-sms", "--to", "913000001"},  // no text
        {"send-sms", "--text", "x", "--to"},
    };
    for (const auto& args : cases) {
        CliRun run = Cli(args);
        EXPECT_EQ(run.code, 2) << args.back() << run.err;
    }
    // --password-stdin with empty input leaves no line to read, which is also a usage error.
    EXPECT_EQ(Cli({"login", "--user", kUser, "--password-stdin"}, "").code, 2);  // nothing to read
}

TEST_F(CliLogin, ServiceDownIsReported) {
    // With the service stopped the request itself fails, and the client reports it with an "error:
    // " line and code 1.
    s.service.Stop();
    CliRun run = Cli({"login", "--user", kUser, "--password-stdin"}, std::string(kPassword) + "\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("error: "), std::string::npos) << run.err;
}

TEST_F(CliLogin, SendSmsWithSavedCredentialsPrintsTheBoxAndLogs) {
    s.SaveCredentials(kUser16, kPassword16);
    // Two recipients joined by ';'. The outbox shows the list with a trailing ';' added, and the
    // sent log records recipients and text in one line split by its own separators.
    CliRun run = Cli({"send-sms", "--to", "913000001;913000002", "--text", "Olá"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "information: Corvane Toolbar: Mensagem SMS enviada com sucesso!\n");
    auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].recipients, "913000001;913000002;");
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()),
              (std::vector<std::string>{"10:00:00|||SMS|||Enviada: |||913000001;913000002;;|||Ol\xE1"}));
}

TEST_F(CliLogin, SendSmsRefusedFails) {
    s.SaveCredentials(kUser16, kPassword16);
    // The service refuses a list without any number; the toolbar lets ";;" through.
    CliRun run = Cli({"send-sms", "--to", ";;", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "information: Corvane Toolbar: Erro ao enviar SMS ;;.\n");
}

// The dev service's answers reach the toolbar with a declaration in front, or broken,
// through a relay: a refusal must stay a refusal and an unreadable answer is no success.
TEST_F(CliLogin, SendSmsReadsTheAnswerWhateverComesBeforeItsRoot) {
    AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    WriteToolbarSetting(u"Server", relay.ServerValue());
    s.SaveCredentials(kUser16, kPassword16);
    // WithProlog puts text before the answer's root; both the refusal and the success below must
    // still be read correctly.
    relay.SetRewrite(WithProlog);

    CliRun refused = Cli({"send-sms", "--to", ";;", "--text", "x"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "information: Corvane Toolbar: Erro ao enviar SMS ;;.\n");

    CliRun sent = Cli({"send-sms", "--to", "913000001", "--text", "y"});
    EXPECT_EQ(sent.code, 0) << sent.err;

    // Only the SendSMS answer is broken, so the log-in step before it still succeeds.
    relay.SetRewrite([](const std::string& body) {
        return body.find("<contacts") == std::string::npos ? WithUnmatchedEndTag(body) : body;
    });
    CliRun unreadable = Cli({"send-sms", "--to", "913000001", "--text", "z"});
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err,
              "error: Corvane Toolbar: " +
                  platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(u"CorvaneToolbar.sms.badAnswer.text")) +
                  "\n");

    // The log keeps all three attempts in order. The refused and unreadable ones are marked as
    // failures, each with its recipients as the toolbar sent them.
    EXPECT_EQ(SentLogReadAll(TextTable::Instance()), (std::vector<std::string>{"10:00:00|||SMS|||Falhou: |||;;;|||x",
                                                          "10:00:00|||SMS|||Enviada: |||913000001;;|||y",
                                                          "10:00:00|||SMS|||Falhou: |||913000001;;|||z"}));
    EXPECT_EQ(s.service.Outbox().sms.size(), 2u);  // the unreadable answer came after a real send
}

TEST_F(CliLogin, SendSmsWithoutATerminalNeverPrompts) {
    // Option 0 in a process that has not logged in would need a prompt. Without a terminal the
    // client refuses instead and makes no request at all.
    s.SaveLoginOption(u"0");
    s.SaveCredentials(kUser16, kPassword16);
    std::size_t requests = s.service.RequestCount();
    CliRun run = Cli({"send-sms", "--to", "913000001;", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("run 'relaystrip-cli login' first"), std::string::npos) << run.err;
    EXPECT_EQ(s.service.RequestCount(), requests);
    EXPECT_TRUE(s.service.Outbox().sms.empty());
}

TEST_F(CliLogin, SendSmsThatTheStripWouldHandToTheComposerFails) {
    s.SaveCredentials(kUser16, kPassword16);
    // A name instead of a number is a recipient the strip would pass to its composer. The client
    // fails without sending.
    CliRun run = Cli({"send-sms", "--to", "Ana", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("not sent"), std::string::npos) << run.err;
    EXPECT_TRUE(s.service.Outbox().sms.empty());
}

TEST_F(CliLogin, SendSmsWithABadRecipientPrintsTheWarning) {
    s.SaveCredentials(kUser16, kPassword16);
    CliRun run = Cli({"send-sms", "--to", "123;", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    // rfind at position 0 checks that standard error begins with the warning prefix.
    EXPECT_EQ(run.err.rfind("warning: ", 0), 0u) << run.err;
}
