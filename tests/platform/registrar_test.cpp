/*
 * Tests the script registrar against hive files of its own, kept in a temporary folder for each
 * test. The fixture points both hive variables into that folder, so every registry call the
 * Registrar makes lands in fresh files. Tests register scripts from strings or files, with
 * replacements, then read the results back through the registry functions. A snapshot of every key
 * and value under all four roots is compared before and after, to show that unregistering, or a
 * script that fails, leaves nothing behind. Other tests cover error codes and their texts, script
 * file encodings, rollback across both hives, and replay of the committed fuzz corpus.
 */
#include "platform/registrar/registrar.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/com/hresult.h"
#include "tests/support/corpus_replay.h"
#include "tests/support/temp_dir.h"

// Declared here so the corpus test can hand it to ReplayCorpus as the function that each saved
// input is fed to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace reg = platform::registry;
namespace com = platform::com;
using platform::registrar::Registrar;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

// Tests compare this class ID both as a key name under CLSID and as a value's text, so it must
// match the round-trip script's own text character for character.
constexpr const char16_t* kBandClsid = u"{4A1C2E7B-93D5-4F0E-8B61-2C7D9E0F1A35}";

// Every key of every root, with its values, as comparable lines.
using Snapshot = std::map<std::string, std::vector<std::string>>;

// Walks one root depth first. It adds one map entry per key, named by the root's short name and
// the path, such as "HKLM\Software\Toolbar". Each entry holds one line per value. An ASSERT inside
// a void function only leaves this call, so a failed enumeration drops that subtree while the
// caller goes on.
void Collect(reg::Root root, const std::u16string& path, Snapshot& out) {
    std::string where = std::string(reg::RootShortName(root)) + "\\" + platform::codepage::Utf16ToUtf8(path);
    std::vector<reg::NamedValue> values;
    ASSERT_EQ(reg::EnumValues(root, path, values), reg::kSuccess) << where;
    // operator[] creates the entry even for a key with no values, so an empty key still differs
    // from a missing one when snapshots are compared.
    auto& lines = out[where];
    for (const auto& v : values) {
        // The name, the type number and every data byte in order, so a change of type or of any
        // byte changes the line; Dword(1) ends in ":1,0,0,0,".
        std::string line = platform::codepage::Utf16ToUtf8(v.name) + "=" + std::to_string(v.value.type) + ":";
        for (auto b : v.value.data) {
            line += std::to_string(b) + ",";
        }
        lines.push_back(line);
    }
    std::vector<std::u16string> names;
    ASSERT_EQ(reg::EnumSubKeys(root, path, names), reg::kSuccess);
    for (const auto& name : names) {
        // Children of the root have no leading separator; deeper ones are joined with a backslash.
        Collect(root, path.empty() ? name : path + u"\\" + name, out);
    }
}

// The map sorts keys by their full names, so two snapshots compare equal whatever order keys were
// enumerated in; value lines keep EnumValues order.
Snapshot TakeSnapshot() {
    Snapshot out;
    for (reg::Root root : {reg::Root::ClassesRoot, reg::Root::CurrentUser, reg::Root::LocalMachine, reg::Root::Users}) {
        Collect(root, u"", out);
    }
    return out;
}

// Returns marker texts instead of failing, so an EXPECT_EQ against expected text prints what was
// actually found.
std::u16string StringValue(reg::Root root, std::u16string_view path, std::u16string_view name) {
    reg::Value value;
    if (reg::GetValue(root, path, name, value) != reg::kSuccess) {
        return u"<missing>";
    }
    return value.AsString().value_or(u"<not text>");
}

// TempDir is declared first, so it is built before the ScopedEnv members that use its path and
// destroyed after them; each test gets its own empty user.db and machine.db.
class RegistrarTest : public ::testing::Test {
protected:
    TempDir m_dir;
    ScopedEnv m_user{"ORLIX_USER_HIVE", (m_dir / "user.db").string()};
    ScopedEnv m_machine{"ORLIX_MACHINE_HIVE", (m_dir / "machine.db").string()};
};

}  // namespace

