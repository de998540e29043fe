/*
 * Tests the dev service command line by calling devservice::RunCommandLine in-process with string
 * streams and checking its exit code, its output and what it leaves in the database, read back
 * through devservice::Store. Each test gets a fresh TempDir, and Db() points every command at
 * service.db inside it. The serve test instead spawns the built corvane-devservice program, reads
 * the address it prints and sends it a real request.
 */
#include "devservice/cli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "devservice/store.h"
#include "service/protocol.h"
#include "service/w3client.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// The input string stands in for standard input, so commands that read a value from it can be fed
// one. In the first test, the password for add-account arrives this way because the command is
// given no --password.
CliRun Cli(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = devservice::RunCommandLine(args, in, out, err);
    return {code, out.str(), err.str()};
}

class DevServiceCli : public ::testing::Test {
protected:
    std::string Db() const { return (m_dir / "service.db").string(); }
    relaystrip::test::TempDir m_dir;
};

TEST_F(DevServiceCli, AdminCommandsFillTheDatabase) {
    EXPECT_EQ(Cli({"add-account", "--db", Db(), "--login", "+351912345678@sms.example"}, "s3cret\n").code, 0);
    // The file mixes CRLF and LF line endings, has a leading # line and leaves fields empty. The
    // expected "imported 2 contacts" shows the # line is not counted.
    relaystrip::test::WriteFileBytes(m_dir / "book.txt",
                                     "# nick;im;given;family;home;work\r\nAna;913@sms.example;Maria;Silva;213;\r\n"
                                     "Bruno;914@sms.example;;;;214\n");
    const CliRun imported = Cli({"import-contacts", "--db", Db(), "--login", "912345678@sms.example", "--file",
                              (m_dir / "book.txt").string()});
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported 2 contacts\n");
    EXPECT_EQ(Cli({"set-version", "--db", Db(), "--current", "2.0.47", "--minimum", "1.9.9", "--url",
                   "http://h/dl/Setup_2_1.exe", "--timestamp", "1"})
                  .code,
              0);
    EXPECT_EQ(Cli({"set-fault", "--db", Db(), "--login", "912345678@sms.example", "--fault", "stall"}).code, 0);
    EXPECT_EQ(Cli({"set-fault", "--db", Db(), "--fault", "500"}).code, 0);
    EXPECT_EQ(Cli({"set-mms-answer", "--db", Db(), "--login", "912345678@sms.example", "--answer", "refuse-500",
                   "--reason", "7"})
                  .code,
              0);

    auto store = devservice::Store::Open(Db(), nullptr);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->Authenticate("912345678@sms.example", "s3cret"));
    const auto contacts = store->Contacts("912345678@sms.example");
    ASSERT_EQ(contacts.size(), 2u);
    // The second contact is Bruno, whose second phone entry is expected to be the work number 214.
    EXPECT_EQ(contacts[1].phones[1].number, "214");
    EXPECT_EQ(store->VersionInfo().current, "2.0.47");
    EXPECT_EQ(store->Account("912345678@sms.example")->fault, devservice::Fault::Stall);
    EXPECT_EQ(store->Account("912345678@sms.example")->mmsAnswer, devservice::MmsAnswer::Refuse500);
    EXPECT_EQ(store->GlobalFault(), devservice::Fault::Status500);

    // The SMS is written through Store directly, so the outbox command is tested only on listing
    // what is already stored.
    devservice::SmsRecord sms;
    sms.account = "912345678@sms.example";
    sms.recipients = "913;";
    sms.text = "hello";
    store->StoreSms(sms);
    const CliRun outbox = Cli({"outbox", "--db", Db()});
    EXPECT_EQ(outbox.code, 0);
    EXPECT_NE(outbox.out.find("to=913; text=hello"), std::string::npos) << outbox.out;
}

TEST_F(DevServiceCli, WrongCommandLinesAreRefusedClearly) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // The expected codes split in two: usage mistakes give 2, while commands that parse but fail
    // at run time, such as an unreadable file or an unknown account, give 1. Port 99999 is out of
    // the 16-bit range.
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"launch"}, 2, "unknown command"},
        {{"outbox"}, 2, "missing --db"},
        {{"add-account", "--db", Db()}, 2, "missing --login"},
        {{"set-fault", "--db", Db(), "--fault", "sometimes"}, 2, "unknown fault"},
        {{"serve", "--db", Db(), "--listen", "0.0.0.0:0"}, 2, "without --public"},
        {{"serve", "--db", Db(), "--listen", "127.0.0.1:99999"}, 2, "bad port"},
        {{"serve", "--db", Db(), "--listen", "127.0.0.1:0", "--tls-cert", "x"}, 2, "go together"},
        {{"import-contacts", "--db", Db(), "--login", "x@y", "--file", "/no/such/file"}, 1, "cannot read"},
        {{"set-fault", "--db", Db(), "--login", "ghost@d", "--fault", "refuse"}, 1, "no account"},
        {{"outbox", "--db"}, 2, "missing value"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, c.code) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST_F(DevServiceCli, ServeProgramPrintsItsPortAndAnswers) {
    ASSERT_EQ(Cli({"add-account", "--db", Db(), "--login", "912@sms.example", "--password", "pw"}).code, 0);
    const std::string program = (relaystrip::test::BinaryDir() / "bin" / "corvane-devservice").string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the read end is closed in the
    // child.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {program, "serve", "--db", Db(), "--listen", "127.0.0.1:0"};
    std::vector<char*> argv;
    // The argv pointers point into the strings held in args, so args must outlive the posix_spawn
    // call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << program;
    ::close(out[1]);

    // Reads the first output line one byte at a time. The parent has closed its write end, so read
    // returns 0 instead of blocking if the child exits early.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // With --listen port 0 the system picks the port, so the text after the last colon must be a
    // positive number.
    const std::size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const std::string base = line.substr(line.find("http://"));
    EXPECT_GT(std::stoi(line.substr(colon + 1)), 0);

    W3Client client(5000);
    ASSERT_TRUE(client.Connect(base, {}, {}, kServiceAgent));
    client.AddPostArgument(BuildListContactsPhones(u"+351912@sms.example", u"pw"));
    const bool sent = client.Request("mcg/mcg");
    char buffer[256];
    std::string body;
    while (const std::size_t n = client.Response(buffer, sizeof buffer)) body.append(buffer, n);
    client.Close();

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The checks come after kill and waitpid, so the child is stopped and reaped even when the
    // request failed.
    ASSERT_TRUE(sent);
    EXPECT_EQ(AnswerOutcome(body, false, false), 1) << body;
    // SIGTERM is expected to end serve normally with exit status 0, not by the signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Only the PEM markers are checked here, not whether the key matches the certificate.
TEST_F(DevServiceCli, MakeCertificateWritesAUsablePair) {
    const std::string cert = (m_dir / "c.pem").string();
    const std::string key = (m_dir / "k.pem").string();
    ASSERT_EQ(Cli({"make-certificate", "--cert", cert, "--key", key}).code, 0);
    EXPECT_NE(relaystrip::test::ReadFileBytes(cert).find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(relaystrip::test::ReadFileBytes(key).find("PRIVATE KEY"), std::string::npos);
}

}  // namespace
