/*
 * Speaks HTTP and HTTPS through libcurl for the service client and for package downloads. W3Client
 * keeps a parsed address, arguments and headers from Connect and the setters, builds one form POST
 * in Request and keeps the resulting Transfer, from which Response pulls the body and QueryStatus
 * and QueryHeaders read the answer. Transfer drives a single easy handle inside a multi handle so
 * control returns between steps, buffering or writing received bytes and watching for stalls.
 * DownloadToFile reuses Transfer to fill a temporary file that is renamed into place only when
 * complete. The extra CA file is process-wide state behind a mutex.
 */
#include "service/w3client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "config/settings_key.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "platform/trace/trace.h"
#include "service/protocol.h"
#include "platform/text/ascii_case.h"

namespace {

using platform::text::StartsWithIgnoringAsciiCase;

using Clock = std::chrono::steady_clock;

// Used wherever a caller gives a time-out of zero or less.
constexpr long kDefaultTimeoutMs = 5000;
// Upper bound on unread body bytes kept for Response; at this size OnWrite pauses libcurl, and
// Take resumes it once the reader has drained below it.
constexpr std::size_t kMaxPendingBytes = 256 * 1024;
// Cap on the stored header block; OnHeader refuses a line that would pass it, which makes libcurl
// abort the transfer.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Pump wakes at least this often to check the stall clock, or sooner when the time-out itself is
// shorter.
constexpr long kPollSliceMs = 50;

// Written by SetExtraCertificateFile and read by ExtraCertificateFile, possibly on different
// threads, hence the mutex.
std::mutex g_extraCaMutex;
std::filesystem::path g_extraCaFile;

// Trace("connect failed...", "no host or port") writes "W3Client: connect failed... (no host or
// port)"; an empty detail adds no parentheses.
void Trace(std::string_view text, std::string_view detail = {}) {
    std::string line = "W3Client: ";
    line += text;
    if (!detail.empty()) {
        line += " (";
        line += detail;
        line += ")";
    }
    platform::trace::Line(std::string_view(line));
}

void GlobalInit() {
    static std::once_flag once;
    // curl_global_init must run once before any handle is made; call_once lets every client and
    // download call this from any thread.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

// Loads the extra CA file into the TLS context's store, next to the system's
// certificates that libcurl has already put there.
CURLcode AddExtraCertificate(CURL*, void* sslContext, void* userData) {
    const auto* file = static_cast<const std::string*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // A load failure is only traced, and OpenSSL's error queue is cleared so the stale error is
    // not picked up by a later call on this thread; returning CURLE_OK lets the transfer go on
    // with the system certificates alone.
    if (store == nullptr || X509_STORE_load_file(store, file->c_str()) != 1) {
        Trace("extra CA file could not be read");
        ERR_clear_error();
    }
    return CURLE_OK;
}

}  // namespace

// One libcurl transfer driven step by step, so that Request can return once the
// answer's headers are in and Response can pull the body piece by piece. The time-out
// is enforced here: connecting by libcurl, a stall (no byte moved either way) by Pump.
class W3Client::Transfer {
public:
    // curl_easy_init or curl_multi_init may return null; Valid reports it, and the destructor
    // checks each handle before releasing it.
    explicit Transfer(long timeoutMs) : m_timeoutMs(timeoutMs) {
        m_easy = curl_easy_init();
        m_multi = curl_multi_init();
    }
    ~Transfer() {
        // The easy handle must leave the multi handle before either is cleaned up; m_added tells
        // whether it is still in.
        if (m_multi != nullptr && m_easy != nullptr && m_added) curl_multi_remove_handle(m_multi, m_easy);
        if (m_easy != nullptr) curl_easy_cleanup(m_easy);
        if (m_multi != nullptr) curl_multi_cleanup(m_multi);
        curl_slist_free_all(m_headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool Valid() const { return m_easy != nullptr && m_multi != nullptr; }
    CURL* Easy() const { return m_easy; }

    // Lines are only collected here; SetCommonOptions hands the list to libcurl, so every
    // AddHeaderLine call must come before it.
    void AddHeaderLine(const std::string& line) { m_headers = curl_slist_append(m_headers, line.c_str()); }

    // Options every transfer shares: callbacks, time-out on connecting, certificate
    // checks with the extra CA file, no signals.
    void SetCommonOptions() {
        // No signals, since transfers run on worker threads; the connect time-out is libcurl's,
        // while stalls after connecting are caught by Pump.
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, m_timeoutMs);
        // Both the peer certificate and the host name are checked; 2 is the value that requires
        // the name to match.
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        // Progress must be enabled for OnProgress to be called at all, and OnProgress keeps the
        // stall clock moving while bytes are sent.
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
        const std::filesystem::path extra = W3Client::ExtraCertificateFile();
        if (!extra.empty()) {
            // The member copy keeps the string whose address libcurl passes to AddExtraCertificate
            // alive for the whole transfer.
            m_extraCa = extra.string();
            curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCertificate);
            curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_DATA, &m_extraCa);
        }
        // Set only when some line was added; DownloadToFile adds none and sends libcurl's default
        // headers.
        if (m_headers != nullptr) curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    }

