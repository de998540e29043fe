// HKLM for a user who may not write the machine hive: writes go to the user's virtual
// store and reads see it first. Run as an ordinary user against a machine hive the way it
// is installed: root's, readable by all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/platform/hive_files.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using relaystrip::test::ModeOf;
using relaystrip::test::OnOwnThread;
using relaystrip::test::ReadFileBytes;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

// User and group id the child switches to when the tests run as root; SetUp also gives it the user
// folder so that the child can still create its own hive after leaving root.
constexpr uid_t kUnprivileged = 65534;
// Machine key that SetUp fills; kCommonCopy is where the same key appears in the user hive once a
// machine write is diverted, as the first test shows by reading the diverted value back through
// CurrentUser.
const std::u16string kCommon = u"SOFTWARE\\Orlix-Software\\Common";
// A CurrentUser path, not a LocalMachine one; the third test seeds it with a stale value to show
// that a user who may write the machine hive never reads it.
const std::u16string kCommonCopy = u"Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Orlix-Software\\Common";

std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

// The string value, or the status in angle brackets.
std::string Read(reg::Root root, std::u16string_view path, std::u16string_view name) {
    reg::Value value;
    reg::Status status = reg::GetValue(root, path, name, value);
    // A value that is not a string reads as a marker text rather than a failure, so the report
    // still shows that the read succeeded; any other status prints as its number in angle
    // brackets, as in the first test's "<2>" after the value is deleted.
    return status == reg::kSuccess ? Utf8(value.AsString().value_or(u"<not a string>"))
                                   : "<" + std::to_string(status) + ">";
}

reg::Status Write(reg::Root root, std::u16string_view path, std::u16string_view name, std::u16string_view text) {
    return reg::SetValue(root, path, name, reg::Value::String(text));
}

std::string SubKeys(reg::Root root, std::u16string_view path) {
    std::vector<std::u16string> names;
    reg::Status status = reg::EnumSubKeys(root, path, names);
    // A failed enumeration starts the text with its status in brackets; the comma goes only
    // between parts, so an empty successful result gives an empty string and the expected strings
    // depend on EnumSubKeys' own order.
    std::string joined = status == reg::kSuccess ? "" : "<" + std::to_string(status) + ">";
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : ",") + Utf8(name);
    }
    return joined;
}

std::string Values(reg::Root root, std::u16string_view path) {
    std::vector<reg::NamedValue> values;
    reg::Status status = reg::EnumValues(root, path, values);
    std::string joined = status == reg::kSuccess ? "" : "<" + std::to_string(status) + ">";
    for (const auto& value : values) {
        // Each value shows as name=text, with "?" for a non-string; the order is EnumValues' own,
        // and the first test expects the copy's values first and then the one found only in the
        // machine hive.
        joined += (joined.empty() ? "" : ",") + Utf8(value.name) + "=" + Utf8(value.value.AsString().value_or(u"?"));
    }
    return joined;
}

