/*
 * Tests the candidate scanner on its own. Each table case gives a text and a start offset, then
 * says where the first candidate begins and what it spans, or that there is none. Together the
 * cases pin down the scanner's rules: 9 to 15 digits, at most two spaces between digits, a leading
 * plus followed by room for digits, trailing spaces kept, and runs ended by dashes, a third space,
 * non-ASCII digits or lone surrogates. A run that reaches the end of the text is never returned.
 * The second test chains scans from each candidate's end, the way a marker walks a page.
 */
#include "clicktocall/number_candidate_scan.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/clicktocall/marker_test_support.h"

namespace {

using clicktocall::NumberCandidateScan;
using relaystrip::test::Utf8;

struct ScanCase {
    const char* name;
    std::u16string_view text;
    std::size_t from;
    std::optional<std::size_t> start;  // none: no candidate
    std::u16string_view candidate;
};

TEST(NumberCandidateScan, FindsCandidatesByTheScannerRules) {
    // For example, in "<912   345678901<" the three spaces break the run and the short 912 is
    // dropped, so the candidate starts at 7 and spans 345678901.
    const ScanCase cases[] = {
        {"nine digits", u"x912345678x", 0, 1, u"912345678"},
        {"eight digits are too short", u"x12345678x", 0, std::nullopt, u""},
        {"fifteen digits", u"x123456789012345x", 0, 1, u"123456789012345"},
        {"sixteen digits are too long", u"x1234567890123456x", 0, std::nullopt, u""},
        {"spaces do not count against fifteen", u"<1 2 3 4 5 6 7 8 9 0 1 2 3 4 5<", 0, 1, u"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5"},
        {"double spaces are kept", u"<912  345  678<", 0, 1, u"912  345  678"},
        {"a third space ends it", u"<912   345678901<", 0, 7, u"345678901"},
        {"trailing spaces belong to it", u"<912 345 678  <", 0, 1, u"912 345 678  "},
        {"open at the end is not returned", u"<912345678", 0, std::nullopt, u""},
        {"open with trailing space at the end", u"<912345678 ", 0, std::nullopt, u""},
        {"plus followed by digit", u">+351912345678<", 0, 1, u"+351912345678"},
        {"plus followed by space and digit", u">+ 351912345678<", 0, 1, u"+ 351912345678"},
        {"plus followed by two spaces", u">+  351912345678<", 0, 4, u"351912345678"},
        {"plus too near the end", u">+35191234", 0, std::nullopt, u""},
        {"plus after digits ends the candidate", u"<912345678+351<", 0, 1, u"912345678"},
        {"plus with room for nine more", u"+12345678<", 0, 0, u"+12345678"},
        {"dashes end candidates", u"<21-123-4567<", 0, std::nullopt, u""},
        {"a short run is dropped and scanning goes on", u"<123 x 912345678<", 0, 7, u"912345678"},
        {"scan starts at the given position", u"<912345678<912345678<", 10, 11, u"912345678"},
        {"scan from inside a number", u"<912345678901<", 3, 3, u"2345678901"},
        {"non-ASCII digits are not digits", u"<\uFF19\uFF11\uFF12345678<", 0, std::nullopt, u""},
        {"lone surrogates end candidates", u"<912345678\xD800" u"912345678<", 0, 1, u"912345678"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<clicktocall::NumberCandidate> found = NumberCandidateScan(c.text, c.from);
        // Presence is compared first, and any unexpected candidate's text is printed, so an extra
        // match shows what it matched before start and text are checked.
        ASSERT_EQ(found.has_value(), c.start.has_value()) << (found ? Utf8(found->text) : "");
        if (found) {
            EXPECT_EQ(found->start, *c.start);
            EXPECT_EQ(Utf8(found->text), Utf8(c.candidate));
        }
    }
}

TEST(NumberCandidateScan, ScanningOnFromTheEndOfACandidateFindsTheNext) {
    const std::u16string_view text = u"Tel 912345678; fax 213456789;";
    std::optional<clicktocall::NumberCandidate> first = NumberCandidateScan(text, 0);
    ASSERT_TRUE(first);
    // Scanning from start plus length resumes just past the first number. The last scan, after the
    // second number, must find nothing, because only ";" follows it.
    std::optional<clicktocall::NumberCandidate> second = NumberCandidateScan(text, first->start + first->text.size());
    ASSERT_TRUE(second);
    EXPECT_EQ(Utf8(second->text), "213456789");
    EXPECT_FALSE(NumberCandidateScan(text, second->start + second->text.size()));
}

}  // namespace