    // Writes the body to a file instead of keeping it for Response.
    void SinkToFile(std::FILE* file, std::uint64_t maxBytes) {
        // Must be set before Start: from then on OnWrite counts and writes bytes to the file and
        // never buffers them.
        m_file = file;
        m_maxBytes = maxBytes;
    }

    bool Start() {
        // The stall clock starts here, so time spent setting options does not count.
        m_lastMove = Clock::now();
        m_added = curl_multi_add_handle(m_multi, m_easy) == CURLM_OK;
        return m_added;
    }

    // Runs the transfer until `enough` holds or it ends. Returns false when it ended
    // with an error (kept in Result).
    bool Pump(const std::function<bool()>& enough) {
        while (true) {
            int running = 0;
            if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
                // A multi-handle error ends the transfer with a generic code, since no easy-handle
                // result exists.
                Finish(CURLE_FAILED_INIT);
                return false;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) Finish(msg->data.result);
            }
            // Completion is checked before enough, so a transfer that ended with an error is
            // reported as failed even when the caller's condition already holds.
            if (m_done) return m_result == CURLE_OK;
            if (enough()) return true;
            // While paused, silence comes from the reader and not the network, so it never counts
            // as a stall. With a 5000 ms time-out, 5000 ms without a body byte, header or progress
            // change ends the transfer as timed out.
            if (!m_paused && Clock::now() - m_lastMove > std::chrono::milliseconds(m_timeoutMs)) {
                Finish(CURLE_OPERATION_TIMEDOUT);
                Trace("transfer stalled past the time-out");
                return false;
            }
            // Waits for socket activity for at most 50 ms, or for the time-out if that is smaller,
            // before the next round.
            curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(std::min(kPollSliceMs, m_timeoutMs)), nullptr);
        }
    }

    bool HeadersDone() const { return m_headersDone; }
    bool Done() const { return m_done; }
    CURLcode Result() const { return m_result; }
    // libcurl's own error buffer is more specific when filled; otherwise the code's generic text
    // is used.
    const char* ErrorText() const { return m_errorText[0] ? m_errorText : curl_easy_strerror(m_result); }
    const std::string& Headers() const { return m_headerBlock; }
    bool Overflowed() const { return m_overflow; }

    std::size_t Available() const { return m_pending.size() - m_pendingOffset; }

    // Copies at most size unread bytes and advances the offset instead of erasing, so reading a
    // large buffer piece by piece does not move the rest each time.
    std::size_t Take(void* buffer, std::size_t size) {
        const std::size_t n = std::min(size, Available());
        std::memcpy(buffer, m_pending.data() + m_pendingOffset, n);
        m_pendingOffset += n;
        // Once fully read, the buffer is reset so that consumed bytes do not accumulate.
        if (m_pendingOffset == m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
        }
        // Resuming restarts the stall clock because the paused time was the reader's; libcurl then
        // delivers again the data it was refused.
        if (m_paused && Available() < kMaxPendingBytes) {
            m_paused = false;
            m_lastMove = Clock::now();
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
        }
        return n;
    }

