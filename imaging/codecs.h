#pragma once

// The per-format codecs behind DecodePicture and the encoders. Each decoder checks the
// size its header claims against the pixel budget before it allocates anything, and
// reports a broken or truncated file as a failure with a reason.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "imaging/picture_format.h"
#include "imaging/picture_types.h"

namespace imaging {

namespace bmp {
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error);
std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error);
// 24-bit, or 32-bit when the pixels carry alpha.
std::optional<Bytes> Encode(const PixelBuffer& pixels);
}  // namespace bmp

namespace gif {
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error);
std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error);
// Every frame at the size of the first; loopCount as the NETSCAPE2.0 extension holds it.
std::optional<Bytes> Encode(std::span<const Frame> frames, int loopCount, std::string& error);
// Which LZW decoder turns a frame's data into rows: ours (the default) or giflib's own
// line reader, kept so that bench/picture measures what ours gains on the same files
// in one run. Process-wide; nothing but that benchmark changes it.
enum class FrameDataReader { Own, GiflibLines };
void UseFrameDataReader(FrameDataReader reader);
}  // namespace gif

namespace jpeg {
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error);
std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error);
std::optional<Bytes> Encode(const PixelBuffer& pixels, int quality, std::string& error);
// The smallest numerator n of n/8 whose scaled size still covers minWidth x minHeight.
int ScaleNumeratorFor(int width, int height, int minWidth, int minHeight);
}  // namespace jpeg

namespace png {
bool Probe(std::span<const std::uint8_t> bytes, PictureInfo& info, std::string& error);
std::optional<DecodedPicture> Decode(std::span<const std::uint8_t> bytes, const LoadOptions& options,
                                     std::string& error);
// A frame with a palette (and no other alpha than its transparent entry) is written as
// a palette PNG, anything else as RGB or RGBA.
std::optional<Bytes> Encode(const Frame& frame, std::string& error);
}  // namespace png

}  // namespace imaging

namespace imaging {

// Header sizes are checked against this before any buffer is sized from them.
inline bool FitsPixelBudget(std::uint64_t width, std::uint64_t height, const LoadOptions& options) {
    if (width == 0 || height == 0) return false;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    return width * height <= options.maxPixels;
}

}  // namespace imaging
