/*
 * Checks what the band's unload cleanup removes from the user and machine registry hives and from
 * the application-data folder. Each test gets fresh hives from ScopedHives and, where files
 * matter, a temporary folder of its own. It seeds values with Put, calls RunUnloadCleanup once and
 * reads the results back through Text. The cases cover the saved-password choice, an absent data
 * folder, a missing log folder, and the comma-separated running value under the common key.
 */
#include "band/module_cleanup.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/registry/registry.h"
#include "tests/band/registry_dump.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;

namespace {

constexpr std::u16string_view kSettings = u"SOFTWARE\\Orlix-Software\\Relaystrip";
constexpr std::u16string_view kCommon = u"SOFTWARE\\Orlix-Software\\Common";
constexpr char16_t kAppDataDir[] = u"\\Corvane\\Corvane Toolbar\\";

// Yields nullopt when GetValue reports anything but kSuccess, as for a missing key or value;
// otherwise whatever AsString makes of the value.
std::optional<std::u16string> Text(reg::Root root, std::u16string_view key, std::u16string_view name) {
    reg::Value value;
    if (reg::GetValue(root, key, name, value) != reg::kSuccess) {
        return std::nullopt;
    }
    return value.AsString();
}

// The key is created first so that SetValue has a key to write into. A failed ASSERT inside this
// void helper ends only the helper, not the calling test.
void Put(reg::Root root, std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    ASSERT_EQ(reg::CreateKey(root, key), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(root, key, name, reg::Value::String(text)), reg::kSuccess);
}

// loginOption is the stored LoginOption text, or nullopt to leave the value unwritten; keeps says
// whether both the password and SentMessages.dat survive.
struct LoginOptionCase {
    const char* name;
    std::optional<std::u16string> loginOption;
    bool keeps;
};

TEST(UnloadCleanup, PasswordAndSentLogStayOnlyWhenTheUserChoseToSaveThePassword) {
    // Only the exact text "2" keeps the password and the log. The "2 " row shows that the text is
    // not trimmed before it is compared.
    const LoginOptionCase cases[] = {
        {"saved", u"2", true},       {"never", u"0", false},  {"each time", u"1", false},
        {"silent", u"-1", false},    {"missing", std::nullopt, false}, {"2 with a space", u"2 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets new hives and a new folder, so one row's deletions never carry over into
        // the next.
        bandtest::ScopedHives hives;
        relaystrip::test::TempDir appData;
        const auto logFolder = appData.Path() / "Corvane" / "Corvane Toolbar";
        std::filesystem::create_directories(logFolder);
        relaystrip::test::WriteFileBytes(logFolder / "SentMessages.dat", "SMS|x\n");
        Put(reg::Root::CurrentUser, kSettings, u"Password", u"protected");
        if (c.loginOption) {
            Put(reg::Root::CurrentUser, kSettings, u"LoginOption", *c.loginOption);
        }

        // The cleanup must resolve kAppDataDir against appData to the same nested folder that the
        // test built from path segments.
        band::RunUnloadCleanup({appData.Path(), kAppDataDir});

        EXPECT_EQ(Text(reg::Root::CurrentUser, kSettings, u"Password").has_value(), c.keeps);
        EXPECT_EQ(std::filesystem::exists(logFolder / "SentMessages.dat"), c.keeps);
    }
}

// With an empty data path there is no log to check, but the password still goes.
TEST(UnloadCleanup, NoApplicationDataFolderDeletesThePasswordOnly) {
    bandtest::ScopedHives hives;
    Put(reg::Root::CurrentUser, kSettings, u"Password", u"protected");
    band::RunUnloadCleanup({{}, kAppDataDir});
    EXPECT_FALSE(Text(reg::Root::CurrentUser, kSettings, u"Password").has_value());
}

// A missing log folder is created, and its mode bits masked with perms::all must equal owner_all:
// the owner gets read, write and execute, and group and others get nothing.
TEST(UnloadCleanup, MissingLogFolderIsMadePrivateAndNothingFails) {
    bandtest::ScopedHives hives;
    relaystrip::test::TempDir appData;
    band::RunUnloadCleanup({appData.Path(), kAppDataDir});
    const auto folder = appData.Path() / "Corvane" / "Corvane Toolbar";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// running is the seeded value, or nullopt to write none; runningAfter is what must remain, with
// nullopt meaning the value is deleted; authStays says whether "auth" survives.
struct RunningCase {
    const char* name;
    std::optional<std::u16string> running;
    std::optional<std::u16string> runningAfter;
    bool authStays;
};

TEST(UnloadCleanup, ToolbarTagLeavesTheSharedRunningValue) {
    // Traced from the rows: "dp,tb" leaves "dp", and "dp,tb,cx" leaves "dp,cx" joined by a comma.
    // "xtb,tb" keeps "xtb", because only a whole item equal to "tb" goes. When nothing remains, or
    // the value was empty or missing, both running and auth are deleted.
    const RunningCase cases[] = {
        {"only the toolbar", u"tb", std::nullopt, false},
        {"softphone first", u"dp,tb", u"dp", true},
        {"toolbar first", u"tb,dp", u"dp", true},
        {"softphone only", u"dp", u"dp", true},
        {"empty", u"", std::nullopt, false},
        {"missing", std::nullopt, std::nullopt, false},
        {"three tags keep their commas", u"dp,tb,cx", u"dp,cx", true},
        {"a tag holding the letters stays", u"xtb,tb", u"xtb", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bandtest::ScopedHives hives;
        Put(reg::Root::LocalMachine, kCommon, u"auth", u"token");
        if (c.running) {
            Put(reg::Root::LocalMachine, kCommon, u"running", *c.running);
        }
        // Both paths are empty, so only the registry side of the cleanup runs.
        band::RunUnloadCleanup({});
        EXPECT_EQ(Text(reg::Root::LocalMachine, kCommon, u"running"), c.runningAfter);
        EXPECT_EQ(Text(reg::Root::LocalMachine, kCommon, u"auth").has_value(), c.authStays);
    }
}

TEST(UnloadCleanup, WithoutTheCommonKeyNothingIsMade) {
    bandtest::ScopedHives hives;
    band::RunUnloadCleanup({});
    // The cleanup must not create the common key when it is absent.
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, kCommon), reg::kFileNotFound);
}

}  // namespace
