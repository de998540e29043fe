#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Finding the few characters the marker stops at (digits, "+", "<", ">") eight
// characters at a time: most of a page is none of them, and looking at each character
// on its own is what would keep the marker far behind a plain pass over the page.
namespace clicktocall::text_skip {

using Lanes = std::uint16_t __attribute__((vector_size(16)));
inline constexpr std::size_t kLaneCount = 8;

// Every lane holding c. Written out rather than left to scalar promotion, which not
// every compiler handles for these vectors.
inline Lanes Splat(char16_t c) { return Lanes{c, c, c, c, c, c, c, c}; }

inline Lanes Load(const char16_t* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// A lane mask (all ones or all zeros per lane) as two 64-bit halves of four lanes each.
template <typename Mask>
void Halves(Mask mask, std::uint64_t (&halves)[2]) {
    static_assert(sizeof(Mask) == sizeof halves);
    std::memcpy(halves, &mask, sizeof halves);
}

// Calls visit(position) for every position in [from, end) whose character satisfies
// `hit`, in order; `hitLanes` tests eight at once and must agree with `hit`.
template <typename LanesTest, typename CharTest, typename Visit>
void ForEachHit(std::u16string_view text, std::size_t from, std::size_t end, LanesTest hitLanes, CharTest hit,
                Visit visit) {
    std::size_t i = from;
    for (; i + kLaneCount <= end; i += kLaneCount) {
        std::uint64_t halves[2];
        Halves(hitLanes(Load(text.data() + i)), halves);
        for (std::size_t half = 0; half < 2; ++half) {
            std::uint64_t bits = halves[half];
            while (bits != 0) {
                const auto lane = static_cast<std::size_t>(__builtin_ctzll(bits)) / 16;
                visit(i + half * 4 + lane);
                bits &= ~(std::uint64_t{0xFFFF} << (lane * 16));
            }
        }
    }
    for (; i < end; ++i) {
        if (hit(text[i])) {
            visit(i);
        }
    }
}

// The first position at or after `from` whose character satisfies `hit`; text.size()
// when none does.
template <typename LanesTest, typename CharTest>
std::size_t FindFirst(std::u16string_view text, std::size_t from, LanesTest hitLanes, CharTest hit) {
    const std::size_t size = text.size();
    std::size_t i = from;
    for (; i + kLaneCount <= size; i += kLaneCount) {
        std::uint64_t halves[2];
        Halves(hitLanes(Load(text.data() + i)), halves);
        if (halves[0] != 0) {
            return i + static_cast<std::size_t>(__builtin_ctzll(halves[0])) / 16;
        }
        if (halves[1] != 0) {
            return i + 4 + static_cast<std::size_t>(__builtin_ctzll(halves[1])) / 16;
        }
    }
    while (i < size && !hit(text[i])) {
        ++i;
    }
    return i;
}

inline bool IsDigitOrPlus(char16_t c) { return static_cast<char16_t>(c - u'0') < 10 || c == u'+'; }

inline std::size_t FindDigitOrPlus(std::u16string_view text, std::size_t from) {
    return FindFirst(
        text, from, [](Lanes v) { return ((v - Splat(u'0')) < Splat(10)) | (v == Splat(u'+')); }, IsDigitOrPlus);
}

inline std::size_t FindCharacter(std::u16string_view text, char16_t c, std::size_t from) {
    return FindFirst(
        text, from, [c](Lanes v) { return v == Splat(c); }, [c](char16_t x) { return x == c; });
}

// "<" is 0x3C and ">" 0x3E: they are the two characters that give 0x3E once bit 1 is set.
inline bool IsAngleBracket(char16_t c) { return (c | 2) == u'>'; }

template <typename Visit>
void ForEachAngleBracket(std::u16string_view text, std::size_t from, std::size_t end, Visit visit) {
    ForEachHit(
        text, from, end, [](Lanes v) { return (v | Splat(2)) == Splat(u'>'); }, IsAngleBracket, visit);
}

// Where `needle` (not empty) first occurs at or after `from`, or npos. Positions are
// tried eight at a time on the needle's first and last character together.
inline std::size_t Find(std::u16string_view text, std::u16string_view needle, std::size_t from = 0) {
    if (needle.empty() || text.size() < needle.size()) {
        return std::u16string_view::npos;
    }
    const std::size_t last = needle.size() - 1;
    const std::size_t limit = text.size() - last;  // the starts that leave room for the needle
    const char16_t first = needle.front();
    const char16_t final = needle.back();
    std::size_t found = std::u16string_view::npos;
    auto tryAt = [&](std::size_t at) {
        if (found == std::u16string_view::npos && text.substr(at, needle.size()) == needle) {
            found = at;
        }
    };
    std::size_t i = from;
    for (; found == std::u16string_view::npos && i + kLaneCount <= limit; i += kLaneCount) {
        std::uint64_t halves[2];
        Halves((Load(text.data() + i) == Splat(first)) & (Load(text.data() + i + last) == Splat(final)), halves);
        if ((halves[0] | halves[1]) != 0) {
            for (std::size_t at = i; at < i + kLaneCount; ++at) {
                tryAt(at);
            }
        }
    }
    for (; found == std::u16string_view::npos && i < limit; ++i) {
        tryAt(i);
    }
    return found;
}

}  // namespace clicktocall::text_skip
