/*
 * Table tests for the whole-page marker and its helpers. Each MarkCase gives the rule type, both
 * keyword lists, a page and the expected result, and runs through both MarkPageText and
 * LiteralMarkPageText. The cases fix candidate length and separators, the characters allowed
 * before a number, which elements are skipped, an existing link title blocking all marking, a
 * 20-character keyword window, and how types and comma lists are read. The remaining tests pin
 * down InsideOpenElement, KeywordWindow and SplitWordList directly.
 */
#include "clicktocall/page_marker.h"

#include <gtest/gtest.h>

#include "clicktocall/keyword_rules.h"
#include "config/text_table.h"
#include "tests/clicktocall/literal_page_marker.h"
#include "tests/clicktocall/marker_test_support.h"

namespace {

using clicktocall::MarkPageText;
using relaystrip::test::kDefaultBlacklist;
using relaystrip::test::kDefaultWhitelist;
using relaystrip::test::LiteralMarkPageText;
using relaystrip::test::Link;
using relaystrip::test::SetParsingKeys;
using relaystrip::test::Utf8;

struct MarkCase {
    const char* name;
    std::u16string_view type;
    std::u16string_view whitelist;
    std::u16string_view blacklist;
    std::u16string page;
    std::u16string expected;  // empty: the page stays as it is
};

std::vector<MarkCase> MarkCases() {
    const std::u16string_view w = kDefaultWhitelist;
    const std::u16string_view b = kDefaultBlacklist;
    // In "<P>tlmabcdefghijklmnop 912345678." the window of twenty non-space characters ending at
    // the first digit starts exactly at the t of tlm, so the page is marked. With one more letter
    // the window starts at l and the keyword is lost.
    return {
        {"telephone cell", u"black", w, b, u"<TD>Tel: 21 123 4567</TD>",
         u"<TD>Tel: " + Link(u"211234567", u"21 123 4567") + u"</TD>"},
        {"fax is blacklisted", u"black", w, b, u"<TD>Fax: 21 123 4567</TD>", u""},
        {"blacklist ignores case", u"black", w, b, u"<TD>FAC-SIMILE 21 123 4567</TD>", u""},
        {"international with plus", u"black", w, b, u"<TD>+351 912 345 678</TD>",
         u"<TD>" + Link(u"+351912345678", u"+351 912 345 678") + u"</TD>"},
        {"dashes split the number", u"black", w, b, u"<TD>21-123-4567</TD>", u""},
        {"eight digits", u"black", w, b, u"<P>12345678</P>", u""},
        {"fifteen digits", u"black", w, b, u"<P>123456789012345</P>",
         u"<P>" + Link(u"123456789012345", u"123456789012345") + u"</P>"},
        {"sixteen digits", u"black", w, b, u"<P>1234567890123456</P>", u""},
        {"letter in front", u"black", w, b, u"<P>abc912345678</P>", u""},
        {"each allowed character in front", u"black", w, b,
         u"<P>\r912345678;\n912345678;\t912345678;;912345678;\u00BA912345678;#912345678;:912345678;</P>",
         u"<P>\r" + Link(u"912345678", u"912345678") + u";\n" + Link(u"912345678", u"912345678") + u";\t" +
             Link(u"912345678", u"912345678") + u";;" + Link(u"912345678", u"912345678") + u";\u00BA" +
             Link(u"912345678", u"912345678") + u";#" + Link(u"912345678", u"912345678") + u";:" +
             Link(u"912345678", u"912345678") + u";</P>"},
        {"number at the very start", u"black", w, b, u"912345678</P>", Link(u"912345678", u"912345678") + u"</P>"},
        {"inside A with attributes", u"black", w, b, u"<A href='x'>912 345 678</A>", u""},
        {"inside A without attributes", u"black", w, b, u"<A>912 345 678</A>",
         u"<A>" + Link(u"912345678", u"912 345 678") + u"</A>"},
        {"inside SCRIPT", u"black", w, b, u"<SCRIPT>var n = 912345678;</SCRIPT>", u""},
        {"inside TEXTAREA", u"black", w, b, u"<TEXTAREA>912345678 </TEXTAREA>", u""},
        {"after a closed SCRIPT", u"black", w, b, u"<SCRIPT>x</SCRIPT> 912345678.",
         u"<SCRIPT>x</SCRIPT> " + Link(u"912345678", u"912345678") + u"."},
        {"inside SPAN with attributes", u"black", w, b, u"<SPAN class=a>Tel: 912345678</SPAN>", u""},
        {"only the last SPAN opening counts", u"black", w, b,
         u"<SPAN class=a><SPAN class=b></SPAN> 912345678</SPAN>",
         u"<SPAN class=a><SPAN class=b></SPAN> " + Link(u"912345678", u"912345678") + u"</SPAN>"},
        {"lower-case script is not skipped", u"black", w, b, u"<script>912345678;</script>",
         u"<script>" + Link(u"912345678", u"912345678") + u";</script>"},
        {"inside a tag", u"black", w, b, u"<IMG alt=:912345678>", u""},
        {"already marked", u"black", w, b, u"Ligar via corvane <P>912345678</P>", u""},
        {"trailing spaces are shown", u"black", w, b, u"<P>912 345 678  x</P>",
         u"<P>" + Link(u"912345678", u"912 345 678  ") + u"x</P>"},
        {"few digits among spaces", u"black", w, b, u"<P>1  2  3  4</P>", u""},
        {"plus after a marked number", u"black", w, b, u"<P>912345678+351912345678.</P>",
         u"<P>" + Link(u"912345678", u"912345678") + u"+351912345678.</P>"},
        {"whitelist keyword near", u"white", w, b, u"<P>tlm 912 345 678</P>",
         u"<P>tlm " + Link(u"912345678", u"912 345 678") + u"</P>"},
        {"whitelist without keyword", u"white", w, b, u"<P>912 345 678</P>", u""},
        {"keyword inside the 20 characters", u"white", w, b, u"<P>tlmabcdefghijklmnop 912345678.",
         u"<P>tlmabcdefghijklmnop " + Link(u"912345678", u"912345678") + u"."},
        {"keyword one character too far", u"white", w, b, u"<P>tlmabcdefghijklmnopq 912345678.", u""},
        {"position 0 is never in the window", u"white", u"t", b, u"t 912345678.", u""},
        {"position 1 is", u"white", u"t", b, u"xt 912345678.", u"xt " + Link(u"912345678", u"912345678") + u"."},
        {"type compared ignoring case", u"BLACK", w, b, u"<P>fax 912345678</P>", u""},
        {"any other type is white", u"", w, b, u"<P>Phone: 912345678</P>",
         u"<P>Phone: " + Link(u"912345678", u"912345678") + u"</P>"},
        {"empty blacklist blocks everything", u"black", w, u"", u"<P>912345678</P>", u""},
        {"empty whitelist allows everything", u"white", u"", b, u"<P>912345678</P>",
         u"<P>" + Link(u"912345678", u"912345678") + u"</P>"},
        {"comma-only blacklist has no words", u"black", w, u",", u"<P>fax 912345678</P>",
         u"<P>fax " + Link(u"912345678", u"912345678") + u"</P>"},
        {"comma-only whitelist has no words", u"white", u",", b, u"<P>tlm 912345678</P>", u""},
        {"Latin-1 keyword lower-cased", u"white", u"telé", b, u"<P>TELÉ 912345678</P>",
         u"<P>TELÉ " + Link(u"912345678", u"912345678") + u"</P>"},
    };
}

TEST(FullPageMarking, MarksTheNumbersTheRulesAllow) {
    for (const MarkCase& c : MarkCases()) {
        SCOPED_TRACE(c.name);
        TextTable config;
        SetParsingKeys(config, c.type, c.whitelist, c.blacklist);
        std::optional<std::u16string> fast = MarkPageText(c.page, config);
        std::optional<std::u16string> literal = LiteralMarkPageText(c.page, config);
        // A missing result reads as empty, matching the empty expected text used for pages that
        // should stay as they are.
        EXPECT_EQ(Utf8(fast.value_or(u"")), Utf8(c.expected));
        EXPECT_EQ(Utf8(literal.value_or(u"")), Utf8(c.expected));
    }
}

TEST(InsideOpenElement, LooksOnlyAfterTheLastOpening) {
    struct Case {
        std::u16string_view before;
        bool inside;
    };
    const Case cases[] = {
        {u"", false},
        {u"<SCRIPT>", true},
        {u"<SCRIPT></SCRIPT>", false},
        {u"<SCRIPT></SCRIPT><SCRIPT>", true},
        {u"</SCRIPT><SCRIPT>", true},
        {u"<SCRIPT><SCRIPT></SCRIPT>", false},
        {u"<script>", false},
        {u"</SCRIPT>", false},
    };
    for (const Case& c : cases) {
        // The result is true only when the last upper-case opening before the position has no
        // closing after it. The lower-case <script> opens nothing here.
        EXPECT_EQ(clicktocall::InsideOpenElement(c.before, u"<SCRIPT", u"</SCRIPT>"), c.inside) << Utf8(c.before);
    }
}

TEST(KeywordWindow, CollectsTwentyCharactersThatAreNotSpaces) {
    // The window is the character at the position plus up to nineteen non-space characters before
    // it, lower-cased. In the first example the x at position 0 is left out, giving nine
    // characters.
    EXPECT_EQ(Utf8(clicktocall::KeywordWindow(u"x<TD>Tel: 21 123 4567", 10)), "<td>tel:2");
    EXPECT_EQ(Utf8(clicktocall::KeywordWindow(u"ABCDEFGHIJ KLMNOPQRSTUVWXYZ 9", 28)), "hijklmnopqrstuvwxyz9");
    // Position 0 gives an empty window, so the first character of a text is never part of one.
    EXPECT_EQ(Utf8(clicktocall::KeywordWindow(u"9", 0)), "");
}

TEST(SplitWordList, FollowsTheCommaRules) {
    using V = std::vector<std::u16string>;
    // An empty list yields one empty word while ",," yields none. This is why an empty blacklist
    // blocks every number but a lone comma blocks nothing.
    EXPECT_EQ(clicktocall::SplitWordList(u""), V{u""});
    EXPECT_EQ(clicktocall::SplitWordList(u"fax"), V{u"fax"});
    EXPECT_EQ(clicktocall::SplitWordList(u",fax,,fac-simile,"), (V{u"fax", u"fac-simile"}));
    EXPECT_EQ(clicktocall::SplitWordList(u",,"), V{});
}

}  // namespace
