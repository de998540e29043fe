// Hive files on disk: the modes they are made with, and files that are not hives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/platform/hive_files.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using relaystrip::test::ModeOf;
using relaystrip::test::NamesIn;
using relaystrip::test::OnOwnThread;
using relaystrip::test::ReadFileBytes;
using relaystrip::test::ScopedEnv;
using relaystrip::test::ScopedUmask;
using relaystrip::test::TempDir;
using relaystrip::test::WriteFileBytes;

namespace {

// The same isolated hives as the other suites; tests that need a broken file override one variable
// with a ScopedEnv of their own.
class RegistryHiveFiles : public ::testing::Test {
protected:
    TempDir m_dir;
    ScopedEnv m_user{"ORLIX_USER_HIVE", (m_dir / "user.db").string()};
    ScopedEnv m_machine{"ORLIX_MACHINE_HIVE", (m_dir / "machine.db").string()};
};

// Pairs a hive variable with the root it serves and with a root on the other hive, used to show
// that a failure in one hive leaves the other usable.
struct HiveVariable {
    const char* name;
    reg::Root root;
    reg::Root other;
};

constexpr HiveVariable kHiveVariables[] = {
    {"ORLIX_USER_HIVE", reg::Root::CurrentUser, reg::Root::LocalMachine},
    {"ORLIX_MACHINE_HIVE", reg::Root::LocalMachine, reg::Root::CurrentUser},
};

// Converts a path the same way the expected failure texts embed it.
std::u16string Text(const std::filesystem::path& path) { return platform::codepage::Utf8ToUtf16(path.string()); }

// A real hive of many pages, as it lies on disk once every writer has closed it.
std::string WrittenHiveBytes(const std::filesystem::path& path) {
    // The hive is written on a thread of its own, with the variable scoped to that thread's work,
    // and is read only once that work has ended. 300 keys, each with an 80-character value, make
    // the file span many pages; the caller then requires more than eight 4096-byte pages.
    OnOwnThread([&] {
        ScopedEnv machine("ORLIX_MACHINE_HIVE", path.string());
        for (int i = 0; i < 300; ++i) {
            std::u16string key = u"Software\\Key" + platform::codepage::Utf8ToUtf16(std::to_string(i));
            EXPECT_EQ(reg::CreateKey(reg::Root::LocalMachine, key), reg::kSuccess);
            EXPECT_EQ(reg::SetValue(reg::Root::LocalMachine, key, u"v", reg::Value::String(std::u16string(80, u'v'))),
                      reg::kSuccess);
        }
    });
    return ReadFileBytes(path);
}

// A well-formed database of another program, with a table of its own. Results are checked with
// EXPECT rather than ASSERT, so a failure is reported and the caller still gets bytes back.
std::string OtherProgramsDatabase(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('mine');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    return ReadFileBytes(path);
}

}  // namespace

