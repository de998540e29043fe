// The built hiveload program, run as the installation runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "regtool/hiveload.h"
#include "tests/support/temp_dir.h"

// Needed to walk this process's environment when building the one passed to the child.
extern char** environ;

namespace reg = platform::registry;
using relaystrip::test::BinaryDir;
using relaystrip::test::ScopedEnv;
using relaystrip::test::SourceDir;
using relaystrip::test::TempDir;

namespace {

// exitCode stays -1 when the pipes, fork or wait fail, or when the program did not exit normally.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with this process's environment minus the display variables, so a
// message meant for a box lands on standard error.
Result RunHiveLoadProgram(const std::vector<std::string>& arguments) {
    // Runs the built binary under BinaryDir, not code linked into this test.
    std::string program = (BinaryDir() / "bin" / "hiveload").string();
    std::vector<char*> argv{program.data()};
    // Copied because execve takes non-const char pointers into the argument texts.
    std::vector<std::string> args = arguments;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        // Only the two display variables are dropped; everything else, the hive variables
        // included, reaches the program.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    Result result;
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The pipes are O_CLOEXEC, but dup2's new descriptors lack that flag, so after execve the
        // program keeps only these two as its standard outputs.
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails; 127 then makes the test's exit-code check fail.
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together, so a program that fills one pipe cannot block while the
    // test waits on the other; a read of zero or an error closes that side and lowers the count.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

std::string Utf8(const char16_t* text) { return platform::codepage::Utf16ToUtf8(text); }

}  // namespace

// Registers with MODULE in quotes and removes it with the same path unquoted; both refer to the
// same value, and removal clears the ClassesRoot key and the LocalMachine key.
TEST(HiveLoadProgram, RegistersIntoTheHiveOfTheEnvironmentAndRemovesAgain) {
    TempDir dir;
    ScopedEnv machine("ORLIX_MACHINE_HIVE", (dir / "machine.db").string());
    const std::string script = (SourceDir() / "tests/data/rgs/hiveload_module.rgs").string();
    const std::u16string inproc = u"CLSID\\{5D2E8F10-6A4B-4C3D-9E7F-0A1B2C3D4E5F}\\InprocServer32";

    Result registered = RunHiveLoadProgram({"/c", script, "MODULE=\"/opt/x y/lib.so\""});
    EXPECT_EQ(registered.exitCode, 0);
    EXPECT_EQ(registered.out, "Registration succeeded!\n");
    EXPECT_EQ(registered.err, "");
    reg::Value value;
    ASSERT_EQ(reg::GetValue(reg::Root::ClassesRoot, inproc, u"", value), reg::kSuccess);
    EXPECT_EQ(value.AsString(), u"/opt/x y/lib.so");

    Result removed = RunHiveLoadProgram({"/u", "/c", script, "MODULE=/opt/x y/lib.so"});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(removed.out, "Unregistration succeeded!\n");
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, inproc), reg::kFileNotFound);
    EXPECT_EQ(reg::KeyExists(reg::Root::LocalMachine, u"Software\\HiveLoadTest"), reg::kFileNotFound);
}

// Without a display, the usage text and the failure message go to standard error with a newline
// added; exit code 1 is for usage and 2 for a failed script.
TEST(HiveLoadProgram, WithoutConsoleOrDisplayMessagesGoToStandardError) {
    Result usage = RunHiveLoadProgram({});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err, Utf8(regtool::kUsageText) + "\n");

    // /s without a MODULE replacement still reports the failure, so silence applies only to
    // success.
    Result failed = RunHiveLoadProgram({"/s", (SourceDir() / "tests/data/rgs/hiveload_module.rgs").string()});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Registration failed.\n\nError #0x80020009 - " + Utf8(regtool::kExceptionExplanation) + "\n");
}
