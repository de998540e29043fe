/*
 * Implements the WSP primitives: uintvar and value-length writers with their size functions,
 * null-terminated text strings with the optional quote byte, and lookup between content-type texts
 * and codes.
 */
#include "messaging/mms_wsp.h"

#include <cstring>

#include "service/wsp_content_types.h"

namespace mms {

std::size_t UintvarLength(std::uint32_t value) {
    std::size_t length = 1;
    while (value >>= 7) ++length;
    return length;
}

std::uint8_t* WriteUintvar(std::uint8_t* out, std::uint32_t value) {
    const std::size_t length = UintvarLength(value);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned shift = static_cast<unsigned>(7 * (length - 1 - i));
        // Example: 300 = 2 × 128 + 44 gives 0x82 then 0x2C.
        const auto group = static_cast<std::uint8_t>((value >> shift) & 0x7F);
        *out++ = i + 1 < length ? static_cast<std::uint8_t>(group | 0x80) : group;
    }
    return out;
}

// Example: 30 takes one byte; 31 is written as 0x1F 0x1F, two bytes.
std::size_t ValueLengthSize(std::uint32_t length) { return length <= 30 ? 1 : 1 + UintvarLength(length); }

std::uint8_t* WriteValueLength(std::uint8_t* out, std::uint32_t length) {
    if (length <= 30) {
        *out++ = static_cast<std::uint8_t>(length);
        return out;
    }
    *out++ = 0x1F;
    return WriteUintvar(out, length);
}

std::size_t TextStringSize(std::string_view text) {
    const bool quoted = !text.empty() && static_cast<std::uint8_t>(text.front()) >= 0x80;
    return (quoted ? 1 : 0) + text.size() + 1;
}

std::uint8_t* WriteTextString(std::uint8_t* out, std::string_view text) {
    if (!text.empty() && static_cast<std::uint8_t>(text.front()) >= 0x80) *out++ = kTextQuote;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = 0x00;
    return out;
}

std::uint8_t WellKnownContentType(std::string_view text) {
    for (std::size_t code = 0; code < wsp::kWellKnownContentTypeCount; ++code) {
        // The first exact match wins, so a text listed more than once gets the lowest code.
        if (wsp::WellKnownContentTypeAt(code) == text) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

std::string_view ContentTypeText(std::uint8_t code) {
    switch (code) {
        case 0x00:
        case 0x03:
        case 0x1D:
        case 0x1E:
        case 0x23:
            return wsp::WellKnownContentTypeAt(code);
        default:
            return {};
    }
}

}  // namespace mms
