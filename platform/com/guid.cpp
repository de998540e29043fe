/*
 * Parses and prints the braced 38-character GUID form. Parse is one template for narrow and UTF-16
 * text. It checks length, braces and dash positions, then packs the 32 hex digits into 16 bytes.
 * From these it builds data1..data3 most significant byte first and copies the last 8 bytes into
 * data4. GuidToString prints the same layout in upper case, so parsing and printing again
 * normalises the case.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace platform::com {

namespace {

// 32 hex digits, 4 dashes and 2 braces.
constexpr std::size_t kGuidTextLength = 38;

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

template <class Char>
std::optional<GUID> Parse(std::basic_string_view<Char> text) {
    if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return std::nullopt;
    }
    // Hex digits in order, skipping the dashes: 8, 4, 4, then 2 x 8 bytes.
    std::array<std::uint8_t, 16> bytes{};
    std::size_t nibble = 0;
    // Walks only between the braces.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            continue;
        }
        // A narrow char of 0x80 or more converts to a large char16_t value and so is rejected as a
        // non-digit.
        int digit = HexDigit(static_cast<char16_t>(text[i]));
        if (digit < 0) {
            return std::nullopt;
        }
        // Two digits fill one byte: "6B" gives 0x06, then 0x6B.
        bytes[nibble / 2] = static_cast<std::uint8_t>((bytes[nibble / 2] << 4) | digit);
        ++nibble;
    }
    GUID guid;
    // "{6B29FC40-..." gives data1 = 0x6B29FC40.
    guid.data1 =
        (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i) {
        guid.data4[i] = bytes[8 + i];
    }
    return guid;
}

}  // namespace

std::optional<GUID> ParseGuid(std::string_view text) { return Parse(text); }

std::optional<GUID> ParseGuid(std::u16string_view text) { return Parse(text); }

std::string GuidToString(const GUID& guid) {
    // 38 characters and the terminator fit exactly.
    char buffer[kGuidTextLength + 1];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), static_cast<unsigned>(guid.data2),
                  static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                  guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return buffer;
}

std::u16string GuidToU16String(const GUID& guid) {
    std::string text = GuidToString(guid);
    // Widening char by char is exact because the printed form is plain ASCII.
    return std::u16string(text.begin(), text.end());
}

}  // namespace platform::com
