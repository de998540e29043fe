/*
 * Routes the tool's messages to standard output, a desktop box or standard error. DisplayAvailable
 * decides from the environment whether a box is worth trying, and WriteLine is the one text path
 * for both streams.
 */
#include "regtool/tool_message.h"

#include <cstdlib>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace regtool {

namespace {

// True only when the variable exists and is non-empty, so DISPLAY set to an empty string counts as
// no display.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
    // Platforms that draw nowhere would leave a box no one can press.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform != nullptr) {
        std::string_view name(platform);
        if (name.starts_with("offscreen") || name.starts_with("minimal")) {
            return false;
        }
    }
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

void WriteLine(std::FILE* stream, const std::u16string& text) {
    std::string line = platform::codepage::Utf16ToUtf8(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stream);
    // Flushed at once so the line is out even if the process ends straight afterwards.
    std::fflush(stream);
}

void ShowToolMessage(const std::u16string& text, bool console) {
    if (console) {
        WriteLine(stdout, text);
        return;
    }
    if (DisplayAvailable() && ShowDesktopMessageBox(text, u"HIVELOAD")) {
        return;
    }
    WriteLine(stderr, text);
}

}  // namespace regtool
