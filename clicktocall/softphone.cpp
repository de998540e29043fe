/*
 * Reads the softphone's installation folder from a string value under a local-machine registry key
 * and checks that the program file under it can be opened. It then starts the program detached,
 * with at most one argument. The folder and program name are joined in UTF-16 and converted to
 * UTF-8 for the file and process calls.
 */
#include "clicktocall/softphone.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/trace/trace.h"

namespace clicktocall {

namespace {

namespace registry = platform::registry;
using platform::codepage::Utf16ToUtf8;

// This is plain concatenation, so the registered folder must already end with a separator; an
// empty folder leaves only the bare program name.
std::string ProgramPath(std::u16string_view folder) {
    return Utf16ToUtf8(std::u16string(folder) + std::u16string(kSoftphoneProgram));
}

}  // namespace

std::u16string SoftphoneFolder() {
    registry::Value value;
    if (registry::GetValue(registry::Root::LocalMachine, kSoftphoneKeyPath, kSoftphonePathValue, value) !=
        registry::kSuccess) {
        return {};
    }
    // A value that exists but is not a string also gives an empty folder.
    return value.AsString().value_or(std::u16string());
}

bool SoftphoneInstalledCheck() {
    if (registry::KeyExists(registry::Root::LocalMachine, kSoftphoneKeyPath) != registry::kSuccess) {
        return false;
    }
    // Opening read-only and closing at once only tests that the file exists and is readable;
    // O_CLOEXEC keeps the descriptor out of any child started meanwhile.
    const int fd = ::open(ProgramPath(SoftphoneFolder()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

int SoftphoneLaunch(std::u16string_view parameterLine) {
    const std::u16string folder = SoftphoneFolder();
    platform::process::StartInfo start;
    start.program = ProgramPath(folder);
    start.workingFolder = Utf16ToUtf8(folder);
    if (!parameterLine.empty()) {
        start.arguments.push_back(Utf16ToUtf8(parameterLine));
    }
    const int error = platform::process::StartDetached(start);
    if (error != 0) {
        // The parameter line may carry the credential token; it is never traced.
        platform::trace::Line("softphone: " + start.program.string() + " could not be started: " + std::strerror(error));
    }
    return error;
}

}  // namespace clicktocall
