/*
 * Checks MarkDocument on in-memory TextPageDocument pages parsed with the black-list keys. A first
 * call links the numbers in the body and reports Marked. On a page that is declared compatible, by
 * a META element or by AssumeCompatibilityDeclaration, a later call rewrites only the number
 * comment pairs as links and reports Refreshed. Any other call reports Unchanged and writes
 * nothing. Each test also marks again, to check that repeated document-complete events change
 * nothing more. The last test checks how TextPageDocument itself finds the body, the elements and
 * META content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "clicktocall/page_marker.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "tests/clicktocall/marker_test_support.h"
#include "tests/clicktocall/page_generator.h"

namespace {

using clicktocall::MarkDocument;
using clicktocall::MarkResult;
using clicktocall::TextPageDocument;
using relaystrip::test::Link;
using relaystrip::test::SetParsingKeys;
using relaystrip::test::Utf8;

// The declaration that makes a page compatible; it only counts on a META element with exactly this
// content.
constexpr std::u16string_view kCompatibleMeta = u"<META name=SKYPE_TOOLBAR content=SKYPE_TOOLBAR_PARSER_COMPATIBLE>";
const std::u16string kMarkedLink = Link(u"211234567", u"21 123 4567");

std::u16string Page(std::u16string_view head, std::u16string_view body) {
    return u"<HTML><HEAD>" + std::u16string(head) + u"</HEAD>\r\n<BODY>" + std::u16string(body) + u"</BODY></HTML>";
}

// A number comment pair: the telnr value in the opening comment, then the shown text up to the
// closing comment.
std::u16string Comment(std::u16string_view value, std::u16string_view shown) {
    return u"<!-- sphoneid telnr=\"" + std::u16string(value) + u"\" -->" + std::u16string(shown) + u"<!-- sphoneid -->";
}

// The same pair once refreshed: the shown text is wrapped in a call link to digits.
std::u16string CommentLinked(std::u16string_view value, std::u16string_view digits, std::u16string_view shown) {
    return u"<!-- sphoneid telnr=\"" + std::u16string(value) + u"\" -->" + Link(digits, shown) + u"<!-- sphoneid -->";
}

class MarkDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { SetParsingKeys(m_config, u"black"); }
    TextTable m_config;
};

// The links go where their numbers stand and nothing else moves: the head stays where it
// is, nothing is copied into the body, no style sheet link is appended, and a number
// outside the body is not linked.
TEST_F(MarkDocumentTest, PutsTheLinksWhereTheNumbersStandAndChangesNothingElse) {
    // The head holds a number and a style sheet link, and both must stay exactly where they are.
    const std::u16string head = u"<LINK rel=stylesheet type=\"text/css\" href=\"a.css\"><TITLE>21 123 4567</TITLE>";
    // The Fax number is expected to stay as text and the number after a colon to be linked, so
    // only two links appear.
    TextPageDocument document(Page(head, u"<P>Tel: 21 123 4567</P><P>Fax: 21 123 4568</P><P>: 912 345 678</P>"));
    EXPECT_EQ(MarkDocument(document, m_config), MarkResult::Marked);
    // All the links go in with a single write of the body.
    EXPECT_EQ(document.BodyWrites(), 1);
    EXPECT_EQ(Utf8(document.Text()),
              Utf8(Page(head, u"<P>Tel: " + kMarkedLink + u"</P><P>Fax: 21 123 4568</P><P>: " +
                                  Link(u"912345678", u"912 345 678") + u"</P>")));
}

TEST_F(MarkDocumentTest, LeavesADocumentAloneWhenNothingIsMarkedOrItIsNotReady) {
    TextPageDocument nothing(Page(u"", u"<P>no numbers</P>"));
    EXPECT_EQ(MarkDocument(nothing, m_config), MarkResult::Unchanged);
    EXPECT_EQ(nothing.BodyWrites(), 0);

    TextPageDocument loading(Page(u"", u"<P>Tel: 21 123 4567</P>"));
    loading.SetReadyStateComplete(false);
    EXPECT_EQ(MarkDocument(loading, m_config), MarkResult::Unchanged);
    EXPECT_EQ(loading.BodyWrites(), 0);

    // A document with no text at all still yields Unchanged.
    TextPageDocument empty(u"");
    EXPECT_EQ(MarkDocument(empty, m_config), MarkResult::Unchanged);
}

TEST_F(MarkDocumentTest, MarkingTwiceChangesNothingMore) {
    TextPageDocument document(Page(u"", u"<P>Tel: 21 123 4567</P>"));
    ASSERT_EQ(MarkDocument(document, m_config), MarkResult::Marked);
    const std::u16string once = document.Text();
    // The page now carries the link, so the second call finds nothing to do.
    EXPECT_EQ(MarkDocument(document, m_config), MarkResult::Unchanged);
    EXPECT_EQ(Utf8(document.Text()), Utf8(once));
}

struct RefreshCase {
    const char* name;
    std::u16string head;
    std::u16string body;
    MarkResult result;
    std::u16string expectedBody;  // the body's content afterwards
};

// Each pair is rewritten from its telnr value, not from its shown text. Spaces and hyphens are
// dropped for the link, so "+351 21 123-4567" links to +351211234567. A value as short as "(21)
// 12-34" is passed over, while eight characters are enough.
TEST_F(MarkDocumentTest, RefreshesCompatiblePagesThroughTheirNumberComments) {
    const std::u16string meta(kCompatibleMeta);
    // Every page except the one not yet marked starts with kMarkedLink, since a compatible page
    // with no call link gets a full marking instead of the refresh.
    const RefreshCase cases[] = {
        {"comment pair becomes a link", meta, kMarkedLink + Comment(u"+351 21 123-4567", u"21 123 4567"),
         MarkResult::Refreshed, kMarkedLink + CommentLinked(u"+351 21 123-4567", u"+351211234567", u"21 123 4567")},
        {"short value passed over, later comment still done", meta,
         kMarkedLink + Comment(u"(21) 12-34", u"21 12 34") + Comment(u"912345678", u"912 345 678"),
         MarkResult::Refreshed,
         kMarkedLink + Comment(u"(21) 12-34", u"21 12 34") + CommentLinked(u"912345678", u"912345678", u"912 345 678")},
        {"eight characters are enough", meta, kMarkedLink + Comment(u"12345678", u"x"), MarkResult::Refreshed,
         kMarkedLink + CommentLinked(u"12345678", u"12345678", u"x")},
        {"no closing comment", meta, kMarkedLink + u"<!-- sphoneid telnr=\"912345678\" -->x", MarkResult::Unchanged,
         kMarkedLink + u"<!-- sphoneid telnr=\"912345678\" -->x"},
        {"no end of the value", meta, kMarkedLink + u"<!-- sphoneid telnr=\"912345678 -->x<!-- sphoneid -->",
         MarkResult::Unchanged, kMarkedLink + u"<!-- sphoneid telnr=\"912345678 -->x<!-- sphoneid -->"},
        {"quote in the value cannot leave the attribute", meta,
         kMarkedLink + Comment(u"912345678' onclick='x", u"9"), MarkResult::Refreshed,
         kMarkedLink + u"<!-- sphoneid telnr=\"912345678' onclick='x\" -->" +
             Link(u"912345678&#39;onclick=&#39;x", u"9") + u"<!-- sphoneid -->"},
        {"a comment opened inside another pair is not spliced twice", meta,
         kMarkedLink + u"<!-- sphoneid telnr=\"912345678\" -->A<!-- sphoneid telnr=\"913456789\" -->B<!-- sphoneid -->",
         MarkResult::Refreshed,
         kMarkedLink + u"<!-- sphoneid telnr=\"912345678\" -->" +
             Link(u"912345678", u"A<!-- sphoneid telnr=\"913456789\" -->B") + u"<!-- sphoneid -->"},
        {"pairs whose text already holds a call link are left alone", meta,
         kMarkedLink + CommentLinked(u"912345678", u"912345678", u"912 345 678") + u"<!-- sphoneid telnr=\"913456789\" -->Tel " +
             Link(u"913456789", u"913 456 789") + u"<!-- sphoneid -->",
         MarkResult::Unchanged,
         kMarkedLink + CommentLinked(u"912345678", u"912345678", u"912 345 678") + u"<!-- sphoneid telnr=\"913456789\" -->Tel " +
             Link(u"913456789", u"913 456 789") + u"<!-- sphoneid -->"},
        {"compatible but not marked yet: full marking", meta, u"<P>Tel: 21 123 4567</P>", MarkResult::Marked, u""},
        {"marked but another content: nothing", u"<META name=SKYPE_TOOLBAR content=OTHER>",
         kMarkedLink + Comment(u"912345678", u"x"), MarkResult::Unchanged, kMarkedLink + Comment(u"912345678", u"x")},
        {"declaration on an element that is not META", u"",
         u"<DIV id=SKYPE_TOOLBAR content=SKYPE_TOOLBAR_PARSER_COMPATIBLE></DIV>" + kMarkedLink +
             Comment(u"912345678", u"x"),
         MarkResult::Unchanged,
         u"<DIV id=SKYPE_TOOLBAR content=SKYPE_TOOLBAR_PARSER_COMPATIBLE></DIV>" + kMarkedLink +
             Comment(u"912345678", u"x")},
    };
    // In the quote case, apostrophes in the value become &#39; and the space is dropped, so the
    // value cannot leave the href. In the nested case, the first opening comment pairs with the
    // first closing one, so the inner opening comment becomes link text.
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextPageDocument document(Page(c.head, c.body));
        EXPECT_EQ(MarkDocument(document, m_config), c.result);
        // An empty expectedBody means only the result is checked, as in the full-marking case,
        // whose text the first test already covers.
        if (!c.expectedBody.empty()) {
            EXPECT_EQ(Utf8(document.Text()), Utf8(Page(c.head, c.expectedBody)));
        }
        // The host raises document-complete for every frame and the top page: the next
        // one finds nothing more to do.
        const std::u16string once = document.Text();
        EXPECT_EQ(MarkDocument(document, m_config), MarkResult::Unchanged);
        EXPECT_EQ(Utf8(document.Text()), Utf8(once));
    }
}

TEST_F(MarkDocumentTest, AssumedDeclarationRunsTheRefresh) {
    // The same marked body with a number comment but no declaration; it is refreshed only when the
    // document assumes the declaration.
    const std::u16string body = kMarkedLink + Comment(u"912345678", u"x");
    TextPageDocument plain(Page(u"", body));
    EXPECT_EQ(MarkDocument(plain, m_config), MarkResult::Unchanged);
    TextPageDocument assumed(Page(u"", body));
    assumed.AssumeCompatibilityDeclaration(true);
    EXPECT_EQ(MarkDocument(assumed, m_config), MarkResult::Refreshed);
    EXPECT_EQ(Utf8(assumed.Text()), Utf8(Page(u"", kMarkedLink + CommentLinked(u"912345678", u"912345678", u"x"))));
}

// The band marks the frames and the top document at every document-complete event, so
// each document is marked again and again: after the first marking (and, on a compatible
// page, the refresh that the next event brings) nothing may change any more.
TEST_F(MarkDocumentTest, MarkingAgainChangesNothingOnGeneratedPages) {
    // A fixed seed keeps the 1500 generated pages the same on every run, so a failing page number
    // can be reproduced.
    relaystrip::test::PageGenerator generator(424242);
    int marked = 0;
    int refreshed = 0;
    for (int i = 0; i < 1500; ++i) {
        // Half the pages are compatible and, independently, about half start with a call link,
        // which sends the compatible ones down the refresh path on the first event.
        const bool compatible = generator.Below(2) == 0;
        const std::u16string alreadyMarked = generator.Below(2) ? kMarkedLink : u"";
        TextPageDocument document(Page(u"", alreadyMarked + generator.Page(20 + generator.Below(300))));
        document.AssumeCompatibilityDeclaration(compatible);
        std::vector<MarkResult> results;
        std::vector<std::u16string> texts;
        for (int event = 0; event < 4; ++event) {
            results.push_back(MarkDocument(document, m_config));
            texts.push_back(document.Text());
        }
        // A full marking may be followed by the refresh of a compatible page, no more.
        const std::size_t changing = results[0] == MarkResult::Marked && compatible ? 2 : 1;
        for (std::size_t event = changing; event < results.size(); ++event) {
            ASSERT_EQ(results[event], MarkResult::Unchanged) << "page " << i << ", event " << event;
            ASSERT_TRUE(texts[event] == texts[event - 1]) << "page " << i << ": " << Utf8(texts[event - 1]);
        }
        marked += results[0] == MarkResult::Marked;
        refreshed += std::count(results.begin(), results.end(), MarkResult::Refreshed);
    }
    // These lower bounds make sure the generator reaches both the full-marking and the refresh
    // paths often enough for the checks above to mean something.
    EXPECT_GT(marked, 300);
    EXPECT_GT(refreshed, 100);
}

TEST(TextPageDocument, FindsBodyParentAndElementsAsTheBrowserWould) {
    // The page holds a META inside a comment and a LINK inside a script string, and neither may be
    // counted as an element.
    TextPageDocument document(
        u"<!DOCTYPE html><HTML><HEAD><META name=a content='x y'><SCRIPT>var s = '<LINK type=text/css>';</SCRIPT>"
        u"<!-- <META name=b content=z> --></HEAD><BODY class=c><P id=b>t</P></BODY></HTML>");
    auto body = document.Body();
    EXPECT_EQ(Utf8(body->InnerHtml().value()), "<P id=b>t</P>");
    // The parent is the HTML element, whose outer HTML is the whole text after the 15 characters
    // of <!DOCTYPE html>.
    EXPECT_EQ(Utf8(body->Parent()->OuterHtml().value()),
              Utf8(std::u16string(document.Text()).substr(15)));
    auto all = document.AllElements();
    EXPECT_EQ(all->Length(), 6u);  // HTML HEAD META SCRIPT BODY P
    EXPECT_EQ(Utf8(all->ItemByName(u"a")->MetaContent().value()), "x y");
    EXPECT_FALSE(all->ItemByName(u"b")->MetaContent());  // the P, not the commented META
    // The name lookup found the P by its id, but a class value is not a name, so "c" finds
    // nothing.
    EXPECT_FALSE(all->ItemByName(u"c"));
    // Tag names are upper-cased, but the script's content and the comment are left as they are.
    EXPECT_EQ(Utf8(clicktocall::UpperCaseTagNames(u"<p class=x>a</p><script>if(a<b)</script><!-- <b> -->")),
              "<P class=x>a</P><SCRIPT>if(a<b)</SCRIPT><!-- <b> -->");
}

}  // namespace