private:
    void Finish(CURLcode result) {
        // Only the first outcome counts: a later message or time-out cannot overwrite it.
        if (m_done) return;
        m_done = true;
        m_result = result;
        if (m_added) {
            curl_multi_remove_handle(m_multi, m_easy);
            m_added = false;
        }
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        t->m_lastMove = Clock::now();
        if (t->m_file != nullptr) {
            t->m_written += n;
            // With maxBytes 100, writes of 60 and 50 bytes bring m_written to 110, so the second
            // write aborts and the file keeps 60 bytes.
            if (t->m_written > t->m_maxBytes) {
                t->m_overflow = true;
                return 0;  // aborts the transfer
            }
            // A short fwrite returns less than n, which libcurl also treats as an error that ends
            // the transfer.
            return std::fwrite(data, 1, n, t->m_file);
        }
        // At the cap the data is refused with a pause; libcurl keeps it and hands it over again
        // after Take resumes the handle.
        if (t->Available() >= kMaxPendingBytes) {
            t->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        t->m_pending.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        const std::string_view line(data, n);
        t->m_lastMove = Clock::now();
        // Each status line starts a new answer, so a 100 Continue block is cleared when the final
        // status line arrives.
        if (line.rfind("HTTP/", 0) == 0) {
            t->m_headerBlock.clear();  // a new answer: an interim "100 Continue" is dropped
            t->m_headersDone = false;
        }
        // Returning fewer bytes than given makes libcurl fail the transfer.
        if (t->m_headerBlock.size() + n > kMaxHeaderBytes) return 0;
        t->m_headerBlock.append(line);
        // The blank line ends a header block; only a final, non-1xx answer marks the headers as
        // done, which is what Request waits for.
        if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(t->m_easy, CURLINFO_RESPONSE_CODE, &code);
            if (code < 100 || code >= 200) t->m_headersDone = true;
        }
        return n;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(self);
        const curl_off_t moved = dlnow + ulnow;
        // m_lastBytes starts at -1, so the first progress call always counts as movement; repeated
        // identical totals do not.
        if (moved != t->m_lastBytes) {
            t->m_lastBytes = moved;
            t->m_lastMove = Clock::now();
        }
        return 0;
    }

    long m_timeoutMs;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headers = nullptr;
    bool m_added = false;
    bool m_done = false;
    bool m_paused = false;
    bool m_headersDone = false;
    bool m_overflow = false;
    CURLcode m_result = CURLE_OK;
    Clock::time_point m_lastMove;
    curl_off_t m_lastBytes = -1;
    std::string m_pending;
    std::size_t m_pendingOffset = 0;
    std::string m_headerBlock;
    std::string m_extraCa;
    std::FILE* m_file = nullptr;
    std::uint64_t m_maxBytes = 0;
    std::uint64_t m_written = 0;
    char m_errorText[CURL_ERROR_SIZE] = {};
};

// Scheme only when the first colon is followed by a slash, then credentials before '@', host,
// optional port and path.
W3Client::Address W3Client::ParseAddress(std::string_view address) {
    Address out;
    std::string_view rest = address;
    const std::size_t colon = address.find(':');
    if (colon != std::string_view::npos && colon + 1 < address.size() && address[colon + 1] == '/') {
        out.scheme = std::string(address.substr(0, colon));
        // Skips the colon and the two characters taken to be "//", clamped to the address length.
        rest = address.substr(std::min(address.size(), colon + 3));
    } else {
        out.scheme = "http";
    }
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        const std::string_view credentials = rest.substr(0, at);
        const std::size_t split = credentials.find(':');
        // Credentials split at their first colon: "u:p:q" gives user "u" and password "p:q";
        // without a colon there is no password.
        out.user = std::string(credentials.substr(0, split));
        if (split != std::string_view::npos) out.password = std::string(credentials.substr(split + 1));
        rest = rest.substr(at + 1);
    }
    const std::size_t slash = rest.find('/');
    std::string_view hostPart = rest.substr(0, slash);
    const std::size_t portColon = hostPart.find(':');
    if (portColon != std::string_view::npos) {
        unsigned long port = 0;
        // Reads digits after the colon until a non-digit; passing 65535 stops the loop and gives
        // port 0, which Connect rejects. For example ":8080x" gives 8080, ":70000" gives 0 and ":"
        // gives 0.
        for (std::size_t i = portColon + 1; i < hostPart.size() && hostPart[i] >= '0' && hostPart[i] <= '9'; ++i) {
            port = port * 10 + static_cast<unsigned long>(hostPart[i] - '0');
            if (port > 65535) break;
        }
        out.port = port > 65535 ? 0 : static_cast<std::uint16_t>(port);
        hostPart = hostPart.substr(0, portColon);
    } else if (StartsWithIgnoringAsciiCase(out.scheme, "https") && out.scheme.size() == 5) {
        out.port = 443;
    } else if (StartsWithIgnoringAsciiCase(out.scheme, "ftp") && out.scheme.size() == 3) {
        out.port = 21;
    } else {
        out.port = 80;
    }
    out.host = std::string(hostPart);
    // Without a slash the path is "/"; otherwise it keeps its leading slash and everything after
    // it.
    out.path = slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));
    // The scheme value is chosen by prefix, with https tested before http because "https" also
    // starts with "http"; any other scheme leaves schemeValue as the Address default.
    if (StartsWithIgnoringAsciiCase(out.scheme, "https")) {
        out.schemeValue = kSchemeHttps;
    } else if (StartsWithIgnoringAsciiCase(out.scheme, "http")) {
        out.schemeValue = kSchemeHttp;
    } else if (StartsWithIgnoringAsciiCase(out.scheme, "ftp")) {
        out.schemeValue = kSchemeFtp;
    }
    return out;
}

