#include "applet/applet_payload.h"

#include "platform/codepage/codepage.h"

namespace applet {

std::string LowByteCopy(std::u16string_view text) {
    std::string copy;
    copy.reserve(text.size());
    for (char16_t unit : text) {
        copy.push_back(static_cast<char>(unit & 0xFF));
    }
    return copy;
}

std::u16string MessageComposerTraceLine(std::u16string_view text, std::u16string_view image) {
    std::string line = "Corvane Toolbar | MessageComposer text: " + LowByteCopy(text) + " image:" + LowByteCopy(image);
    if (line.size() > kMaxPayloadCharacters) {
        line.resize(kMaxPayloadCharacters);
    }
    return platform::codepage::AnsiToUtf16(line);
}

std::optional<std::u16string> MessageComposerPayload(std::u16string_view text, std::u16string_view image) {
    std::u16string payload = platform::codepage::AnsiToUtf16(LowByteCopy(text.substr(0, kMaxPayloadCharacters)));
    if (!payload.empty()) {
        return payload;
    }
    if (kImageUrlMarker.size() + image.size() > kMaxPayloadCharacters) {
        return std::nullopt;
    }
    return std::u16string(kImageUrlMarker) + std::u16string(image);
}

}  // namespace applet
