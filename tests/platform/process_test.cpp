/*
 * Tests the process starter: Start launches a program with an argument list in a working folder
 * and returns its pid, WaitForExit collects the exit code, StartDetached runs a program the caller
 * never reaps, and OpenWithDesktop hands a target to a desktop opener. Failures come back as errno
 * values rather than through exit codes. RunToEnd chains Start and WaitForExit, so a test receives
 * either a start error or the program's exit code.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_dir.h"

namespace proc = platform::process;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

// Returns Start's error, or otherwise WaitForExit's result; exitCode is meaningful only when this
// returns 0.
int RunToEnd(const proc::StartInfo& info, int& exitCode) {
    pid_t pid = -1;
    if (int error = proc::Start(info, pid); error != 0) {
        return error;
    }
    return proc::WaitForExit(pid, exitCode);
}

}  // namespace

// touch creating files whose names contain ";" and "$(...)", and none named after the embedded
// commands, shows the arguments reach the program without any shell.
TEST(Process, ArgumentsReachTheProgramVerbatimInItsWorkingFolder) {
    TempDir dir;
    int exitCode = -1;
    // Shell syntax in an argument is just part of a file name here.
    ASSERT_EQ(RunToEnd({"touch", {"plain", "a b; touch injected", "$(touch subst)"}, dir.Path()}, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "plain"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a b; touch injected"));
    EXPECT_TRUE(std::filesystem::exists(dir / "$(touch subst)"));
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(std::filesystem::exists(dir / "subst"));
}

TEST(Process, ExitCodesComeBack) {
    int exitCode = -1;
    ASSERT_EQ(RunToEnd({"false", {}, {}}, exitCode), 0);
    EXPECT_EQ(exitCode, 1);
    // A child killed by a signal reports 128 plus the signal number, here 128 + 15 for SIGTERM.
    ASSERT_EQ(RunToEnd({"/bin/sh", {"-c", "kill -TERM $$"}, {}}, exitCode), 0);
    EXPECT_EQ(exitCode, 128 + SIGTERM);
}

// Every failure must come back from both Start and StartDetached as the same errno, with the pid
// left at -1.
TEST(Process, FailuresToStartAreReportedToTheCaller) {
    TempDir dir;
    relaystrip::test::WriteFileBytes(dir / "not-executable", "#!/bin/sh\n");
    relaystrip::test::WriteFileBytes(dir / "no-interpreter",
                                     "\x7f"
                                     "ELF garbage");
    // The execute bit is set so the kernel tries the file and fails on its bad ELF content with
    // ENOEXEC, while "not-executable" lacks the bit and fails with EACCES.
    chmod((dir / "no-interpreter").c_str(), 0755);
    struct Case {
        const char* name;
        proc::StartInfo info;
        int error;
    } cases[] = {
        {"unknown program", {"no-such-program-anywhere", {}, {}}, ENOENT},
        {"missing path", {dir / "missing", {}, {}}, ENOENT},
        {"not executable", {dir / "not-executable", {}, {}}, EACCES},
        {"not a program", {dir / "no-interpreter", {}, {}}, ENOEXEC},
        {"missing working folder", {"true", {}, dir / "gone"}, ENOENT},
        {"empty program", {"", {}, {}}, EINVAL},
        {"NUL in an argument", {"true", {std::string("a\0b", 3)}, {}}, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = 0;
        EXPECT_EQ(proc::Start(c.info, pid), c.error);
        EXPECT_EQ(pid, -1);
        EXPECT_EQ(proc::StartDetached(c.info), c.error);
    }
    // Nothing was left behind to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// cp writes into a FIFO, so the text arriving at the reader shows the detached copy ran in the
// given folder and finished.
TEST(Process, DetachedProgramRunsOnItsOwn) {
    TempDir dir;
    relaystrip::test::WriteFileBytes(dir / "source.txt", "from the detached copy");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Opened non-blocking so the open does not wait for a writer to appear.
    int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    // Relative names: the program runs in its working folder.
    ASSERT_EQ(proc::StartDetached({"cp", {"source.txt", "pipe"}, dir.Path()}), 0);
    // waitpid reports no children at all, so the detached program is not a child of this process.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // not our child

    std::string received;
    pollfd fd{reader, POLLIN, 0};
    // The generous limit only keeps a broken start from hanging the suite.
    while (poll(&fd, 1, 60000) > 0) {
        char buffer[256];
        ssize_t n = read(reader, buffer, sizeof buffer);
        // Zero means cp closed its end after writing everything; a negative result also ends the
        // loop.
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader);
    EXPECT_EQ(received, "from the detached copy");
}

// An empty target, one that looks like an option and one with an embedded NUL are refused as
// EINVAL; with PATH set to an empty folder no opener program is found, giving ENOENT.
TEST(Process, DesktopOpenerRefusesTargetsItWouldMisread) {
    TempDir empty;
    EXPECT_EQ(proc::OpenWithDesktop(""), EINVAL);
    EXPECT_EQ(proc::OpenWithDesktop("--help"), EINVAL);
    EXPECT_EQ(proc::OpenWithDesktop(std::string("a\0b", 3)), EINVAL);
    ScopedEnv path("PATH", empty.Path().string());
    EXPECT_EQ(proc::OpenWithDesktop("https://example.invalid/"), ENOENT);
}
