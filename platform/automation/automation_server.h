#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ipc/local_endpoint.h"
#include "platform/shell/automation_request.h"

// A Qt-free server of bandhost's automation (the requests of
// platform/shell/automation_request.h on the local endpoint "bandhost"), for a host
// without an event loop of its own and for the tests' stand-in host. It serves one
// connection at a time, blocking; bandhost itself serves the same protocol from its Qt
// event loop (host/automation_endpoint.h).
namespace platform::automation {

using AutomationHandler = std::function<std::uint32_t(const shell::AutomationRequest& request)>;

enum class ServeOutcome {
    Answered,      // the request parsed and the handler's number went back
    Refused,       // another user, an oversized or malformed frame, a text that is not a
                   // request, or a peer too slow: closed without an answer, handler not called
    NoConnection,  // nobody connected within the wait
};

// Reads one request frame from a connected socket within deadlineMs, hands it to the
// handler and answers. The socket is closed in every case.
ServeOutcome ServeConnection(int fd, const AutomationHandler& handler, int deadlineMs);

class AutomationServer {
public:
    static constexpr int kRequestDeadlineMs = 5000;

    // False with ErrorText() set when the endpoint cannot be opened.
    bool Open();
    const std::string& ErrorText() const { return m_endpoint.ErrorText(); }
    const ipc::LocalEndpoint& Endpoint() const { return m_endpoint; }

    // Waits up to waitMs for a connection of this user and serves it.
    ServeOutcome ServeOne(const AutomationHandler& handler, int waitMs, int deadlineMs = kRequestDeadlineMs);

private:
    ipc::LocalEndpoint m_endpoint;
};

}  // namespace platform::automation
