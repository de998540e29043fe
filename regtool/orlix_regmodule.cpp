/*
 * Parses an optional /u switch and one module path, then loads the module and calls its register
 * or unregister entry point. Progress and failure are reported on the given streams. Each stage
 * that can fail has its own exit code: usage, module missing or unloadable or lacking the entry
 * point, and entry point failing. The module stays loaded only for the length of the call, because
 * LoadedModule closes it on return.
 */
#include "regtool/orlix_regmodule.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/codepage/codepage.h"
#include "platform/com/hresult.h"
#include "platform/com/message_text.h"
#include "platform/shell/module_entry_points.h"

namespace regtool {

namespace {

constexpr char kUsage[] =
    "Usage: orlix-regmodule [/u] MODULE\n"
    "Loads MODULE and calls its DllRegisterServer, or with /u its DllUnregisterServer.\n";

std::string HexResult(platform::com::HRESULT code) {
    char buffer[16];
    // The code is padded to eight uppercase hex digits, so 5 prints as "0x00000005".
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return buffer;
}

class LoadedModule {
public:
    // RTLD_NOW resolves all of the module's symbols at load time, so an unresolved one makes
    // dlopen fail here instead of during the call.
    explicit LoadedModule(const std::filesystem::path& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedModule() {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    void* Handle() const { return m_handle; }

private:
    void* m_handle;
};

}  // namespace

int RunRegModule(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    bool unregister = false;
    std::string module;
    for (const std::string& argument : arguments) {
        // A switch is exactly two characters, starting with '/' or '-', so "-U" counts as
        // unregister.
        const bool isSwitch = argument.size() == 2 && (argument[0] == '/' || argument[0] == '-');
        if (isSwitch && (argument[1] == 'u' || argument[1] == 'U')) {
            unregister = true;
        } else if (isSwitch || argument.empty() || argument[0] == '-' || !module.empty()) {
            err << kUsage;
            return kRegModuleUsage;
        } else {
            module = argument;
        }
    }
    if (module.empty()) {
        err << kUsage;
        return kRegModuleUsage;
    }

    std::error_code error;
    // An absolute path always contains a slash, so dlopen opens that file rather than searching
    // the library path for a bare name.
    const std::filesystem::path path = std::filesystem::absolute(module, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        err << "The module \"" << module << "\" does not exist or is not a file.\n";
        return kRegModuleNotLoaded;
    }
    const LoadedModule loaded(path);
    if (loaded.Handle() == nullptr) {
        // dlerror is read right after the failed dlopen, so it reports that failure.
        const char* reason = ::dlerror();
        err << "The module \"" << path.string() << "\" could not be loaded: " << (reason ? reason : "unknown reason")
            << "\n";
        return kRegModuleNotLoaded;
    }
    const char* entryName =
        unregister ? platform::shell::kDllUnregisterServerName : platform::shell::kDllRegisterServerName;
    void* entry = ::dlsym(loaded.Handle(), entryName);
    if (entry == nullptr) {
        err << "The module \"" << path.string() << "\" was loaded, but the entry point " << entryName
            << " was not found.\n";
        return kRegModuleNotLoaded;
    }
    // Both entry points have the same signature.
    auto call = reinterpret_cast<platform::shell::DllRegisterServerFunction>(entry);
    const platform::com::HRESULT result = call();
    // The system text for the code is only printed on failure, and only when it is not empty.
    const std::string text = platform::codepage::Utf16ToUtf8(platform::com::SystemMessageText(result));
    if (platform::com::Succeeded(result)) {
        out << entryName << " in " << path.string() << " succeeded (" << HexResult(result) << ").\n";
        return kRegModuleSucceeded;
    }
    err << entryName << " in " << path.string() << " failed with " << HexResult(result);
    if (!text.empty()) {
        err << ": " << text;
    }
    err << "\n";
    return kRegModuleEntryFailed;
}

}  // namespace regtool
