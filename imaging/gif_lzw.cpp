/*
 * Decodes GIF LZW codes into rows of palette indices. Feed packs each byte's bits into an
 * accumulator, least significant first, and takes codes of the current width. Code expands each
 * code into m_pending through the prefix and suffix tables and adds a table entry. Flush passes
 * every complete row to the sink and moves the rest to the front.
 */
#include "imaging/gif_lzw.h"

#include <cstring>
#include <utility>

namespace imaging::gif {

LzwRows::LzwRows(int minCodeSize, int width, RowSink sink)
    : m_prefix(kTableSize),
      m_suffix(kTableSize),
      m_first(kTableSize),
      m_length(kTableSize),
      m_sink(std::move(sink)) {
    // Out-of-range arguments leave m_valid false, so every Feed returns false at once.
    if (minCodeSize < 1 || minCodeSize > 8 || width <= 0) return;
    m_valid = true;
    m_minCodeSize = static_cast<unsigned>(minCodeSize);
    m_clear = 1u << m_minCodeSize;
    for (unsigned i = 0; i < m_clear; ++i) {
        m_prefix[i] = static_cast<std::uint16_t>(kNone);
        m_suffix[i] = m_first[i] = static_cast<std::uint8_t>(i);
        m_length[i] = 1;
    }
    m_width = static_cast<std::size_t>(width);
    // After each Flush m_fill is below one row, so the buffer holds that partial row plus the next
    // expanded string.
    m_pending.resize(m_width + kTableSize);
    Reset();
}

// For example, minimum size 2 gives clear 4, end 5, first free code 6 and 3-bit codes.
void LzwRows::Reset() {
    m_codeSize = m_minCodeSize + 1;
    m_next = m_clear + 2;
    m_previous = kNone;
}

void LzwRows::Flush() {
    std::size_t start = 0;
    while (m_fill - start >= m_width) {
        m_sink(m_pending.data() + start);
        ++m_rows;
        start += m_width;
    }
    if (start > 0) {
        std::memmove(m_pending.data(), m_pending.data() + start, m_fill - start);
        m_fill -= start;
    }
}

bool LzwRows::Code(unsigned code) {
    if (code == m_clear) {
        Reset();
        return true;
    }
    if (code == m_clear + 1) {
        m_ended = true;
        return true;
    }
    unsigned string = code;
    std::uint8_t* out = m_pending.data() + m_fill;
    std::size_t length = 0;
    if (m_previous == kNone) {
        // The first code after a clear has no previous string and must be a single-byte root.
        if (code >= m_clear) return false;
        out[0] = static_cast<std::uint8_t>(code);
        length = 1;
    } else {
        std::uint8_t first = 0;
        if (code < m_next) {
            length = m_length[code];
            first = m_first[code];
        } else if (code == m_next && m_next < kTableSize) {
            // The string being defined by this very code: the previous one and its own
            // first byte.
            length = m_length[m_previous] + 1u;
            first = m_first[m_previous];
            out[length - 1] = first;
            string = m_previous;
        } else {
            return false;
        }
        // Walks from the last byte back through the prefixes, writing each suffix in its place, so
        // the string comes out in order without a stack.
        for (std::size_t i = m_length[string]; i-- > 0;) {
            out[i] = m_suffix[string];
            string = m_prefix[string];
        }
        // Once all 4096 codes are defined, nothing is added and the width stays at 12 until a
        // clear.
        if (m_next < kTableSize) {
            m_prefix[m_next] = static_cast<std::uint16_t>(m_previous);
            m_suffix[m_next] = first;
            m_first[m_next] = m_first[m_previous];
            m_length[m_next] = static_cast<std::uint16_t>(m_length[m_previous] + 1u);
            ++m_next;
            // With 3-bit codes, the width becomes 4 when the next free code reaches 8.
            if (m_next == (1u << m_codeSize) && m_codeSize < 12) ++m_codeSize;
        }
    }
    m_previous = code;
    m_fill += length;
    if (m_fill >= m_width) Flush();
    return true;
}

bool LzwRows::Feed(std::span<const std::uint8_t> block) {
    if (!m_valid) return false;
    for (const std::uint8_t byte : block) {
        // Bytes after the end code are ignored.
        if (m_ended) return true;
        m_bits |= static_cast<std::uint32_t>(byte) << m_bitCount;
        m_bitCount += 8;
        while (m_bitCount >= m_codeSize && !m_ended) {
            const unsigned code = m_bits & ((1u << m_codeSize) - 1u);
            m_bits >>= m_codeSize;
            m_bitCount -= m_codeSize;
            if (!Code(code)) {
                m_valid = false;
                return false;
            }
        }
    }
    return true;
}

}  // namespace imaging::gif
