/*
 * Serves one automation request per connection. ServeOne waits on the listening endpoint and
 * accepts only a peer of the same user, then passes the socket to ServeConnection. ServeConnection
 * reads one frame through ipc::FrameReader under a single deadline, parses it as a request, calls
 * the handler and sends back the handler's number. Every refusal traces its reason and closes the
 * socket, so once ServeConnection has the descriptor, each path out of it closes it.
 */
#include "platform/automation/automation_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/ipc/copy_data_frame.h"
#include "platform/trace/trace.h"

namespace platform::automation {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 so poll returns at once once the deadline has passed; a negative poll timeout would
// mean waiting forever.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the descriptor to become readable; false on timeout or error.
bool WaitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, MillisecondsLeft(deadline));
        // After an interruption the remaining time is worked out again from the same deadline, so
        // signals never stretch the wait.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Both a timeout (0) and any other poll error give false.
        return ready > 0;
    }
}

// Closes the descriptor itself, so callers return its result directly and must not touch fd
// afterwards.
ServeOutcome Refuse(int fd, std::string_view reason) {
    platform::trace::Line("automation request refused: " + std::string(reason));
    ::close(fd);
    return ServeOutcome::Refused;
}

}  // namespace

ServeOutcome ServeConnection(int fd, const AutomationHandler& handler, int deadlineMs) {
    // One deadline covers the whole frame rather than each read, so a peer that trickles bytes
    // cannot hold the connection past deadlineMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadlineMs);
    ipc::FrameReader reader;
    // A frame may arrive over many recv calls; the reader keeps its partial state between Feed
    // calls.
    std::uint8_t buffer[4096];
    while (reader.Current() != ipc::FrameReader::State::Complete) {
        if (!WaitReadable(fd, deadline)) {
            return Refuse(fd, "no whole request in time");
        }
        // Non-blocking, so a readiness that has already gone away loops back to WaitReadable
        // instead of hanging here.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        // A result of 0 is the peer shutting down before the frame was whole.
        if (got <= 0) {
            return Refuse(fd, "connection ended inside the request");
        }
        if (reader.Feed(buffer, static_cast<std::size_t>(got)) == ipc::FrameReader::State::Refused) {
            return Refuse(fd, reader.RefusalReason());
        }
    }
    // One frame per connection: bytes that already follow it make the request void.
    const ssize_t extra = ::recv(fd, buffer, 1, MSG_DONTWAIT | MSG_PEEK);
    // The peek only looks at bytes that have already arrived. Both 0 (peer closed) and -1 (nothing
    // more yet) let the request through.
    if (extra > 0) {
        return Refuse(fd, "bytes after the request");
    }
    const auto request = shell::ParseAutomationRequest(reader.Text());
    if (!request) {
        return Refuse(fd, "not a request");
    }
    // With no handler the answer is 0.
    const std::uint32_t result = handler ? handler(*request) : 0;
    // The answer is the bare number in ipc::kCountBytes bytes, not a text frame.
    std::uint8_t answer[ipc::kCountBytes];
    ipc::PutNumber(result, answer);
    ::send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
    return ServeOutcome::Answered;
}

// Until this succeeds, Fd() stays negative and ServeOne reports NoConnection.
bool AutomationServer::Open() { return m_endpoint.Open(shell::kAutomationEndpointName); }

ServeOutcome AutomationServer::ServeOne(const AutomationHandler& handler, int waitMs, int deadlineMs) {
    if (m_endpoint.Fd() < 0) {
        return ServeOutcome::NoConnection;
    }
    // waitMs bounds only the wait for a caller; deadlineMs then bounds the reading of its request.
    const Clock::time_point waitEnd = Clock::now() + std::chrono::milliseconds(waitMs);
    if (!WaitReadable(m_endpoint.Fd(), waitEnd)) {
        return ServeOutcome::NoConnection;
    }
    const int fd = m_endpoint.AcceptSameUser();
    if (fd < 0) {
        // A peer of another user was closed by the accept, or the peer gave up already.
        return ServeOutcome::Refused;
    }
    return ServeConnection(fd, handler, deadlineMs);
}

}  // namespace platform::automation