// Runs scenario in a child process that may not write the machine hive: run as root, the
// child becomes an unprivileged user; otherwise the hive file is made read-only. When the
// scenario calls its argument, ownerStep runs in this process (the hive's owner) while the
// child waits. The child's report comes back as text (a failed expectation in the child
// would be lost).
std::string AsUserWithoutMachineRights(const std::filesystem::path& machineHive,
                                       const std::function<std::string(const std::function<void()>&)>& scenario,
                                       const std::function<void()>& ownerStep = {}) {
    // toParent carries the child's pause requests and then its report; toChild carries the owner's
    // reply that releases a paused child.
    int toParent[2];
    int toChild[2];
    // O_CLOEXEC means neither process passes these ends on across an exec.
    if (pipe2(toParent, O_CLOEXEC) != 0 || pipe2(toChild, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    // If fork fails, pid is negative: the parent closes its only write end, the read loop sees end
    // of file at once, and the result is just the failure note added after waitpid.
    pid_t pid = fork();
    if (pid == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        // Sends one byte other than 'R', which the parent takes as a pause request, then blocks
        // until the parent echoes it back after ownerStep; if that write fails, the child goes on
        // without waiting.
        auto askOwner = [&] {
            char signal = 'P';
            if (::write(toParent[1], &signal, 1) == 1) {
                static_cast<void>(::read(toChild[0], &signal, 1));
            }
        };
        std::string report;
        // Groups and gid are dropped before uid, because once uid leaves root the process can no
        // longer change its groups or gid.
        if (::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 || ::setuid(kUnprivileged) != 0) {
                report = "could not leave root";
            }
        } else if (::chmod(machineHive.c_str(), 0444) != 0) {
            report = "could not make the machine hive read-only";
        }
        // If giving up the rights failed, the scenario never runs and the report is only the
        // reason.
        if (report.empty()) {
            report = scenario(askOwner);
        }
        // The leading 'R' tells the parent that everything after it is report text; pause bytes
        // and report share one pipe, and the report may itself contain 'R' because the parent
        // stops looking for markers once reporting starts.
        report.insert(0, 1, 'R');
        std::size_t written = 0;
        // A long report may be written in parts, so the loop resumes at the offset already
        // written; on an error it stops, and the parent gets the report cut short.
        while (written < report.size()) {
            ssize_t n = ::write(toParent[1], report.data() + written, report.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    std::string report;
    bool reporting = false;
    char byte;
    // Reads one byte at a time until the child's exit closes the last write end of toParent; the
    // parent closed its own copy above, so end of file comes only from the child.
    while (::read(toParent[0], &byte, 1) == 1) {
        if (reporting) {
            report += byte;
        } else if (byte == 'R') {
            reporting = true;
        } else {
            // ownerStep runs while the child is blocked in askOwner, so the child sees only the
            // state after the step; echoing the byte back is what releases it.
            if (ownerStep) {
                ownerStep();
            }
            static_cast<void>(::write(toChild[1], &byte, 1));
        }
    }
    ::close(toParent[0]);
    ::close(toChild[1]);
    int status = 0;
    // A child that crashed, was killed or exited nonzero is noted in the text, so the caller's
    // single string comparison fails with the partial report visible.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += "[the child did not finish]";
    }
    return report;
}

// A machine hive installed by root (0644 in a 0755 folder, root's when the tests run as
// root), holding the sharing key with the softphone's "running" tag, and a user hive in a
// 0700 folder of the user's own.
class RegistryVirtualStore : public ::testing::Test {
protected:
    // Modes copy an installed layout: the temporary root and the machine folder 0755 so anyone may
    // read them, the user folder 0700.
    void SetUp() override {
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(m_dir / "machine");
        std::filesystem::permissions(m_dir / "machine", std::filesystem::perms(0755));
        std::filesystem::create_directory(m_dir / "user");
        std::filesystem::permissions(m_dir / "user", std::filesystem::perms(0700));
        // As root, the user folder must belong to the uid the child switches to, or the child
        // could not create the user hive there.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown((m_dir / "user").c_str(), kUnprivileged, kUnprivileged), 0);
        }
        // The machine keys are written by this process before any child exists, so the hive file
        // belongs to whoever runs the tests.
        OnOwnThread([] {
            ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, kCommon + u"\\FromMachine"), reg::kSuccess);
            ASSERT_EQ(Write(reg::Root::LocalMachine, kCommon, u"running", u"dp"), reg::kSuccess);
            ASSERT_EQ(Write(reg::Root::LocalMachine, kCommon, u"Shared", u"machine"), reg::kSuccess);
        });
        // The created hive must have mode 0644, readable by all but writable only by its owner,
        // the mode the scenarios rely on.
        ASSERT_EQ(ModeOf(MachineHive()), 0644);
    }

    std::filesystem::path MachineHive() const { return m_dir / "machine" / "machine.db"; }
    std::filesystem::path UserHive() const { return m_dir / "user" / "user.db"; }

    // Declared before the ScopedEnv members because their initialisers call UserHive and
    // MachineHive, which read m_dir, and members are initialised in declaration order.
    TempDir m_dir;
    // The registry finds both hive files through these variables; the child inherits them through
    // fork, so both processes open the same files.
    ScopedEnv m_user{"ORLIX_USER_HIVE", UserHive().string()};
    ScopedEnv m_machine{"ORLIX_MACHINE_HIVE", MachineHive().string()};
};

}  // namespace

