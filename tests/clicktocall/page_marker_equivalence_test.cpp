/*
 * Holds the one-pass marker and scanner to the literal step-by-step versions on generated pages.
 * The first test gives each page one of eight rule sets, including a mixed-case type, an empty
 * type, empty and comma-only lists, and a non-ASCII whitelist word. MarkPageText must then match
 * LiteralMarkPageText both on whether it marks and on the text. The second test walks each page
 * from a random offset, chaining scans and requiring the same start and text at every step.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "tests/clicktocall/literal_page_marker.h"
#include "tests/clicktocall/marker_test_support.h"
#include "tests/clicktocall/page_generator.h"

namespace {

using relaystrip::test::kDefaultBlacklist;
using relaystrip::test::kDefaultWhitelist;
using relaystrip::test::PageGenerator;
using relaystrip::test::Utf8;

struct Rules {
    std::u16string_view type;
    std::u16string_view whitelist;
    std::u16string_view blacklist;
};

// An empty type behaves as white, an empty blacklist blocks every number and a lone comma blocks
// none, so these sets reach the edge branches of the rule parsing.
constexpr std::array<Rules, 8> kRules{{
    {u"black", kDefaultWhitelist, kDefaultBlacklist},
    {u"Black", kDefaultWhitelist, u"fax"},
    {u"white", kDefaultWhitelist, kDefaultBlacklist},
    {u"", u",tel,,mob,", kDefaultBlacklist},
    {u"black", kDefaultWhitelist, u""},
    {u"white", u"", kDefaultBlacklist},
    {u"black", kDefaultWhitelist, u","},
    {u"white", u"\u00E9", kDefaultBlacklist},
}};

// The one-pass marker must agree with the literal steps on every page, so it can never
// drift from them unnoticed.
TEST(PageMarkerEquivalence, OnePassAgreesWithTheLiteralStepsOnGeneratedPages) {
    constexpr int kPages = 4000;
    PageGenerator generator(20240611);
    int markedPages = 0;
    for (int i = 0; i < kPages; ++i) {
        const Rules& rules = kRules[generator.Below(kRules.size())];
        TextTable config;
        relaystrip::test::SetParsingKeys(config, rules.type, rules.whitelist, rules.blacklist);
        const std::u16string page = generator.Page(20 + generator.Below(400));
        std::optional<std::u16string> fast = clicktocall::MarkPageText(page, config);
        std::optional<std::u16string> literal = relaystrip::test::LiteralMarkPageText(page, config);
        ASSERT_EQ(fast.has_value(), literal.has_value()) << "page " << i << ": " << Utf8(page);
        if (fast) {
            ASSERT_EQ(Utf8(*fast), Utf8(*literal)) << "page " << i << ": " << Utf8(page);
            ++markedPages;
        }
    }
    // The pages must exercise both outcomes, or the comparison proves little.
    EXPECT_GT(markedPages, kPages / 4);
    // At least one page must also stay unmarked, so that neither outcome is missing from the
    // comparison.
    EXPECT_LT(markedPages, kPages);
}

TEST(PageMarkerEquivalence, ScannerAgreesWithTheLiteralScannerFromAnyPosition) {
    PageGenerator generator(77);
    for (int i = 0; i < 1000; ++i) {
        const std::u16string page = generator.Page(10 + generator.Below(200));
        // The offset runs from 0 to page.size() inclusive, so scanning from the very end is tried
        // as well.
        std::size_t from = generator.Below(static_cast<std::uint32_t>(page.size()) + 1);
        for (;;) {
            std::optional<clicktocall::NumberCandidate> fast = clicktocall::NumberCandidateScan(page, from);
            std::optional<clicktocall::NumberCandidate> literal = relaystrip::test::LiteralNumberCandidateScan(page, from);
            ASSERT_EQ(fast.has_value(), literal.has_value()) << "page " << i << " from " << from;
            if (!fast) {
                break;
            }
            ASSERT_EQ(fast->start, literal->start) << "page " << i;
            ASSERT_EQ(fast->text, literal->text) << "page " << i;
            // Each scan resumes at the end of the previous candidate, as a marker does, until both
            // scanners find none.
            from = fast->start + fast->text.size();
        }
    }
}

}  // namespace
