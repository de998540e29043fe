#include "host/page_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "host/page_markup.h"

using bandhost::PageSnapshot;
using bandhost::SnapshotDocument;
using bandhost::SnapshotElement;

namespace {

SnapshotElement Element(std::u16string tag, std::int32_t parent, std::size_t outerBegin, std::size_t innerBegin,
                        std::size_t innerEnd, std::size_t outerEnd) {
    SnapshotElement e;
    e.tag = std::move(tag);
    e.parent = parent;
    e.outerBegin = outerBegin;
    e.innerBegin = innerBegin;
    e.innerEnd = innerEnd;
    e.outerEnd = outerEnd;
    return e;
}

// <HTML><HEAD><META name="x" content="c"></HEAD><BODY><P id="p">Tel: 21 123 4567</P><LINK
// type="text/css"></BODY></HTML>
PageSnapshot SmallPage() {
    PageSnapshot page;
    page.readId = 7;
    page.address = u"http://127.0.0.1/page.html";
    page.readyStateComplete = true;
    page.text =
        u"<HTML><HEAD><META name=\"x\" content=\"c\"></HEAD><BODY><P id=\"p\">Tel: 21 123 4567</P>"
        u"<LINK type=\"text/css\"></BODY></HTML>";
    const std::u16string& t = page.text;
    const auto at = [&](std::u16string_view text) { return t.find(text); };
    const auto after = [&](std::u16string_view text) { return t.find(text) + text.size(); };
    const std::size_t meta = at(u"<META");
    const std::size_t metaEnd = after(u"content=\"c\">");
    const std::size_t link = at(u"<LINK");
    const std::size_t linkEnd = after(u"css\">");
    page.elements = {
        Element(u"HTML", -1, 0, after(u"<HTML>"), at(u"</HTML>"), t.size()),
        Element(u"HEAD", 0, at(u"<HEAD>"), after(u"<HEAD>"), at(u"</HEAD>"), after(u"</HEAD>")),
        Element(u"META", 1, meta, metaEnd, metaEnd, metaEnd),
        Element(u"BODY", 0, at(u"<BODY>"), after(u"<BODY>"), at(u"</BODY>"), after(u"</BODY>")),
        Element(u"P", 3, at(u"<P "), after(u"<P id=\"p\">"), at(u"</P>"), after(u"</P>")),
        Element(u"LINK", 3, link, linkEnd, linkEnd, linkEnd),
    };
    page.elements[2].MutableAttributes().name = u"x";
    page.elements[2].MutableAttributes().metaContent = u"c";
    page.elements[4].MutableAttributes().id = u"p";
    page.elements[5].MutableAttributes().linkType = u"text/css";
    page.body = 3;
    return page;
}

struct Write {
    std::uint64_t readId;
    std::size_t element;
    std::u16string html;
    std::uint64_t number;
};

}  // namespace

TEST(PageSnapshot, SmallPageFixtureHoldsTogether) {
    const PageSnapshot page = SmallPage();
    ASSERT_TRUE(bandhost::SnapshotIsConsistent(page));
    EXPECT_EQ(page.text.substr(page.elements[4].outerBegin, page.elements[4].outerEnd - page.elements[4].outerBegin),
              u"<P id=\"p\">Tel: 21 123 4567</P>");
}

