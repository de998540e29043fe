#pragma once

#include <cstdint>
#include <string>

#include "tests/support/split_mix.h"

namespace relaystrip::test {

// Pages made of random pieces: markup in upper and lower case, the elements the marker
// skips (opened, closed, left open), lone "<" and ">", comments, keywords of both
// lists, numbers in every form the scanner has a rule for, and the number comments of
// compatible pages (whole pairs, and openings and closings on their own). The same seed
// always gives the same page.
class PageGenerator {
public:
    explicit PageGenerator(std::uint64_t seed) : m_random(seed) {}

    std::u16string Page(std::size_t pieces);
    std::u16string Number();
    std::u16string NumberCommentPiece();
    std::uint32_t Below(std::uint32_t bound);

private:
    std::u16string Digits(std::size_t count);

    SplitMix64 m_random;
};

}  // namespace relaystrip::test
