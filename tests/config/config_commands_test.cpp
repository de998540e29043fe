// relaystrip-cli text and settings, run in-process on the test binary's own hives. The
// process-wide settings load once, so the whole conversation is one test.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "config/registry_key.h"
#include "config/settings_key.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace {

namespace registry = platform::registry;

// The exit code plus everything Run wrote to its output and error streams.
struct CliResult {
    int code;
    std::string out;
    std::string err;
};

// Run is called in-process with string streams. input stands in for standard input, which the
// ProxyPassword "-" form below reads.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    int code = relaystrip::cli::Run(args, in, out, err);
    return {code, out.str(), err.str()};
}

// Reads the raw value the CLI stored, bypassing the settings layer. "<missing>" marks a value that
// could not be read, and a non-string value reads as empty.
std::u16string Stored(std::u16string_view name) {
    registry::Value value;
    if (registry::GetValue(registry::Root::CurrentUser, kSettingsKeyPath, name, value) != registry::kSuccess) {
        return u"<missing>";
    }
    return value.AsString().value_or(u"");
}

// The steps build on each other. For example, the log-in option change below is what removes
// Password before the final listing, so the order must stay.
TEST(ConfigCommands, TextAndSettingsFromATerminal) {
    const std::string install = (relaystrip::test::SourceDir() / "resources").string();
    ASSERT_EQ(registry::CreateKey(registry::Root::CurrentUser, kSettingsKeyPath), registry::kSuccess);
    RegistryKey key;
    ASSERT_TRUE(key.Open(kSettingsKeyPath, false));
    ASSERT_TRUE(key.WriteString(u"Path", platform::codepage::Utf8ToUtf16(install)));
    ASSERT_TRUE(key.WriteString(u"DefaultLanguage", u"English"));
    ASSERT_TRUE(key.WriteString(u"Username", u"912000000"));
    ASSERT_TRUE(key.WriteString(u"Password", u"segredo"));

    // Texts as the toolbar shows them: the English (UK) file over the built-in set, then
    // the profile.
    EXPECT_EQ(RunCli({"text", "HistoryManager.log.canceled"}).out, "Cancelled: \n");
    EXPECT_EQ(RunCli({"text", "application.name"}).out, "Corvane Toolbar\n");
    EXPECT_EQ(RunCli({"text", "Toolbar.countryCode"}).out, "+351\n");
    EXPECT_EQ(RunCli({"text", "no.such.key"}).out, "\n");
    // A missing key argument gives exit 2, the usage code also returned below for bad values and
    // unknown words.
    EXPECT_EQ(RunCli({"text"}).code, 2);

    CliResult shown = RunCli({"settings"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_NE(shown.out.find("Username=912000000\n"), std::string::npos) << shown.out;
    // The mask is eight asterisks although the stored password has seven characters, so its length
    // is not shown either.
    EXPECT_NE(shown.out.find("Password=********\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("segredo"), std::string::npos) << "a password is never shown";
    // LoginOption and SplitterLocation were never written by this test, so these lines show the
    // values the settings fall back on.
    EXPECT_NE(shown.out.find("LoginOption=2\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Path=" + install + "\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("DefaultLanguage=English\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("SplitterLocation=-1\n"), std::string::npos) << shown.out;

    EXPECT_EQ(RunCli({"settings", "set", "AppCompact", "true"}).code, 0);
    EXPECT_EQ(Stored(u"AppCompact"), u"true");
    EXPECT_EQ(RunCli({"settings", "set", "AppCompact", "yes"}).code, 2);
    EXPECT_EQ(RunCli({"settings", "set", "LoginOption", "7"}).code, 2);
    EXPECT_EQ(RunCli({"settings", "set", "LoginOption", "0"}).code, 0);
    EXPECT_EQ(Stored(u"LoginOption"), u"0");
    // Setting LoginOption deletes the stored Password value.
    EXPECT_EQ(Stored(u"Password"), u"<missing>") << "a new log-in option forgets the password";

    EXPECT_EQ(RunCli({"settings", "set", "ProxyPassword", "s3cr3t-proxy"}).code, 2);
    // The proxy password is refused as an argument and accepted only as "-", with its text read
    // from input. The stored value differs from what was typed.
    EXPECT_EQ(RunCli({"settings", "set", "ProxyPassword", "-"}, "s3cr3t-proxy\n").code, 0);
    EXPECT_NE(Stored(u"ProxyPassword"), u"s3cr3t-proxy");
    CliResult tooLong = RunCli({"settings", "set", "ProxyUsername", std::string(101, 'u')});
    // An over-long value is rejected with exit 1 and a message, unlike the usage errors that
    // return 2.
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_NE(tooLong.err.find("too long"), std::string::npos) << tooLong.err;
    EXPECT_EQ(RunCli({"settings", "set", "Path", "/elsewhere"}).code, 2);
    EXPECT_EQ(RunCli({"settings", "set", "AppCompact"}).code, 2);
    EXPECT_EQ(RunCli({"settings", "show"}).code, 2);

    shown = RunCli({"settings"});
    EXPECT_NE(shown.out.find("AppCompact=true\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("LoginOption=0\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("ProxyPassword=********\n"), std::string::npos) << shown.out;
    // The deleted password lists as an empty value rather than as a mask.
    EXPECT_NE(shown.out.find("Password=\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("s3cr3t-proxy"), std::string::npos);
}

}  // namespace
