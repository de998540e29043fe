/*
 * Loads a page file into UTF-16 text and writes parts of it back in the file's own encoding. Read
 * streams the bytes in chunks and ReadBytes takes them at once; both call Start (mark detection
 * and reservation), then Decode, then Finish. Bytes that start no UTF-8 character are kept as
 * 0xDC00 plus the byte, and the mark and any leftover byte are kept aside. Finish has
 * SerialiseTagNames record in m_changed the letters that EncodeOriginal adds 32 back to.
 */
#include "clicktocall/page_file.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <span>
#include <vector>

#include "clicktocall/text_skip.h"

namespace clicktocall {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr char16_t kByteEscape = 0xDC00;  // + the byte, for bytes 0x80 to 0xFF that start no character
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";

// The length of the well-formed UTF-8 sequence at the start of `bytes`: 1 to 4; 0 when
// its first byte starts none; -1 when `bytes` ends inside a sequence that may still
// become well-formed. The ranges are those of the Unicode standard, so overlong forms
// and encoded surrogates are not characters, and every character has one encoding.
int SequenceLength(const unsigned char* bytes, std::size_t available) {
    const unsigned char first = bytes[0];
    if (first < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        secondLow = first == 0xE0 ? 0xA0 : 0x80;
        secondHigh = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        secondLow = first == 0xF0 ? 0x90 : 0x80;
        secondHigh = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= available) {
            return -1;
        }
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (bytes[i] < low || bytes[i] > high) {
            return 0;
        }
    }
    return length;
}

