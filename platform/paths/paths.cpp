#include "platform/paths/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/codepage/codepage.h"

namespace platform::paths {

namespace {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/tmp";
}

std::filesystem::path FromEnvOr(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value != nullptr && *value == '/') {
        return value;
    }
    return fallback;
}

}  // namespace

std::filesystem::path AppDataFolder() { return FromEnvOr("XDG_DATA_HOME", HomeFolder() / ".local" / "share"); }

std::filesystem::path ConfigFolder() { return FromEnvOr("XDG_CONFIG_HOME", HomeFolder() / ".config"); }

std::filesystem::path RuntimeFolder() {
    return FromEnvOr("XDG_RUNTIME_DIR", std::filesystem::path("/tmp") / ("relaystrip-" + std::to_string(getuid())));
}

std::filesystem::path JoinWindowsStyle(const std::filesystem::path& base, std::u16string_view relative) {
    std::filesystem::path result = base;
    std::string text = codepage::Utf16ToUtf8(relative);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string segment = text.substr(start, end - start);
        if (!segment.empty() && segment != "." && segment != "..") {
            result /= segment;
        }
        start = end + 1;
    }
    return result;
}

}  // namespace platform::paths