TEST(PageSnapshot, DescriptionsThatDoNotHoldTogetherAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(PageSnapshot&);
    };
    const Case cases[] = {
        {"element past the text", [](PageSnapshot& p) { p.elements[4].outerEnd = p.text.size() + 1; }},
        {"inner range reversed", [](PageSnapshot& p) { std::swap(p.elements[4].innerBegin, p.elements[4].innerEnd); }},
        {"no opening tag", [](PageSnapshot& p) { p.elements[4].innerBegin = p.elements[4].outerBegin; }},
        {"child outside its parent", [](PageSnapshot& p) { p.elements[4].parent = 1; }},
        {"parent after the child", [](PageSnapshot& p) { p.elements[3].parent = 4; }},
        {"siblings overlapping", [](PageSnapshot& p) { p.elements[5].outerBegin = p.elements[4].outerEnd - 2; }},
        {"root not the whole text", [](PageSnapshot& p) { p.elements[0].outerEnd -= 1; }},
        {"second root", [](PageSnapshot& p) { p.elements[1].parent = -1; }},
        {"body out of range", [](PageSnapshot& p) { p.body = 6; }},
        {"body below -1", [](PageSnapshot& p) { p.body = -2; }},
    };
    for (const Case& c : cases) {
        PageSnapshot page = SmallPage();
        c.spoil(page);
        EXPECT_FALSE(bandhost::SnapshotIsConsistent(page)) << c.name;
    }
}

TEST(PageSnapshot, AnswersTheDocumentOperationsFromTheText) {
    auto document = SnapshotDocument::Create(SmallPage(), nullptr);
    EXPECT_EQ(document->Address(), u"http://127.0.0.1/page.html");
    EXPECT_TRUE(document->ReadyStateComplete());
    auto body = document->Body();
    ASSERT_TRUE(body);
    EXPECT_EQ(platform::shell::TagNameOf(*body), u"BODY");
    EXPECT_EQ(body->Parent()->OuterHtml(), SmallPage().text);
    EXPECT_EQ(body->InnerHtml(), u"<P id=\"p\">Tel: 21 123 4567</P><LINK type=\"text/css\">");
    EXPECT_EQ(body->Parent()->Parent(), nullptr);

    auto all = document->AllElements();
    ASSERT_EQ(all->Length(), 6u);
    EXPECT_EQ(all->Item(6), nullptr);
    EXPECT_EQ(all->ItemByName(u"x")->MetaContent(), u"c");
    EXPECT_EQ(all->ItemByName(u"p")->InnerHtml(), u"Tel: 21 123 4567");
    EXPECT_EQ(all->ItemByName(u"P"), nullptr);  // names match exactly
    EXPECT_EQ(all->Item(5)->LinkType(), u"text/css");
    EXPECT_EQ(all->Item(5)->MetaContent(), std::nullopt);
    EXPECT_EQ(all->Item(4)->LinkType(), std::nullopt);
}

TEST(PageSnapshot, WritingContentSplicesTheTextAndDropsTheReplacedElements) {
    std::vector<Write> writes;
    auto document = SnapshotDocument::Create(
        SmallPage(), [&](std::uint64_t readId, std::size_t element, const std::u16string& html, std::uint64_t number) {
            writes.push_back({readId, element, html, number});
        });
    auto all = document->AllElements();
    auto paragraph = all->Item(4);
    auto link = all->Item(5);
    ASSERT_TRUE(document->Body()->SetInnerHtml(u"<B>new</B>"));

    EXPECT_EQ(document->Text(), u"<HTML><HEAD><META name=\"x\" content=\"c\"></HEAD><BODY><B>new</B></BODY></HTML>");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].readId, 7u);
    EXPECT_EQ(writes[0].element, 3u);
    EXPECT_EQ(writes[0].html, u"<B>new</B>");
    EXPECT_EQ(writes[0].number, 1u);
    // The body's own ranges and its ancestors' moved with the text; its old content went.
    EXPECT_EQ(document->Body()->InnerHtml(), u"<B>new</B>");
    EXPECT_EQ(document->Body()->OuterHtml(), u"<BODY><B>new</B></BODY>");
    EXPECT_EQ(paragraph->InnerHtml(), std::nullopt);
    EXPECT_FALSE(link->SetInnerHtml(u"x"));
    EXPECT_EQ(all->Length(), 4u);
    EXPECT_EQ(all->ItemByName(u"x")->MetaContent(), u"c");

    // Writing an element before the body moves the body along.
    ASSERT_TRUE(all->Item(1)->SetInnerHtml(u""));
    EXPECT_EQ(document->Text(), u"<HTML><HEAD></HEAD><BODY><B>new</B></BODY></HTML>");
    EXPECT_EQ(document->Body()->OuterHtml(), u"<BODY><B>new</B></BODY>");
    EXPECT_EQ(writes.back().number, 2u);
}

