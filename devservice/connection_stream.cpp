/*
 * Provides the byte stream the HTTP layer reads and writes for one accepted connection, plain or
 * TLS, on a non-blocking socket where every wait is a bounded poll. read serves small reads from a
 * 4096-byte buffer that Receive fills, and every byte handed out passes through Take. Take keeps a
 * capped copy of the bytes and counts head and body bytes against the limits. Once a limit is
 * crossed the refusal is stored and every later read returns -1. Until the head is whole, waits
 * are also cut at the head deadline.
 */
#include "devservice/connection_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

namespace devservice {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint32_t kHeadEnd = 0x0D0A0D0Au;  // "\r\n\r\n"

// Retries when a signal interrupts poll. The timeout is clamped into an int, so a negative count
// becomes 0 (return at once) instead of poll's endless wait. An error or hang-up that poll reports
// also counts as ready, so the following call sees it.
bool PollFor(int fd, short events, milliseconds timeout) {
    pollfd p{fd, events, 0};
    const int timeoutMs = static_cast<int>(std::clamp<milliseconds::rep>(timeout.count(), 0, INT_MAX));
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// What is left of the time until `deadline`, rounded up so a wait never ends early.
milliseconds Left(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    // A passed deadline gives exactly 0, which the callers read as no time left.
    if (left <= Clock::duration::zero()) return milliseconds(0);
    return std::chrono::ceil<milliseconds>(left);
}

// On a failed lookup or an address family other than IPv4 and IPv6, ip ends empty and port 0,
// since text starts zeroed.
void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ip.clear();
    port = 0;
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// The poll events an unfinished TLS call waits for; 0 when the call failed for good.
short TlsWants(SSL* ssl, int rc) {
    switch (SSL_get_error(ssl, rc)) {
        case SSL_ERROR_WANT_READ:
            return POLLIN;
        case SSL_ERROR_WANT_WRITE:
            return POLLOUT;
        default:
            return 0;
    }
}

}  // namespace

bool MakeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Each SSL_accept that would block polls for the direction OpenSSL asks for, but only for the time
// left until the deadline. A hard failure, no time left or a poll timeout ends the loop. The error
// queue is then cleared so no later OpenSSL call on this worker thread sees stale errors.
SSL* AcceptTls(SSL_CTX* context, int fd, Clock::time_point deadline) {
    SSL* ssl = SSL_new(context);
    // SSL_free accepts nullptr, so one path covers both a failed SSL_new and a failed SSL_set_fd.
    if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return nullptr;
    }
    while (true) {
        const int rc = SSL_accept(ssl);
        if (rc == 1) return ssl;
        const short wants = TlsWants(ssl, rc);
        const milliseconds left = Left(deadline);
        if (wants == 0 || left.count() == 0 || !PollFor(fd, wants, left)) break;
    }
    SSL_free(ssl);
    ERR_clear_error();
    return nullptr;
}

ConnectionStream::ConnectionStream(int fd, SSL* ssl, const StreamLimits& limits)
    : m_fd(fd), m_ssl(ssl), m_limits(limits) {}

bool ConnectionStream::is_readable() const {
    // Bytes already buffered here, or already decrypted inside OpenSSL, may not show on the
    // socket, so they count as readable without a poll.
    if (m_bufferBegin < m_bufferEnd) return true;
    if (m_ssl != nullptr && SSL_pending(m_ssl) > 0) return true;
    const milliseconds wait =
        m_headDone ? m_limits.ioTimeout : std::min(m_limits.ioTimeout, Left(m_limits.headDeadline));
    return PollFor(m_fd, POLLIN, wait);
}

bool ConnectionStream::is_writable() const { return PollFor(m_fd, POLLOUT, m_limits.ioTimeout); }

bool ConnectionStream::WaitFor(short events, bool boundByHead) {
    if (!boundByHead || m_headDone) return PollFor(m_fd, events, m_limits.ioTimeout);
    const milliseconds left = Left(m_limits.headDeadline);
    if (left.count() > 0 && PollFor(m_fd, events, std::min(m_limits.ioTimeout, left))) return true;
    // Time is checked again after the wait, so HeadTimedOut is set only when the deadline has
    // truly passed; a plain ioTimeout fails with no refusal.
    if (Left(m_limits.headDeadline).count() == 0) m_refusal = StreamRefusal::HeadTimedOut;
    return false;
}

