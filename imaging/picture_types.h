#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

using Bytes = std::vector<std::uint8_t>;

// The picture types as the rest of the toolbar numbers them; any other value is "other".
enum class PictureType : int { Unknown = 0, Bmp = 1, Gif = 2, Jpeg = 3, Png = 4 };

// Pictures whose pixel count (all frames of an animation together) is above this are
// refused before anything is decoded: a small hostile file must not claim gigabytes.
inline constexpr std::uint64_t kDefaultMaxPixels = 100'000'000;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Decoded pixels, top row first, 3 (RGB) or 4 (RGBA, straight alpha) bytes a pixel,
// rows packed without padding.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    int channels = 3;
    Bytes data;

    PixelBuffer() = default;
    PixelBuffer(int w, int h, int c)
        : width(w),
          height(h),
          channels(c),
          data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(c)) {}

    std::size_t Stride() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels); }
    std::uint8_t* Row(int y) { return data.data() + static_cast<std::size_t>(y) * Stride(); }
    const std::uint8_t* Row(int y) const { return data.data() + static_cast<std::size_t>(y) * Stride(); }
    bool Empty() const { return width <= 0 || height <= 0; }
};

// One frame of a picture. Palette pictures (GIF, palette PNG and BMP) keep the palette
// they were stored with, so that a re-encoded picture keeps its colours and its
// transparent entry; the pixels themselves are always held in true colour.
struct Frame {
    PixelBuffer pixels;
    std::vector<Rgb> palette;   // empty for a true-colour frame
    int transparentIndex = -1;  // palette entry that stands for "transparent", or -1
    int delayCentiseconds = 0;  // animation delay (GIF)
};

// What a file's header says, read without decoding its pixels.
struct PictureInfo {
    PictureType type = PictureType::Unknown;
    int width = 0;
    int height = 0;
};

}  // namespace imaging
