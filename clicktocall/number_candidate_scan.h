#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace clicktocall {

// A run of page text that may be a telephone number: an optional leading "+", digits,
// and single or double spaces, 9 characters or more with at most 15 that are not spaces.
struct NumberCandidate {
    std::size_t start = 0;
    std::u16string text;
};

// The same candidate as a position and a length, for callers that keep the page text.
struct CandidateSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The next candidate at or after `from`; a candidate still open at the end of the text
// is not returned. Scanning again from start + length continues where this one ended.
std::optional<NumberCandidate> NumberCandidateScan(std::u16string_view text, std::size_t from);
std::optional<CandidateSpan> NextCandidateSpan(std::u16string_view text, std::size_t from);

inline bool IsAsciiDigit(char16_t c) { return static_cast<char16_t>(c - u'0') < 10; }

}  // namespace clicktocall