// A time-out of zero or less gives 5000 ms; libcurl's global setup runs before any handle of this
// client is made.
W3Client::W3Client(long timeoutMs) : m_timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs) {
    GlobalInit();
}

W3Client::~W3Client() {
    Close();
}

bool W3Client::Connect(std::string_view address, std::string_view user, std::string_view password,
                       std::string_view agent) {
    // Drops any earlier transfer and connection first, so a failed Connect leaves the client not
    // connected.
    Close();
    Address parsed = ParseAddress(address);
    if (parsed.schemeValue != kSchemeHttp && parsed.schemeValue != kSchemeHttps) {
        Trace("connect failed...", "not an http or https address");
        return false;
    }
    if (parsed.host.empty() || parsed.port == 0) {
        Trace("connect failed...", "no host or port");
        return false;
    }
    // Non-empty arguments override credentials found in the address; empty ones keep them.
    if (!user.empty()) parsed.user = std::string(user);
    if (!password.empty()) parsed.password = std::string(password);
    m_address = std::move(parsed);
    m_agent = std::string(agent);
    // Form arguments are reset per connection, while headers, content type and raw body set
    // earlier are kept.
    m_arguments.clear();
    m_connected = true;
    return true;
}

void W3Client::AddPostArgument(std::string_view text) {
    // A nameless argument is sent as bare text with no '='.
    m_arguments.emplace_back(std::string(), std::string(text));
}

void W3Client::AddPostArgument(std::string_view name, std::string_view value) {
    m_arguments.emplace_back(std::string(name), std::string(value));
}

void W3Client::SetPostBody(const void* bytes, std::size_t length) {
    // Only the pointer is kept; the bytes are copied in Request, so they must stay valid until
    // then. A raw body replaces the form arguments.
    m_rawBody = bytes;
    m_rawBodyLength = length;
    m_hasRawBody = true;
}

void W3Client::SetContentTypeHeader(std::u16string_view headerLine) {
    // The UTF-16 line is converted to the ANSI code page before it is stored.
    SetContentTypeHeader(std::string_view(platform::codepage::Utf16ToAnsi(headerLine)));
}

void W3Client::SetContentTypeHeader(std::string_view headerLine) {
    m_contentTypeHeader = std::string(headerLine);
    m_hasContentType = true;
}

void W3Client::AddHeader(std::string_view headerLine) {
    m_extraHeaders.emplace_back(headerLine);
}

