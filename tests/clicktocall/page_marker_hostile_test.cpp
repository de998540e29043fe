/*
 * Feeds the marker large or malformed pages and checks the exact output of each. The inputs are a
 * mebibyte of numbers, overlong digit, space and plus runs, unclosed comments and tags, deep
 * nesting, invalid UTF-16, and number comments that never end. HostilePageTest gives every case a
 * table of type black with the default lists. The last test replays a stored corpus through the
 * fuzz entry's checks, requiring at least ten files and no failures.
 */
#include <gtest/gtest.h>

#include "clicktocall/page_marker.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "fuzz/marker/marker_fuzz_entry.h"
#include "tests/clicktocall/marker_test_support.h"
#include "tests/clicktocall/page_generator.h"
#include "tests/support/corpus_replay.h"
#include "tests/support/temp_dir.h"

// Pages built to hurt: each must come back quickly (the test's time limit would stop
// a marker that searches its prefix again for every number) and right.
namespace {

using clicktocall::MarkPageText;
using relaystrip::test::Link;
using relaystrip::test::Utf8;

constexpr std::size_t kMebi = 1024 * 1024;

class HostilePageTest : public ::testing::Test {
protected:
    void SetUp() override { relaystrip::test::SetParsingKeys(m_config, u"black"); }

    // Appends whole pieces until the text holds at least totalCharacters, so it can overshoot by
    // less than one piece; the reserve covers that overshoot.
    std::u16string Repeat(std::u16string_view piece, std::size_t totalCharacters) {
        std::u16string text;
        text.reserve(totalCharacters + piece.size());
        while (text.size() < totalCharacters) {
            text.append(piece);
        }
        return text;
    }