// Registers round_trip.rgs with a MODULE replacement, checks each typed value it wrote, then
// unregisters and expects the first snapshot back, apart from one kept key.
TEST_F(RegistrarTest, RegisterThenUnregisterLeavesOnlyNoRemoveKeys) {
    // What was there before: other classes, a shared vendor key with a value of its own.
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, u"CLSID\\{00000000-1111-2222-3333-444444444444}"), reg::kSuccess);
    // A sibling subkey and a value of the vendor key's own, which must both survive unregistering
    // the script's subkey beneath it.
    ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, u"Software\\Orlix-Software\\Common"), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, u"Software\\Orlix-Software", u"Kept", reg::Value::Dword(1)),
              reg::kSuccess);
    const Snapshot before = TakeSnapshot();

    Registrar registrar;
    // A path with a space checks that the replacement text goes into quoted values whole.
    ASSERT_EQ(registrar.AddReplacement(u"MODULE", u"/opt/x y/lib.so"), com::S_OK);
    const auto script = relaystrip::test::SourceDir() / "tests/data/rgs/round_trip.rgs";
    // On failure the streamed detail tells what the script stopped at.
    ASSERT_EQ(registrar.FileRegister(script), com::S_OK)
        << platform::codepage::Utf16ToUtf8(registrar.LastErrorDetail());

    const std::u16string clsidKey = std::u16string(u"CLSID\\") + kBandClsid;
    EXPECT_EQ(StringValue(reg::Root::ClassesRoot, clsidKey, u""), u"Round Trip Band");
    EXPECT_EQ(StringValue(reg::Root::ClassesRoot, clsidKey + u"\\InprocServer32", u""), u"/opt/x y/lib.so");
    EXPECT_EQ(StringValue(reg::Root::ClassesRoot, clsidKey + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot,
                             clsidKey + u"\\Implemented Categories\\{00021494-0000-0000-C000-000000000046}"),
              reg::kSuccess);
    EXPECT_EQ(StringValue(reg::Root::ClassesRoot, u"RoundTrip.Band.1\\CLSID", u""), kBandClsid);
    const std::u16string app = u"Software\\Orlix-Software\\RoundTrip";
    reg::Value value;
    ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, app, u"Path", value), reg::kSuccess);
    // Stored as an expandable string, with its text left unexpanded.
    EXPECT_EQ(value.type, reg::kRegExpandSz);
    EXPECT_EQ(value.AsString(), u"/opt/x y/lib.so");
    ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, app, u"Version", value), reg::kSuccess);
    EXPECT_EQ(value.AsDword(), 0x00010002u);
    ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, app, u"Magic", value), reg::kSuccess);
    EXPECT_EQ(value.data, (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F}));
    ASSERT_EQ(reg::GetValue(reg::Root::LocalMachine, app, u"Languages", value), reg::kSuccess);
    EXPECT_EQ(value.AsMultiString(), (std::vector<std::u16string>{u"en", u"pt"}));
    // A name holding an apostrophe and a text holding a percent sign read back as plain text, so
    // the script's quoting and its escape for the percent sign are undone on the way in.
    EXPECT_EQ(StringValue(reg::Root::LocalMachine, app, u"Owner's Note"), u"100% sure");
    // A value named by the class ID under Toolbar, the key that stays after unregistering.
    EXPECT_EQ(StringValue(reg::Root::LocalMachine, u"Software\\Toolbar", kBandClsid), u"RoundTrip");

    ASSERT_EQ(registrar.FileUnregister(script), com::S_OK);
    // Unregistering must restore the earlier state exactly, except for the Toolbar key, which now
    // exists with no values.
    Snapshot expected = before;
    expected["HKLM\\Software\\Toolbar"];  // a NoRemove key stays once made, emptied of its val
    EXPECT_EQ(TakeSnapshot(), expected);

    // Unregistering twice finds nothing to do and still succeeds.
    EXPECT_EQ(registrar.FileUnregister(script), com::S_OK);
    // The second pass changes nothing as well.
    EXPECT_EQ(TakeSnapshot(), expected);
}

// ForceRemove drops the key's old subtree before the key is created again; a plain key merges with
// what it finds; Delete takes a key with its children; a Delete of a key that was never there does
// not make the script fail.
TEST_F(RegistrarTest, ForceRemoveAndDeleteClearOldEntriesOnRegister) {
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"App\\Forced\\Stale"), reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"App\\Plain\\Stale"), reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"App\\Old\\Deeper"), reg::kSuccess);
    Registrar registrar;
    ASSERT_EQ(registrar.StringRegister(u"HKCU { App { ForceRemove Forced { New } Plain { New } Delete Old "
                                       u"Delete NeverThere } }"),
              com::S_OK);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"App\\Forced\\Stale"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"App\\Forced\\New"), reg::kSuccess);
    // The plain key keeps its old child next to the new one.
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"App\\Plain\\Stale"), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"App\\Old"), reg::kFileNotFound);
}