// The caller must leave eight readable bytes; memcpy allows an unaligned load, and the mask tests
// the top bit of every byte.
bool AllAscii(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

PageFile::ReadResult PageFile::Read(std::istream& in, std::size_t sizeHint, std::size_t maxBytes) {
    if (sizeHint > maxBytes) {
        return ReadResult::TooLarge;
    }
    // The four bytes past the chunk hold the at most three bytes of an unfinished character
    // carried from the previous chunk.
    std::vector<char> buffer(kReadChunk + 4);
    std::size_t pending = 0;  // bytes of an unfinished character, kept at the front
    std::size_t total = 0;
    bool started = false;
    for (;;) {
        in.read(buffer.data() + pending, static_cast<std::streamsize>(kReadChunk));
        // Only bad() is an error: a short last read sets eof and fail, and gcount still tells how
        // much arrived.
        if (in.bad()) {
            return ReadResult::Unreadable;
        }
        const auto got = static_cast<std::size_t>(in.gcount());
        total += got;
        if (total > maxBytes) {
            m_text.Clear();
            return ReadResult::TooLarge;
        }
        // A short read marks the last chunk; a file that is an exact multiple of the chunk size
        // ends with one more read that gets 0 bytes.
        const bool final = got < kReadChunk;
        std::string_view bytes(buffer.data(), pending + got);
        // Start runs on the first chunk only and removes the byte-order mark from `bytes`, so
        // `consumed` counts from after it.
        if (!started && !Start(bytes, sizeHint)) {
            return ReadResult::NoMemory;
        }
        started = true;
        const std::optional<std::size_t> consumed = Decode(bytes, final);
        if (!consumed) {
            m_text.Clear();
            return ReadResult::NoMemory;
        }
        if (final) {
            Finish(bytes.substr(*consumed));
            return ReadResult::Read;
        }
        // Bytes Decode left, an unfinished UTF-8 character or an odd UTF-16 byte, move to the
        // front, and the next read lands after them.
        pending = bytes.size() - *consumed;
        std::memmove(buffer.data(), bytes.data() + *consumed, pending);
    }
}

PageFile::ReadResult PageFile::ReadBytes(std::string_view bytes) {
    if (bytes.size() > kMaxBytes) {
        return ReadResult::TooLarge;
    }
    std::optional<std::size_t> consumed;
    // Decode runs only if Start succeeded, and with `final` true nothing is left unfinished.
    if (!Start(bytes, bytes.size()) || !(consumed = Decode(bytes, true))) {
        m_text.Clear();
        return ReadResult::NoMemory;
    }
    Finish(bytes.substr(*consumed));
    return ReadResult::Read;
}

bool PageFile::Start(std::string_view& bytes, std::size_t sizeHint) {
    m_text.Clear();
    m_prefix.clear();
    m_suffix.clear();
    // Only the FF FE mark selects UTF-16 little-endian; without it the bytes are read as UTF-8,
    // and the mark found is kept in m_prefix for writing back.
    m_utf16 = bytes.starts_with(kUtf16LittleEndianMark);
    if (m_utf16) {
        m_prefix = kUtf16LittleEndianMark;
    } else if (bytes.starts_with(kUtf8Mark)) {
        m_prefix = kUtf8Mark;
    }
    bytes.remove_prefix(m_prefix.size());
    // A UTF-8 file never has more characters than bytes.
    return m_text.Reserve(m_utf16 ? sizeHint / 2 : sizeHint);
}

std::optional<std::size_t> PageFile::Decode(std::string_view text, bool final) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    if (m_utf16) {
        const std::size_t units = size / 2;
        char16_t* out = m_text.Extend(units);
        if (out == nullptr) {
            return std::nullopt;
        }
        // Bytes pair up low first; an odd last byte stays unconsumed, as the returned i shows.
        for (; i + 1 < size; i += 2) {
            *out++ = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        }
        return i;
    }
    while (i < size) {
        // Most of a page is ASCII: find the whole run first, then widen it in one go.
        std::size_t runEnd = i;
        while (runEnd + 8 <= size && AllAscii(bytes + runEnd)) {
            runEnd += 8;
        }
        while (runEnd < size && bytes[runEnd] < 0x80) {
            ++runEnd;
        }
        if (runEnd > i) {
            char16_t* out = m_text.Extend(runEnd - i);
            if (out == nullptr) {
                return std::nullopt;
            }
            for (std::size_t k = i; k < runEnd; ++k) {
                *out++ = bytes[k];
            }
            i = runEnd;
            continue;
        }
        int length = SequenceLength(bytes + i, size - i);
        // Mid-file, the unfinished character waits for the next chunk; at the end its first byte
        // is escaped and the rest decoded on their own, so a file ending E2 82 yields 0xDCE2 and
        // 0xDC82.
        if (length < 0) {
            if (!final) {
                break;
            }
            length = 0;
        }
        bool stored = true;
        if (length == 0) {
            stored = m_text.Append(static_cast<char16_t>(kByteEscape | bytes[i]));
            length = 1;
        } else {
            // 0x7F >> length keeps the first byte's payload bits: for E2 82 AC, 0x02, then 0x82,
            // then 0x20AC.
            char32_t c = bytes[i] & (0x7F >> length);
            for (int k = 1; k < length; ++k) {
                c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            // Beyond 0xFFFF a surrogate pair is stored: U+1F600 leaves 0xF600, giving 0xD83D and
            // 0xDE00.
            if (c >= 0x10000) {
                c -= 0x10000;
                stored = m_text.Append(static_cast<char16_t>(0xD800 + (c >> 10))) &&
                         m_text.Append(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                stored = m_text.Append(static_cast<char16_t>(c));
            }
        }
        if (!stored) {
            return std::nullopt;
        }
        i += static_cast<std::size_t>(length);
    }
    return i;
}

void PageFile::Finish(std::string_view leftover) {
    m_suffix = leftover;  // only a UTF-16 file leaves a byte over
    // SerialiseTagNames gets the decoded text as a writable span; the bits it sets in m_changed,
    // indexed by position in this text, are what EncodeOriginal uses.
    m_layout = SerialiseTagNames(std::span<char16_t>(m_text.Data(), m_text.Size()), &m_changed);
}

char* PageFile::EncodeOriginal(std::size_t from, std::size_t to, char* out) const {
    return Encode(Text().substr(from, to - from), from, true, out);
}

char* PageFile::EncodeInserted(std::u16string_view text, char* out) const { return Encode(text, 0, false, out); }

// The changed-letter bits of the eight characters from `position` on, lowest first.
static unsigned ChangedBitsOfEight(const ChangedLetters& changed, std::size_t position) {
    // Position 60, for instance, is word 0 shifted by 60, giving four bits, and the next word
    // shifted left by 4 supplies the other four.
    const std::size_t word = position / 64;
    const std::size_t shift = position % 64;
    std::uint64_t bits = changed[word] >> shift;
    if (shift > 56 && word + 1 < changed.size()) {
        bits |= changed[word + 1] << (64 - shift);
    }
    return static_cast<unsigned>(bits & 0xFF);
}

char* PageFile::Encode(std::u16string_view text, std::size_t offset, bool restoreCase, char* out) const {
    using Units = text_skip::Lanes;
    using Bytes = std::uint8_t __attribute__((vector_size(8)));
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        // Eight ASCII characters at a time, the usual case in UTF-8 files.
        while (!m_utf16 && i + text_skip::kLaneCount <= size) {
            const Units units = text_skip::Load(text.data() + i);
            std::uint64_t high[2];
            text_skip::Halves(units & text_skip::Splat(0xFF80), high);
            if ((high[0] | high[1]) != 0) {
                break;
            }
            const Bytes narrow = __builtin_convertvector(units, Bytes);
            std::memcpy(out, &narrow, sizeof narrow);
            if (restoreCase) {
                // bits &= bits - 1 clears the lowest set bit, and ctz gives its lane: bits 0b101
                // add 32 to bytes 0 and 2.
                for (unsigned bits = ChangedBitsOfEight(m_changed, offset + i); bits != 0; bits &= bits - 1) {
                    out[__builtin_ctz(bits)] = static_cast<char>(out[__builtin_ctz(bits)] + 32);
                }
            }
            out += text_skip::kLaneCount;
            i += text_skip::kLaneCount;
        }
        if (i >= size) {
            break;
        }
        char16_t c = text[i];
        if (restoreCase && c < 0x80 && LetterChanged(m_changed, offset + i)) {
            c = static_cast<char16_t>(c + 32);
        }
        if (m_utf16) {
            *out++ = static_cast<char>(c & 0xFF);
            *out++ = static_cast<char>(c >> 8);
        } else if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one is joined into one code point and written as
            // four bytes; ++i passes over the low unit.
            const char32_t full = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (full >> 18));
            *out++ = static_cast<char>(0x80 | ((full >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((full >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (full & 0x3F));
            ++i;
        } else if (c >= (kByteEscape | 0x80) && c <= (kByteEscape | 0xFF)) {
            *out++ = static_cast<char>(c & 0xFF);
        } else {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // A unit takes at most three bytes (a pair four for two, UTF-16 two each), so `out` needs room
    // for three times text.size(); the returned pointer is the end of what was written.
    return out;
}

}  // namespace clicktocall
