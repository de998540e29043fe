#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The WSP encodings an m-send-req is built from: unsigned variable-length integers,
// value lengths, text strings, and the table of well-known content types.
namespace mms {

// 7-bit groups, most significant first, the high bit set on every byte but the last.
std::size_t UintvarLength(std::uint32_t value);
std::uint8_t* WriteUintvar(std::uint8_t* out, std::uint32_t value);

// A single byte 0..30, or 0x1F followed by the uintvar of the length.
std::size_t ValueLengthSize(std::uint32_t length);
std::uint8_t* WriteValueLength(std::uint8_t* out, std::uint32_t length);

// The bytes and a terminating 0x00. A text whose first byte is 128 or above is
// preceded by the quote byte 0x7F, so that a decoder cannot take it for a short integer.
std::size_t TextStringSize(std::string_view text);
std::uint8_t* WriteTextString(std::uint8_t* out, std::string_view text);

inline constexpr std::uint8_t kTextQuote = 0x7F;

// Code of a well-known content type (service/wsp_content_types.h) by exact,
// case-sensitive text; 0 for an unknown text (the same as "*/*", which callers therefore treat as having no code).
std::uint8_t WellKnownContentType(std::string_view text);

// Text of a code, known only for the types the toolbar sends (0, 0x03, 0x1D, 0x1E and
// 0x23); any other code gives the empty text.
std::string_view ContentTypeText(std::uint8_t code);

}  // namespace mms
