#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace imaging::gif {

// What a GIF's blocks say before any pixel is decoded: the screen, how many frames the
// file holds and what decoding them costs. Only block headers and sub-block lengths are
// read, so a small file that claims thousands of frames is refused for the price of
// walking its blocks, before a screen is allocated for it.
struct Layout {
    int screenWidth = 0;
    int screenHeight = 0;
    std::uint64_t frames = 0;
    // Per frame the larger of the screen and the frame's own area: the decoder keeps a
    // screen for every frame it hands out and draws the frame's rows onto it.
    std::uint64_t workPixels = 0;
};

inline constexpr std::uint64_t kMaxFrames = 10000;

// The layout of a whole file, or nothing and a reason: a file cut off inside a block
// (the trailer alone may be missing), an unknown block, a frame without a size, more
// than kMaxFrames frames, or work above maxPixels. The walk stops at the first of these.
std::optional<Layout> ReadLayout(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, std::string& error);

}  // namespace imaging::gif
