#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/picture_types.h"

namespace imaging {

struct LoadOptions {
    // Refuse pictures above this many pixels (every frame counted) before decoding.
    std::uint64_t maxPixels = kDefaultMaxPixels;
    // A picture that is going to be shrunk may be decoded smaller (a JPEG at one of its
    // DCT scales) as long as it keeps at least this size; 0 asks for the full size.
    int minWidth = 0;
    int minHeight = 0;
    // An animation that is going to be shrunk: every frame is resampled to exactly this
    // size as soon as it has been drawn, so however many frames there are, only the
    // screen being drawn (and the one saved for "restore to previous") is ever held at
    // full size. 0 keeps the frames at the screen size. GIF is the only format with
    // frames; the others ignore it.
    int frameWidth = 0;
    int frameHeight = 0;
    // How many frames to keep (0: all). The others are still decoded, so a broken frame
    // still fails the load; for checking a picture that is going to be sent as it is.
    int keptFrames = 0;
};

// A decoded file: its type, the size its header gives, and its frames (one for every
// type but an animated GIF). Frames are at most the header size; a JPEG decoded at a
// reduced scale has smaller frames.
struct DecodedPicture {
    PictureType type = PictureType::Unknown;
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::vector<Frame> frames;
    int loopCount = 0;  // GIF: 0 repeats for ever
};

// The type by the file's first bytes, whatever its name says.
PictureType DetectType(std::span<const std::uint8_t> bytes);

// Type and size from the header alone. Nothing is decoded, so a file that passes may
// still fail to load.
std::optional<PictureInfo> ProbePicture(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Full decode with the type detected by content; on failure nothing and a reason.
std::optional<DecodedPicture> DecodePicture(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                            std::string* error = nullptr);

const char* PictureTypeName(PictureType type);

}  // namespace imaging
