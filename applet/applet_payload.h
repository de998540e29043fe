#pragma once

#include <optional>
#include <string>
#include <string_view>

// What MessageComposer hands to the strip, decided apart from the sending so that the
// rules can be read off a table.
namespace applet {

inline constexpr std::u16string_view kImageUrlMarker = u"|IMAGEURL|";
// The applet's buffer held this many characters and the terminating 0.
inline constexpr std::size_t kMaxPayloadCharacters = 10239;

// The 8-bit copy of a page's argument: the low byte of every UTF-16 code unit.
std::string LowByteCopy(std::u16string_view text);

// "Corvane Toolbar | MessageComposer text: %s image:%s" with the 8-bit copies, at most
// kMaxPayloadCharacters bytes, read as the system's code page.
std::u16string MessageComposerTraceLine(std::u16string_view text, std::u16string_view image);

// The text's 8-bit copy read back through the system's code page, cut to
// kMaxPayloadCharacters; when that is empty, "|IMAGEURL|" and the image unchanged, and
// nothing when that form is too long (a cut address would name another picture).
std::optional<std::u16string> MessageComposerPayload(std::u16string_view text, std::u16string_view image);

}  // namespace applet
