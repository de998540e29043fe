#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/shell/automation_request.h"

// The asking side of bandhost's automation (platform/shell/automation_request.h), for
// the launcher and the page applet's ShowBar: reaches this user's running bandhost, or
// starts one and waits until it takes requests.
namespace platform::automation {

// Names the bandhost program to start; otherwise it is looked for beside the calling
// program.
inline constexpr char kBandhostVariable[] = "RELAYSTRIP_BANDHOST";

struct ClientOptions {
    std::filesystem::path hostProgram;  // empty: BandhostProgram()
    int startWaitMs = 10000;            // for a started bandhost to open its endpoint
    int requestTimeoutMs = 5000;        // for each request's answer
};

// $RELAYSTRIP_BANDHOST when set, else "bandhost" in the folder of the running program.
std::filesystem::path BandhostProgram();

// Whether a bandhost of this user listens now (an endpoint file that takes connections).
bool HostRuns();

class AutomationClient {
public:
    explicit AutomationClient(ClientOptions options = {});
    ~AutomationClient();
    AutomationClient(const AutomationClient&) = delete;
    AutomationClient& operator=(const AutomationClient&) = delete;

    // True when a bandhost runs, or was started here and opened its endpoint in time;
    // false with ErrorText() saying why. A bandhost started here keeps running on its
    // own after this object goes.
    bool Connect();

    // The host's answer to one request; nothing (with ErrorText()) when no answer came.
    std::optional<std::uint32_t> Send(const shell::AutomationRequest& request);

    const std::string& ErrorText() const { return m_error; }
    // The bandhost this client started, 0 when it found one running.
    pid_t StartedHost() const { return m_started; }

private:
    bool StartHost();

    ClientOptions m_options;
    std::string m_error;
    pid_t m_started = 0;
};

// What the launcher and ShowBar ask of the browser: a new window on the address (empty:
// none), made visible, with the band shown. True once the window was opened; a refused
// Visible or ShowBand only leaves a trace line, as the browser's own calls were not
// checked either. False with error set when no window came.
bool OpenWindowWithBand(AutomationClient& client, std::u16string_view address, const com::CLSID& band,
                        std::string& error);

}  // namespace platform::automation
