/*
 * Drives the orlix-reg command through its Run entry point with string streams, checking the exit
 * code and the exact stdout and stderr text of add, query, delete and export. Each test gets a
 * fresh temporary folder and points the user and machine hives at files in it through environment
 * variables. Steps within one test therefore share one hive and must run in order, while separate
 * tests stay independent. The export test writes keys through the registry API and reads them back
 * through the command, showing both reach the same hive.
 */
#include "platform/registry/orlix_reg.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

struct Output {
    int exitCode;
    std::string out;
    std::string err;
};

// Run writes only to the streams it is given, so the output is captured without touching the
// process's own stdout or stderr.
Output OrlixReg(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    int code = platform::orlixreg::Run(arguments, out, err);
    return {code, out.str(), err.str()};
}

// m_dir is declared first, so it exists before the two ScopedEnv members build paths from it and
// is removed only after they restore the variables.
class OrlixRegTest : public ::testing::Test {
protected:
    TempDir m_dir;
    ScopedEnv m_user{"ORLIX_USER_HIVE", (m_dir / "user.db").string()};
    ScopedEnv m_machine{"ORLIX_MACHINE_HIVE", (m_dir / "machine.db").string()};
};

// Exact texts that several steps expect, including the trailing newline.
const std::string kDone = "The operation completed successfully.\n";
const std::string kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";
const std::string kSyntax = "ERROR: Invalid syntax.\nType \"orlix-reg /?\" for usage.\n";

}  // namespace

// Type names and value names match without regard to case: "username" hits the existing
// "UserName", needs /f to overwrite it, and the query still shows the stored spelling; REG_DWORD
// data is parsed as a number, so "ten" is refused, and REG_QWORD is not an accepted type.
TEST_F(OrlixRegTest, CommandsRunInOrderWithTheirOutput) {
    const std::string app = "HKCU\\Software\\Orlix-Software\\Relaystrip";
    struct Step {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;
    } steps[] = {
        {{"add", app, "/v", "UserName", "/d", "anna"}, 0, kDone, ""},
        {{"add", app, "/v", "Count", "/t", "reg_dword", "/d", "0x10"}, 0, kDone, ""},
        {{"add", app, "/v", "Langs", "/t", "REG_MULTI_SZ", "/d", "en\\0pt"}, 0, kDone, ""},
        {{"add", app, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff"}, 0, kDone, ""},
        {{"add", app + "\\Sub", "/ve", "/d", "default"}, 0, kDone, ""},
        {{"add", app, "/v", "username", "/d", "bob"},
         1,
         "",
         "ERROR: The value exists already; add /f to overwrite it.\n"},
        {{"add", app, "/v", "username", "/d", "bob", "/f"}, 0, kDone, ""},
        {{"add", app, "/v", "N", "/t", "REG_DWORD", "/d", "ten"},
         1,
         "",
         "ERROR: The data does not fit the type REG_DWORD.\n"},
        {{"add", app, "/v", "N", "/t", "REG_QWORD"}, 1, "", "ERROR: Invalid type \"REG_QWORD\".\n"},
        {{"query", "hkcu\\software\\orlix-software\\relaystrip"},
         0,
         "\nHKEY_CURRENT_USER\\Software\\Orlix-Software\\Relaystrip\n"
         "    UserName    REG_SZ    bob\n"
         "    Count    REG_DWORD    0x10\n"
         "    Langs    REG_MULTI_SZ    en\\0pt\n"
         "    Blob    REG_BINARY    00FF\n"
         "\nHKEY_CURRENT_USER\\Software\\Orlix-Software\\Relaystrip\\Sub\n",
         ""},
        {{"query", app, "/v", "COUNT"},
         0,
         "\nHKEY_CURRENT_USER\\Software\\Orlix-Software\\Relaystrip\n    Count    REG_DWORD    0x10\n\n",
         ""},
        {{"query", app + "\\Sub", "/s"},
         0,
         "\nHKEY_CURRENT_USER\\Software\\Orlix-Software\\Relaystrip\\Sub\n    (Default)    REG_SZ    default\n",
         ""},
        {{"query", app, "/v", "Missing"}, 1, "", kNotFound},
        {{"delete", app, "/v", "Blob"}, 0, kDone, ""},
        {{"delete", app, "/v", "Blob"}, 1, "", kNotFound},
        {{"delete", app, "/va"}, 0, kDone, ""},
        {{"query", app, "/v", "UserName"}, 1, "", kNotFound},
        {{"delete", "HKCU\\Software\\Orlix-Software", "/f"}, 0, kDone, ""},
        {{"query", app}, 1, "", kNotFound},
        {{}, 1, "", kSyntax},
        {{"query"}, 1, "", kSyntax},
        {{"query", app, "/bogus"}, 1, "", kSyntax},
        {{"query", app, "stray"}, 1, "", kSyntax},
        {{"query", app, "/v"}, 1, "", kSyntax},
        {{"frobnicate", app}, 1, "", kSyntax},
        {{"query", "HKXX\\Software"},
         1,
         "",
         "ERROR: Invalid key name \"HKXX\\Software\" (begin with HKCR, HKCU, HKLM or HKU).\n"},
    };
    // The step index goes into each failure message, because one bad step would otherwise be hard
    // to tell from the many that follow it.
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        Output output = OrlixReg(step.arguments);
        EXPECT_EQ(output.exitCode, step.exitCode);
        EXPECT_EQ(output.out, step.out);
        EXPECT_EQ(output.err, step.err);
    }
}

// Export writes the default value as @, escapes quotes and backslashes in strings, prints 5060 as
// dword:000013c4, and writes REG_EXPAND_SZ as hex(2) of its UTF-16 little-endian bytes with the
// terminating NUL: "%H%" gives 25,00,48,00,25,00,00,00.
TEST_F(OrlixRegTest, ExportWritesTheRegTextForm) {
    ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, u"Software\\Orlix-Software\\Common\\Deep"), reg::kSuccess);
    const std::u16string common = u"Software\\Orlix-Software\\Common";
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, common, u"", reg::Value::String(u"say \"hi\" C:\\x")),
              reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, common, u"Port", reg::Value::Dword(5060)), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, common, u"Path", reg::Value::String(u"%H%", reg::kRegExpandSz)),
              reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, common, u"Raw", reg::Value::Binary({1, 0xAB})), reg::kSuccess);
    // A one-byte REG_SZ is no whole UTF-16 string, so it is exported as raw hex(1) bytes instead
    // of a quoted string.
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, common, u"Odd", reg::Value{reg::kRegSz, {'a'}}), reg::kSuccess);
    const std::string expected =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orlix-Software\\Common]\n"
        "@=\"say \\\"hi\\\" C:\\\\x\"\n"
        "\"Port\"=dword:000013c4\n"
        "\"Path\"=hex(2):25,00,48,00,25,00,00,00\n"
        "\"Raw\"=hex:01,ab\n"
        "\"Odd\"=hex(1):61\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orlix-Software\\Common\\Deep]\n\n";

    // The lower-case key path still finds the key, and the section headers use the stored
    // spelling.
    Output toStdout = OrlixReg({"export", "HKLM\\software\\orlix-software\\common"});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out, expected);

    const std::string file = (m_dir / "common.reg").string();
    EXPECT_EQ(OrlixReg({"export", "HKLM\\Software\\Orlix-Software\\Common", file}).exitCode, 0);
    EXPECT_EQ(relaystrip::test::ReadFileBytes(file), expected);
    // An existing target file is not overwritten unless /y is given.
    Output again = OrlixReg({"export", "HKLM\\Software\\Orlix-Software\\Common", file});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(OrlixReg({"export", "HKLM\\Software\\Orlix-Software\\Common", file, "/y"}).exitCode, 0);
    EXPECT_EQ(OrlixReg({"export", "HKLM\\Software\\Missing"}).err, kNotFound);
}

