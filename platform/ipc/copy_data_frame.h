#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The page-to-strip message on the wire: a 4-byte little-endian byte count, then that
// many bytes of UTF-16LE text ending in a 0 character. The receiver answers with a 4-byte
// little-endian number (the handler's result, 1 for TRUE).
namespace platform::ipc {

// The page applet hands over at most this many characters, then the terminating 0.
inline constexpr std::size_t kMaxMessageCharacters = 10239;
inline constexpr std::uint32_t kMaxFrameBytes = (kMaxMessageCharacters + 1) * 2;
inline constexpr std::size_t kCountBytes = 4;
inline constexpr std::uint32_t kAnswerTrue = 1;

// The frame of a text (the terminating 0 added); empty when the text is too long.
std::vector<std::uint8_t> EncodeFrame(std::u16string_view text);

void PutNumber(std::uint32_t number, std::uint8_t* out);
std::uint32_t GetNumber(const std::uint8_t* in);

// Reads one frame from bytes as they arrive, checking the count before anything is
// kept, so a hostile sender costs at most kMaxFrameBytes.
class FrameReader {
public:
    enum class State { NeedMore, Complete, Refused };

    // Takes what arrived; bytes past the frame make it Refused (one frame per connection).
    State Feed(const std::uint8_t* data, std::size_t size);
    State Current() const { return m_state; }
    // The text before the first 0, once Complete.
    const std::u16string& Text() const { return m_text; }
    // Why a frame was refused, for a trace line.
    const std::string& RefusalReason() const { return m_reason; }

private:
    State Refuse(std::string reason);

    State m_state = State::NeedMore;
    std::uint8_t m_countBytes[kCountBytes] = {};
    std::size_t m_countHave = 0;
    std::uint32_t m_expected = 0;
    std::vector<std::uint8_t> m_body;
    std::u16string m_text;
    std::string m_reason;
};

}  // namespace platform::ipc
