/*
 * Runs the dev service's HTTP or HTTPS server on httplib. DevServer is a handle over Impl, an
 * httplib::Server that Setup prepares (TLS context, limits, routes, bound port) before the listen
 * loop runs on its own thread. A worker takes each connection in process_and_close_socket, wraps
 * it in a ConnectionStream and publishes it through the thread-local t_stream. Handlers on that
 * thread use it to record the raw request, read refusals and drop answers. Answers from
 * ServiceLogic may carry a transport fault that SendAnswer acts out.
 */
#include "devservice/dev_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devservice/connection_stream.h"
#include "devservice/files_folder.h"
#include "devservice/service_logic.h"
#include "platform/trace/trace.h"

namespace devservice {

namespace {

// One wait for the peer once the head is in; it also bounds every write's wait.
constexpr std::chrono::milliseconds kIoTimeout{10'000};
constexpr std::string_view kFailedBody = R"(<response failed="true"/>)";
constexpr std::string_view kFilesPrefix = "/files/";
constexpr std::string_view kVideoRelayPath = "/VideoGet/VideoServlet";

// Chunk framing makes a body's raw bytes longer than its content. Half the limit again
// is far more than any real client's framing, and it bounds what a refused upload
// makes the service read and hold.
std::size_t RawBodyLimit(std::size_t maxBodyBytes) {
    // Example: a maxBodyBytes of 1,000,000 allows 1,000,000 + 500,000 + 65,536 = 1,565,536 raw
    // bytes. A limit of 0 still allows 65,536.
    return maxBodyBytes + maxBodyBytes / 2 + 64u * 1024u;
}

// Set only while process_request runs on this worker thread. The handlers run on that thread too,
// so they reach their own connection; they check for null elsewhere.
thread_local ConnectionStream* t_stream = nullptr;

// Needs an exact parameter with no decoding. Example: "/mcg/mcg?x=1&action=sendmms" matches;
// "action=sendmms2" and a percent-escaped form do not.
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

int RefusalStatus(StreamRefusal refusal) {
    switch (refusal) {
        case StreamRefusal::HeadTimedOut: return 408;
        case StreamRefusal::HeadTooLarge: return 431;
        case StreamRefusal::BodyTooLarge: return 413;
        case StreamRefusal::None: break;
    }
    // 0 means no refusal, and callers test it as false.
    return 0;
}

// The answer to a head refused before its request line was whole, which the HTTP layer
// closes without one.
std::string RefusalAnswer(int status) {
    // Any status other than 408 or 431 is named Payload Too Large.
    const char* reason = status == 408 ? "Request Timeout" : status == 431 ? "Request Header Fields Too Large"
                                                                           : "Payload Too Large";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nConnection: close\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(kFailedBody.size()) + "\r\n\r\n" + std::string(kFailedBody);
}

void WriteAll(httplib::Stream& stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = stream.write(bytes.data(), bytes.size());
        // Stops at the first failed or empty write; whatever is left goes unsent.
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

class DevServer::Impl : public httplib::Server {
public:
    Impl(Store& store, const ServerOptions& options) : m_logic(store, options.countryCode), m_options(options) {}

    ~Impl() override {
        if (m_sslCtx != nullptr) SSL_CTX_free(m_sslCtx);
    }

    // TLS is on when either a certificate or a key is given, and both must load and match or Setup
    // fails. One request per connection means each connection's recording, deadline and limits
    // cover exactly one request.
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
        new_task_queue = [workers = std::max(1, m_options.workerThreads)] { return new httplib::ThreadPool(workers); };
        if (!m_options.filesFolder.empty()) {
            m_files = FilesFolder::Open(m_options.filesFolder, error);
            if (!m_files) return false;
            Get("/files/(.*)", [this](const httplib::Request& req, httplib::Response& res) { ServeFile(req, res); });
        }
        Post("/mcg/mcg", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { Handle(req, res, reader); });
        Post(std::string(kVideoRelayPath), [this](const httplib::Request& req, httplib::Response& res,
                                                  const httplib::ContentReader& reader) {
            HandleVideoRelay(req, res, reader);
        });
        // Records the request and turns any stream refusal into its status. Only an empty body is
        // replaced by the failure document.
        set_error_handler([this](const httplib::Request&, httplib::Response& res) {
            Record();
            if (t_stream != nullptr) {
                if (const int status = RefusalStatus(t_stream->Refusal())) res.status = status;
            }
            if (res.body.empty()) res.set_content(std::string(kFailedBody), "text/xml");
        });
        int port;
        // With port 0 the bound port comes back from bind_to_any_port; the error message then
        // shows ":0".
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
        // MarkCounted lets ReadBody and the error handler both call this for one request while it
        // is counted once. The stored copy is the recording at the time of the call: after the
        // body for posts, the head alone for file requests.
        if (t_stream == nullptr || !t_stream->MarkCounted()) return;
        std::lock_guard lock(m_recordMutex);
        m_lastRequest = t_stream->Recorded();
        ++m_requestCount;
    }

    // The body is taken as it arrives and refused the moment it passes the limit, however
    // it is framed: a declared length is checked before reading, a chunked body as it grows.
    // False (and the refusal set on res) when it did not arrive whole.
    bool ReadBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                  std::string& body) {
        bool tooLarge = false;
        // Multipart bodies are not read and end as 400. The comparison never overflows because
        // body.size() never exceeds maxBodyBytes. Example: with a limit of 100, 90 bytes held and
        // a 20-byte piece, 20 > 10 refuses.
        const bool complete = !req.is_multipart_form_data() && reader([&](const char* data, size_t length) {
            if (length > m_options.maxBodyBytes - body.size()) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        Record();
        if (!complete) {
            // A 413 from httplib's own payload limit, this handler's check or the stream's raw
            // limit all give 413; any other incomplete read is 400.
            tooLarge = tooLarge || res.status == 413 ||
                       (t_stream != nullptr && t_stream->Refusal() == StreamRefusal::BodyTooLarge);
            res.status = tooLarge ? 413 : 400;
            res.set_content(std::string(kFailedBody), "text/xml");
        }
        return complete;
    }

    void Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string body;
        if (!ReadBody(req, res, reader, body)) return;
        Answer answer = WantsMms(req.target)
                            ? m_logic.HandleMms(req.get_header_value("login"), req.get_header_value("password"), body)
                            : m_logic.HandleDocument(body);
        SendAnswer(std::move(answer), res);
    }

    // The relay reads its values from the query only; the body ("\r\n") carries nothing.
    void HandleVideoRelay(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string body;
        if (!ReadBody(req, res, reader, body)) return;
        SendAnswer(m_logic.HandleVideoRelay(req.target), res);
    }

    // Writes the answer, or acts out the transport fault it carries.
    void SendAnswer(Answer answer, httplib::Response& res) {
        switch (answer.transportFault) {
            // Holds the worker until released, stopped or stallLimit passes, then drops the
            // answer. The client never gets one, and res is left as it was.
            case Fault::Stall:
                WaitForRelease();
                if (t_stream) t_stream->DropAll();
                return;
            case Fault::CloseConnection:
                // Dropping also skips the TLS close_notify later, so the peer only sees the
                // connection close.
                if (t_stream) t_stream->DropAll();
                return;
            default: break;
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        if (answer.transportFault == Fault::Trickle && !answer.body.empty()) {
            // The provider runs after this method returns, so the body lives in a shared_ptr it
            // captures.
            auto trickled = std::make_shared<std::string>(std::move(answer.body));
            // Pieces are ceil(size / pieces) bytes. Example: 10 bytes in 3 pieces gives 4, 4 and
            // 2, each after a pause. Pause fails once the server is stopping, which ends the body
            // early.
            const std::size_t piece = std::max<std::size_t>(1, (trickled->size() + m_options.tricklePieces - 1) /
                                                                   static_cast<std::size_t>(std::max(1, m_options.tricklePieces)));
            res.set_content_provider(trickled->size(), answer.contentType,
                                     [this, trickled, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (!Pause()) return false;
                                         sink.write(trickled->data() + offset, std::min(piece, length));
                                         return true;
                                     });
            return;
        }
        res.set_content(answer.body, answer.contentType);
    }

    void ServeFile(const httplib::Request& req, httplib::Response& res) {
        Record();
        // The name is the path after "/files/", and Find alone decides what is served; anything it
        // does not return is 404.
        const std::string_view name = std::string_view(req.path).substr(kFilesPrefix.size());
        std::shared_ptr<const ServedFile> file = m_files->Find(name);
        if (!file) {
            res.status = 404;
            return;
        }
        const std::string contentType(ContentTypeFor(name));
        // An empty file is sent as empty content, not through a provider.
        if (file->Size() == 0) {
            res.set_content(std::string(), contentType);
            return;
        }
        res.set_content_provider(file->Size(), contentType,
                                 [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                     char buffer[16 * 1024];
                                     const std::size_t got = file->ReadAt(offset, buffer, std::min(length, sizeof buffer));
                                     if (got == 0) return false;  // the file shrank while it was sent
                                     sink.write(buffer, got);
                                     return true;
                                 });
    }

    void WaitForRelease() {
        std::unique_lock lock(m_stallMutex);
        // Only a ReleaseStalls after this snapshot frees the wait; a stall that starts later waits
        // for the next release. The predicate also covers spurious wakeups.
        const std::uint64_t generation = m_generation;
        m_stallCv.wait_for(lock, m_options.stallLimit, [&] { return m_stopping || m_generation != generation; });
    }

    bool Pause() {
        std::unique_lock lock(m_stallMutex);
        // True when the whole pause passed; false as soon as stopping is set.
        return !m_stallCv.wait_for(lock, m_options.tricklePause, [&] { return m_stopping; });
    }

    void ReleaseStalls() {
        {
            std::lock_guard lock(m_stallMutex);
            // A counter, not a flag, frees exactly the stalls waiting now, with nothing to reset
            // afterwards.
            ++m_generation;
        }
        m_stallCv.notify_all();
    }

    void BeginStop() {
        {
            std::lock_guard lock(m_stallMutex);
            // m_stopping is never cleared, so every later stall and pause ends at once.
            m_stopping = true;
        }
        m_stallCv.notify_all();
    }

    int m_port = 0;
    SSL_CTX* m_sslCtx = nullptr;
    std::thread m_thread;
    // Set when the listen loop returns, so Start stops waiting even if listening fails.
    std::atomic<bool> m_finished{false};
    mutable std::mutex m_recordMutex;
    std::string m_lastRequest;
    std::size_t m_requestCount = 0;

private:
    // The deadline for the head starts when a worker takes the connection and covers the
    // TLS handshake too: a peer that sends a byte now and then holds a worker no longer.
    bool process_and_close_socket(socket_t sock) override {
        const auto headDeadline = std::chrono::steady_clock::now() + m_options.headDeadline;
        SSL* ssl = nullptr;
        // If the socket cannot be made non-blocking or the handshake fails, the connection is
        // closed with no answer.
        bool usable = MakeNonBlocking(sock);
        if (usable && m_sslCtx != nullptr) {
            ssl = AcceptTls(m_sslCtx, sock, headDeadline);
            if (ssl == nullptr) platform::trace::Line(std::string_view("devservice: TLS handshake refused or too slow"));
            usable = ssl != nullptr;
        }
        if (!usable) {
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return false;
        }
        // The record limit covers a full head plus a full body, so a request within the limits is
        // recorded whole.
        const StreamLimits limits{headDeadline, m_options.maxHeadBytes, RawBodyLimit(m_options.maxBodyBytes),
                                  m_options.maxBodyBytes + m_options.maxHeadBytes, kIoTimeout};
        ConnectionStream stream(sock, ssl, limits);
        t_stream = &stream;
        bool closed = false;
        const bool ok = process_request(stream, true, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
        const int refusal = RefusalStatus(stream.Refusal());
        // A refusal the HTTP layer closed without answering gets its status here, unless an answer
        // already went out.
        if (refusal != 0 && !stream.WroteAny()) WriteAll(stream, RefusalAnswer(refusal));
        // Cleared before the stream goes out of scope, so no handler on this thread keeps a
        // dangling pointer.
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
    std::unique_ptr<FilesFolder> m_files;
    std::mutex m_stallMutex;
    std::condition_variable m_stallCv;
    std::uint64_t m_generation = 0;
    bool m_stopping = false;
};

DevServer::DevServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DevServer::~DevServer() {
    Stop();
}

// Returns null when Setup fails, with the reason in error when error is not null.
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
    // A second Start while the thread is joinable does nothing.
    if (m_impl->m_thread.joinable()) return;
    m_impl->m_thread = std::thread([this] { Run(); });
    // stop() only takes effect once the loop runs, so wait until it does.
    while (!m_impl->is_running() && !m_impl->m_finished) std::this_thread::yield();
}

void DevServer::Stop() {
    if (!m_impl) return;
    // Stalled and trickling handlers are woken before the loop stops, so the workers they hold can
    // finish and the join can return.
    m_impl->BeginStop();
    m_impl->stop();
    if (m_impl->m_thread.joinable()) m_impl->m_thread.join();
}

void DevServer::ReleaseStalls() {
    m_impl->ReleaseStalls();
}

std::string DevServer::LastRequest() const {
    // Returns a copy taken under the lock, since workers write it at the same time.
    std::lock_guard lock(m_impl->m_recordMutex);
    return m_impl->m_lastRequest;
}

std::size_t DevServer::RequestCount() const {
    std::lock_guard lock(m_impl->m_recordMutex);
    return m_impl->m_requestCount;
}

}  // namespace devservice
