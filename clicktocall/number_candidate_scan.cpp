#include "clicktocall/number_candidate_scan.h"

#include "clicktocall/text_skip.h"

namespace clicktocall {

namespace {
constexpr std::size_t kMinCandidateLength = 9;
constexpr std::size_t kMaxNonSpaceCharacters = 15;
constexpr int kMaxSpacesInRow = 2;
}  // namespace

std::optional<CandidateSpan> NextCandidateSpan(std::u16string_view text, std::size_t from) {
    const std::size_t size = text.size();
    std::size_t start = 0;
    std::size_t length = 0;   // characters taken into the candidate
    int spacesInRow = 0;
    std::size_t spacesTaken = 0;
    for (std::size_t i = from; i < size; ++i) {
        const char16_t ch = text[i];
        if (length == 0) {
            if (!IsAsciiDigit(ch) && ch != u'+') {
                // Most of a page is neither a digit nor a "+": pass over it quickly.
                i = text_skip::FindDigitOrPlus(text, i + 1) - 1;
                continue;
            }
            if (ch == u'+') {
                // i + 9 < size also guarantees that i + 2 exists.
                if (i + 9 < size &&
                    (IsAsciiDigit(text[i + 1]) || (text[i + 1] == u' ' && IsAsciiDigit(text[i + 2])))) {
                    start = i;
                    length = 1;
                }
                continue;
            }
            start = i;
            length = 1;
            spacesInRow = 0;
            continue;
        }
        if (IsAsciiDigit(ch)) {
            ++length;
            spacesInRow = 0;
            continue;
        }
        if (ch == u' ' && spacesInRow < kMaxSpacesInRow) {
            ++spacesInRow;
            ++length;
            ++spacesTaken;
            continue;
        }
        // Anything else ends the candidate, a "+" after digits and a third space included.
        if (length >= kMinCandidateLength && length <= spacesTaken + kMaxNonSpaceCharacters) {
            return CandidateSpan{start, length};
        }
        length = 0;
        spacesInRow = 0;
        spacesTaken = 0;
    }
    return std::nullopt;
}

std::optional<NumberCandidate> NumberCandidateScan(std::u16string_view text, std::size_t from) {
    std::optional<CandidateSpan> span = NextCandidateSpan(text, from);
    if (!span) {
        return std::nullopt;
    }
    return NumberCandidate{span->start, std::u16string(text.substr(span->start, span->length))};
}

}  // namespace clicktocall
