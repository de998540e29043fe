/*
 * Starts other programs with fork and execve, and gives the parent an errno for any failure up to
 * and including the exec. Start and StartDetached both call Prepare before forking, so the child
 * only has to change folder and exec with a path and argument vector that already exist. On
 * failure the child writes its errno into a close-on-exec pipe. The parent reads that pipe with
 * ReadExecResult, where end-of-file means exec closed the pipe and succeeded. WaitForExit reaps
 * what Start created; StartDetached double-forks so nothing needs reaping; OpenWithDesktop is
 * StartDetached for xdg-open.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Passed to execve, so the program inherits this process's environment as it stands at fork.
extern char** environ;

namespace platform::process {

namespace {

// The target must be a regular file the caller may execute; a folder with the execute bit set is
// skipped.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The file to exec, found before fork so the child has nothing left to look up.
int Resolve(const std::filesystem::path& program, std::string& resolved) {
    const std::string name = program.string();
    if (name.empty() || name.find('\0') != std::string::npos) {
        return EINVAL;
    }
    // A name containing a slash is not searched in PATH; a relative one is made absolute against
    // this process's folder now, before the child changes to workingFolder.
    if (name.find('/') != std::string::npos) {
        std::error_code ec;
        resolved = std::filesystem::absolute(program, ec).string();
        return ec ? EINVAL : 0;
    }
    const char* pathVariable = std::getenv("PATH");
    // An unset or empty PATH falls back to a fixed list of system folders.
    std::string_view path =
        (pathVariable != nullptr && *pathVariable != '\0') ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    // The result is ENOENT unless some candidate existed but was not runnable; then EACCES is
    // returned even if later folders lacked the file.
    int error = ENOENT;
    std::size_t start = 0;
    // The `<=` lets a trailing colon produce one last empty entry: for "/bin:" the second pass
    // starts at 5, finds no colon, takes the empty folder and tries "./name".
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string folder(path.substr(start, end - start));
        // An empty entry, as in "/usr/bin::/bin", means the current folder.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate)) {
            resolved = candidate;
            return 0;
        }
        if (::access(candidate.c_str(), F_OK) == 0) {
            error = EACCES;  // there, but not something we may run
        }
        start = end + 1;
    }
    return error;
}

struct Prepared {
    std::string file;
    std::string folder;
    std::vector<std::string> strings;
    // argv holds pointers into strings, so strings must not change once argv is filled; it ends
    // with a null pointer for execve.
    std::vector<char*> argv;
};

int Prepare(const StartInfo& info, Prepared& prepared) {
    if (int error = Resolve(info.program, prepared.file); error != 0) {
        return error;
    }
    prepared.folder = info.workingFolder.string();
    // argv[0] is the program as the caller wrote it, not the resolved path.
    prepared.strings.push_back(info.program.string());
    for (const auto& argument : info.arguments) {
        if (argument.find('\0') != std::string::npos) {
            return EINVAL;
        }
        prepared.strings.push_back(argument);
    }
    // Pointers are taken only after every push_back, so no later reallocation can move the strings
    // under them.
    for (auto& s : prepared.strings) {
        prepared.argv.push_back(s.data());
    }
    prepared.argv.push_back(nullptr);
    return 0;
}

// Sends the errno as one int, retrying when interrupted, then exits with 127; the parent's read
// then sees a full int.
void ReportAndExit(int pipeFd, int error) {
    while (::write(pipeFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// Runs in the child after fork: only async-signal-safe calls from here on.
[[noreturn]] void ExecChild(const Prepared& prepared, int pipeFd) {
    // The child inherits the parent's signal mask and SIGPIPE handling; both are reset so the
    // program starts with defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (!prepared.folder.empty() && ::chdir(prepared.folder.c_str()) != 0) {
        ReportAndExit(pipeFd, errno);
    }
    ::execve(prepared.file.c_str(), prepared.argv.data(), environ);
    ReportAndExit(pipeFd, errno);
    _exit(127);
}

// The child's exec result: 0 when the pipe closed on exec, else the errno it sent.
int ReadExecResult(int pipeFd) {
    int error = 0;
    ssize_t n;
    while ((n = ::read(pipeFd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(pipeFd);
    // A full int means the child reported a failure; end-of-file from the closed pipe, or any
    // shorter read, gives 0.
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Retries waitpid when it is interrupted; any other failure returns its errno and leaves status
// unchanged.
int WaitFor(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

int Start(const StartInfo& info, pid_t& pid) {
    pid = -1;
    Prepared prepared;
    if (int error = Prepare(info, prepared); error != 0) {
        return error;
    }
    int fds[2];
    // Close-on-exec makes a successful execve close the child's write end, and that is what ends
    // the parent's read.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    pid_t child = ::fork();
    if (child < 0) {
        int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    if (child == 0) {
        ::close(fds[0]);
        ExecChild(prepared, fds[1]);
    }
    ::close(fds[1]);
    if (int error = ReadExecResult(fds[0]); error != 0) {
        // A child that failed to exec has already exited with 127; reaping it leaves no zombie,
        // and pid stays -1.
        int status = 0;
        WaitFor(child, status);
        return error;
    }
    pid = child;
    return 0;
}

int WaitForExit(pid_t pid, int& exitCode) {
    int status = 0;
    if (int error = WaitFor(pid, status); error != 0) {
        return error;
    }
    // A child killed by a signal reports 128 plus the signal number: SIGKILL (9) gives 137.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

int StartDetached(const StartInfo& info) {
    Prepared prepared;
    if (int error = Prepare(info, prepared); error != 0) {
        return error;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    // Started through an intermediate child that exits at once, the program is adopted
    // by init and never becomes a zombie of ours.
    pid_t middle = ::fork();
    if (middle < 0) {
        int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    if (middle == 0) {
        ::close(fds[0]);
        ::setsid();
        pid_t program = ::fork();
        // If the second fork fails, the middle child reports that errno through the same pipe.
        if (program < 0) {
            ReportAndExit(fds[1], errno);
        }
        if (program == 0) {
            ExecChild(prepared, fds[1]);
        }
        _exit(0);
    }
    ::close(fds[1]);
    // Once the middle child has exited, the program holds the only write end until its exec closes
    // it, so the read below waits for the exec result.
    int status = 0;
    WaitFor(middle, status);
    return ReadExecResult(fds[0]);
}

int OpenWithDesktop(std::string_view target) {
    if (target.empty() || target.find('\0') != std::string_view::npos) {
        return EINVAL;
    }
    std::string argument(target);
    if (argument.front() == '-') {
        // A file whose name begins with "-" is named by its path so that it stays a file.
        std::error_code ec;
        // A leading "-" is rejected unless a file of that name exists, so it is never passed to
        // the opener as an option.
        if (!std::filesystem::exists(argument, ec)) {
            return EINVAL;
        }
        argument = "./" + argument;
    }
    return StartDetached({"xdg-open", {argument}, {}});
}

}  // namespace platform::process
