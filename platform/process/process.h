#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Starting other programs: always with an argument vector, never through a shell, so no
// argument is ever read as a command. Results are errno values: 0 when the program is
// running; ENOENT, EACCES, ENOEXEC and the like when it could not be started (including
// a failure of the program's exec or of changing to its working folder).
namespace platform::process {

struct StartInfo {
    std::filesystem::path program;        // a path, or a bare name looked up in PATH
    std::vector<std::string> arguments;   // after the program's own name
    std::filesystem::path workingFolder;  // empty: this process's current folder
};

// Starts the program as our child; wait for it with WaitForExit.
int Start(const StartInfo& info, pid_t& pid);

// Waits for a child started with Start; exitCode is 128 + the signal for a killed child.
int WaitForExit(pid_t pid, int& exitCode);

// Starts the program on its own: it is not our child, outlives us and leaves nothing to
// wait for (the softphone, a downloaded installer).
int StartDetached(const StartInfo& info);

// Opens a file or an address with the desktop's opener (xdg-open), detached.
// EINVAL for an empty target or one that the opener would take for an option.
int OpenWithDesktop(std::string_view target);

}  // namespace platform::process
