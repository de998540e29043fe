/*
 * Places listening sockets in a vetted per-user folder named after the window text, and finds them
 * again for senders. EndpointFolder checks the name and makes or checks each folder level. Open
 * binds a socket with a fresh time-based name there. EndpointFiles lists the sockets sorted by
 * name, and AcceptSameUser drops peers of other users. A LocalEndpoint owns both its descriptor
 * and its socket file, and Close releases both.
 */
#include "platform/ipc/local_endpoint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths/paths.h"

namespace platform::ipc {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool SafeName(std::string_view name) {
    // The name becomes one folder level, so it may not be empty, "." or "..", or contain a
    // separator or a 0, any of which would lead outside the endpoint folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Creation time in nanoseconds, zero-padded so that names sort by it, then the process
// and a counter for two endpoints of one process in the same tick.
std::string NewSocketName() {
    // Static and atomic, so concurrent Opens within one process get distinct numbers.
    static std::atomic<unsigned> counter{0};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long nanos =
        static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL + static_cast<unsigned long long>(now.tv_nsec);
    char name[64];
    // %020llu pads the time to 20 digits, so comparing names as strings matches comparing the
    // times as numbers.
    std::snprintf(name, sizeof name, "%020llu-%d-%u.sock", nanos, static_cast<int>(::getpid()), counter++);
    return name;
}

}  // namespace

std::filesystem::path EndpointFolder(std::string_view windowText, std::error_code& error) {
    error.clear();
    if (!SafeName(windowText)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    std::filesystem::path folder = paths::RuntimeFolder(error);
    if (error) {
        return {};
    }
    // Each level is made and checked in turn, so the window-text folder always sits inside an
    // already vetted private parent.
    for (const std::string_view part : {std::string_view("relaystrip"), windowText}) {
        folder /= std::string(part);
        if (!paths::PrivateFolder(folder, ::geteuid(), error)) {
            return {};
        }
    }
    return folder;
}

std::vector<std::filesystem::path> EndpointFiles(std::string_view windowText) {
    std::error_code error;
    const std::filesystem::path folder = EndpointFolder(windowText, error);
    std::vector<std::filesystem::path> files;
    if (error) {
        return files;
    }
    // With the error overloads, a failing directory read or stat ends the loop or skips the entry
    // instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".sock" && entry.is_socket(error)) {
            files.push_back(entry.path());
        }
    }
    // All files share one folder, so this orders by file name, whose leading creation time puts
    // the oldest first.
    std::sort(files.begin(), files.end());
    return files;
}

bool PeerIsSameUser(int socketFd) {
    ucred peer {};
    socklen_t size = sizeof peer;
    // SO_PEERCRED reports the peer's credentials. A failed or short answer counts as another user.
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return false;
    }
    return peer.uid == ::geteuid();
}

LocalEndpoint::~LocalEndpoint() { Close(); }

void LocalEndpoint::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

bool LocalEndpoint::Open(std::string_view windowText) {
    // Reopening first closes the old socket and unlinks its file.
    Close();
    std::error_code error;
    const std::filesystem::path folder = EndpointFolder(windowText, error);
    if (error) {
        m_error = "The endpoint folder for \"" + std::string(windowText) + "\" cannot be used: " + error.message();
        return false;
    }
    const std::filesystem::path path = folder / NewSocketName();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        m_error = "The endpoint path \"" + path.string() + "\" is too long for a local socket";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = "No local socket: " + LastError().message();
        return false;
    }
    // m_path is stored only after bind and listen both succeed, so Close unlinks only a path this
    // object listened on.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        m_error = "The endpoint \"" + path.string() + "\" cannot listen: " + LastError().message();
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

int LocalEndpoint::AcceptSameUser() {
    while (m_fd >= 0) {
        const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) {
            // Interrupted or aborted connections are retried. EAGAIN on the non-blocking socket
            // falls through to -1, meaning none waits.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return -1;
        }
        if (PeerIsSameUser(peer)) {
            return peer;
        }
        ::close(peer);
    }
    return -1;
}

}  // namespace platform::ipc