// Sends one form POST and returns once the final answer's headers are in, keeping the transfer for
// Response; any earlier transfer is deleted first, also when this call fails.
bool W3Client::Request(std::string_view path, int method, const char*) {
    if (!m_connected) {
        Trace("handle not opened...");
        return false;
    }
    delete m_transfer;
    m_transfer = nullptr;
    // Other methods are refused; the third argument is ignored.
    if (method != kMethodFormPost) {
        Trace("request failed...", "only the form POST is supported");
        return false;
    }
    auto* transfer = new Transfer(m_timeoutMs);
    if (!transfer->Valid()) {
        delete transfer;
        Trace("request failed...", "no transfer handle");
        return false;
    }

    // The body is the raw body when one was set, else the arguments joined with '&': ("a", "1")
    // and ("", "x") give "a=1&x". Values are joined as given, without encoding.
    std::string body;
    if (m_hasRawBody) {
        if (m_rawBody != nullptr) body.assign(static_cast<const char*>(m_rawBody), m_rawBodyLength);
    } else {
        for (std::size_t i = 0; i < m_arguments.size(); ++i) {
            if (i > 0) body += '&';
            if (!m_arguments[i].first.empty()) {
                body += m_arguments[i].first;
                body += '=';
            }
            body += m_arguments[i].second;
        }
    }

    transfer->AddHeaderLine("Accept: */*");
    // The content type line goes last; without SetContentTypeHeader the default line is used.
    for (const std::string& line : m_extraHeaders) transfer->AddHeaderLine(WithoutLineEnd(line));
    transfer->AddHeaderLine(WithoutLineEnd(m_hasContentType ? m_contentTypeHeader : std::string(kDefaultContentType)));
    // libcurl would otherwise announce its own expectations; the service gets only ours.
    bool callerExpects = false;
    // An empty "Expect:" line makes libcurl drop its own Expect header; it is left out when the
    // caller sends one.
    for (const std::string& line : m_extraHeaders) callerExpects = callerExpects || StartsWithIgnoringAsciiCase(line, "Expect:");
    if (!callerExpects) transfer->AddHeaderLine("Expect:");

    // The address is rebuilt from its parsed parts with an explicit port; a path without a leading
    // slash gets one, so "cgi" and "/cgi" give the same request.
    std::string url = (m_address.schemeValue == kSchemeHttps ? "https://" : "http://") + m_address.host + ":" +
                      std::to_string(m_address.port);
    if (path.empty() || path.front() != '/') url += '/';
    url += path;

    CURL* easy = transfer->Easy();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // The path is sent as given, without libcurl collapsing ".." or "./" segments.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The size is set before COPYPOSTFIELDS so that libcurl copies exactly that many bytes, zero
    // bytes in a raw body included; because libcurl keeps a copy, the local string may go away
    // afterwards.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_agent.c_str());
    // Redirects are not followed: a 3xx answer reaches the caller as is.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A caller's "Expect: 100-continue" is passed on as written, but the body follows at
    // once, as an HTTP/1.0 client's does: an HTTP/1.0 server never sends the interim answer.
    curl_easy_setopt(easy, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
    if (!m_address.user.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_address.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_address.password.c_str());
    }
    transfer->SetCommonOptions();

    // Pumps until HeadersDone; on failure the transfer is deleted here, so m_transfer stays null
    // and Response answers 0.
    if (!transfer->Start() || !transfer->Pump([transfer] { return transfer->HeadersDone(); })) {
        Trace("request failed...", transfer->ErrorText());
        delete transfer;
        return false;
    }
    m_transfer = transfer;
    return true;
}

// Returns up to size body bytes, pumping only when nothing is buffered; 0 means the body ended or
// the transfer failed.
std::size_t W3Client::Response(void* buffer, std::size_t size) {
    if (m_transfer == nullptr) {
        Trace("connection failed...");
        return 0;
    }
    if (size == 0) return 0;
    if (m_transfer->Available() == 0 && !m_transfer->Done()) {
        Transfer* t = m_transfer;
        // A failure with bytes still buffered hands those out first, and only a failure with
        // nothing buffered deletes the transfer. After a normal end Done holds, so Take answers 0
        // without pumping.
        if (!t->Pump([t] { return t->Available() > 0; }) && t->Available() == 0) {
            Trace("response failed...", t->ErrorText());
            delete m_transfer;
            m_transfer = nullptr;
            return 0;
        }
    }
    return m_transfer->Take(buffer, size);
}

