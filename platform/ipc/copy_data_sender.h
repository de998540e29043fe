#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The sending side of the page-to-strip message (the page applet's): finds the first
// live endpoint of a window text and delivers one text, waiting for the answer.
namespace platform::ipc {

enum class SendStatus {
    Answered,      // answer holds the receiver's result
    NoEndpoint,    // no strip listens
    TooLong,       // the text is over kMaxMessageCharacters
    Failed,        // the connection broke or timed out before an answer came
};

struct SendResult {
    SendStatus status = SendStatus::NoEndpoint;
    std::uint32_t answer = 0;
};

// Endpoints that refuse connections belong to strips that ended without removing their
// file; they are skipped and removed. timeoutMs bounds each send and the wait for the
// answer.
SendResult SendToFirstEndpoint(std::string_view windowText, std::u16string_view text, int timeoutMs = 5000);

}  // namespace platform::ipc
