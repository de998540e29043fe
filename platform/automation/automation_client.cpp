/*
 * Finds or starts the bandhost process and sends it automation requests through its local
 * endpoint. Connect first probes each endpoint file for a listener. If none listens, it starts the
 * program and polls until the endpoint takes connections, the child exits, or the wait runs out.
 * Send checks a request by re-parsing its own formatted text, then hands it to the first endpoint,
 * and leaves a readable reason in m_error on failure. OpenWindowWithBand chains three requests,
 * and only the first can fail the call.
 */
#include "platform/automation/automation_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/codepage/codepage.h"
#include "platform/ipc/copy_data_sender.h"
#include "platform/ipc/local_endpoint.h"
#include "platform/process/process.h"
#include "platform/trace/trace.h"

namespace platform::automation {

namespace {

using Clock = std::chrono::steady_clock;

// How often a starting bandhost is looked at; its endpoint appears once its event loop
// is about to run, which no notification tells us.
constexpr std::chrono::milliseconds kStartPollInterval{20};

// A non-blocking connect on a fresh socket tells whether anything listens on the path, without
// sending anything.
bool TakesConnections(const std::filesystem::path& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the path must be strictly shorter than sun_path, so the name
    // stays zero-terminated.
    if (socketPath.native().size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A full listen queue still means someone listens.
    const bool live = connected == 0 || errno == EAGAIN;
    ::close(fd);
    return live;
}

// Turns a waitpid status into text such as "exit status 3" or "signal 9", or the raw value
// otherwise.
std::string ExitDescription(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// Answered maps to an empty text; Send calls this only for the other statuses.
std::string SendFailure(ipc::SendStatus status) {
    switch (status) {
        case ipc::SendStatus::NoEndpoint: return "bandhost is not running";
        case ipc::SendStatus::TooLong: return "the request is too long for bandhost";
        case ipc::SendStatus::Failed: return "bandhost closed the connection without an answer (request refused)";
        case ipc::SendStatus::Answered: break;
    }
    return {};
}

}  // namespace

std::filesystem::path BandhostProgram() {
    // A set, non-empty variable wins; an empty value falls through to the lookup beside the
    // executable.
    if (const char* named = std::getenv(kBandhostVariable); named != nullptr && *named != '\0') {
        return named;
    }
    std::error_code error;
    // The running executable's path comes from /proc/self/exe; when that link cannot be read, the
    // bare name "bandhost" is used.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "bandhost";
    }
    return self.parent_path() / "bandhost";
}

bool HostRuns() {
    // A stale endpoint file whose socket takes no connection is skipped; any one live file is
    // enough.
    for (const auto& file : ipc::EndpointFiles(shell::kAutomationEndpointName)) {
        if (TakesConnections(file)) {
            return true;
        }
    }
    return false;
}

AutomationClient::AutomationClient(ClientOptions options) : m_options(std::move(options)) {}

AutomationClient::~AutomationClient() = default;

bool AutomationClient::Connect() {
    // Clearing first keeps a previous failure's text from outliving a successful call.
    m_error.clear();
    if (HostRuns()) {
        return true;
    }
    return StartHost();
}

bool AutomationClient::StartHost() {
    process::StartInfo info;
    // An explicit hostProgram in the options overrides the environment and executable lookup.
    info.program = m_options.hostProgram.empty() ? BandhostProgram() : m_options.hostProgram;
    pid_t pid = 0;
    if (const int failed = process::Start(info, pid); failed != 0) {
        m_error = "bandhost could not be started from " + info.program.string() + ": " + std::strerror(failed);
        return false;
    }
    m_started = pid;
    // The deadline is fixed once; the loop checks the endpoint, then the child, then the clock,
    // and sleeps 20 ms between rounds.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(m_options.startWaitMs);
    for (;;) {
        if (HostRuns()) {
            return true;
        }
        int status = 0;
        // WNOHANG reaps a child that has already ended, so its status can be reported; m_started
        // is reset since no process remains.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_started = 0;
            m_error = "bandhost (" + info.program.string() + ") ended with " + ExitDescription(status) +
                      " before it took requests";
            return false;
        }
        if (Clock::now() >= end) {
            m_error = "bandhost (" + info.program.string() + ") did not take requests within " +
                      std::to_string(m_options.startWaitMs / 1000) + " s";
            return false;
        }
        std::this_thread::sleep_for(kStartPollInterval);
    }
}

std::optional<std::uint32_t> AutomationClient::Send(const shell::AutomationRequest& request) {
    m_error.clear();
    // The request is formatted here, and the same text is parsed below and then sent.
    const std::u16string text = shell::FormatAutomationRequest(request);
    // The host refuses what it cannot parse without a word; say why here instead.
    if (!shell::ParseAutomationRequest(text)) {
        m_error = "bandhost cannot take this request: an address must be at most " +
                  std::to_string(shell::kMaxAutomationAddressLength) +
                  " characters without spaces or control characters";
        return std::nullopt;
    }
    const ipc::SendResult sent =
        ipc::SendToFirstEndpoint(shell::kAutomationEndpointName, text, m_options.requestTimeoutMs);
    if (sent.status != ipc::SendStatus::Answered) {
        m_error = SendFailure(sent.status);
        return std::nullopt;
    }
    return sent.answer;
}

bool OpenWindowWithBand(AutomationClient& client, std::u16string_view address, const com::CLSID& band,
                        std::string& error) {
    shell::AutomationRequest request;
    request.kind = shell::AutomationRequest::Kind::NewWindow;
    request.address = address;
    const auto window = client.Send(request);
    // nullopt means the exchange itself failed, and the client's error text explains it; an answer
    // of 0 means bandhost refused the window.
    if (!window || *window == 0) {
        error = window ? "bandhost refused to open a window on " + codepage::Utf16ToUtf8(address)
                       : client.ErrorText();
        return false;
    }
    request.kind = shell::AutomationRequest::Kind::Visible;
    request.window = *window;
    // Once the window exists, failures to show it or its band are only traced, and the call still
    // returns true.
    if (const auto shown = client.Send(request); !shown || *shown == 0) {
        trace::Line(std::string_view("automation: bandhost did not make the new window visible"));
    }
    request.kind = shell::AutomationRequest::Kind::ShowBand;
    request.band = band;
    if (const auto shown = client.Send(request); !shown || *shown == 0) {
        trace::Line(std::string_view("automation: bandhost did not show the band in the new window"));
    }
    return true;
}

}  // namespace platform::automation
