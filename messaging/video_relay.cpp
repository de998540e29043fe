/*
 * Builds the video relay's request and posts it. The recipient text is resolved to a ";"-ended
 * list, and each query value is percent-encoded into a path that must stay within its bound. One
 * POST then follows, and only its status counts. An over-long path or a thrown exception becomes
 * kVideoRelayFailed with a trace line, so the caller gets one of the three result codes.
 */
#include "messaging/video_relay.h"

#include <exception>

#include "messaging/sms_rules.h"
#include "platform/codepage/codepage.h"
#include "platform/trace/trace.h"
#include "service/protocol.h"
#include "service/w3client.h"

namespace {

constexpr std::string_view kRelayServlet = "VideoGet/VideoServlet";
constexpr char kRelayBody[] = "\r\n";
constexpr std::size_t kAnswerChunk = 1023;

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void AppendParameter(std::string& path, std::string_view name, std::u16string_view value) {
    path += name;
    path += '=';
    path += PercentEncode(platform::codepage::Utf16ToUtf8(value));
}

int Exchange(const std::string& path, std::string_view relayAddress, long timeoutMs) {
    W3Client client(timeoutMs);
    // An unusable address gives -1, while a request that fails after connecting gives 0.
    if (!client.Connect(relayAddress, {}, {}, kServiceAgent)) {
        return kVideoRelayNoConnection;
    }
    // sizeof counts the array's terminating zero, so subtracting one sends exactly the two bytes
    // CR LF.
    client.SetPostBody(kRelayBody, sizeof kRelayBody - 1);
    if (!client.Request(path)) {
        return kVideoRelayFailed;
    }
    char buffer[kAnswerChunk];
    // The answer is read in chunks until Response reports nothing more, so the exchange completes
    // before the status is queried.
    while (client.Response(buffer, sizeof buffer) != 0) {
        // The relay's answer carries nothing the toolbar reads; only its status counts.
    }
    const int status = client.QueryStatus();
    client.Close();
    // A status of 2 is taken as the 2xx class, and anything else counts as a failure.
    return status == 2 ? kVideoRelayDelivered : kVideoRelayFailed;
}

}  // namespace

std::u16string VideoRelayRecipient(std::u16string_view text) {
    std::u16string list = ResolveRecipients(text, RecipientFallback::WholeText);
    // Only the whole-text fallback lacks ";": "912345678" becomes "912345678;", while an empty
    // result stays empty.
    if (!list.empty() && list.find(u';') == std::u16string::npos) {
        list += u';';
    }
    return list;
}

std::string PercentEncode(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // This is only a starting size; each encoded byte takes three, so the output may grow.
    out.reserve(utf8.size());
    for (const char raw : utf8) {
        const auto c = static_cast<unsigned char>(raw);
        if (Unreserved(c)) {
            out += raw;
        } else {
            out += '%';
            // The high nibble comes first, then the low: "&" (0x26) becomes "%26" and a blank
            // becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> VideoRelayPath(const VideoRelayRequest& request) {
    std::string path(kRelayServlet);
    path += '?';
    AppendParameter(path, "video_url", request.videoAddress);
    path += '&';
    AppendParameter(path, "download_site", request.siteCode);
    path += '&';
    AppendParameter(path, "sms_recipient", request.recipient);
    path += '&';
    AppendParameter(path, "sms_text", request.smsText);
    // The bound is checked on the complete path, so a 512-byte path is refused whole rather than
    // shortened.
    if (path.size() > kMaxVideoRelayPathBytes) {
        return std::nullopt;
    }
    return path;
}

int VideoRelaySend(const VideoRelayRequest& request, std::string_view relayAddress, long timeoutMs) {
    const std::optional<std::string> path = VideoRelayPath(request);
    if (!path) {
        platform::trace::Line(std::string_view("video relay: the request is too long to send"));
        return kVideoRelayFailed;
    }
    // Exchange may throw from the client; the exception text is traced and the result is a
    // failure.
    try {
        return Exchange(*path, relayAddress, timeoutMs);
    } catch (const std::exception& error) {
        platform::trace::Line(std::string("video relay: ") + error.what());
        return kVideoRelayFailed;
    }
}