// Keys the script made that gained children from elsewhere. The plain key Shared stays, because
// Theirs is still under it; the ForceRemove key goes whole, foreign child included.
TEST_F(RegistrarTest, UnregisterKeepsKeysOthersStillUse) {
    Registrar registrar;
    ASSERT_EQ(registrar.StringRegister(u"HKCU { Shared { Mine } ForceRemove Forced { Sub } }"), com::S_OK);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Shared\\Theirs"), reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Forced\\Theirs"), reg::kSuccess);
    ASSERT_EQ(registrar.StringUnregister(u"HKCU { Shared { Mine } ForceRemove Forced { Sub } }"), com::S_OK);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Shared\\Mine"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Shared\\Theirs"), reg::kSuccess);
    // Forced is gone even though Forced\Theirs was not the script's.
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Forced"), reg::kFileNotFound);
}

// Replacement names match ignoring case, and a later name replaces an earlier one; an empty name
// is refused. Values go in as literal text inside their token, and "%%" stands for one percent
// sign.
TEST_F(RegistrarTest, ReplacementsAreLiteralTextInsideTheirToken) {
    Registrar registrar;
    // A value that looks like script text must not become script.
    ASSERT_EQ(registrar.AddReplacement(u"module", u"x' } HKLM { Evil = s 'y"), com::S_OK);
    ASSERT_EQ(registrar.AddReplacement(u"Name", u"first"), com::S_OK);
    ASSERT_EQ(registrar.AddReplacement(u"NAME", u"Key With Spaces"), com::S_OK);  // replaces, ignoring case
    EXPECT_EQ(registrar.AddReplacement(u"", u"v"), com::E_INVALIDARG);
    // %Name% as a key name resolves to "Key With Spaces", and '%%%%' yields "%%".
    ASSERT_EQ(registrar.StringRegister(u"HKCU { %Name% { val Module = s '%MODULE%' val Percent = s '%%%%' } }"),
              com::S_OK);
    EXPECT_EQ(StringValue(reg::Root::CurrentUser, u"Key With Spaces", u"Module"), u"x' } HKLM { Evil = s 'y");
    EXPECT_EQ(StringValue(reg::Root::CurrentUser, u"Key With Spaces", u"Percent"), u"%%");
    // No key Evil was made under HKLM, so the braces and quotes in the replacement were never
    // parsed as script.
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Evil"), reg::kFileNotFound);

    ASSERT_EQ(registrar.ClearReplacements(), com::S_OK);
    // With the list cleared, %Name% is unknown and fails with the same code as the %MISSING% case
    // below.
    EXPECT_EQ(registrar.StringRegister(u"HKCU { %Name% }"), com::DISP_E_EXCEPTION);
}

// Each bad script runs through register and unregister on a fresh Registrar. Several cases have a
// valid HKCU part before the fault, so the final snapshot check shows a failing script writes none
// of its earlier parts either. Syntax faults, an unknown replacement and bad data each have their
// own code. '4294967296' is one past the largest unsigned 32-bit number, 'ABC' has an odd count of
// hex digits, and 'zz' is not hex.
TEST_F(RegistrarTest, BadScriptsFailWithTheirCodeAndChangeNothing) {
    struct Case {
        const char16_t* script;
        com::HRESULT code;
    } cases[] = {
        {u"HKCU { Good } HKLM { Key = s '%MISSING%' }", com::DISP_E_EXCEPTION},
        {u"HKCU { Good } HKLM { val X = s '%MODULE' }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { Good ", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { Good } }", platform::registrar::kRegistrarSyntaxError},
        {u"HKEY_NOWHERE { Good }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU Good", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { Good = s }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { Good = x 'text' }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { val = s 'x' }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { '' }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { Good 'open }", platform::registrar::kRegistrarSyntaxError},
        {u"HKCU { Good { val N = d 'ten' } }", platform::registrar::kRegistrarBadValue},
        {u"HKCU { Good { val N = d '4294967296' } }", platform::registrar::kRegistrarBadValue},
        {u"HKCU { Good { val B = b 'ABC' } }", platform::registrar::kRegistrarBadValue},
        {u"HKCU { Good { val B = b 'zz' } }", platform::registrar::kRegistrarBadValue},
    };
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Existing"), reg::kSuccess);
    const Snapshot before = TakeSnapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::codepage::Utf16ToUtf8(c.script));
        Registrar registrar;
        // MODULE is defined, so the '%MODULE' case fails only for its missing closing percent sign
        // and not for an unknown name.
        registrar.AddReplacement(u"MODULE", u"/m.so");
        EXPECT_EQ(registrar.StringRegister(c.script), c.code);
        // Every failure must leave a detail text behind for the caller.
        EXPECT_FALSE(registrar.LastErrorDetail().empty());
        EXPECT_EQ(registrar.StringUnregister(c.script), c.code);
    }
    EXPECT_EQ(TakeSnapshot(), before);
}

