// A stand-in for bandhost in the automation tests: serves the automation protocol with
// the Qt-free server core, writes each request it answers as one line to the file named
// by RELAYSTRIP_STANDIN_RECORD, and ends after a ShowBand request (or when idle).
// New windows get the numbers 1, 2, ...; with RELAYSTRIP_STANDIN_REFUSE set, none is
// opened (answer 0) and it ends after that refusal.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/automation/automation_server.h"
#include "platform/codepage/codepage.h"
#include "platform/com/guid.h"

namespace {

namespace shell = platform::shell;

constexpr int kIdleLimitMs = 30000;

std::string Describe(const shell::AutomationRequest& request) {
    switch (request.kind) {
        case shell::AutomationRequest::Kind::NewWindow:
            return "NewWindow " + platform::codepage::Utf16ToUtf8(request.address);
        case shell::AutomationRequest::Kind::Visible:
            return "Visible " + std::to_string(request.window);
        case shell::AutomationRequest::Kind::ShowBand:
            return "ShowBand " + std::to_string(request.window) + " " + platform::com::GuidToString(request.band);
    }
    return {};
}

}  // namespace

int main() {
    const char* record = std::getenv("RELAYSTRIP_STANDIN_RECORD");
    const bool refuse = std::getenv("RELAYSTRIP_STANDIN_REFUSE") != nullptr;
    if (record == nullptr) {
        std::fputs("stand-in host: RELAYSTRIP_STANDIN_RECORD is not set\n", stderr);
        return 2;
    }
    platform::automation::AutomationServer server;
    if (!server.Open()) {
        std::fprintf(stderr, "stand-in host: %s\n", server.ErrorText().c_str());
        return 3;
    }
    std::uint32_t windows = 0;
    bool done = false;
    const auto handler = [&](const shell::AutomationRequest& request) -> std::uint32_t {
        {
            std::ofstream(record, std::ios::app) << Describe(request) << "\n";
        }
        switch (request.kind) {
            case shell::AutomationRequest::Kind::NewWindow:
                done = refuse;
                return refuse ? 0 : ++windows;
            case shell::AutomationRequest::Kind::Visible:
                return request.window <= windows ? 1 : 0;
            case shell::AutomationRequest::Kind::ShowBand:
                done = true;
                return request.window <= windows ? 1 : 0;
        }
        return 0;
    };
    while (!done) {
        if (server.ServeOne(handler, kIdleLimitMs) == platform::automation::ServeOutcome::NoConnection) {
            return 4;
        }
    }
    return 0;
}
