/*
 * Serves one HTTP request on a loopback port from a background thread, answering with a 200 header
 * that announces one size and then sending a smaller body and nothing more. The constructor binds,
 * listens and starts the thread; Serve accepts a single client, reads to the end of its headers,
 * sends the short answer and waits until the client closes, setting the flags the tests poll. A
 * pipe lets the destructor wake every wait so the thread returns and can be joined.
 */
#include "tests/composer/stalling_web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace relaystrip::test {

// If the pipe, socket, bind, listen or getsockname step fails, the constructor returns without
// starting a thread or setting the listener.
StallingWebServer::StallingWebServer(std::size_t announced, std::size_t sent) : m_announced(announced), m_sent(sent) {
    if (::pipe(m_wake) != 0) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero so the system picks a free one, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

StallingWebServer::~StallingWebServer() {
    // A byte on the wake pipe makes every pending wait return false, so Serve ends and the join
    // does not block.
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

std::string StallingWebServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

void StallingWebServer::Serve() {
    // Waits for fd to be readable; false when the test ends the server first.
    auto wait = [this](int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // There is no timeout, and a readable wake pipe wins even when fd is readable too.
        return ::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0;
    };
    if (!wait(m_listener)) return;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers; the request itself is not parsed.
    while (request.find("\r\n\r\n") == std::string::npos && wait(client)) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    m_requestSeen = true;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                         std::to_string(m_announced) + "\r\n\r\n";
    // Only m_sent filler bytes follow the header, fewer than the announced length.
    answer.append(m_sent, '\xAB');
    std::string_view rest(answer);
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t put = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (put <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    // Nothing more is sent; the client's close (or reset) ends the wait.
    while (wait(client)) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value an error such as a reset, and both count
        // as the client closing; a wake from the destructor leaves the flag unset.
        if (got <= 0) {
            m_clientClosed = true;
            break;
        }
    }
    ::close(client);
}

}  // namespace relaystrip::test
