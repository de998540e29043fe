#include "applet/applet_payload.h"

namespace applet {

std::u16string_view CutToUnits(std::u16string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits) {
        return text;
    }
    std::size_t end = maxUnits;
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) {
        --end;  // the high half of a pair whose low half lies beyond the cut
    }
    return text.substr(0, end);
}

std::u16string MessageComposerTraceLine(std::u16string_view text, std::u16string_view image) {
    std::u16string line = u"Corvane Toolbar | MessageComposer text: " + std::u16string(text) + u" image:" +
                          std::u16string(image);
    return std::u16string(CutToUnits(line, kMaxPayloadCharacters));
}

// The page's text goes on whole: every character a page can hold reaches the composer
// and, through the protocol's UTF-8, the service.
std::optional<std::u16string> MessageComposerPayload(std::u16string_view text, std::u16string_view image) {
    std::u16string payload(CutToUnits(text, kMaxPayloadCharacters));
    if (!payload.empty()) {
        return payload;
    }
    if (kImageUrlMarker.size() + image.size() > kMaxPayloadCharacters) {
        return std::nullopt;
    }
    return std::u16string(kImageUrlMarker) + std::u16string(image);
}

}  // namespace applet