// Each broken file is tried as each hive. Every entry point, transactions included, must answer
// kNotRegistryFile, and the failure text must name the file. The file's bytes must stay as they
// were, with no other files created beside it. A later call on the other hive succeeds and clears
// the text.
TEST_F(RegistryHiveFiles, FilesThatAreNotHivesAreRefusedByNameAndLeftAlone) {
    const std::string hive = WrittenHiveBytes(m_dir / "source.db");
    ASSERT_GT(hive.size(), 8u * 4096);
    std::string overwritten = hive;
    // Keeps the first two 4096-byte pages and fills the rest with 'x' at the same length, so size
    // and start look right but the inside does not.
    overwritten.replace(2 * 4096, std::string::npos, hive.size() - 2 * 4096, 'x');
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text", std::string(8192, 'x')},
        {"header_only", std::string("SQLite format 3\0", 16)},
        {"truncated_hive", hive.substr(0, hive.size() / 2)},
        {"hive_overwritten_inside", overwritten},
        {"other_programs_database", OtherProgramsDatabase(m_dir / "other.db")},
    };
    for (const auto& c : cases) {
        for (const auto& variable : kHiveVariables) {
            SCOPED_TRACE(std::string(c.name) + " as " + variable.name);
            // A folder for each case and variable, so NamesIn can show that nothing was created
            // next to the file.
            const std::filesystem::path folder = m_dir / (std::string(c.name) + "-" + variable.name);
            std::filesystem::create_directory(folder);
            const std::filesystem::path path = folder / "hive.db";
            WriteFileBytes(path, c.bytes);
            ScopedEnv broken(variable.name, path.string());

            reg::Value value;
            std::vector<std::u16string> names;
            EXPECT_EQ(reg::CreateKey(variable.root, u"A"), reg::kNotRegistryFile);
            EXPECT_EQ(reg::KeyExists(variable.root, u"A"), reg::kNotRegistryFile);
            EXPECT_EQ(reg::GetValue(variable.root, u"A", u"v", value), reg::kNotRegistryFile);
            EXPECT_EQ(reg::EnumSubKeys(variable.root, u"", names), reg::kNotRegistryFile);
            EXPECT_EQ(reg::RunTransaction([&](reg::Transaction& tx) { return tx.CreateKey(variable.root, u"A"); }),
                      reg::kNotRegistryFile);
            EXPECT_EQ(reg::HiveFailureText(reg::kNotRegistryFile),
                      u"The file \"" + Text(path) + u"\" is not a valid registry hive; it was left unchanged.");
            EXPECT_EQ(ReadFileBytes(path), c.bytes);
            // Only hive.db is present: no log or index file was made beside the refused file.
            EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"hive.db"});
            EXPECT_EQ(reg::CreateKey(variable.other, u"StillFine"), reg::kSuccess);
            // The failure text tracks the most recent registry call, so the success above leaves
            // it empty.
            EXPECT_EQ(reg::HiveFailureText(reg::kNotRegistryFile), u"");
        }
    }
}

// Only the machine variable points at the folder, yet a ClassesRoot call fails, so ClassesRoot is
// served from the machine hive. The folder must stay empty.
TEST_F(RegistryHiveFiles, AFolderInPlaceOfTheHiveIsNotAHive) {
    std::filesystem::create_directory(m_dir / "folder.db");
    ScopedEnv machine("ORLIX_MACHINE_HIVE", (m_dir / "folder.db").string());
    EXPECT_EQ(reg::CreateKey(reg::Root::ClassesRoot, u"A"), reg::kNotRegistryFile);
    EXPECT_EQ(reg::HiveFailureText(reg::kNotRegistryFile),
              u"The file \"" + Text(m_dir / "folder.db") + u"\" is not a valid registry hive; it was left unchanged.");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "folder.db"));
}

