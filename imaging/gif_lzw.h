#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imaging::gif {

// The LZW decoder for a GIF frame's image data, fed one data sub-block at a time and
// handing out whole rows of palette indices as they complete. Only one row (plus the
// longest possible code string) is ever held, so a frame that claims a huge area costs
// no more memory than its line.
class LzwRows {
public:
    using RowSink = std::function<void(const std::uint8_t* row)>;

    // minCodeSize as the file states it (1..8 are accepted); width > 0.
    LzwRows(int minCodeSize, int width, RowSink sink);

    bool Valid() const { return m_valid; }
    // False once the data is found broken (a code that is not yet defined).
    bool Feed(std::span<const std::uint8_t> block);
    // Rows handed out so far.
    std::uint64_t Rows() const { return m_rows; }

private:
    bool Code(unsigned code);
    void Reset();
    void Flush();

    static constexpr unsigned kTableSize = 4096;
    static constexpr unsigned kNone = 0xFFFF;

    bool m_valid = false;
    bool m_ended = false;
    unsigned m_minCodeSize = 0;
    unsigned m_clear = 0;
    unsigned m_codeSize = 0;
    unsigned m_next = 0;
    unsigned m_previous = kNone;
    std::uint32_t m_bits = 0;
    unsigned m_bitCount = 0;
    std::vector<std::uint16_t> m_prefix;
    std::vector<std::uint8_t> m_suffix;
    std::vector<std::uint8_t> m_first;
    std::vector<std::uint16_t> m_length;

    std::size_t m_width = 0;
    std::vector<std::uint8_t> m_pending;  // one row plus the longest string
    std::size_t m_fill = 0;
    std::uint64_t m_rows = 0;
    RowSink m_sink;
};

}  // namespace imaging::gif
