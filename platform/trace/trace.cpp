#include "platform/trace/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage/codepage.h"

namespace platform::trace {

bool Enabled() {
    const char* flag = std::getenv("RELAYSTRIP_DEBUG");
    return flag != nullptr && *flag != '\0';
}

void Line(std::string_view text) {
    if (!Enabled()) {
        return;
    }
    // One write per line so that lines from several threads do not interleave.
    std::string line = "relaystrip: ";
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Line(std::u16string_view text) {
    if (Enabled()) {
        Line(std::string_view(codepage::Utf16ToUtf8(text)));
    }
}

}  // namespace platform::trace
