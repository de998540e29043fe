#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The request that asks the video relay to fetch a page's video and deliver it by SMS:
// a POST of "VideoGet/VideoServlet?video_url=…&download_site=…&sms_recipient=…&sms_text=…"
// with the body "\r\n" to the relay server of "Toolbar.video.relay". The relay is not
// the messaging service: only the HTTP status of its answer is read.

struct VideoRelayRequest {
    std::u16string videoAddress;
    std::u16string siteCode;
    std::u16string recipient;  // resolved as the quick send resolves it ("912345678;")
    std::u16string smsText;    // the prompt never writes one
};

// The prompt's recipient text as the relay gets it: resolved as the quick send resolves
// its recipient box (the whole text's number when no ";"-separated token yields one),
// and ended with ";" like every recipient list the toolbar sends. "Ana (912345678)"
// becomes "912345678;"; a text that yields no number stays empty.
std::u16string VideoRelayRecipient(std::u16string_view text);

// The request line's path is bounded; a longer one is not sent at all rather than cut.
inline constexpr std::size_t kMaxVideoRelayPathBytes = 511;

// Percent-encodes the UTF-8 bytes of a query value: everything but letters, digits and
// "-", ".", "_", "~". A value can therefore never add a parameter ("&"), end the query
// ("#") or turn into a blank ("+").
std::string PercentEncode(std::string_view utf8);

// The path with every value encoded; nullopt when it would exceed the bound.
std::optional<std::string> VideoRelayPath(const VideoRelayRequest& request);

// VideoRelaySend's results (the system's 1 / 0 / -1).
inline constexpr int kVideoRelayDelivered = 1;  // a 2xx answer
inline constexpr int kVideoRelayFailed = 0;     // not sent, no answer, or another status
inline constexpr int kVideoRelayNoConnection = -1;  // the relay address is unusable

// Posts the request to the relay (worker thread: it blocks for up to timeoutMs) and reads
// the whole answer. An exception during the exchange counts as a failure.
int VideoRelaySend(const VideoRelayRequest& request, std::string_view relayAddress, long timeoutMs);
