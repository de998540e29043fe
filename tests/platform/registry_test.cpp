/*
 * Tests the registry functions directly: root name parsing, the byte layout of typed values,
 * case-insensitive keys and value names, not-found and length codes, and subtree deletion. It
 * checks that each root reaches its own hive, picked from variables read at every call, and that a
 * hive is reopened after its files are removed. Transactions are tested across both hives:
 * committed or rolled back whole, nested, or ended by a throw. Two forked processes and four
 * threads run a read, add one, write back counter, so any lost write shows as a short final count.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

// Every test gets hives of its own.
class RegistryTest : public ::testing::Test {
protected:
    TempDir m_dir;
    ScopedEnv m_user{"ORLIX_USER_HIVE", (m_dir / "user.db").string()};
    ScopedEnv m_machine{"ORLIX_MACHINE_HIVE", (m_dir / "machine.db").string()};
};

// Keeps EnumValues order, which the tests use to check that value order is preserved.
std::vector<std::u16string> ValueNames(reg::Root root, std::u16string_view path) {
    std::vector<reg::NamedValue> values;
    EXPECT_EQ(reg::EnumValues(root, path, values), reg::kSuccess);
    std::vector<std::u16string> names;
    for (const auto& v : values) {
        names.push_back(v.name);
    }
    return names;
}

// A missing counter, or one that is not a Dword, reads as 0, so the first increment writes 1.
std::uint32_t CounterValue() {
    reg::Value value;
    if (reg::GetValue(reg::Root::LocalMachine, u"Software\\Count", u"n", value) != reg::kSuccess) {
        return 0;
    }
    return value.AsDword().value_or(0);
}

// Read, add one, write back, as one transaction: a lost write shows as a short count.
reg::Status IncrementCounter() {
    // The read and the write share one transaction, so two racing increments cannot both read the
    // same n: from 5, two of them must end at 7. The key is created before SetValue, because
    // SetValue on a missing key answers kFileNotFound.
    return reg::RunTransaction([](reg::Transaction& tx) {
        reg::Value value;
        std::uint32_t n = 0;
        if (tx.GetValue(reg::Root::LocalMachine, u"Software\\Count", u"n", value) == reg::kSuccess) {
            n = value.AsDword().value_or(0);
        }
        if (reg::Status s = tx.CreateKey(reg::Root::LocalMachine, u"Software\\Count"); s != reg::kSuccess) {
            return s;
        }
        return tx.SetValue(reg::Root::LocalMachine, u"Software\\Count", u"n", reg::Value::Dword(n + 1));
    });
}

}  // namespace

// Short and long names match ignoring case. An unsupported root, the empty text, and a known name
// with extra letters all give nullopt, so the whole name must match.
TEST(RegistryRoots, ParseShortAndLongNamesIgnoringCase) {
    struct Case {
        const char* text;
        std::optional<reg::Root> root;
    } cases[] = {
        {"HKCR", reg::Root::ClassesRoot},
        {"hkey_classes_root", reg::Root::ClassesRoot},
        {"HKCU", reg::Root::CurrentUser},
        {"HKEY_CURRENT_USER", reg::Root::CurrentUser},
        {"hklm", reg::Root::LocalMachine},
        {"HKEY_LOCAL_MACHINE", reg::Root::LocalMachine},
        {"HKU", reg::Root::Users},
        {"HKEY_USERS", reg::Root::Users},
        {"HKEY_CURRENT_CONFIG", std::nullopt},
        {"", std::nullopt},
        {"HKCUX", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reg::ParseRoot(c.text), c.root) << c.text;
    }
    EXPECT_EQ(reg::RootLongName(reg::Root::Users), "HKEY_USERS");
    EXPECT_EQ(reg::RootShortName(reg::Root::LocalMachine), "HKLM");
}

TEST(RegistryValue, TypedValuesRoundTripThroughTheirHelpers) {
    reg::Value text = reg::Value::String(u"Caf\u00e9");
    EXPECT_EQ(text.type, reg::kRegSz);
    // UTF-16LE with a two-byte terminator: é is 0xE9, 0.
    EXPECT_EQ(text.data, (std::vector<std::uint8_t>{'C', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
    EXPECT_EQ(text.AsString(), u"Caf\u00e9");
    EXPECT_EQ(reg::Value::String(u"%X%", reg::kRegExpandSz).AsString(), u"%X%");
    EXPECT_EQ(text.AsDword(), std::nullopt);

    reg::Value number = reg::Value::Dword(0x01020304);
    // Little endian: 0x01020304 is stored as 4, 3, 2, 1.
    EXPECT_EQ(number.data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(number.AsDword(), 0x01020304u);
    EXPECT_EQ(number.AsString(), std::nullopt);

    reg::Value list = reg::Value::MultiString({u"a", u"", u"bc"});
    // The empty entry is dropped on encoding: "a" and its terminator take 4 bytes, "bc" and its
    // terminator 6, and the closing terminator 2, 12 in all.
    EXPECT_EQ(list.data, (std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}));
    EXPECT_EQ(list.AsMultiString(), (std::vector<std::u16string>{u"a", u"bc"}));
    EXPECT_EQ(reg::Value::MultiString({}).AsMultiString(), std::vector<std::u16string>{});

    // Stored data need not be well formed: no terminator, odd length.
    reg::Value odd{reg::kRegSz, {'h', 0, 'i', 0, 'x'}};
    // AsString stops at the end when there is no terminator and ignores a trailing odd byte.
    EXPECT_EQ(odd.AsString(), u"hi");
    reg::Value shortDword{reg::kRegDword, {1, 2}};
    // AsDword needs four bytes; two give nullopt.
    EXPECT_EQ(shortDword.AsDword(), std::nullopt);
}

// Keys match ignoring case and keep the case they were first created with. Leading, trailing and
// doubled backslashes are ignored when looking up. Enumeration returns names sorted, not in
// creation order: Other comes before Relaystrip.
TEST_F(RegistryTest, KeysCompareIgnoringCaseAndKeepTheirFirstCase) {
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Software\\Orlix-Software\\Relaystrip"), reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"SOFTWARE\\orlix-software\\Other"), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"\\software\\\\ORLIX-SOFTWARE\\relaystrip\\"), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Software\\Orlix-Software\\Missing"), reg::kFileNotFound);

    std::vector<std::u16string> names;
    ASSERT_EQ(reg::EnumSubKeys(reg::Root::CurrentUser, u"software", names), reg::kSuccess);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Orlix-Software"});
    ASSERT_EQ(reg::EnumSubKeys(reg::Root::CurrentUser, u"Software\\Orlix-Software", names), reg::kSuccess);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Other", u"Relaystrip"}));
    ASSERT_EQ(reg::EnumSubKeys(reg::Root::CurrentUser, u"", names), reg::kSuccess);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Software"});
}

// Value names match ignoring case. Overwriting through USERNAME keeps the stored name UserName and
// its place in the list, while the type becomes Dword. The empty name is the default value and
// lists as "".
TEST_F(RegistryTest, ValuesKeepNameCaseAndOrderWhenOverwritten) {
    const std::u16string key = u"Software\\Orlix-Software\\Relaystrip";
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, key), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, key, u"UserName", reg::Value::String(u"anna")), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, key, u"", reg::Value::String(u"default")), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, key, u"Flags", reg::Value::Binary({0, 0xFF})), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, key, u"USERNAME", reg::Value::Dword(7)), reg::kSuccess);

    EXPECT_EQ(ValueNames(reg::Root::CurrentUser, key), (std::vector<std::u16string>{u"UserName", u"", u"Flags"}));
    reg::Value value;
    ASSERT_EQ(reg::GetValue(reg::Root::CurrentUser, key, u"username", value), reg::kSuccess);
    EXPECT_EQ(value.AsDword(), 7u);
    ASSERT_EQ(reg::GetValue(reg::Root::CurrentUser, key, u"", value), reg::kSuccess);
    EXPECT_EQ(value.AsString(), u"default");
    ASSERT_EQ(reg::GetValue(reg::Root::CurrentUser, key, u"flags", value), reg::kSuccess);
    EXPECT_EQ(value.type, reg::kRegBinary);
    EXPECT_EQ(value.data, (std::vector<std::uint8_t>{0, 0xFF}));

    EXPECT_EQ(reg::DeleteValue(reg::Root::CurrentUser, key, u"FLAGS"), reg::kSuccess);
    // The first delete matched ignoring case, so the second finds nothing.
    EXPECT_EQ(reg::DeleteValue(reg::Root::CurrentUser, key, u"Flags"), reg::kFileNotFound);
    EXPECT_EQ(ValueNames(reg::Root::CurrentUser, key), (std::vector<std::u16string>{u"UserName", u""}));
}

TEST_F(RegistryTest, MissingKeysAndValuesAnswerFileNotFound) {
    const std::u16string missing = u"Software\\Nowhere";
    reg::Value value;
    std::vector<std::u16string> names;
    std::vector<reg::NamedValue> values;
    // SetValue does not create a missing key; only CreateKey does.
    EXPECT_EQ(reg::SetValue(reg::Root::CurrentUser, missing, u"x", reg::Value::Dword(1)), reg::kFileNotFound);
    EXPECT_EQ(reg::GetValue(reg::Root::CurrentUser, missing, u"x", value), reg::kFileNotFound);
    EXPECT_EQ(reg::DeleteValue(reg::Root::CurrentUser, missing, u"x"), reg::kFileNotFound);
    EXPECT_EQ(reg::DeleteKey(reg::Root::CurrentUser, missing), reg::kFileNotFound);
    EXPECT_EQ(reg::EnumSubKeys(reg::Root::CurrentUser, missing, names), reg::kFileNotFound);
    EXPECT_EQ(reg::EnumValues(reg::Root::CurrentUser, missing, values), reg::kFileNotFound);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Software"), reg::kSuccess);
    EXPECT_EQ(reg::GetValue(reg::Root::CurrentUser, u"Software", u"x", value), reg::kFileNotFound);
    // A root key itself cannot go; a name longer than the platform allows is refused.
    EXPECT_EQ(reg::DeleteKey(reg::Root::CurrentUser, u""), reg::kAccessDenied);
    EXPECT_EQ(reg::CreateKey(reg::Root::CurrentUser, std::u16string(256, u'k')), reg::kInvalidParameter);
    // The limit is 255 characters per name: 256 is refused and 255 accepted.
    EXPECT_EQ(reg::CreateKey(reg::Root::CurrentUser, std::u16string(255, u'k')), reg::kSuccess);
}

// DeleteKey matches ignoring case and removes the whole subtree. The sibling {A}x shares a text
// prefix with {A} yet survives, so deletion goes by whole path segments.
TEST_F(RegistryTest, DeleteKeyTakesItsWholeSubtreeAndNothingElse) {
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, u"CLSID\\{A}\\InprocServer32\\Deep"), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::ClassesRoot, u"CLSID\\{A}\\InprocServer32", u"", reg::Value::String(u"m")),
              reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, u"CLSID\\{B}"), reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, u"CLSID\\{A}x"), reg::kSuccess);

    ASSERT_EQ(reg::DeleteKey(reg::Root::ClassesRoot, u"clsid\\{a}"), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, u"CLSID\\{A}"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, u"CLSID\\{A}\\InprocServer32\\Deep"), reg::kFileNotFound);
    std::vector<std::u16string> names;
    ASSERT_EQ(reg::EnumSubKeys(reg::Root::ClassesRoot, u"CLSID", names), reg::kSuccess);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"{A}x", u"{B}"}));
    // Re-created, the key starts empty: no value of the old subtree comes back.
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, u"CLSID\\{A}\\InprocServer32"), reg::kSuccess);
    std::vector<reg::NamedValue> values;
    ASSERT_EQ(reg::EnumValues(reg::Root::ClassesRoot, u"CLSID\\{A}\\InprocServer32", values), reg::kSuccess);
    EXPECT_TRUE(values.empty());
}

// CurrentUser and LocalMachine hold separate trees. ClassesRoot and Users see neither of them,
// although Users' hive path is the machine file.
TEST_F(RegistryTest, RootsLiveInTheirOwnHivesAndNamespaces) {
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Only\\User"), reg::kSuccess);
    ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, u"Only\\Machine"), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, u"Only"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::Users, u"Only"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Only\\User"), reg::kFileNotFound);
    EXPECT_EQ(reg::HivePath(reg::Root::CurrentUser), m_dir / "user.db");
    EXPECT_EQ(reg::HivePath(reg::Root::Users), m_dir / "machine.db");

    // The variable is read at every call: another user hive starts empty.
    TempDir other;
    ScopedEnv elsewhere("ORLIX_USER_HIVE", (other / "user.db").string());
    // The variable is read again at this call, and the new hive file is created on first use.
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Only"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Only\\Machine"), reg::kSuccess);
    EXPECT_TRUE(std::filesystem::exists(other / "user.db"));
}

// After the hive's files are removed under an open connection, the next call sees an empty hive,
// and a write creates the file again.
TEST_F(RegistryTest, HiveFileReplacedUnderAnOpenConnectionIsReopened) {
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Before"), reg::kSuccess);
    std::filesystem::remove(m_dir / "user.db");
    std::filesystem::remove(m_dir / "user.db-wal");
    std::filesystem::remove(m_dir / "user.db-shm");
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Before"), reg::kFileNotFound);
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"After"), reg::kSuccess);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "user.db"));
}

TEST_F(RegistryTest, TransactionCommitsBothHivesOrNeither) {
    // Builds a transaction body that creates a key in each hive; with fail set, it ends by
    // deleting a key that does not exist.
    auto body = [](bool fail) {
        return [fail](reg::Transaction& tx) {
            if (reg::Status s = tx.CreateKey(reg::Root::CurrentUser, u"Tx\\User"); s != reg::kSuccess) {
                return s;
            }
            if (reg::Status s = tx.CreateKey(reg::Root::LocalMachine, u"Tx\\Machine"); s != reg::kSuccess) {
                return s;
            }
            // Inside the transaction its own changes are visible.
            EXPECT_EQ(tx.KeyExists(reg::Root::CurrentUser, u"tx\\user"), reg::kSuccess);
            return fail ? tx.DeleteKey(reg::Root::CurrentUser, u"Tx\\NotThere") : reg::kSuccess;
        };
    };
    // RunTransaction returns the body's first failing status and rolls back the changes to both
    // hives.
    EXPECT_EQ(reg::RunTransaction(body(true)), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Tx"), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Tx"), reg::kFileNotFound);

    EXPECT_EQ(reg::RunTransaction(body(false)), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, u"Tx\\User"), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Tx\\Machine"), reg::kSuccess);
}

// Inside a transaction, a plain CreateKey and a nested RunTransaction both join the outer one. The
// inner kSuccess commits nothing, so the outer kAccessDenied rolls back all three keys.
TEST_F(RegistryTest, NestedCallsJoinTheOuterTransaction) {
    reg::Status status = reg::RunTransaction([](reg::Transaction& tx) {
        EXPECT_EQ(tx.CreateKey(reg::Root::LocalMachine, u"Outer"), reg::kSuccess);
        EXPECT_EQ(reg::CreateKey(reg::Root::LocalMachine, u"Outer\\Single"), reg::kSuccess);
        EXPECT_EQ(reg::RunTransaction([](reg::Transaction& inner) {
                      return inner.CreateKey(reg::Root::LocalMachine, u"Outer\\Inner");
                  }),
                  reg::kSuccess);
        return reg::kAccessDenied;
    });
    EXPECT_EQ(status, reg::kAccessDenied);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Outer"), reg::kFileNotFound);
}

// The exception passes out of RunTransaction with the change rolled back. The later CreateKey
// shows that no transaction was left open.
TEST_F(RegistryTest, ThrowingTransactionBodyLeavesNothingBehind) {
    EXPECT_THROW(reg::RunTransaction([](reg::Transaction& tx) -> reg::Status {
                     tx.CreateKey(reg::Root::LocalMachine, u"Thrown");
                     throw std::runtime_error("body failed");
                 }),
                 std::runtime_error);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Thrown"), reg::kFileNotFound);
    EXPECT_EQ(reg::CreateKey(reg::Root::LocalMachine, u"AfterThrow"), reg::kSuccess);
}

TEST_F(RegistryTest, TwoProcessesWritingOneHiveLoseNothing) {
    constexpr int kWritesPerProcess = 150;
    // The parent's open connection must not be what the children write through.
    ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, u"Software"), reg::kSuccess);
    std::vector<pid_t> children;
    // Each child writes 150 named values to its own key and increments the shared counter 150
    // times; any failed call gives exit status 1.
    for (int child = 0; child < 2; ++child) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            std::u16string key = child == 0 ? u"Software\\First" : u"Software\\Second";
            for (int i = 0; i < kWritesPerProcess; ++i) {
                std::u16string name = u"v";
                for (char c : std::to_string(i)) {
                    name += static_cast<char16_t>(c);
                }
                failures += reg::CreateKey(reg::Root::LocalMachine, key) != reg::kSuccess;
                failures += reg::SetValue(reg::Root::LocalMachine, key, name, reg::Value::Dword(i)) != reg::kSuccess;
                failures += IncrementCounter() != reg::kSuccess;
            }
            // _exit skips atexit handlers and static destructors, so the child does not run the
            // parent's test teardown.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ValueNames(reg::Root::LocalMachine, u"Software\\First").size(), std::size_t{kWritesPerProcess});
    EXPECT_EQ(ValueNames(reg::Root::LocalMachine, u"Software\\Second").size(), std::size_t{kWritesPerProcess});
    // Two children of 150 increments each must give 300.
    EXPECT_EQ(CounterValue(), 2u * kWritesPerProcess);
}

// Four threads of 100 increments each must give 400 with no failures.
TEST_F(RegistryTest, ThreadsSharingOneHiveLoseNothing) {
    constexpr int kIncrementsPerThread = 100;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIncrementsPerThread; ++i) {
                failures += IncrementCounter() != reg::kSuccess;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CounterValue(), 4u * kIncrementsPerThread);
}
