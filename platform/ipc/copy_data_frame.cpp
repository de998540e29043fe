/*
 * Builds and parses the length-prefixed UTF-16LE frames. EncodeFrame writes a whole frame at once.
 * FrameReader takes the frame in chunks of any size: it first gathers the four count bytes, then
 * checks the count, then collects exactly that many body bytes before decoding them into text.
 * Once a reader is Complete or Refused it accepts no further bytes, so one reader serves one
 * frame.
 */
#include "platform/ipc/copy_data_frame.h"

#include <algorithm>

namespace platform::ipc {

// Little-endian: byte i holds bits 8i to 8i+7, so 0x0102 is written as 02 01 00 00.
void PutNumber(std::uint32_t number, std::uint8_t* out) {
    for (std::size_t i = 0; i < kCountBytes; ++i) {
        out[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
}

std::uint32_t GetNumber(const std::uint8_t* in) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < kCountBytes; ++i) {
        number |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    }
    return number;
}

std::vector<std::uint8_t> EncodeFrame(std::u16string_view text) {
    if (text.size() > kMaxMessageCharacters) {
        return {};
    }
    // Two bytes per character plus two for the terminating 0, so "ab" gives 6. The 0 itself comes
    // from the zero-filled vector.
    const auto bytes = static_cast<std::uint32_t>((text.size() + 1) * 2);
    std::vector<std::uint8_t> frame(kCountBytes + bytes, 0);
    PutNumber(bytes, frame.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        frame[kCountBytes + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        frame[kCountBytes + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return frame;
}

FrameReader::State FrameReader::Refuse(std::string reason) {
    m_reason = std::move(reason);
    m_body.clear();
    m_body.shrink_to_fit();
    return m_state = State::Refused;
}

FrameReader::State FrameReader::Feed(const std::uint8_t* data, std::size_t size) {
    if (m_state != State::NeedMore) {
        // An empty feed after the end leaves the state unchanged, and a Refused reader stays
        // Refused with its first reason.
        return size == 0 || m_state == State::Refused ? m_state : Refuse("bytes after the frame");
    }
    while (size > 0 && m_countHave < kCountBytes) {
        m_countBytes[m_countHave++] = *data++;
        --size;
        if (m_countHave == kCountBytes) {
            m_expected = GetNumber(m_countBytes);
            if (m_expected > kMaxFrameBytes) {
                return Refuse("frame of " + std::to_string(m_expected) + " bytes is over the limit");
            }
            // A count that is odd or below 2 cannot hold whole characters plus the terminating 0.
            if (m_expected < 2 || m_expected % 2 != 0) {
                return Refuse("frame of " + std::to_string(m_expected) + " bytes is no UTF-16 text");
            }
            m_body.reserve(m_expected);
        }
    }
    if (size == 0) {
        return m_state;
    }
    // Reaching here with size > 0 means the count is complete. A chunk that would run past the
    // frame is refused as a whole.
    const std::size_t room = m_expected - m_body.size();
    if (size > room) {
        return Refuse("bytes after the frame");
    }
    m_body.insert(m_body.end(), data, data + size);
    if (m_body.size() < m_expected) {
        return m_state;
    }
    std::u16string text;
    text.reserve(m_expected / 2);
    for (std::size_t i = 0; i + 1 < m_body.size(); i += 2) {
        text.push_back(static_cast<char16_t>(m_body[i] | (m_body[i + 1] << 8)));
    }
    // m_expected >= 2, so text holds at least one character here.
    if (text.back() != u'\0') {
        return Refuse("text without its terminating 0");
    }
    // The text is cut at the first 0, so anything after an embedded 0 is dropped.
    text.resize(text.find(u'\0'));
    m_text = std::move(text);
    m_body.clear();
    m_body.shrink_to_fit();
    return m_state = State::Complete;
}

}  // namespace platform::ipc