// Answers the first digit of the status code, its class: 200 gives 2, 404 gives 4. Without a
// transfer or a code it answers 404 itself.
int W3Client::QueryStatus() const {
    if (m_transfer == nullptr) return 404;
    long code = 0;
    if (curl_easy_getinfo(m_transfer->Easy(), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code <= 0) return 404;
    const std::string text = std::to_string(code);
    return text[0] - '0';
}

std::size_t W3Client::QueryHeaders(char* buffer, std::size_t size) const {
    if (m_transfer == nullptr || buffer == nullptr) return 0;
    const std::string& headers = m_transfer->Headers();
    // Copies only when the block and its terminating zero fit: a 120-byte block needs size 121 or
    // more, else 0 is returned and nothing is copied.
    if (headers.empty() || headers.size() >= size) return 0;
    std::memcpy(buffer, headers.data(), headers.size());
    buffer[headers.size()] = '\0';
    return headers.size();
}

std::string W3Client::QueryHeaders() const {
    return m_transfer != nullptr ? m_transfer->Headers() : std::string();
}

// Deleting the transfer releases its handles; the parsed address stays until the next Connect.
void W3Client::Close() {
    delete m_transfer;
    m_transfer = nullptr;
    m_connected = false;
}

void W3Client::SetExtraCertificateFile(const std::filesystem::path& file) {
    std::lock_guard lock(g_extraCaMutex);
    // Applies to transfers whose options are set afterwards, since each transfer reads the file in
    // SetCommonOptions.
    g_extraCaFile = file;
}

// Precedence: the value set in this process, then the RELAYSTRIP_EXTRA_CA environment variable
// when not empty, then the stored setting; an empty result means no extra file.
std::filesystem::path W3Client::ExtraCertificateFile() {
    {
        std::lock_guard lock(g_extraCaMutex);
        if (!g_extraCaFile.empty()) return g_extraCaFile;
    }
    const char* env = std::getenv("RELAYSTRIP_EXTRA_CA");
    if (env != nullptr && *env != '\0') return std::filesystem::path(env);
    const std::u16string setting = ReadSetting(kExtraCaSetting);
    return std::filesystem::path(platform::codepage::Utf16ToUtf8(setting));
}

long W3Client::ConfiguredTimeout(TextTable& texts) {
    // GetNumber's value is returned as is; the W3Client constructor turns zero or less into 5000
    // ms.
    return texts.GetNumber(u"Toolbar.timeout");
}

// The body goes to a temporary file beside the target and replaces the target only after it was
// fully received and flushed to disk.
bool DownloadToFile(std::string_view url, const std::filesystem::path& target, long timeoutMs, std::uint64_t maxBytes) {
    GlobalInit();
    if (target.empty() || target.filename().empty()) {
        Trace("download failed...", "no target file");
        return false;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The temporary name sits in the target's folder so the rename stays on one file system;
    // mkstemp replaces the six X's and creates the file exclusively. For target "pkg.bin" the name
    // is ".pkg.bin.part-" followed by six characters.
    std::string pattern = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        Trace("download failed...", "cannot create the temporary file");
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        std::remove(pattern.c_str());
        return false;
    }

    W3Client::Transfer transfer(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
    bool ok = transfer.Valid();
    if (ok) {
        const std::string address(url);
        CURL* easy = transfer.Easy();
        curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed only to http and https, at most 5 of them, and a status of 400 or
        // more fails the transfer instead of being saved.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kServiceAgent).c_str());
        // A declared length over the cap is refused before any body byte arrives; OnWrite's count
        // catches bodies whose length is not declared.
        if (maxBytes > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
        transfer.SinkToFile(file, maxBytes);
        transfer.SetCommonOptions();
        // The condition never holds, so Pump runs until the transfer ends.
        ok = transfer.Start() && transfer.Pump([] { return false; });
        if (!ok) Trace("download failed...", transfer.Overflowed() ? "file too large" : transfer.ErrorText());
    }
    // Flush, fsync and close all run even after a failed transfer, so the descriptor is always
    // released; any of them failing fails the download.
    ok = (std::fflush(file) == 0) && ok;
    ok = (::fsync(fd) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    // rename replaces an existing target in one step.
    if (ok && std::rename(pattern.c_str(), target.c_str()) != 0) {
        Trace("download failed...", "cannot rename the temporary file");
        ok = false;
    }
    // No partial file is left behind.
    if (!ok) std::remove(pattern.c_str());
    return ok;
}
