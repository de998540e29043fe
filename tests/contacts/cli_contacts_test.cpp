/*
 * Runs the command-line "contacts" command in process against a dev service that holds saved
 * credentials. Each test checks the command's output, exit code and error text. Cli gives the
 * command empty input and captures both output streams. The codes seen are 0 for success, 1 when
 * the service cannot be used or refuses, and 2 for usage errors. AnswerRelay sits between the
 * command and the service and rewrites its answers. It is brought in by pointing the Server
 * toolbar setting at it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"
#include "platform/codepage/codepage.h"
#include "tests/login/service_account.h"
#include "tests/service/answer_relay.h"

namespace {

using namespace relaystrip::test;

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

CliRun Cli(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    int code = relaystrip::cli::Run(args, in, out, err, false);
    return CliRun{code, out.str(), err.str()};
}

// Builds a ContactRecord from the given names, messaging address and phones, with the remaining
// fields fixed.
devservice::ContactRecord Record(std::string nick, std::string im, std::string given = {}, std::string family = {},
                                 std::vector<devservice::PhoneRecord> phones = {}) {
    return devservice::ContactRecord{
        -1, 1, std::move(nick), std::move(im), std::move(given), std::move(family), 0, std::move(phones)};
}

class CliContacts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveCredentials(kUser16, kPassword16);
    }
    ServiceAccount s;
};

}  // namespace

// Each contact prints as one tab-separated line: id, nick, the part of the address before "@",
// given name, family name and two phone columns. "ana" and "Ana" tie on nick regardless of case,
// so "Joana" sorts before "Maria". The tab inside a nick is printed as a blank, and "contacts"
// alone lists the same way as "contacts list".
TEST_F(CliContacts, ListsTheAddressBookInDisplayOrder) {
    auto ids = s.service.ImportContacts(
        kAccountLogin, {Record("rui", "913000002@sms.corvane.example"),
                        Record("Ana", "913000001@sms.corvane.example", "Maria", "Silva",
                               {{-1, "home:fixed", "211000000"}, {-1, "work:fixed", "212000000"}}),
                        Record("ana", "913000003@sms.corvane.example", "Joana", "Costa"), Record("Tab\there", "x")});
    ASSERT_EQ(ids.size(), 4u);
    CliRun run = Cli({"contacts"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string expected = std::to_string(ids[2]) + "\tana\t913000003\tJoana\tCosta\t\t\n" + std::to_string(ids[1]) +
                           "\tAna\t913000001\tMaria\tSilva\t211000000\t212000000\n" + std::to_string(ids[0]) +
                           "\trui\t913000002\t\t\t\t\n" + std::to_string(ids[3]) + "\tTab here\tx\t\t\t\t\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(Cli({"contacts", "list"}).out, expected);
}

TEST_F(CliContacts, ClearMessagesWhenTheListCannotBeHad) {
    AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    // Each case breaks one thing and must produce exit 1, no output and its own message. The loop
    // then restores the credentials, the Server setting and the fault. The dead service case comes
    // last because nothing starts the service again.
    const std::vector<Case> cases = {
        {"refused login", [&] { s.SaveCredentials(kUser16, u"wrong"); },
         "the service refused the saved user name or password"},
        {"nothing saved", [&] { s.SaveCredentials(kUser16, u""); }, "no saved user name and password"},
        {"unusable address", [&] { WriteToolbarSetting(u"Server", u"https://host"); }, "cannot be used"},
        {"http error", [&] { s.service.SetGlobalFault(devservice::Fault::Status500); }, "answered with an HTTP error"},
        {"unreadable answer",
         [&] {
             relay.SetRewrite(WithUnmatchedEndTag);
             WriteToolbarSetting(u"Server", relay.ServerValue());
         },
         "could not be read"},
        {"dead service", [&] { s.service.Stop(); }, "cannot reach the service at " + s.service.ServiceBase()},
    };
    for (const Case& c : cases) {
        c.arrange();
        CliRun run = Cli({"contacts"});
        EXPECT_EQ(run.code, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        s.SaveCredentials(kUser16, kPassword16);
        WriteToolbarSetting(u"Server", s.service.BaseUrl16());
        s.service.SetGlobalFault(devservice::Fault::None);
    }
}

// The UTF-8 nick reaches the service unchanged, and the mobile number becomes the messaging
// address. An update changes only the options given, so nick and address stay. Deleting or
// updating an id that is gone exits with 1.
TEST_F(CliContacts, AddUpdateAndDeleteGoToTheService) {
    CliRun added = Cli({"contacts", "add", "--nick", "Zé", "--mobile", "913000009", "--home", "211000009"});
    ASSERT_EQ(added.code, 0) << added.err;
    auto contacts = s.service.Contacts(kAccountLogin);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].nick, "Z\xC3\xA9");
    EXPECT_EQ(contacts[0].im, "913000009@sms.corvane.example");
    EXPECT_NE(added.out.find("id " + std::to_string(contacts[0].id)), std::string::npos) << added.out;
    std::string id = std::to_string(contacts[0].id);

    CliRun updated = Cli({"contacts", "update", id, "--family", "Silva", "--work", "212000009"});
    ASSERT_EQ(updated.code, 0) << updated.err;
    contacts = s.service.Contacts(kAccountLogin);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].nick, "Z\xC3\xA9");
    EXPECT_EQ(contacts[0].family, "Silva");
    EXPECT_EQ(contacts[0].im, "913000009@sms.corvane.example");

    CliRun deleted = Cli({"contacts", "delete", id});
    ASSERT_EQ(deleted.code, 0) << deleted.err;
    EXPECT_TRUE(s.service.Contacts(kAccountLogin).empty());

    CliRun again = Cli({"contacts", "delete", id});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(Cli({"contacts", "update", id, "--nick", "x"}).code, 1);
}

// The dev service's answers with a declaration in front, or broken, through a relay.
TEST_F(CliContacts, ChangesReadTheAnswerWhateverComesBeforeItsRoot) {
    // With a declaration in front of the answer, the add, list and delete results must still be
    // read. A refused delete writes nothing to standard output.
    AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    WriteToolbarSetting(u"Server", relay.ServerValue());
    relay.SetRewrite(WithProlog);

    CliRun added = Cli({"contacts", "add", "--nick", "Ana", "--mobile", "913000009"});
    EXPECT_EQ(added.code, 0) << added.err;
    auto contacts = s.service.Contacts(kAccountLogin);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_NE(added.out.find("id " + std::to_string(contacts[0].id)), std::string::npos) << added.out;
    // The nick must begin right after the id and one tab.
    EXPECT_EQ(Cli({"contacts"}).out.find("Ana"), std::to_string(contacts[0].id).size() + 1);

    CliRun refused = Cli({"contacts", "delete", "4242"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.empty()) << refused.out;

    // A bare ampersand makes the answer unreadable, and the message says the outcome of the change
    // is unknown.
    relay.SetRewrite(WithBareAmpersand);
    CliRun unreadable = Cli({"contacts", "delete", std::to_string(contacts[0].id)});
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_NE(unreadable.err.find("could not be read; the change may or may not have been made"), std::string::npos)
        << unreadable.err;
}

TEST_F(CliContacts, FieldsAreCheckedBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> args;
        std::u16string key;
    };
    // A nick of blanks counts as missing, and a mobile number is required even when another number
    // is given.
    const std::vector<Case> cases = {
        {{"contacts", "add", "--mobile", "913000009"}, u"contactsForm.informationLabel.nick.mandatory"},
        {{"contacts", "add", "--nick", "  "}, u"contactsForm.informationLabel.nick.mandatory"},
        {{"contacts", "add", "--nick", "A"}, u"contactsForm.informationLabel.msidn.mandatory"},
        {{"contacts", "add", "--nick", "A", "--mobile", "12ab"}, u"contactsForm.informationLabel.invalidNumber.mobile"},
        {{"contacts", "add", "--nick", "A", "--home", "1"}, u"contactsForm.informationLabel.invalidNumber.home"},
    };
    // The service's request count is the same before and after, proving that checks failed without
    // any request being sent.
    std::size_t requests = s.service.RequestCount();
    for (const Case& c : cases) {
        CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(c.key))), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(s.service.RequestCount(), requests);
}

TEST_F(CliContacts, UsageErrors) {
    // Each of these must exit with 2: an unknown subcommand, a missing, non-numeric or zero id, an
    // id past the signed 32-bit range, options given to list, an unknown option, and an option
    // with no value.
    const std::vector<std::vector<std::string>> cases = {
        {"contacts", "remove", "1"},
        {"contacts", "delete"},
        {"contacts", "delete", "x1"},
        {"contacts", "delete", "0"},
        {"contacts", "delete", "99999999999"},
        {"contacts", "list", "--nick", "a"},
        {"contacts", "add", "--colour", "red"},
        {"contacts", "add", "--nick"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Cli(args).code, 2) << args.back();
    }
}