// Each hive is named inside a folder that is missing, or inside a plain file standing where a
// folder should be; calls answer kPathNotFound with a text naming the hive path.
TEST_F(RegistryHiveFiles, NamedHiveInAFolderThatDoesNotExistIsAnErrorNamingIt) {
    WriteFileBytes(m_dir / "plain-file", "not a folder");
    const std::filesystem::path paths[] = {m_dir / "missing" / "hive.db", m_dir / "plain-file" / "hive.db"};
    for (const auto& path : paths) {
        for (const auto& variable : kHiveVariables) {
            SCOPED_TRACE(path.string() + " as " + variable.name);
            ScopedEnv named(variable.name, path.string());
            std::vector<reg::NamedValue> values;
            EXPECT_EQ(reg::CreateKey(variable.root, u"A"), reg::kPathNotFound);
            EXPECT_EQ(reg::EnumValues(variable.root, u"", values), reg::kPathNotFound);
            EXPECT_EQ(reg::HiveFailureText(reg::kPathNotFound),
                      u"The folder of the registry hive \"" + Text(path) + u"\" does not exist.");
            // Asked about a code other than the recorded failure, HiveFailureText gives an empty
            // text.
            EXPECT_EQ(reg::HiveFailureText(reg::kAccessDenied), u"");
            EXPECT_EQ(reg::CreateKey(variable.other, u"StillFine"), reg::kSuccess);
        }
    }
    // The registry does not create the missing folder of a named hive.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

// Modes are set explicitly, not taken from the umask. Under umask 0 the user hive is still 0600,
// and under umask 077 the machine hive is still 0644. The -wal and -shm files get the same mode,
// and the default folders are made 0700. An empty variable value selects the default location
// under the config home.
TEST_F(RegistryHiveFiles, NewHivesGetTheirKindsModeWhateverTheUmask) {
    ScopedEnv config("XDG_CONFIG_HOME", (m_dir / "config").string());
    struct Case {
        const char* name;
        mode_t umask;
        const char* variable;
        std::string value;  // empty: the default location
        reg::Root root;
        std::filesystem::path file;
        int fileMode;
    } cases[] = {
        {"named user hive", 0, "ORLIX_USER_HIVE", (m_dir / "open-user.db").string(), reg::Root::CurrentUser,
         m_dir / "open-user.db", 0600},
        {"default user hive", 022, "ORLIX_USER_HIVE", "", reg::Root::CurrentUser,
         m_dir / "config" / "orlix-software" / "user-registry.db", 0600},
        {"machine hive", 077, "ORLIX_MACHINE_HIVE", (m_dir / "shared.db").string(), reg::Root::LocalMachine,
         m_dir / "shared.db", 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUmask mask(c.umask);
        ScopedEnv hive(c.variable, c.value);
        // Writing a value keeps the connection open with its log, so all three files exist when
        // their modes are checked.
        ASSERT_EQ(reg::CreateKey(c.root, u"Software\\Orlix-Software"), reg::kSuccess);
        ASSERT_EQ(reg::SetValue(c.root, u"Software\\Orlix-Software", u"Password", reg::Value::String(u"0A1B")),
                  reg::kSuccess);
        // The connection is still open, so the log and its index are there too.
        EXPECT_EQ(ModeOf(c.file), c.fileMode);
        EXPECT_EQ(ModeOf(c.file.string() + "-wal"), c.fileMode);
        EXPECT_EQ(ModeOf(c.file.string() + "-shm"), c.fileMode);
    }
    // Both levels of the default folder are created with mode 0700.
    EXPECT_EQ(ModeOf(m_dir / "config"), 0700);
    EXPECT_EQ(ModeOf(m_dir / "config" / "orlix-software"), 0700);
}

// Files left readable by all are narrowed to 0600 the next time the hive is opened. The default
// folder is also narrowed to 0700, while a named folder keeps 0755.
TEST_F(RegistryHiveFiles, ExistingUserHiveLosesSharedAccessWhenOpened) {
    ScopedEnv config("XDG_CONFIG_HOME", (m_dir / "config").string());
    struct Case {
        const char* name;
        std::string value;  // empty: the default location
        std::filesystem::path file;
        int folderModeAfter;  // the default folder is ours; a named one is left as it is
    } cases[] = {
        {"default location", "", m_dir / "config" / "orlix-software" / "user-registry.db", 0700},
        {"named location", (m_dir / "named" / "user.db").string(), m_dir / "named" / "user.db", 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv hive("ORLIX_USER_HIVE", c.value);
        const std::filesystem::path folder = c.file.parent_path();
        std::filesystem::create_directories(folder);
        // Before is written from another thread, leaving this thread to open the hive only after
        // the modes below are widened.
        OnOwnThread([] { EXPECT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Before"), reg::kSuccess); });
        // As an earlier version left it: everything readable by all.
        WriteFileBytes(c.file.string() + "-wal", std::string(100, 'w'));
        WriteFileBytes(c.file.string() + "-shm", std::string(100, 's'));
        for (const auto& path :
             {folder.string(), c.file.string(), c.file.string() + "-wal", c.file.string() + "-shm"}) {
            // The folder gets 0755 and each file 0644.
            std::filesystem::permissions(path, std::filesystem::perms(path == folder.string() ? 0755 : 0644));
        }

        ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"After"), reg::kSuccess);
        EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Before"), reg::kSuccess);
        EXPECT_EQ(ModeOf(c.file), 0600);
        EXPECT_EQ(ModeOf(c.file.string() + "-wal"), 0600);
        EXPECT_EQ(ModeOf(c.file.string() + "-shm"), 0600);
        EXPECT_EQ(ModeOf(folder), c.folderModeAfter);
    }
}