TEST(PageSnapshot, OnlyTheReadingAfterTheLastWriteReplacesTheDocument) {
    auto document = SnapshotDocument::Create(SmallPage(), [](auto, auto, const auto&, auto) {});
    auto body = document->Body();
    ASSERT_TRUE(body->SetInnerHtml(u"first"));
    ASSERT_TRUE(body->SetInnerHtml(u"second"));

    PageSnapshot afterFirst = SmallPage();
    afterFirst.readId = 8;
    document->Reread(afterFirst, 1);  // a later write is under way: kept out
    EXPECT_EQ(document->Body()->InnerHtml(), u"second");

    PageSnapshot afterSecond = SmallPage();
    afterSecond.readId = 9;
    document->Reread(afterSecond, 2);
    EXPECT_EQ(document->Text(), SmallPage().text);
    // Elements handed out before the reading stand for elements the page dropped.
    EXPECT_EQ(body->InnerHtml(), std::nullopt);
    EXPECT_EQ(document->Body()->InnerHtml(), u"<P id=\"p\">Tel: 21 123 4567</P><LINK type=\"text/css\">");

    PageSnapshot broken = SmallPage();
    broken.elements[4].parent = 1;
    ASSERT_TRUE(document->Body()->SetInnerHtml(u"third"));
    document->Reread(broken, 3);
    EXPECT_EQ(document->Body()->InnerHtml(), u"third");
}

TEST(PageSnapshot, ThePageMarkerMarksASnapshotOnce) {
    TextTable config;
    config.ApplyProfile(1);
    int writes = 0;
    auto document = SnapshotDocument::Create(SmallPage(), [&](auto, auto, const auto&, auto) { ++writes; });
    EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Marked);
    EXPECT_NE(document->Text().find(u"<a title='Ligar via corvane' href='tel://211234567'>21 123 4567</a>"),
              std::u16string::npos);
    EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Unchanged);
    EXPECT_EQ(writes, 1);
}

// Markup the engine's serialiser could not have written, or that disagrees with what
// the page says of itself, is refused (the host then walks the page instead).
TEST(PageMarkup, MarkupThatCannotBeFollowedOrDisagreesIsRefused) {
    const std::u16string page = u"<html><head></head><body><p id=\"a\">t</p></body></html>";
    std::string problem;
    const auto followed = bandhost::SnapshotFromMarkup(page, {4, 2}, problem);
    ASSERT_TRUE(followed) << problem;
    EXPECT_EQ(followed->text, u"<HTML><HEAD></HEAD><BODY><P id=\"a\">t</P></BODY></HTML>");
    EXPECT_EQ(followed->body, 2);
    EXPECT_EQ(followed->elements[3].Attributes().id, u"a");

    struct Case {
        const char* name;
        std::u16string markup;
        bandhost::MarkupFacts facts;
    };
    const Case cases[] = {
        {"element left open", u"<html><head></head><body><p>t</body></html>", {4, 2}},
        {"end tag of another element", u"<html><head></head><body><p>t</b></body></html>", {4, 2}},
        {"attribute without quotes", u"<html><head></head><body><p id=a>t</p></body></html>", {4, 2}},
        {"comment never ended", u"<html><head></head><body><!-- t</body></html>", {3, 2}},
        {"script text holding its end tag",
         u"<html><head></head><body><script>\"</script><p>\"</script></body></html>", {4, 2}},
        {"more elements than the page has", page, {3, 2}},
        {"another body than the page's", page, {4, 3}},
        {"no elements", u"text only", {0, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(bandhost::SnapshotFromMarkup(c.markup, c.facts, problem)) << c.name;
    }
}
