#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"
#include "config/registry_key.h"
#include "platform/codepage/codepage.h"
#include "tests/login/service_account.h"

namespace {

using namespace relaystrip::test;

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

CliRun Cli(const std::vector<std::string>& args, const std::string& input = {}, bool interactive = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int code = relaystrip::cli::Run(args, in, out, err, interactive);
    return CliRun{code, out.str(), err.str()};
}

class CliLogin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(s.service.Started()) << s.service.Error(); }

    std::u16string Stored(std::u16string_view name) {
        RegistryKey key;
        OpenSettingsKey(key);
        return key.ReadString(name, u"");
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

TEST_F(CliLogin, ARefusedPasswordFailsWithoutPrompting) {
    CliRun run = Cli({"login", "--user", kUser, "--password-stdin"}, "wrong\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("the service refused the user name or password"), std::string::npos) << run.err;
}

TEST_F(CliLogin, OnATerminalARefusalAsksAgainWithTheErrorLine) {
    CliRun run = Cli({"login"}, std::string(kUser) + "\nwrong\n\n" + kPassword + "\n", true);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(u"loginform.error.label"))),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Stored(u"Password"), kPassword16);
}

TEST_F(CliLogin, UsageErrors) {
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
    EXPECT_EQ(Cli({"login", "--user", kUser, "--password-stdin"}, "").code, 2);  // nothing to read
}

TEST_F(CliLogin, ServiceDownIsReported) {
    s.service.Stop();
    CliRun run = Cli({"login", "--user", kUser, "--password-stdin"}, std::string(kPassword) + "\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("error: "), std::string::npos) << run.err;
}

TEST_F(CliLogin, SendSmsWithSavedCredentialsPrintsTheBoxAndLogs) {
    s.SaveCredentials(kUser16, kPassword16);
    CliRun run = Cli({"send-sms", "--to", "913000001;913000002", "--text", "Olá"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "information: Corvane Toolbar: Mensagem SMS enviada com sucesso!\n");
    auto outbox = s.service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].recipients, "913000001;913000002;");
    EXPECT_EQ(SentLogReadAll(),
              (std::vector<std::string>{"10:00:00|||SMS|||Enviada: |||913000001;913000002;;|||Ol\xE1"}));
}

TEST_F(CliLogin, SendSmsRefusedFails) {
    s.SaveCredentials(kUser16, kPassword16);
    // The service refuses a list without any number; the toolbar lets ";;" through.
    CliRun run = Cli({"send-sms", "--to", ";;", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "information: Corvane Toolbar: Erro ao enviar SMS ;;.\n");
}

TEST_F(CliLogin, SendSmsWithoutATerminalNeverPrompts) {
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
    CliRun run = Cli({"send-sms", "--to", "Ana", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("not sent"), std::string::npos) << run.err;
    EXPECT_TRUE(s.service.Outbox().sms.empty());
}

TEST_F(CliLogin, SendSmsWithABadRecipientPrintsTheWarning) {
    s.SaveCredentials(kUser16, kPassword16);
    CliRun run = Cli({"send-sms", "--to", "123;", "--text", "x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("warning: ", 0), 0u) << run.err;
}
