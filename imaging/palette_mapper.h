#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/picture_types.h"

namespace imaging {

// Maps true-colour pixels back onto a palette (a resampled GIF or palette PNG is
// written with the palette it came with). A colour that is in the palette maps to its
// own entry; any other to the nearest opaque entry, looked up once per 15-bit colour
// cell and remembered. The transparent entry is only used for pixels with alpha < 128.
class PaletteMapper {
public:
    PaletteMapper(std::span<const Rgb> palette, int transparentIndex);

    std::uint8_t Map(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // One index per pixel, rows top first.
    std::vector<std::uint8_t> MapPixels(const PixelBuffer& pixels);

private:
    std::uint8_t Nearest(int r, int g, int b) const;

    std::vector<Rgb> m_palette;
    int m_transparentIndex;
    // Open-addressed table of the palette's own colours: key (0x1000000 | rgb) or 0.
    std::array<std::uint32_t, 1024> m_exactKeys{};
    std::array<std::uint8_t, 1024> m_exactValues{};
    // Per 15-bit colour cell: its nearest entry (0..255), kUnknown, or for a cell that
    // holds palette colours kHoldsEntry until its nearest entry n is known, then
    // kHoldsEntry - 1 - n.
    static constexpr std::int16_t kUnknown = -1;
    static constexpr std::int16_t kHoldsEntry = -2;
    std::vector<std::int16_t> m_cells;  // 32768 entries
};

// A fixed 6 x 7 x 6 colour cube for writing a true-colour picture as a GIF.
std::vector<Rgb> UniformPalette();

}  // namespace imaging