    TextTable m_config;
};

TEST_F(HostilePageTest, AMebibyteOfNumbersIsMarkedEntirely) {
    const std::u16string page = Repeat(u"912345678\n", kMebi);
    std::optional<std::u16string> marked = MarkPageText(page, m_config);
    ASSERT_TRUE(marked);
    // Passing marked->size() as the target makes Repeat rebuild exactly as many whole link lines
    // as the output holds, so any line left unmarked or altered fails the comparison.
    EXPECT_TRUE(*marked == Repeat(Link(u"912345678", u"912345678") + u"\n", marked->size()));
}

TEST_F(HostilePageTest, AMebibyteOfDigitsIsOneOverlongRunAndStaysUnmarked) {
    // Each input is one run of far more than fifteen digits, so nothing is marked. The closing <
    // is needed because a run that reaches the end of the text is never returned.
    EXPECT_FALSE(MarkPageText(Repeat(u"9", kMebi) + u"<", m_config));
    EXPECT_FALSE(MarkPageText(Repeat(u"9 ", kMebi) + u"<", m_config));
    EXPECT_FALSE(MarkPageText(Repeat(u"+", kMebi) + u"<", m_config));
}

TEST_F(HostilePageTest, AnUnclosedCommentOrTagKeepsEverythingAfterItUnmarked) {
    // Everything after the unclosed comment opening counts as inside it, so none of the numbers
    // are marked.
    EXPECT_FALSE(MarkPageText(u"<P>x</P><!-- " + Repeat(u"Tel: 912345678\n", kMebi), m_config));
    // Each < opens a tag that no > closes, so the number stays inside a tag.
    EXPECT_FALSE(MarkPageText(Repeat(u"<", kMebi) + u" 912345678.", m_config));
    EXPECT_FALSE(MarkPageText(Repeat(u"<SCRIPT", kMebi) + u" 912345678.", m_config));
}

TEST_F(HostilePageTest, DeeplyNestedTagsAreNoProblem) {
    const std::size_t depth = 100000;
    // Repeat counts characters, so depth * 5 and depth * 6 give exactly depth openings and depth
    // closings.
    const std::u16string open = Repeat(u"<DIV>", depth * 5);
    const std::u16string close = Repeat(u"</DIV>", depth * 6);
    std::optional<std::u16string> marked = MarkPageText(open + u" 912345678." + close, m_config);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(*marked == open + u" " + Link(u"912345678", u"912345678") + u"." + close);

    // SPAN with attributes is a skipped element, so with 100000 of them open the number stays
    // unmarked.
    EXPECT_FALSE(MarkPageText(Repeat(u"<SPAN class=a>", depth * 14) + u" 912345678.", m_config));

    clicktocall::TextPageDocument document(u"<HTML><BODY>" + open + u" 912345678." + close + u"</BODY></HTML>");
    EXPECT_EQ(clicktocall::MarkDocument(document, m_config), clicktocall::MarkResult::Marked);
}

TEST_F(HostilePageTest, InvalidUtf16IsTextLikeAnyOther) {
    // Lone surrogates are neither digits nor allowed leading characters. The number glued to
    // \xDC00 is left alone, while the two that follow spaces are marked.
    const std::u16string page = u"\xD800 912345678.\xDC00" u"912345678.\xDBFF\xDBFF> 913456789<\xDFFF";
    std::optional<std::u16string> marked = MarkPageText(page, m_config);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(*marked == (u"\xD800 " + Link(u"912345678", u"912345678") + u".\xDC00" u"912345678.\xDBFF\xDBFF> " +
                                  Link(u"913456789", u"913456789") + u"<\xDFFF"));

    // A mebibyte of random code units, surrogates included: links come out well formed
    // and taking them out gives the page back.
    relaystrip::test::PageGenerator random(7);
    std::u16string noise;
    for (std::size_t i = 0; i < kMebi; ++i) {
        const std::uint32_t pick = random.Below(16);
        // Roughly 6 in 16 units are digits, 2 in 16 spaces, 1 in 16 surrogates, and the rest any
        // code unit.
        noise.push_back(pick < 6 ? static_cast<char16_t>(u'0' + random.Below(10))
                        : pick < 8 ? u' '
                        : pick < 9 ? static_cast<char16_t>(0xD800 + random.Below(0x800))
                                   : static_cast<char16_t>(random.Below(0x10000)));
    }
    marked = MarkPageText(noise, m_config);
    if (marked) {
        bool wellFormed = false;
        // Taking out every inserted link must give back the input exactly, and the links must be
        // reported as well formed.
        EXPECT_TRUE(UnmarkCallLinks(*marked, &wellFormed) == noise);
        EXPECT_TRUE(wellFormed);
    }
}

TEST_F(HostilePageTest, NumberCommentsThatNeverEndCostOnePass) {
    const std::u16string unfinished = Repeat(u"<!-- sphoneid telnr=\"123456789", kMebi);
    // A telnr attribute whose quote never closes, repeated a mebibyte over, must produce no
    // refresh.
    EXPECT_FALSE(clicktocall::RefreshNumberComments(u"<a title='Ligar via corvane'>" + unfinished));
    const std::u16string unclosed = Repeat(u"<!-- sphoneid telnr=\"123456789\" -->x", kMebi);
    // Openings that no closing comment follows are not refreshed.
    EXPECT_FALSE(clicktocall::RefreshNumberComments(unclosed));
    const std::u16string pairs = Repeat(u"<!-- sphoneid telnr=\"123456789\" -->x<!-- sphoneid -->", kMebi);
    std::optional<std::u16string> refreshed = clicktocall::RefreshNumberComments(pairs);
    ASSERT_TRUE(refreshed);
    // Each complete pair keeps its comments, and its shown text is wrapped in a link to the telnr
    // digits.
    EXPECT_TRUE(*refreshed == Repeat(u"<!-- sphoneid telnr=\"123456789\" -->" + Link(u"123456789", u"x") +
                                     u"<!-- sphoneid -->",
                                 refreshed->size()));
}

TEST(MarkerFuzzCorpus, EveryFileReplaysAndKeepsTheChecks) {
    const auto folder = relaystrip::test::SourceDir() / "tests" / "data" / "corpus" / "marker";
    std::size_t failures = 0;
    const std::size_t replayed = relaystrip::test::ReplayCorpus(folder, [&](const std::uint8_t* data, std::size_t size) {
        // Failures are counted instead of stopping the replay, and the callback returns 0 for
        // every input.
        failures += MarkerFuzzChecksHold(data, size) ? 0 : 1;
        return 0;
    });
    EXPECT_GE(replayed, 10u);
    EXPECT_EQ(failures, 0u);
}

}  // namespace
