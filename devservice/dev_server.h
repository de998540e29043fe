#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "devservice/store.h"

// The dev service's HTTP(S) side: "mcg/mcg" for documents and MMS, "/files/" for
// downloads from a folder, one request per connection as the toolbar's HTTP/1.0 asks.
namespace devservice {

struct ServerOptions {
    std::string host = "127.0.0.1";  // loopback unless told otherwise
    int port = 0;                    // 0 picks a free port
    std::filesystem::path tlsCertificate;  // both set: HTTPS
    std::filesystem::path tlsKey;
    std::filesystem::path filesFolder;     // served under /files/ when set
    std::string countryCode = "+351";
    std::size_t maxBodyBytes = 16u * 1024u * 1024u;  // larger bodies are refused with 413
    // The request line and headers must arrive whole within this time and size (408 and
    // 431 otherwise), so that slow or endless heads cannot hold every worker.
    std::chrono::milliseconds headDeadline{10'000};
    std::size_t maxHeadBytes = 64u * 1024u;
    int workerThreads = 8;  // connections served at once; later ones wait their turn
    // Pause between the pieces of a trickled answer (kept well below any time-out the
    // tests use, so the answer keeps moving).
    std::chrono::milliseconds tricklePause{150};
    int tricklePieces = 8;
    // A stalled answer is released by ReleaseStalls, Stop, or at the latest after this.
    std::chrono::seconds stallLimit{600};
};

class DevServer {
public:
    // Binds the port at once (so Port() is known before Run). nullptr and a reason on
    // failure: unreadable certificate, port taken.
    static std::unique_ptr<DevServer> Create(Store& store, const ServerOptions& options, std::string* error);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    int Port() const;
    bool IsTls() const;

    void Run();    // serves until Stop, on the calling thread
    void Start();  // serves on a thread of its own
    void Stop();   // releases stalls, stops serving and joins the thread

    void ReleaseStalls();
    // The bytes of the last request as they arrived (request line, headers, body).
    std::string LastRequest() const;
    // How many requests reached the service since it started.
    std::size_t RequestCount() const;

    class Impl;

private:
    explicit DevServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Writes a throwaway self-signed certificate for 127.0.0.1 and localhost and its key
// (PEM). The certificate is its own authority, so it is also the extra CA file a
// client needs to trust the service.
bool WriteSelfSignedCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key,
                                std::string* error);

}  // namespace devservice
