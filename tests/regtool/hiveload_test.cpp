/*
 * Drives regtool::RunHiveLoad in this process with a recording callback, so each test sees the
 * exit code and every message, marked as meant for the console or for a box. The fixture points
 * both hive variables at a fresh temporary folder for each test. The tests cover argument parsing,
 * quoted and differently encoded MODULE values, and hive files that cannot be used. ModuleValue
 * reads back the registered InprocServer32 default value to show which replacement reached the
 * hive.
 */
#include "regtool/hiveload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using relaystrip::test::ScopedEnv;
using relaystrip::test::SourceDir;
using relaystrip::test::TempDir;

namespace {

// One callback call; the defaulted == lets a case compare whole message lists, and PrintTo makes
// gtest show a mismatch as readable text.
struct Message {
    std::u16string text;
    bool console;
    bool operator==(const Message&) const = default;
};

void PrintTo(const Message& m, std::ostream* os) {
    *os << (m.console ? "console: " : "box: ") << platform::codepage::Utf16ToUtf8(m.text);
}

struct Outcome {
    int exitCode;
    std::vector<Message> messages;
};

Outcome RunTool(const std::vector<std::string>& arguments) {
    Outcome outcome;
    // Messages are appended in call order, so each case lists them in the order the tool gives
    // them.
    outcome.exitCode = regtool::RunHiveLoad(arguments, [&](const std::u16string& text, bool console) {
        outcome.messages.push_back({text, console});
    });
    return outcome;
}

// Copied into u16strings so that they can be concatenated and searched.
const std::u16string kUsage = regtool::kUsageText;
const std::u16string kException = regtool::kExceptionExplanation;
const std::u16string kClsidKey = u"CLSID\\{5D2E8F10-6A4B-4C3D-9E7F-0A1B2C3D4E5F}";

std::u16string ModuleValue() {
    reg::Value value;
    if (reg::GetValue(reg::Root::ClassesRoot, kClsidKey + u"\\InprocServer32", u"", value) != reg::kSuccess) {
        return u"<none>";
    }
    return value.AsString().value_or(u"<not text>");
}

class HiveLoadTest : public ::testing::Test {
protected:
    // Declared first because the hive variables' initialisers use it.
    TempDir m_dir;
    ScopedEnv m_user{"ORLIX_USER_HIVE", (m_dir / "user.db").string()};
    ScopedEnv m_machine{"ORLIX_MACHINE_HIVE", (m_dir / "machine.db").string()};
    const std::string m_script = (SourceDir() / "tests/data/rgs/hiveload_module.rgs").string();
};

}  // namespace

TEST(HiveLoadTexts, UsageAndExplanationAreTheToolsOwnWords) {
    EXPECT_TRUE(
        kUsage.starts_with(u"Usage is: HIVELOAD [/?] [/s] [/u] [/c] FILENAME.RGS [Replaceable "
                           u"Parameter=\"Value\"]\n\nArguments in square brackets [ ] are optional.\n"));
    EXPECT_TRUE(
        kUsage.ends_with(u"%MODULE%:\n\n\tHIVELOAD.EXE MYOBJECT.RGS MODULE=\"c:\\Program "
                         u"Files\\MyProgram\\myobject.dll\""));
    EXPECT_NE(kException.find(u"when running HIVELOAD.  For example: MODULE="), std::u16string::npos);
}

