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

// At most maxUnits UTF-16 units of text, never ending inside a surrogate pair (a cut
// there would leave half a character that no encoding can carry).
std::u16string_view CutToUnits(std::u16string_view text, std::size_t maxUnits);

// "Corvane Toolbar | MessageComposer text: %s image:%s" with both arguments as the page
// gave them, cut to kMaxPayloadCharacters.
std::u16string MessageComposerTraceLine(std::u16string_view text, std::u16string_view image);

// The text as the page gave it, cut to kMaxPayloadCharacters; when that is empty,
// "|IMAGEURL|" and the image unchanged, and nothing when that form is too long (a cut
// address would name another picture).
std::optional<std::u16string> MessageComposerPayload(std::u16string_view text, std::u16string_view image);

}  // namespace applet
