#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// One connection's byte stream (plain or TLS) as the dev service reads it. It keeps a
// copy of everything read, so a test can see the request exactly as it arrived, and it
// holds the limits a hostile client must not get past: the request line and headers
// must arrive whole by a deadline and within a size, and the body may not run on
// without end. The socket is non-blocking, so every wait is a poll with a bound.
namespace devservice {

enum class StreamRefusal {
    None,
    HeadTimedOut,  // request line and headers still incomplete at the deadline
    HeadTooLarge,
    BodyTooLarge,
};

struct StreamLimits {
    std::chrono::steady_clock::time_point headDeadline;
    std::size_t maxHeadBytes = 0;
    // Raw bytes after the head, chunk framing included.
    std::size_t maxBodyBytes = 0;
    std::size_t recordLimit = 0;
    std::chrono::milliseconds ioTimeout{10'000};  // one wait for the peer, once the head is in
};

class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int fd, SSL* ssl, const StreamLimits& limits);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fd; }

    const std::string& Recorded() const { return m_recorded; }
    StreamRefusal Refusal() const { return m_refusal; }
    bool WroteAny() const { return m_wroteAny; }
    // Whatever is written from now on is dropped (an answer that must never arrive).
    void DropAll() { m_dropAll = true; }
    bool Dropped() const { return m_dropAll; }
    // True the first time only: one request is counted once, however many handlers see it.
    bool MarkCounted();

private:
    bool IsHttp10() const;
    ssize_t Receive(char* ptr, size_t size);
    bool Take(const char* data, std::size_t size);
    bool WaitFor(short events, bool boundByHead);

    int m_fd;
    SSL* m_ssl;
    StreamLimits m_limits;
    std::string m_recorded;
    std::array<char, 4096> m_buffer{};
    std::size_t m_bufferBegin = 0;
    std::size_t m_bufferEnd = 0;
    bool m_headDone = false;
    std::uint32_t m_lastFour = 0;
    std::size_t m_headBytes = 0;
    std::size_t m_bodyBytes = 0;
    StreamRefusal m_refusal = StreamRefusal::None;
    bool m_dropAll = false;
    bool m_wroteAny = false;
    bool m_counted = false;
};

// The server side of a TLS handshake on a non-blocking socket, finished by the
// deadline; nullptr when the peer fails it or is too slow.
SSL* AcceptTls(SSL_CTX* context, int fd, std::chrono::steady_clock::time_point deadline);

// Makes a socket non-blocking; false on failure.
bool MakeNonBlocking(int fd);

}  // namespace devservice
