#include "devservice/dev_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devservice/service_logic.h"
#include "platform/trace/trace.h"

namespace devservice {

namespace {

constexpr int kIoTimeoutMs = 10'000;

bool PollFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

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

// One connection's byte stream (plain or TLS) that keeps a copy of everything read, so
// the service can show a test the request exactly as it arrived.
class RecordingStream : public httplib::Stream {
public:
    RecordingStream(int fd, SSL* ssl, std::size_t recordLimit) : m_fd(fd), m_ssl(ssl), m_recordLimit(recordLimit) {}

    bool is_readable() const override {
        if (m_ssl != nullptr && SSL_pending(m_ssl) > 0) return true;
        return PollFor(m_fd, POLLIN, kIoTimeoutMs);
    }
    bool is_writable() const override { return PollFor(m_fd, POLLOUT, kIoTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        const int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
        ssize_t n;
        if (m_ssl != nullptr) {
            n = SSL_read(m_ssl, ptr, want);
            if (n <= 0) return -1;
        } else {
            do {
                n = ::recv(m_fd, ptr, static_cast<size_t>(want), 0);
            } while (n < 0 && errno == EINTR);
        }
        if (n > 0 && m_recorded.size() < m_recordLimit) {
            m_recorded.append(ptr, std::min(static_cast<size_t>(n), m_recordLimit - m_recorded.size()));
        }
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (m_dropAll) return static_cast<ssize_t>(size);
        // An HTTP/1.0 client is never sent an interim "100 Continue".
        if (!m_wroteAny && IsHttp10() && std::string_view(ptr, size).rfind("HTTP/1.1 100 ", 0) == 0) {
            return static_cast<ssize_t>(size);
        }
        m_wroteAny = true;
        if (!is_writable()) return -1;
        if (m_ssl != nullptr) {
            const int n = SSL_write(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : -1;
        }
        ssize_t n;
        do {
            n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

    const std::string& Recorded() const { return m_recorded; }
    void DropAll() { m_dropAll = true; }
    bool Dropped() const { return m_dropAll; }

private:
    bool IsHttp10() const {
        const std::size_t eol = m_recorded.find("\r\n");
        return eol != std::string::npos && eol >= 8 && m_recorded.compare(eol - 8, 8, "HTTP/1.0") == 0;
    }

    int m_fd;
    SSL* m_ssl;
    std::size_t m_recordLimit;
    std::string m_recorded;
    bool m_dropAll = false;
    bool m_wroteAny = false;
};

thread_local RecordingStream* t_stream = nullptr;

bool WantsMms(const std::string& target) {
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return false;
    std::string_view query(target);
    query.remove_prefix(q + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        if (query.substr(0, amp) == "action=sendmms") return true;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return false;
}

}  // namespace

class DevServer::Impl : public httplib::Server {
public:
    Impl(Store& store, const ServerOptions& options) : m_logic(store, options.countryCode), m_options(options) {}

    ~Impl() override {
        if (m_sslCtx != nullptr) SSL_CTX_free(m_sslCtx);
    }

    bool Setup(std::string* error) {
        if (!m_options.tlsCertificate.empty() || !m_options.tlsKey.empty()) {
            m_sslCtx = SSL_CTX_new(TLS_server_method());
            if (m_sslCtx == nullptr ||
                SSL_CTX_use_certificate_chain_file(m_sslCtx, m_options.tlsCertificate.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(m_sslCtx, m_options.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_check_private_key(m_sslCtx) != 1) {
                if (error) *error = "cannot use the TLS certificate or key";
                return false;
            }
            SSL_CTX_set_min_proto_version(m_sslCtx, TLS1_2_VERSION);
        }
        set_payload_max_length(m_options.maxBodyBytes);
        set_keep_alive_max_count(1);
        if (!m_options.filesFolder.empty() && !set_mount_point("/files", m_options.filesFolder.string())) {
            if (error) *error = "cannot serve the folder " + m_options.filesFolder.string();
            return false;
        }
        Post("/mcg/mcg", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
        set_error_handler([this](const httplib::Request&, httplib::Response& res) {
            Record();
            if (res.body.empty()) res.set_content(R"(<response failed="true"/>)", "text/xml");
        });
        int port;
        if (m_options.port == 0) {
            port = bind_to_any_port(m_options.host);
        } else {
            port = bind_to_port(m_options.host, m_options.port) ? m_options.port : -1;
        }
        if (port <= 0) {
            if (error) *error = "cannot listen on " + m_options.host + ":" + std::to_string(m_options.port);
            return false;
        }
        m_port = port;
        return true;
    }

    void Record() {
        if (t_stream == nullptr) return;
        std::lock_guard lock(m_recordMutex);
        m_lastRequest = t_stream->Recorded();
        ++m_requestCount;
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        Record();
        Answer answer = WantsMms(req.target)
                            ? m_logic.HandleMms(req.get_header_value("login"), req.get_header_value("password"), req.body)
                            : m_logic.HandleDocument(req.body);
        switch (answer.transportFault) {
            case Fault::Stall:
                WaitForRelease();
                if (t_stream) t_stream->DropAll();
                return;
            case Fault::CloseConnection:
                if (t_stream) t_stream->DropAll();
                return;
            default: break;
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        if (answer.transportFault == Fault::Trickle && !answer.body.empty()) {
            auto body = std::make_shared<std::string>(std::move(answer.body));
            const std::size_t piece = std::max<std::size_t>(1, (body->size() + m_options.tricklePieces - 1) /
                                                                   static_cast<std::size_t>(std::max(1, m_options.tricklePieces)));
            res.set_content_provider(body->size(), answer.contentType,
                                     [this, body, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (!Pause()) return false;
                                         sink.write(body->data() + offset, std::min(piece, length));
                                         return true;
                                     });
            return;
        }
        res.set_content(answer.body, answer.contentType);
    }

    void WaitForRelease() {
        std::unique_lock lock(m_stallMutex);
        const std::uint64_t generation = m_generation;
        m_stallCv.wait_for(lock, m_options.stallLimit, [&] { return m_stopping || m_generation != generation; });
    }

    bool Pause() {
        std::unique_lock lock(m_stallMutex);
        return !m_stallCv.wait_for(lock, m_options.tricklePause, [&] { return m_stopping; });
    }

    void ReleaseStalls() {
        {
            std::lock_guard lock(m_stallMutex);
            ++m_generation;
        }
        m_stallCv.notify_all();
    }

    void BeginStop() {
        {
            std::lock_guard lock(m_stallMutex);
            m_stopping = true;
        }
        m_stallCv.notify_all();
    }

    int m_port = 0;
    SSL_CTX* m_sslCtx = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};
    mutable std::mutex m_recordMutex;
    std::string m_lastRequest;
    std::size_t m_requestCount = 0;

private:
    bool process_and_close_socket(socket_t sock) override {
        timeval tv{kIoTimeoutMs / 1000, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        SSL* ssl = nullptr;
        if (m_sslCtx != nullptr) {
            ssl = SSL_new(m_sslCtx);
            if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1 || SSL_accept(ssl) != 1) {
                platform::trace::Line(std::string_view("devservice: TLS handshake refused"));
                ERR_clear_error();
                SSL_free(ssl);
                ::shutdown(sock, SHUT_RDWR);
                ::close(sock);
                return false;
            }
        }
        RecordingStream stream(sock, ssl, m_options.maxBodyBytes + 64 * 1024);
        t_stream = &stream;
        bool closed = false;
        const bool ok = process_request(stream, true, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
        t_stream = nullptr;
        if (ssl != nullptr) {
            if (!stream.Dropped()) SSL_shutdown(ssl);
            SSL_free(ssl);
            ERR_clear_error();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    ServiceLogic m_logic;
    ServerOptions m_options;
    std::mutex m_stallMutex;
    std::condition_variable m_stallCv;
    std::uint64_t m_generation = 0;
    bool m_stopping = false;
};

DevServer::DevServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DevServer::~DevServer() {
    Stop();
}

std::unique_ptr<DevServer> DevServer::Create(Store& store, const ServerOptions& options, std::string* error) {
    auto impl = std::make_unique<Impl>(store, options);
    if (!impl->Setup(error)) return nullptr;
    return std::unique_ptr<DevServer>(new DevServer(std::move(impl)));
}

int DevServer::Port() const {
    return m_impl->m_port;
}

bool DevServer::IsTls() const {
    return m_impl->m_sslCtx != nullptr;
}

void DevServer::Run() {
    m_impl->listen_after_bind();
    m_impl->m_finished = true;
}

void DevServer::Start() {
    if (m_impl->m_thread.joinable()) return;
    m_impl->m_thread = std::thread([this] { Run(); });
    // stop() only takes effect once the loop runs, so wait until it does.
    while (!m_impl->is_running() && !m_impl->m_finished) std::this_thread::yield();
}

void DevServer::Stop() {
    if (!m_impl) return;
    m_impl->BeginStop();
    m_impl->stop();
    if (m_impl->m_thread.joinable()) m_impl->m_thread.join();
}

void DevServer::ReleaseStalls() {
    m_impl->ReleaseStalls();
}

std::string DevServer::LastRequest() const {
    std::lock_guard lock(m_impl->m_recordMutex);
    return m_impl->m_lastRequest;
}

std::size_t DevServer::RequestCount() const {
    std::lock_guard lock(m_impl->m_recordMutex);
    return m_impl->m_requestCount;
}

}  // namespace devservice
