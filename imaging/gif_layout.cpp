/*
 * Walks a GIF's block structure without decoding pixels, to count frames and total the work they
 * imply. Blocks is a bounds-checked cursor. ReadLayout reads the screen size and skips the global
 * colour table. It then loops over records: extensions are skipped whole, and for each image the
 * size is read from its descriptor before its colour table and LZW data are skipped. A skip that
 * would pass the end fails the walk as a cut file, while running out of bytes between records ends
 * it normally.
 */
#include "imaging/gif_layout.h"

#include <algorithm>

namespace imaging::gif {

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::size_t kScreenEnd = 13;  // signature, screen descriptor

// Cursor over the file whose position never passes the end: a Byte or Skip that does not fit
// returns false and leaves the position unchanged.
class Blocks {
public:
    explicit Blocks(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool AtEnd() const { return m_position >= m_bytes.size(); }
    std::size_t Position() const { return m_position; }

    bool Skip(std::size_t count) {
        // Cannot underflow, since m_position is at most the size.
        if (count > m_bytes.size() - m_position) return false;
        m_position += count;
        return true;
    }
    bool Byte(std::uint8_t& out) {
        if (AtEnd()) return false;
        out = m_bytes[m_position++];
        return true;
    }
    // Unchecked: the screen fields are covered by the size check and the descriptor fields by
    // Skip(9).
    unsigned Le16(std::size_t at) const { return m_bytes[at] | (m_bytes[at + 1] << 8); }
    // A colour table of 2^(n+1) entries follows when the flag bit of packed is set.
    bool SkipColourTable(std::uint8_t packed) { return (packed & 0x80) == 0 || Skip(3u << ((packed & 0x07) + 1)); }
    // Data sub-blocks up to and including their zero-length terminator.
    bool SkipSubBlocks() {
        std::uint8_t length = 0;
        do {
            if (!Byte(length) || !Skip(length)) return false;
        } while (length != 0);
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

}  // namespace

std::optional<Layout> ReadLayout(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels, std::string& error) {
    if (bytes.size() < kScreenEnd) {
        error = "GIF: file too short";
        return std::nullopt;
    }
    Blocks blocks(bytes);
    Layout layout;
    layout.screenWidth = static_cast<int>(blocks.Le16(6));
    layout.screenHeight = static_cast<int>(blocks.Le16(8));
    const auto screenPixels =
        static_cast<std::uint64_t>(layout.screenWidth) * static_cast<std::uint64_t>(layout.screenHeight);
    const auto cut = [&error]() -> std::optional<Layout> {
        error = "GIF: the file ends inside a block";
        return std::nullopt;
    };
    // Byte 10 is the screen descriptor's packed field; with size bits 7 the table is 3 << 8 = 768
    // bytes.
    if (!blocks.Skip(kScreenEnd) || !blocks.SkipColourTable(bytes[10])) return cut();
    for (;;) {
        std::uint8_t record = 0;
        if (!blocks.Byte(record) || record == kTrailer) break;  // many files lack the trailer
        if (record == kExtension) {
            // The single skipped byte is the extension label.
            if (!blocks.Skip(1) || !blocks.SkipSubBlocks()) return cut();
            continue;
        }
        if (record != kImage) {
            error = "GIF: unexpected record";
            return std::nullopt;
        }
        // The descriptor holds left, top, width and height as 16-bit values, then a packed byte,
        // nine bytes in all.
        const std::size_t descriptor = blocks.Position();
        if (!blocks.Skip(9)) return cut();
        const std::uint64_t width = blocks.Le16(descriptor + 4);
        const std::uint64_t height = blocks.Le16(descriptor + 6);
        if (width == 0 || height == 0) {
            error = "GIF: empty frame";
            return std::nullopt;
        }
        if (++layout.frames > kMaxFrames) {
            error = "GIF: too many frames";
            return std::nullopt;
        }
        // A 10 x 10 frame on a 100 x 100 screen adds 10000, not 100.
        layout.workPixels += std::max(screenPixels, width * height);
        if (layout.workPixels > maxPixels) {
            error = "GIF: picture too large (all frames counted)";
            return std::nullopt;
        }
        // Colour table, LZW code size, then the data.
        if (!blocks.SkipColourTable(bytes[descriptor + 8]) || !blocks.Skip(1) || !blocks.SkipSubBlocks()) return cut();
    }
    if (layout.frames == 0) {
        error = "GIF: no frames";
        return std::nullopt;
    }
    return layout;
}

}  // namespace imaging::gif