// One child runs reads, writes, key creation, deletes and a transaction against LocalMachine, and
// the whole transcript is checked at once; the machine file must end byte-identical and the user
// hive private.
TEST_F(RegistryVirtualStore, MachineWritesGoToTheUsersCopyWhichReadsSeeFirst) {
    // Snapshot taken before the child runs, compared at the end to show that no diverted write
    // reached the machine file.
    const std::string machineBytes = ReadFileBytes(MachineHive());
    const std::string report = AsUserWithoutMachineRights(MachineHive(), [](const auto&) {
        const auto machine = reg::Root::LocalMachine;
        std::ostringstream out;
        out << "read running: " << Read(machine, kCommon, u"running") << "\n";
        out << "write running: " << Write(machine, kCommon, u"running", u"dp,tb") << "\n";
        // Reading "RUNNING" returns the copy's new value, so value names match regardless of case.
        out << "read running: " << Read(machine, kCommon, u"RUNNING") << "\n";
        out << "write auth: " << Write(machine, kCommon, u"auth", u"dG9rZW4=") << "\n";
        out << "auth in the user hive: " << Read(reg::Root::CurrentUser, kCommonCopy, u"auth") << "\n";
        // An existing key given in lower case opens with success, so key paths also match
        // regardless of case.
        out << "open existing key: " << reg::CreateKey(machine, u"software\\orlix-software\\common") << "\n";
        out << "create subkey: " << reg::CreateKey(machine, kCommon + u"\\Added") << "\n";
        out << "subkeys: " << SubKeys(machine, kCommon) << "\n";
        out << "values: " << Values(machine, kCommon) << "\n";
        // The key exists only in the copy, yet it is found through LocalMachine.
        out << "key only in the copy: " << reg::KeyExists(machine, kCommon + u"\\added") << "\n";
        out << "delete auth: " << reg::DeleteValue(machine, kCommon, u"auth") << "\n";
        out << "read auth: " << Read(machine, kCommon, u"auth") << "\n";
        // Deleting a value held in both hives removes only the copy's value, so the next read
        // shows the machine's original "dp" again.
        out << "delete running: " << reg::DeleteValue(machine, kCommon, u"running") << "\n";
        out << "read running: " << Read(machine, kCommon, u"running") << "\n";
        // A value or key held only by the machine hive cannot be deleted; both calls are expected
        // to return 5.
        out << "delete machine value: " << reg::DeleteValue(machine, kCommon, u"Shared") << "\n";
        out << "delete machine key: " << reg::DeleteKey(machine, kCommon + u"\\FromMachine") << "\n";
        // A key that lives only in the copy can be deleted.
        out << "delete added key: " << reg::DeleteKey(machine, kCommon + u"\\Added") << "\n";
        out << "delete missing value: " << reg::DeleteValue(machine, kCommon, u"nothing") << "\n";
        // A write under a key that exists in neither hive fails instead of creating the path; the
        // CreateKey on the next line is what lets the following write succeed.
        out << "write under a missing key: " << Write(machine, u"SOFTWARE\\Missing", u"v", u"x") << "\n";
        out << "create new key: " << reg::CreateKey(machine, u"SOFTWARE\\Orlix-Software\\Calloria") << "\n";
        out << "write there: " << Write(machine, u"SOFTWARE\\Orlix-Software\\Calloria", u"Path", u"/opt/c") << "\n";
        // Enumeration lists the new key, which lives only in the copy, together with the existing
        // machine key.
        out << "software keys: " << SubKeys(machine, u"SOFTWARE\\Orlix-Software") << "\n";
        // ClassesRoot is not diverted: creating a key there is refused with the same 5 as the
        // machine-only deletes.
        out << "classes root: " << reg::CreateKey(reg::Root::ClassesRoot, u"CLSID\\{X}") << "\n";
        // The transaction mixes a CurrentUser key with a diverted LocalMachine value; it succeeds,
        // and the final read shows the value's new text.
        out << "transaction: " << reg::RunTransaction([](reg::Transaction& tx) {
            if (reg::Status s = tx.CreateKey(reg::Root::CurrentUser, u"Software\\Orlix-Software\\Relaystrip");
                s != reg::kSuccess) {
                return s;
            }
            return tx.SetValue(reg::Root::LocalMachine, kCommon, u"auth", reg::Value::String(u"b3RoZXI="));
        }) << "\n";
        out << "read auth: " << Read(machine, kCommon, u"auth") << "\n";
        return out.str();
    });
    EXPECT_EQ(report,
              "read running: dp\n"
              "write running: 0\n"
              "read running: dp,tb\n"
              "write auth: 0\n"
              "auth in the user hive: dG9rZW4=\n"
              "open existing key: 0\n"
              "create subkey: 0\n"
              "subkeys: Added,FromMachine\n"
              "values: running=dp,tb,auth=dG9rZW4=,Shared=machine\n"
              "key only in the copy: 0\n"
              "delete auth: 0\n"
              "read auth: <2>\n"
              "delete running: 0\n"
              "read running: dp\n"
              "delete machine value: 5\n"
              "delete machine key: 5\n"
              "delete added key: 0\n"
              "delete missing value: 2\n"
              "write under a missing key: 2\n"
              "create new key: 0\n"
              "write there: 0\n"
              "software keys: Calloria,Common\n"
              "classes root: 5\n"
              "transaction: 0\n"
              "read auth: b3RoZXI=\n");
    EXPECT_EQ(ReadFileBytes(MachineHive()), machineBytes);
    // The user hive is created 0600, and its folder keeps 0700.
    EXPECT_EQ(ModeOf(UserHive()), 0600);
    EXPECT_EQ(ModeOf(m_dir / "user"), 0700);
}

