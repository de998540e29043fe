/*
 * Delivers one frame to the oldest connectable endpoint of a window text and waits for its
 * four-byte answer. SendToFirstEndpoint walks EndpointFiles in order and opens a fresh socket for
 * each file. A refused connection marks a stale file, which is unlinked; other connect failures
 * move on to the next file. The first endpoint that accepts decides the result, whether or not the
 * exchange then succeeds. Sending and receiving never block, and poll bounds each wait by
 * timeoutMs.
 */
#include "platform/ipc/copy_data_sender.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/local_endpoint.h"

namespace platform::ipc {

namespace {

class Socket {
public:
    // Owns the descriptor and closes it on destruction, so every return and continue in the sender
    // loop releases it.
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

enum class Connect { Connected, Stale, Failed };

Connect ConnectTo(const Socket& socket, const std::filesystem::path& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating 0, so a path exactly its size is rejected as well.
    if (path.native().size() >= sizeof address.sun_path) {
        return Connect::Failed;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return Connect::Connected;
    }
    // ECONNREFUSED means a socket file exists but nothing listens on it.
    return errno == ECONNREFUSED ? Connect::Stale : Connect::Failed;
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd entry {fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & events) != 0;
}

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes, int timeoutMs) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. Each stall restarts
        // the full timeoutMs, so a slow exchange can take longer than timeoutMs in total.
        const ssize_t done = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done > 0) {
            sent += static_cast<std::size_t>(done);
        } else if (done < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, timeoutMs)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool ReadAnswer(int fd, std::uint32_t& answer, int timeoutMs) {
    std::uint8_t bytes[kCountBytes];
    std::size_t have = 0;
    while (have < kCountBytes) {
        if (!WaitFor(fd, POLLIN, timeoutMs)) {
            return false;
        }
        const ssize_t got = ::recv(fd, bytes + have, kCountBytes - have, MSG_DONTWAIT);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
    }
    answer = GetNumber(bytes);
    return true;
}

}  // namespace

SendResult SendToFirstEndpoint(std::string_view windowText, std::u16string_view text, int timeoutMs) {
    const std::vector<std::uint8_t> frame = EncodeFrame(text);
    if (frame.empty()) {
        return {SendStatus::TooLong, 0};
    }
    for (const std::filesystem::path& path : EndpointFiles(windowText)) {
        Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.Fd() < 0) {
            return {SendStatus::Failed, 0};
        }
        switch (ConnectTo(socket, path)) {
            case Connect::Stale:
                ::unlink(path.c_str());
                continue;
            case Connect::Failed:
                continue;
            case Connect::Connected:
                break;
        }
        // Once connected, no further endpoint is tried, even when sending or reading fails.
        SendResult result{SendStatus::Failed, 0};
        if (SendAll(socket.Fd(), frame, timeoutMs) && ReadAnswer(socket.Fd(), result.answer, timeoutMs)) {
            result.status = SendStatus::Answered;
        }
        return result;
    }
    return {SendStatus::NoEndpoint, 0};
}

}  // namespace platform::ipc
