/*
 * Downloads a picture address with libcurl into a hidden temporary file beside the target, which
 * is renamed over the target only when everything succeeded. DownloadPicture owns the file and its
 * cleanup, and Fetch configures one easy handle. Three callbacks steer the transfer: OnWrite keeps
 * the byte bound through Sink, OnProgress reports progress and aborts on a cancel through Watch,
 * and AddExtraCertificate adds the extra CA file. The shared cancelled flag is read before, during
 * and after the transfer.
 */
#include "messaging/composer_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/tasks/task_runner.h"
#include "platform/trace/trace.h"
#include "service/protocol.h"
#include "service/w3client.h"

namespace {

// State for OnWrite. The file must be open for writing, and overflowed records that the size bound
// stopped the transfer, so Fetch can tell that apart from other write errors.
struct Sink {
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t maxBytes = 0;
    bool overflowed = false;
};

// State for OnProgress. lastReceived and lastTotal start at -1, which no real count equals, so the
// first callback always reports.
struct Watch {
    const PictureDownloadControl* control = nullptr;
    std::stop_token stop;
    curl_off_t lastReceived = -1;
    curl_off_t lastTotal = -1;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // Any return other than size*count makes libcurl fail the transfer; with maxBytes 10 and 6
    // bytes written, a 5-byte chunk is refused.
    if (sink->written + n > sink->maxBytes) {
        sink->overflowed = true;
        return 0;  // aborts the transfer
    }
    sink->written += n;
    // A short fwrite on a disk error also returns less than n and so ends the transfer too.
    return std::fwrite(data, 1, n, sink->file);
}

// Called by libcurl while the transfer runs, also while it waits for bytes, so a
// cancel is seen within a moment even on a stalled server.
int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* watch = static_cast<Watch*>(user);
    // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which Fetch
    // reports as "cancelled". Both the UI flag and the runner's stop lead here.
    if (watch->control->cancelled->load() || watch->stop.stop_requested()) return 1;
    // The callback runs only when a count changed and a progress function is set.
    if ((received != watch->lastReceived || total != watch->lastTotal) && watch->control->progress) {
        watch->lastReceived = received;
        watch->lastTotal = total;
        watch->control->progress(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total));
    }
    return 0;
}

// The extra CA file trusted beside the system store, as for every other exchange.
CURLcode AddExtraCertificate(CURL*, void* sslContext, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // A missing store or a file that fails to load is ignored: OpenSSL's error queue is cleared
    // and the handshake goes on with the system store alone.
    if (store == nullptr || X509_STORE_load_file(store, file->c_str()) != 1) ERR_clear_error();
    return CURLE_OK;
}

bool Fetch(std::string_view url, std::FILE* file, const PictureDownloadControl& control, std::uint64_t maxBytes) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return false;
    // A non-positive time-out falls back to 5000 ms.
    const long timeoutMs = control.timeoutMs > 0 ? control.timeoutMs : 5000;
    const std::string address(url);
    const std::string agent(kServiceAgent);
    // extraCa must outlive curl_easy_perform, because its address is handed to the SSL callback.
    const std::string extraCa = W3Client::ExtraCertificateFile().string();
    Sink sink{file, 0, maxBytes, false};
    // The current task's stop token, so the runner stopping the worker also aborts the transfer.
    Watch watch{&control, platform::tasks::CurrentStopToken()};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    // Both the first request and every redirect are limited to http and https, with at most five
    // redirects.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // HTTP statuses of 400 and up fail the transfer, so an error page is never saved as the
    // picture.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    // This bound rejects early when the server announces a larger size; OnWrite enforces it when
    // no size is announced.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    // Keeps libcurl from using signals for its time-outs, which matters because this runs on a
    // worker thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // A transfer that moves nothing for the time-out ends; one that keeps moving does not.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The time-out in milliseconds, rounded up to whole seconds with at least 1: 5000 gives 5 s,
    // 1500 gives 2 s and 1 gives 1 s.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extraCa.empty()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCertificate);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &extraCa);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    // Without this libcurl never calls the XFERINFOFUNCTION, so neither progress nor cancel would
    // work.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (result != CURLE_OK) {
        // A callback abort is named first. An overflow comes next, since libcurl reports it only
        // as a write error. Then libcurl's own text is used, and its generic description last.
        const char* why = result == CURLE_ABORTED_BY_CALLBACK ? "cancelled"
                          : sink.overflowed                  ? "file too large"
                          : errorText[0] != 0                ? errorText
                                                             : curl_easy_strerror(result);
        platform::trace::Line(std::string("picture download stopped: ") + why);
    }
    return result == CURLE_OK;
}

}  // namespace

bool DownloadPicture(std::string_view url, const std::filesystem::path& target, const PictureDownloadControl& control,
                     std::uint64_t maxBytes) {
    // A target without a file name, or a cancel already set, ends before any file is created.
    if (target.empty() || target.filename().empty() || control.cancelled->load()) return false;
    // A bare file name puts the temporary file in the current folder.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // For example, '/tmp/a.jpg' becomes '/tmp/.a.jpg.part-XXXXXX', whose X's mkostemp replaces;
    // the same folder keeps the rename within one file system.
    std::string temporary = (folder / ("." + target.filename().string() + ".part-XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // If the stream cannot be made, the descriptor is closed and the empty file removed.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = Fetch(url, file, control, maxBytes);
    // The file is closed even after a failed fetch, and a failing close, such as a flush error,
    // fails an otherwise good download.
    ok = std::fclose(file) == 0 && ok;
    // A cancel that came after the last byte still counts: the user asked for no picture.
    ok = ok && !control.cancelled->load();
    // rename replaces an existing target.
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) ok = false;
    // On any failure the temporary file is removed, so the target is either left as it was or
    // fully written.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

PictureAttachment::Downloader CancellablePictureDownloader(PictureDownloadControl control) {
    // The lambda keeps its own copy of control; the cancelled pointer is shared with the caller's
    // copies, so the UI can still cancel, and the default size bound applies.
    return [control = std::move(control)](std::string_view url, const std::filesystem::path& file) {
        return DownloadPicture(url, file, control);
    };
}
