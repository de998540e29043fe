/*
 * Implements the byte-level test clients. LocalService opens a store in its own temporary folder
 * and starts a DevServer on it. RawConnection wraps one blocking loopback TCP socket, and the free
 * functions send raw requests and pick status and body out of the answers. SendUntilAnswered hands
 * out generated pieces until the service answers, hangs up or the generator runs dry. PostChunked
 * builds a chunked POST on top of it.
 */
#include "tests/devservice/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace devservice::test {

namespace {

// Poll timeout for each wait in SendUntilAnswered before it gives up sending.
constexpr int kPatienceMs = 10'000;

// Chunk size in lowercase hex followed by CRLF; for example 16384 gives "4000\r\n". 32 bytes hold
// any size_t in hex.
std::string ChunkHead(std::size_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx\r\n", size);
    return text;
}

}  // namespace

// With a certificate configured, ServiceBase reports https.
LocalService::LocalService(ServerOptions options) : m_tls(!options.tlsCertificate.empty()) {
    // m_dir is declared before m_store and m_server, so the folder exists when the store opens.
    // Members are destroyed in reverse order, so the folder outlives both.
    m_store = Store::Open(m_dir / "service.db", &m_error);
    // On failure m_server stays null, so Started reports false and Error holds the reason.
    if (!m_store) return;
    m_server = DevServer::Create(*m_store, options, &m_error);
    // Start runs only after Create succeeded.
    if (m_server) m_server->Start();
}

RawConnection::RawConnection(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the socket and sets -1, so Connected reports false and the
    // destructor does not close it a second time.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0) ::close(m_fd);
}

// Loops over partial sends and retries on EINTR. A zero or negative result fails; MSG_NOSIGNAL
// turns a closed peer into an error instead of SIGPIPE.
bool RawConnection::SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Stops on poll timeout, on error, or when recv returns 0 at orderly close. The patience applies
// to each wait, so the total time can exceed it.
std::string RawConnection::ReadToEnd(std::chrono::milliseconds patience) {
    std::string out;
    char buffer[4096];
    while (true) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(patience.count())) <= 0) break;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Returns an empty string when connecting or sending fails; StatusOf then gives 0.
std::string Exchange(int port, std::string_view request) {
    RawConnection connection(port);
    if (!connection.Connected() || !connection.SendAll(request)) return {};
    return connection.ReadToEnd();
}

// "HTTP/1.0 200" is 12 characters, the shortest answer accepted. For "HTTP/1.1 404 Not Found" the
// first space is at 8 and the digits "404" give 404.
int StatusOf(std::string_view answer) {
    if (answer.size() < 12 || answer.substr(0, 5) != "HTTP/") return 0;
    const std::size_t space = answer.find(' ');
    // space + 4 guarantees three characters follow the space.
    if (space == std::string_view::npos || space + 4 > answer.size()) return 0;
    int status = 0;
    for (const char c : answer.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// Everything after the first blank line. A chunked body is returned with its chunk framing intact.
std::string BodyOf(std::string_view answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(answer.substr(end + 4));
}

// An empty first piece sends nothing and goes straight to reading the answer.
Upload SendUntilAnswered(int port, const std::function<std::string()>& next) {
    Upload upload;
    RawConnection connection(port);
    if (!connection.Connected()) return upload;
    std::string pending = next();
    while (!pending.empty()) {
        pollfd p{connection.Fd(), POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, kPatienceMs) <= 0) break;
        // Readable, hung-up or failed means the service has already answered or given up, so
        // sending stops there.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;  // answered or hung up
        // MSG_DONTWAIT turns a full send buffer into EAGAIN, which loops back to poll.
        const ssize_t n = ::send(connection.Fd(), pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        // Counts only the bytes the socket accepted, so a test can see how much got in before the
        // service answered.
        upload.sent += static_cast<std::size_t>(n);
        pending.erase(0, static_cast<std::size_t>(n));
        // The next piece is requested only once the current one is fully sent.
        if (pending.empty()) pending = next();
    }
    // The answer is read however sending ended.
    upload.answer = connection.ReadToEnd();
    return upload;
}

// The body view and the two flags are captured by reference. This is only valid because the lambda
// runs entirely inside SendUntilAnswered.
Upload PostChunked(int port, std::string_view body, bool endless) {
    constexpr std::size_t kChunk = 16 * 1024;
    bool headSent = false;
    bool ended = false;
    return SendUntilAnswered(port, [&]() -> std::string {
        if (!headSent) {
            headSent = true;
            return "POST /mcg/mcg HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n";
        }
        if (!body.empty()) {
            const std::string_view chunk = body.substr(0, kChunk);
            body.remove_prefix(chunk.size());
            return ChunkHead(chunk.size()) + std::string(chunk) + "\r\n";
        }
        // In endless mode the empty piece stops sending without the final "0" chunk, leaving the
        // service to end the exchange. The ended flag keeps the terminator from being sent twice.
        if (endless || ended) return {};
        ended = true;
        return "0\r\n\r\n";
    });
}

}  // namespace devservice::test
