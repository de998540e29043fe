#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace relaystrip::test {

// A web server on loopback that answers one request with the first part of a picture
// and then sends nothing more, as a slow or stuck site does; it notices when the client
// gives up (closes the connection). The dev service serves its files at full speed, so
// a download that is still running when the test cancels it needs this one.
class StallingWebServer {
public:
    // Announces `announced` bytes and sends `sent` of them.
    StallingWebServer(std::size_t announced, std::size_t sent);
    ~StallingWebServer();
    StallingWebServer(const StallingWebServer&) = delete;
    StallingWebServer& operator=(const StallingWebServer&) = delete;

    bool Started() const { return m_listener >= 0; }
    std::string Url(const std::string& name) const;
    bool RequestSeen() const { return m_requestSeen.load(); }
    bool ClientClosed() const { return m_clientClosed.load(); }

private:
    void Serve();

    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::size_t m_announced;
    std::size_t m_sent;
    std::atomic<bool> m_requestSeen{false};
    std::atomic<bool> m_clientClosed{false};
    std::thread m_thread;
};

}  // namespace relaystrip::test
