#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devservice/dev_server.h"
#include "devservice/store.h"
#include "tests/support/temp_dir.h"

// Byte-level clients for what the toolbar's HTTP layer would never send: slow heads,
// endless chunked bodies, paths with encoded NULs. Every wait is bounded.
namespace devservice::test {

// A dev service with options of the test's choosing, on a store in a folder of its own.
class LocalService {
public:
    explicit LocalService(ServerOptions options = {});
    bool Started() const { return m_server != nullptr; }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_server ? m_server->Port() : 0; }
    std::string ServiceBase() const {
        return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + "/";
    }

private:
    bool m_tls;
    relaystrip::test::TempDir m_dir;
    std::string m_error;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<DevServer> m_server;
};

// A blocking loopback connection; closed with the object.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    bool SendAll(std::string_view bytes);
    // Everything until the peer closes, waiting at most `patience` for each piece.
    std::string ReadToEnd(std::chrono::milliseconds patience = std::chrono::seconds(10));

private:
    int m_fd = -1;
};

// Sends the request whole and returns the answer.
std::string Exchange(int port, std::string_view request);

// The status code of an HTTP answer; 0 when there is none.
int StatusOf(std::string_view answer);
std::string BodyOf(std::string_view answer);

struct Upload {
    std::string answer;
    std::size_t sent = 0;  // bytes the socket took before the service answered
};

// Sends the pieces `next` hands out, one after the other, until it hands out an empty
// one or the service answers or hangs up; then reads the answer.
Upload SendUntilAnswered(int port, const std::function<std::string()>& next);

// A POST of `body` in chunks ("Transfer-Encoding: chunked"); without the final chunk
// when `endless`, so that only the service can end the exchange.
Upload PostChunked(int port, std::string_view body, bool endless);

}  // namespace devservice::test