// Both a file that is not a hive and a hive whose folder is missing make add, query and export
// fail with the same message naming the file, and neither case changes the disk: the junk bytes
// stay and no folder is created.
TEST_F(OrlixRegTest, UnusableHivesAreReportedByName) {
    const std::string junk(2048, 'j');
    relaystrip::test::WriteFileBytes(m_dir / "junk.db", junk);
    struct Case {
        std::string hive;
        std::string error;
    } cases[] = {
        {(m_dir / "junk.db").string(), "ERROR: The file \"" + (m_dir / "junk.db").string() +
                                           "\" is not a valid registry hive; it was left unchanged.\n"},
        {(m_dir / "missing" / "user.db").string(), "ERROR: The folder of the registry hive \"" +
                                                       (m_dir / "missing" / "user.db").string() +
                                                       "\" does not exist.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hive);
        // Overrides the fixture's user hive for this case only; the fixture's value returns at the
        // end of each iteration.
        ScopedEnv user("ORLIX_USER_HIVE", c.hive);
        Output added = OrlixReg({"add", "HKCU\\Software", "/v", "x", "/d", "y"});
        EXPECT_EQ(added.exitCode, 1);
        EXPECT_EQ(added.err, c.error);
        EXPECT_EQ(OrlixReg({"query", "HKCU\\Software"}).err, c.error);
        EXPECT_EQ(OrlixReg({"export", "HKCU\\Software"}).err, c.error);
    }
    EXPECT_EQ(relaystrip::test::ReadFileBytes(m_dir / "junk.db"), junk);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}