// The HTTP layer reads the head a byte at a time; the buffer saves a system call per byte.
ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // After a refusal every read fails, so the HTTP layer stops and the caller can answer with the
    // refusal status.
    if (m_refusal != StreamRefusal::None) return -1;
    if (m_bufferBegin == m_bufferEnd) {
        // A read at least as large as the buffer skips it and lands straight in the caller's
        // memory, but it still passes through Take. If Take refuses, the bytes are dropped and -1
        // is returned.
        if (size >= m_buffer.size()) {
            const ssize_t n = Receive(ptr, size);
            return (n > 0 && !Take(ptr, static_cast<std::size_t>(n))) ? -1 : n;
        }
        const ssize_t n = Receive(m_buffer.data(), m_buffer.size());
        // A peer close (0) or an error (-1) passes straight back, and the buffer stays empty.
        if (n <= 0) return n;
        m_bufferBegin = 0;
        m_bufferEnd = static_cast<std::size_t>(n);
    }
    // Example: the buffer holds 300 bytes and the HTTP layer asks for 1. It gets 1 byte, and the
    // other 299 serve later calls without another recv.
    const std::size_t count = std::min(size, m_bufferEnd - m_bufferBegin);
    std::memcpy(ptr, m_buffer.data() + m_bufferBegin, count);
    m_bufferBegin += count;
    return Take(ptr, count) ? static_cast<ssize_t>(count) : -1;
}

ssize_t ConnectionStream::Receive(char* ptr, size_t size) {
    // SSL_read takes an int, so one call asks for at most INT_MAX bytes.
    const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
    ssize_t n;
    while (true) {
        short wants = POLLIN;
        if (m_ssl != nullptr) {
            const int got = SSL_read(m_ssl, ptr, want);
            if (got > 0) {
                n = got;
                break;
            }
            // A TLS close_notify maps to 0, the same as a plain end of stream.
            if (SSL_get_error(m_ssl, got) == SSL_ERROR_ZERO_RETURN) return 0;
            wants = TlsWants(m_ssl, got);
            if (wants == 0) {
                ERR_clear_error();
                return -1;
            }
        } else {
            n = ::recv(m_fd, ptr, static_cast<size_t>(want), 0);
            if (n >= 0) break;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
        // A TLS read may have to wait for the socket to become writable, so the poll uses the
        // direction TLS reports. Each wait is bounded by the head deadline while the head is
        // incomplete.
        if (!WaitFor(wants, true)) return -1;
    }
    return n;
}

// Records what the HTTP layer was handed and holds it against the limits. The head is
// handed out a byte at a time, so its end is seen where it is.
bool ConnectionStream::Take(const char* data, std::size_t size) {
    // Recording comes before the checks, so the copy also holds the bytes that caused a refusal,
    // up to recordLimit.
    if (m_recorded.size() < m_limits.recordLimit) {
        m_recorded.append(data, std::min(size, m_limits.recordLimit - m_recorded.size()));
    }
    std::size_t i = 0;
    if (!m_headDone && Left(m_limits.headDeadline).count() == 0) {
        m_refusal = StreamRefusal::HeadTimedOut;
        return false;
    }
    // The scan stops at the byte that completes the head, so i marks where the body starts in this
    // piece. Example: in a 10-byte piece whose 6th byte ends the head, 6 bytes count as head and 4
    // as body.
    while (!m_headDone && i < size) {
        m_lastFour = (m_lastFour << 8) | static_cast<unsigned char>(data[i++]);
        ++m_headBytes;
        m_headDone = m_lastFour == kHeadEnd;
    }
    if (!m_headDone && m_headBytes > m_limits.maxHeadBytes) {
        m_refusal = StreamRefusal::HeadTooLarge;
        return false;
    }
    m_bodyBytes += size - i;
    if (m_bodyBytes > m_limits.maxBodyBytes) {
        m_refusal = StreamRefusal::BodyTooLarge;
        return false;
    }
    return true;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    // After DropAll every write reports full success without sending. The HTTP layer finishes as
    // if it had answered while the peer gets nothing.
    if (m_dropAll) return static_cast<ssize_t>(size);
    // An HTTP/1.0 client is never sent an interim "100 Continue".
    if (!m_wroteAny && IsHttp10() && std::string_view(ptr, size).rfind("HTTP/1.1 100 ", 0) == 0) {
        return static_cast<ssize_t>(size);
    }
    m_wroteAny = true;
    while (true) {
        short wants = POLLOUT;
        if (m_ssl != nullptr) {
            const int n = SSL_write(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
            if (n > 0) return n;
            wants = TlsWants(m_ssl, n);
            if (wants == 0) {
                ERR_clear_error();
                return -1;
            }
        } else {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A short write returns its
            // count, and the caller writes the rest.
            const ssize_t n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
        // Writes are not bound by the head deadline; each wait gets the full ioTimeout.
        if (!WaitFor(wants, false)) return -1;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { AddressOf(m_fd, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { AddressOf(m_fd, false, ip, port); }

bool ConnectionStream::MarkCounted() {
    if (m_counted) return false;
    m_counted = true;
    return true;
}

bool ConnectionStream::IsHttp10() const {
    // The first recorded line is the request line. Example: "GET / HTTP/1.0\r\n" ends in HTTP/1.0.
    // A request line that is not yet recorded whole gives false.
    const std::size_t eol = m_recorded.find("\r\n");
    return eol != std::string::npos && eol >= 8 && m_recorded.compare(eol - 8, 8, "HTTP/1.0") == 0;
}

}  // namespace devservice
