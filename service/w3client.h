#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TextTable;

// The synchronous HTTP client every service exchange goes through (libcurl underneath).
// One instance per exchange, used on one thread:
//   Connect(base) -> AddPostArgument / SetContentTypeHeader + SetPostBody -> Request(path)
//   -> Response(...) until 0 -> QueryStatus -> Close.
// Requests are framed as the service expects: "POST <path> HTTP/1.0", "Accept: */*", the
// extra header lines in order, the Content-Type line, the body byte for byte. The proxy
// comes from the environment; HTTPS certificates are always verified (against the system
// store and the one extra CA file of ExtraCertificateFile). Failure texts go to the debug
// trace only.
class W3Client {
public:
    static constexpr int kMethodFormPost = 1;
    static constexpr int kSchemeFtp = 0;
    static constexpr int kSchemeHttp = 1;
    static constexpr int kSchemeHttps = 2;
    static constexpr std::string_view kDefaultContentType =
        "Content-Type: application/x-www-form-urlencoded\r\n";

    // The parts of an address as Connect reads them.
    struct Address {
        std::string scheme;
        std::string user;
        std::string password;
        std::string host;
        std::uint16_t port = 0;
        std::string path;
        int schemeValue = -1;  // kSchemeFtp / kSchemeHttp / kSchemeHttps, -1 for others
    };
    static Address ParseAddress(std::string_view address);

    // timeoutMs is the configured Toolbar.timeout: applied to connecting and to a
    // transfer that stops moving for that long (never to a transfer that keeps moving).
    // A value of 0 or less means the default, 5000.
    explicit W3Client(long timeoutMs);
    virtual ~W3Client();
    W3Client(const W3Client&) = delete;
    W3Client& operator=(const W3Client&) = delete;

    // Takes the address apart and prepares the session; the network is first touched by
    // Request. False for an address without host or with a scheme other than http/https.
    virtual bool Connect(std::string_view address, std::string_view user, std::string_view password,
                         std::string_view agent);

    void AddPostArgument(std::string_view text);                          // unnamed argument
    void AddPostArgument(std::string_view name, std::string_view value);  // name=value
    // A raw body, not owned: it must stay valid until Request returns.
    void SetPostBody(const void* bytes, std::size_t length);
    // The whole Content-Type line with its CR LF ("Content-Type: text/xml \r\n").
    void SetContentTypeHeader(std::u16string_view headerLine);
    void SetContentTypeHeader(std::string_view headerLine);
    // A header line (with or without its CR LF) added to every POST, in order.
    void AddHeader(std::string_view headerLine);

    // Sends the form POST to path (relative to the server root) and waits for the
    // answer's status and headers. An HTTP error status is not a failure.
    bool Request(std::string_view path, int method = kMethodFormPost, const char* referrer = nullptr);

    // Copies the next part of the answer body; 0 at its end or on failure.
    std::size_t Response(void* buffer, std::size_t size);
    // The first digit of the answer's HTTP status (2 for 200-299); 404 when unknown.
    int QueryStatus() const;
    // The raw answer headers (status line first, CR LF separated, ending with an empty
    // line). Returns their length, or 0 when there are none or they do not fit.
    std::size_t QueryHeaders(char* buffer, std::size_t size) const;
    std::string QueryHeaders() const;

    void Close();

    // The extra CA file trusted besides the system store: the one set here, else the
    // file named by RELAYSTRIP_EXTRA_CA, else the user setting "ExtraCAFile" of the
    // toolbar's settings key. An empty path clears the process-wide choice.
    static void SetExtraCertificateFile(const std::filesystem::path& file);
    static std::filesystem::path ExtraCertificateFile();
    static constexpr std::u16string_view kExtraCaSetting = u"ExtraCAFile";

    // The configured time-out (leading digits of the table's Toolbar.timeout).
    static long ConfiguredTimeout(TextTable& texts);

    class Transfer;

private:
    long m_timeoutMs;
    bool m_connected = false;
    Address m_address;
    std::string m_agent;
    std::vector<std::pair<std::string, std::string>> m_arguments;
    const void* m_rawBody = nullptr;
    std::size_t m_rawBodyLength = 0;
    bool m_hasRawBody = false;
    std::string m_contentTypeHeader;
    bool m_hasContentType = false;
    std::vector<std::string> m_extraHeaders;
    Transfer* m_transfer = nullptr;
};

// The download-to-file service (pictures, installers): http and https only, redirects
// followed within those two, certificates verified as for W3Client, the configured
// time-out on connecting and on stalls. The bytes go to a temporary file beside the
// target that is renamed over it when complete; a failed download leaves no file.
// maxBytes bounds what a hostile server can make us write.
bool DownloadToFile(std::string_view url, const std::filesystem::path& target, long timeoutMs,
                    std::uint64_t maxBytes = 512ull * 1024ull * 1024ull);