// The hive is used without its -wal and -shm files; the child reads, writes a diverted value,
// pauses while the owner changes the machine hive, then must see the owner's change while its own
// copy still wins.
TEST_F(RegistryVirtualStore, MachineHiveWithoutItsLogFilesIsReadAndItsChangesSeen) {
    // As a writer that removes its log files on closing would leave it; a user cannot
    // make them again in root's folder.
    std::filesystem::remove(MachineHive().string() + "-wal");
    std::filesystem::remove(MachineHive().string() + "-shm");
    const std::string report = AsUserWithoutMachineRights(
        MachineHive(),
        [](const std::function<void()>& askOwner) {
            std::ostringstream out;
            out << Read(reg::Root::LocalMachine, kCommon, u"Shared") << " ";
            out << Write(reg::Root::LocalMachine, kCommon, u"running", u"dp,tb") << " ";
            out << Read(reg::Root::LocalMachine, kCommon, u"running") << " ";
            // Blocks until ownerStep in the parent has written the new Shared value.
            askOwner();
            out << Read(reg::Root::LocalMachine, kCommon, u"Shared") << " ";
            out << Read(reg::Root::LocalMachine, kCommon, u"running");
            return out.str();
        },
        [&] {
            // The installation changes the machine hive while the user's program runs. Not
            // being root, the owner first lifts the read-only mode the child set (and that a
            // reader gave the log files it made).
            std::vector<std::pair<std::filesystem::path, int>> modes;
            // The log files may or may not exist by now; a negative mode skips a missing file, and
            // each file found has its mode kept so that it can be put back.
            for (const auto& file :
                 {MachineHive().string(), MachineHive().string() + "-wal", MachineHive().string() + "-shm"}) {
                if (int mode = ModeOf(file); mode >= 0) {
                    modes.emplace_back(file, mode);
                    std::filesystem::permissions(file, std::filesystem::perms(0644));
                }
            }
            OnOwnThread(
                [] { EXPECT_EQ(Write(reg::Root::LocalMachine, kCommon, u"Shared", u"updated"), reg::kSuccess); });
            // Restoring the modes keeps the child's view of the files read-only.
            for (const auto& [file, mode] : modes) {
                std::filesystem::permissions(file, std::filesystem::perms(mode));
            }
        });
    // In order: the machine's Shared value, status 0 for the write, the copy's value, the owner's
    // update, and the copy's value still winning.
    EXPECT_EQ(report, "machine 0 dp,tb updated dp,tb");
}

// Runs in the test process itself, which may write the machine hive: a stale value already in the
// copy path is neither read nor overwritten.
TEST_F(RegistryVirtualStore, AUserWhoMayWriteTheMachineHiveNeverSeesACopy) {
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, kCommonCopy), reg::kSuccess);
    ASSERT_EQ(Write(reg::Root::CurrentUser, kCommonCopy, u"running", u"stale copy"), reg::kSuccess);
    EXPECT_EQ(Read(reg::Root::LocalMachine, kCommon, u"running"), "dp");
    EXPECT_EQ(Write(reg::Root::LocalMachine, kCommon, u"running", u"dp,tb"), reg::kSuccess);
    EXPECT_EQ(Values(reg::Root::LocalMachine, kCommon), "running=dp,tb,Shared=machine");
    // The copy keeps its text, so the write above went to the machine hive.
    EXPECT_EQ(Read(reg::Root::CurrentUser, kCommonCopy, u"running"), "stale copy");
}