TEST_F(HiveLoadTest, CommandLinesGiveTheirExitCodeAndMessages) {
    TempDir local;
    // Copies named .RGS and .Rgs: the table shows that the upper-case extension is taken as a
    // script and the mixed-case one is not.
    const std::string upper = (local / "object.RGS").string();
    const std::string mixed = (local / "object.Rgs").string();
    std::filesystem::copy_file(m_script, upper);
    std::filesystem::copy_file(m_script, mixed);
    const std::string broken = (SourceDir() / "tests/data/rgs/syntax_error.rgs").string();
    // This file is never created, for the file-not-found cases.
    const std::string missing = (local / "missing.rgs").string();
    const std::string module = "MODULE=/opt/x y/lib.so";

    // Rules the table fixes: names and values of 255 characters pass and 256 give usage; empty
    // names or values, quoted or not, give usage; /? stops at once, and its message goes to the
    // console only if /c came before it; the last script named wins, and the script is checked for
    // existence before any replacement; usage exits 1 and a failed script exits 2.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<Message> messages;
    } cases[] = {
        {"no arguments", {}, 1, {{kUsage, false}}},
        {"help", {"/?"}, 1, {{kUsage, false}}},
        {"help after /c goes to the console", {"/c", "/?"}, 1, {{kUsage, true}}},
        {"/C is /c", {"/C", "/?"}, 1, {{kUsage, true}}},
        {"help before /c still shows a box", {"/?", "/c"}, 1, {{kUsage, false}}},
        {"help stops before the script runs", {"/c", m_script, module, "/?"}, 1, {{kUsage, true}}},
        {"empty value", {"/c", "MODULE=", m_script}, 1, {{kUsage, true}}},
        {"empty quoted value", {"/c", "MODULE=\"\"", m_script}, 1, {{kUsage, true}}},
        {"empty name", {"/c", "=value", m_script}, 1, {{kUsage, true}}},
        {"value of 256", {"/c", m_script, "MODULE=" + std::string(256, 'v')}, 1, {{kUsage, true}}},
        {"name of 256", {"/c", m_script, std::string(256, 'N') + "=v"}, 1, {{kUsage, true}}},
        {"a.Rgs is no script", {"/c", mixed, module}, 1, {{kUsage, true}}},
        {"no script", {"/c", "/u", module}, 1, {{kUsage, true}}},
        {"register", {"/c", m_script, module}, 0, {{u"Registration succeeded!", true}}},
        {"register with a box", {m_script, module}, 0, {{u"Registration succeeded!", false}}},
        {"silent success says nothing", {"/s", "/c", m_script, module}, 0, {}},
        {"/S and /U ignore case", {"/S", "/U", "/C", m_script, module}, 0, {}},
        {"unregister", {"/u", "/c", upper, module}, 0, {{u"Unregistration succeeded!", true}}},
        {"values of 255 fit",
         {"/c", m_script, "MODULE=" + std::string(255, 'v'), std::string(255, 'N') + "=v"},
         0,
         {{u"Registration succeeded!", true}}},
        {"other arguments are ignored",
         {"/c", "/x", "junk", m_script, module},
         0,
         {{u"Registration succeeded!", true}}},
        {"last script wins", {"/c", missing, m_script, module}, 0, {{u"Registration succeeded!", true}}},
        {"missing replacement",
         {"/s", "/c", m_script},
         2,
         {{u"Registration failed.\n\nError #0x80020009 - " + kException, true}}},
        {"missing replacement on unregister",
         {"/u", "/c", m_script, "OTHER=1"},
         2,
         {{u"Unregistration failed.\nError #0x80020009 - " + kException, true}}},
        {"missing file",
         {"/c", missing},
         2,
         {{u"Registration failed.\n\nError #0x80070002 - The system cannot find the file specified.", true}}},
        {"a script name is tested before a replacement",
         {"/c", "MODULE=" + missing},
         2,
         {{u"Registration failed.\n\nError #0x80070002 - The system cannot find the file specified.", true}}},
        {"syntax error",
         {"/c", broken},
         2,
         {{u"Registration failed.\n\nError #0x80040a01 - The registrar script has a syntax error.", true}}},
        {"failure without /c shows a box",
         {broken, "/u"},
         2,
         {{u"Unregistration failed.\nError #0x80040a01 - The registrar script has a syntax error.", false}}},
    };
    // All cases share one fixture, so what an earlier case registered stays in the hive for the
    // later ones; SCOPED_TRACE labels each failure with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunTool(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// A quoted value loses its quotes and ends at the next quote; valid UTF-8 and a lone 0xE9 byte
// both give U+00E9, so a byte that is not valid UTF-8 is taken as the code point of the same
// value.
TEST_F(HiveLoadTest, QuotedReplacementIsUsedWithoutItsQuotes) {
    ASSERT_EQ(RunTool({"/c", m_script, "MODULE=\"/opt/x y/lib.so\""}).exitCode, 0);
    EXPECT_EQ(ModuleValue(), u"/opt/x y/lib.so");
    // The value ends at the next quote.
    ASSERT_EQ(RunTool({"/c", m_script, "MODULE=\"/opt/a\"tail"}).exitCode, 0);
    EXPECT_EQ(ModuleValue(), u"/opt/a");
    ASSERT_EQ(RunTool({"/c", m_script, "MODULE=/opt/caf\xC3\xA9/lib.so"}).exitCode, 0);
    EXPECT_EQ(ModuleValue(), u"/opt/caf\u00e9/lib.so");
    ASSERT_EQ(RunTool({"/c", m_script, "MODULE=/opt/caf\xE9/lib.so"}).exitCode, 0);
    EXPECT_EQ(ModuleValue(), u"/opt/caf\u00e9/lib.so");

    TempDir local;
    const std::string upper = (local / "x.RGS").string();
    std::filesystem::copy_file(m_script, upper);
    // Script first and /u after it: option order does not matter, and without /c the message goes
    // to a box.
    Outcome outcome = RunTool({upper, "/u", "MODULE=\"/opt/x y/lib.so\""});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.messages, (std::vector<Message>{{u"Unregistration succeeded!", false}}));
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, kClsidKey), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Software\\HiveLoadTest"), reg::kFileNotFound);
    // Unregistering removes the test's subkey but leaves Software itself.
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Software"), reg::kSuccess);
}

// One hive path whose folder is a plain file, and one hive file of 4096 bytes that is not a hive;
// each error message names the path it was given.
TEST_F(HiveLoadTest, UnusableHiveIsReportedWithItsFileName) {
    relaystrip::test::WriteFileBytes(m_dir / "plain-file", "x");
    relaystrip::test::WriteFileBytes(m_dir / "broken.db", std::string(4096, 'b'));
    const std::string missingFolder = (m_dir / "plain-file" / "machine.db").string();
    const std::string broken = (m_dir / "broken.db").string();
    struct Case {
        std::string hive;
        std::u16string message;
    } cases[] = {
        {missingFolder, u"Registration failed.\n\nError #0x80070003 - The folder of the registry hive \"" +
                            platform::codepage::Utf8ToUtf16(missingFolder) + u"\" does not exist."},
        {broken, u"Registration failed.\n\nError #0x800703f9 - The file \"" + platform::codepage::Utf8ToUtf16(broken) +
                     u"\" is not a valid registry hive; it was left unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hive);
        // Only the machine hive variable changes per case; the user hive stays the fixture's.
        ScopedEnv machine("ORLIX_MACHINE_HIVE", c.hive);
        Outcome outcome = RunTool({"/c", m_script, "MODULE=/m.so"});
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.messages, (std::vector<Message>{{c.message, true}}));
    }
    // The invalid file is left byte for byte as it was.
    EXPECT_EQ(relaystrip::test::ReadFileBytes(m_dir / "broken.db"), std::string(4096, 'b'));
}
