/*
 * Tests the registration tool through RunRegModule, which takes the argument list and writes to
 * the two given streams, so each run is captured in memory. The first test covers failures: bad
 * usage, a missing file, a file that is not a library, and a library without the needed entry
 * point. The second test is built only when RELAYSTRIP_MODULE_PATH is defined, and it registers
 * and then unregisters that module in test hives.
 */
#include "regtool/orlix_regmodule.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/registry/registry.h"
#include "tests/band/registry_dump.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Returns the exit code together with all output of one run.
Outcome RunTool(std::vector<std::string> arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = regtool::RunRegModule(arguments, out, err);
    return {code, out.str(), err.str()};
}

// Every failing case must leave standard output empty and name its problem on the error stream.
TEST(RegModule, ModulesThatCannotBeCalledAreToldApart) {
    relaystrip::test::TempDir dir;
    relaystrip::test::WriteFileBytes(dir / "notes.so", "this is text, not a library\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int code;
        const char* message;
    } const cases[] = {
        {"no module", {}, regtool::kRegModuleUsage, "Usage:"},
        {"unknown switch", {"/x", "m.so"}, regtool::kRegModuleUsage, "Usage:"},
        {"two modules", {"a.so", "b.so"}, regtool::kRegModuleUsage, "Usage:"},
        {"missing file", {(dir / "missing.so").string()}, regtool::kRegModuleNotLoaded, "does not exist"},
        {"not a library", {(dir / "notes.so").string()}, regtool::kRegModuleNotLoaded, "could not be loaded"},
        {"no entry point", {REGMODULE_NO_ENTRY_LIBRARY}, regtool::kRegModuleNotLoaded,
         "entry point DllRegisterServer was not found"},
        {"no unregister entry point", {"/u", REGMODULE_NO_ENTRY_LIBRARY}, regtool::kRegModuleNotLoaded,
         "entry point DllUnregisterServer was not found"},
    };
    // With "/u" the tool looks for DllUnregisterServer instead of DllRegisterServer, so each mode
    // reports the name it missed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunTool(c.arguments);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_TRUE(outcome.out.empty());
    }
}

#ifdef RELAYSTRIP_MODULE_PATH
TEST(RegModule, RegistersAndUnregistersTheToolbarModule) {
    bandtest::ScopedHives hives;
    const Outcome registered = RunTool({RELAYSTRIP_MODULE_PATH});
    ASSERT_EQ(registered.code, regtool::kRegModuleSucceeded) << registered.err;
    // The output must name the entry point that was called and its result, 0x00000000.
    EXPECT_NE(registered.out.find("DllRegisterServer"), std::string::npos);
    EXPECT_NE(registered.out.find("0x00000000"), std::string::npos);
    reg::Value server;
    ASSERT_EQ(reg::GetValue(reg::Root::ClassesRoot, u"CLSID\\{669695BC-A811-4A9D-8CDF-BA8C795F261C}\\InprocServer32",
                            u"", server),
              reg::kSuccess);
    // The stored server path must equal the canonical form of the module path.
    EXPECT_EQ(server.AsString(),
              platform::codepage::Utf8ToUtf16(std::filesystem::canonical(RELAYSTRIP_MODULE_PATH).string()));

    const Outcome unregistered = RunTool({"/u", RELAYSTRIP_MODULE_PATH});
    ASSERT_EQ(unregistered.code, regtool::kRegModuleSucceeded) << unregistered.err;
    // After "/u" only the three bare container keys remain under the classes root.
    const bandtest::KeyDump left = {{"CLSID", {}}, {"TypeLib", {}}, {"Interface", {}}};
    EXPECT_EQ(bandtest::Dump(reg::Root::ClassesRoot), left);
}
#endif

}  // namespace