// The user hive is a file of filler bytes that is not a hive. The HKLM part comes first in the
// script and succeeds before HKCU fails. The code is the registry status turned into an HRESULT,
// its text names the broken file, and Software missing under HKLM shows the first hive's change
// was undone.
TEST_F(RegistrarTest, FailureInTheSecondHiveRollsBackTheFirst) {
    relaystrip::test::WriteFileBytes(m_dir / "broken-user.db", std::string(4096, '\x7f'));
    // Overrides the fixture's user variable for the rest of this test only.
    ScopedEnv brokenUser("ORLIX_USER_HIVE", (m_dir / "broken-user.db").string());
    Registrar registrar;
    const com::HRESULT result = registrar.StringRegister(u"HKLM { Software { First } } HKCU { Second }");
    EXPECT_EQ(result, com::HresultFromWin32(reg::kNotRegistryFile));
    EXPECT_EQ(platform::registrar::MessageText(result),
              u"The file \"" + platform::codepage::Utf8ToUtf16((m_dir / "broken-user.db").string()) +
                  u"\" is not a valid registry hive; it was left unchanged.");
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Software"), reg::kFileNotFound);
}

TEST_F(RegistrarTest, ScriptFilesAreReadInTheirEncoding) {
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"ansi.rgs", "HKCU { Caf\xE9 }"},
        {"utf8.rgs", "HKCU { Caf\xC3\xA9 }"},
        {"utf8bom.rgs", "\xEF\xBB\xBFHKCU { Caf\xC3\xA9 }"},
        {"utf16.rgs", std::string("\xFF\xFEH\0K\0C\0U\0 \0{\0 \0C\0a\0f\0\xE9\0 \0}\0", 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        relaystrip::test::WriteFileBytes(m_dir / c.file, c.bytes);
        Registrar registrar;
        ASSERT_EQ(registrar.FileRegister(m_dir / c.file), com::S_OK);
        EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Caf\u00e9"), reg::kSuccess);
        // Unregistering removes the key again, so the next case starts without it.
        ASSERT_EQ(registrar.FileUnregister(m_dir / c.file), com::S_OK);
        EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Caf\u00e9"), reg::kFileNotFound);
    }
}

// A missing file gives the Win32 code 2 turned into an HRESULT, whether registering or
// unregistering; a folder in place of the file gives E_ACCESSDENIED.
TEST_F(RegistrarTest, UnreadableScriptFilesGiveSystemCodes) {
    Registrar registrar;
    EXPECT_EQ(registrar.FileRegister(m_dir / "missing.rgs"), com::HresultFromWin32(2));
    EXPECT_EQ(registrar.FileUnregister(m_dir / "missing.rgs"), com::HresultFromWin32(2));
    EXPECT_EQ(registrar.FileRegister(m_dir.Path()), com::E_ACCESSDENIED);
}

// Known codes map to fixed texts and unknown ones to an empty text.
TEST(RegistrarMessageText, KnownCodesHaveTextsAndOthersNone) {
    using platform::registrar::MessageText;
    EXPECT_EQ(MessageText(com::DISP_E_EXCEPTION), u"Exception occurred.");
    EXPECT_EQ(MessageText(com::HresultFromWin32(2)), u"The system cannot find the file specified.");
    EXPECT_EQ(MessageText(com::E_ACCESSDENIED), u"Access is denied.");
    EXPECT_EQ(MessageText(platform::registrar::kRegistrarSyntaxError), u"The registrar script has a syntax error.");
    EXPECT_FALSE(MessageText(platform::registrar::kRegistrarBadValue).empty());
    EXPECT_EQ(MessageText(com::MakeHresult(0x8badf00du)), u"");
    // When the last registry call had no hive at fault, the code's own text.
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Any"), reg::kFileNotFound);
    // The KeyExists call above succeeded on a healthy hive and so recorded no hive failure; the
    // text is therefore the generic one, without the file name seen in the rollback test.
    EXPECT_EQ(MessageText(com::HresultFromWin32(reg::kNotRegistryFile)), u"The file is not a valid registry hive.");
}

// A nonzero result is required, so a corpus folder that yields nothing cannot pass.
TEST(RegistrarFuzzCorpus, EveryCommittedInputParsesWithoutHarm) {
    EXPECT_GT(relaystrip::test::ReplayCorpus(relaystrip::test::SourceDir() / "tests/data/corpus/registrar",
                                             LLVMFuzzerTestOneInput),
              0u);
}
