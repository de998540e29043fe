/*
 * Maps colours to palette indices using two caches. The exact-key table answers colours that are
 * themselves palette entries. The 32768-cell array, one cell per 5-bit-per-channel colour,
 * remembers the entry Nearest found for the cell's centre. MapPixels adds a one-colour memory for
 * runs and sends low-alpha pixels to the transparent index.
 */
#include "imaging/palette_mapper.h"

#include <limits>

namespace imaging {

namespace {

// Bit 24 keeps every key non-zero, so black is not mistaken for an empty slot.
inline std::uint32_t Key(int r, int g, int b) {
    return 0x1000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

// The 32-bit product wraps, and its top 10 bits pick one of 1024 slots.
inline std::size_t Slot(std::uint32_t key) { return (key * 2654435761u) >> 22; }  // 10 bits

// Top five bits per channel; e.g. (200, 100, 7) is cell 25 << 10 | 12 << 5 | 0 = 25984.
inline std::size_t Cell(int r, int g, int b) {
    return (static_cast<std::size_t>(r >> 3) << 10) | (static_cast<std::size_t>(g >> 3) << 5) |
           static_cast<std::size_t>(b >> 3);
}

}  // namespace

PaletteMapper::PaletteMapper(std::span<const Rgb> palette, int transparentIndex)
    : m_palette(palette.begin(), palette.end()), m_transparentIndex(transparentIndex), m_cells(32768, kUnknown) {
    // Only the first 256 entries count, and the transparent entry is never matched by colour. With
    // at most 256 keys in 1024 slots, probing always reaches an empty slot.
    for (std::size_t i = 0; i < m_palette.size() && i < 256; ++i) {
        if (static_cast<int>(i) == m_transparentIndex) continue;
        const Rgb& c = m_palette[i];
        m_cells[Cell(c.r, c.g, c.b)] = kHoldsEntry;
        const std::uint32_t key = Key(c.r, c.g, c.b);
        std::size_t slot = Slot(key);
        while (m_exactKeys[slot] != 0 && m_exactKeys[slot] != key) slot = (slot + 1) & 1023;
        if (m_exactKeys[slot] == 0) {  // the first of equal entries wins
            m_exactKeys[slot] = key;
            m_exactValues[slot] = static_cast<std::uint8_t>(i);
        }
    }
}

std::uint8_t PaletteMapper::Nearest(int r, int g, int b) const {
    std::uint8_t best = 0;
    bool found = false;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < m_palette.size() && i < 256; ++i) {
        if (static_cast<int>(i) == m_transparentIndex) continue;
        const int dr = r - m_palette[i].r;
        const int dg = g - m_palette[i].g;
        const int db = b - m_palette[i].b;
        // Squared distance weighted 2, 4 and 3 for red, green and blue; on equal distances the
        // lower index stays.
        const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint8_t>(i);
            found = true;
        }
    }
    // With no opaque entry, the transparent index is used, or 0 when there is none.
    if (!found && m_transparentIndex >= 0) return static_cast<std::uint8_t>(m_transparentIndex);
    return best;
}

std::uint8_t PaletteMapper::Map(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::size_t cell = Cell(r, g, b);
    std::int16_t value = m_cells[cell];
    if (value >= 0) return static_cast<std::uint8_t>(value);
    // Values below kHoldsEntry carry a cached entry: n = 5 is stored as -2 - 1 - 5 = -8 and read
    // back as -2 - 1 + 8 = 5.
    if (value <= kHoldsEntry) {
        // Palette colours in this cell map to themselves, the rest of it to the cell's
        // nearest entry.
        const std::uint32_t key = Key(r, g, b);
        for (std::size_t slot = Slot(key); m_exactKeys[slot] != 0; slot = (slot + 1) & 1023) {
            if (m_exactKeys[slot] == key) return m_exactValues[slot];
        }
        if (value == kHoldsEntry) {
            value = static_cast<std::int16_t>(kHoldsEntry - 1 - Nearest((r & 0xF8) | 4, (g & 0xF8) | 4, (b & 0xF8) | 4));
            m_cells[cell] = value;
        }
        return static_cast<std::uint8_t>(kHoldsEntry - 1 - value);
    }
    // The cell's centre stands for the whole cell: the low three bits become 4, so 200 is looked
    // up as 204.
    value = Nearest((r & 0xF8) | 4, (g & 0xF8) | 4, (b & 0xF8) | 4);
    m_cells[cell] = value;
    return static_cast<std::uint8_t>(value);
}

std::vector<std::uint8_t> PaletteMapper::MapPixels(const PixelBuffer& pixels) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
    const std::size_t channels = static_cast<std::size_t>(pixels.channels);
    const std::uint8_t* p = pixels.data.data();
    // Runs of one colour are the rule in palette pictures: the previous answer is kept.
    std::uint32_t lastKey = 0;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < indices.size(); ++i, p += channels) {
        // Alpha matters only for 4-channel buffers with a transparent index.
        if (channels == 4 && p[3] < 128 && m_transparentIndex >= 0) {
            indices[i] = static_cast<std::uint8_t>(m_transparentIndex);
            continue;
        }
        const std::uint32_t key = Key(p[0], p[1], p[2]);
        if (key != lastKey) {
            lastKey = key;
            lastIndex = Map(p[0], p[1], p[2]);
        }
        indices[i] = lastIndex;
    }
    return indices;
}

// 6 x 7 x 6 = 252 entries: red and blue in steps of 51, green at g * 255 / 6 (0, 42, 85, 127, 170,
// 212, 255).
std::vector<Rgb> UniformPalette() {
    std::vector<Rgb> palette;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 7; ++g) {
            for (int b = 0; b < 6; ++b) {
                palette.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 255 / 6),
                                   static_cast<std::uint8_t>(b * 51)});
            }
        }
    }
    return palette;
}

}  // namespace imaging
