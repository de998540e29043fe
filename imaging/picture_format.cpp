/*
 * Works out a picture's type from its first bytes and hands probing and decoding to the BMP, GIF,
 * JPEG or PNG codec for that type. Both ProbePicture and DecodePicture call DetectType first, so a
 * file's name never decides which codec runs. Each codec reports failure through a reason string
 * it fills in. These functions copy that reason into the caller's error string only when the
 * caller passed one.
 */
#include "imaging/picture_format.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs.h"

namespace imaging {

namespace {

// True only when the data holds at least as many bytes as the signature and they match from offset
// 0; shorter input, including an empty span, never matches.
bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

PictureType DetectType(std::span<const std::uint8_t> bytes) {
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureType::Png;
    if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return PictureType::Jpeg;
    if (StartsWith(bytes, {'G', 'I', 'F', '8', '7', 'a'}) || StartsWith(bytes, {'G', 'I', 'F', '8', '9', 'a'})) {
        return PictureType::Gif;
    }
    // Checked last because two bytes is the loosest signature here.
    if (StartsWith(bytes, {'B', 'M'})) return PictureType::Bmp;
    return PictureType::Unknown;
}

std::optional<PictureInfo> ProbePicture(std::span<const std::uint8_t> bytes, std::string* error) {
    PictureInfo info;
    std::string reason;
    bool ok = false;
    switch (DetectType(bytes)) {
        case PictureType::Bmp:
            ok = bmp::Probe(bytes, info, reason);
            break;
        case PictureType::Gif:
            ok = gif::Probe(bytes, info, reason);
            break;
        case PictureType::Jpeg:
            ok = jpeg::Probe(bytes, info, reason);
            break;
        case PictureType::Png:
            ok = png::Probe(bytes, info, reason);
            break;
        case PictureType::Unknown:
            reason = "not a BMP, GIF, JPEG or PNG picture";
            break;
    }
    // Unlike DecodePicture, no fallback text is used here, so a codec that fails without a reason
    // leaves the caller's error string empty.
    if (!ok) {
        SetError(error, reason);
        return std::nullopt;
    }
    return info;
}

std::optional<DecodedPicture> DecodePicture(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                            std::string* error) {
    std::string reason;
    std::optional<DecodedPicture> picture;
    switch (DetectType(bytes)) {
        case PictureType::Bmp:
            picture = bmp::Decode(bytes, options, reason);
            break;
        case PictureType::Gif:
            picture = gif::Decode(bytes, options, reason);
            break;
        case PictureType::Jpeg:
            picture = jpeg::Decode(bytes, options, reason);
            break;
        case PictureType::Png:
            picture = png::Decode(bytes, options, reason);
            break;
        case PictureType::Unknown:
            reason = "not a BMP, GIF, JPEG or PNG picture";
            break;
    }
    // A codec may fail without filling in a reason; the general text keeps the caller from getting
    // an empty error.
    if (!picture) SetError(error, reason.empty() ? "the picture cannot be read" : reason);
    return picture;
}

const char* PictureTypeName(PictureType type) {
    switch (type) {
        case PictureType::Bmp:
            return "BMP";
        case PictureType::Gif:
            return "GIF";
        case PictureType::Jpeg:
            return "JPEG";
        case PictureType::Png:
            return "PNG";
        case PictureType::Unknown:
            break;
    }
    // Reached for Unknown and for any integer cast to PictureType that names no enumerator.
    return "other";
}

}  // namespace imaging
