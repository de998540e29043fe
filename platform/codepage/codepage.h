#pragma once

#include <string>
#include <string_view>

// The system's 8-bit code page is Windows-1252 on every machine the toolbar runs on.
// Language files, the sent-message log and the shared credentials are kept in it.
namespace platform::codepage {

// Windows-1252 bytes to UTF-16. The five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value.
std::u16string AnsiToUtf16(std::string_view ansi);

// UTF-16 to Windows-1252; a character the code page cannot hold becomes "?".
std::string Utf16ToAnsi(std::u16string_view text);

// UTF-8 <-> UTF-16. Ill-formed input (unpaired surrogates, bad UTF-8) becomes U+FFFD
// (or "?" when going to UTF-8 would need it) rather than failing.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform::codepage
