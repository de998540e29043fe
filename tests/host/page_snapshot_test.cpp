/*
 * Checks the snapshot side of the host's page reading without a browser. A PageSnapshot describes
 * a document as one serialised text plus elements given by parent index and offsets into that
 * text; SnapshotIsConsistent checks such a description. SnapshotDocument answers document
 * operations from the text, and when the page marker marks it, it reports placements with the read
 * id through a write callback. SnapshotFromMarkup builds snapshots from engine markup checked
 * against the element count and body index, and ParsePageAnswer splits the reader's
 * length-prefixed answer into top and frame snapshots. Tests build a snapshot by hand or parse
 * markup, then mark it with profile 1 and compare writes and text.
 */
#include "host/page_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "host/page_markup.h"
#include "host/page_reader.h"

using bandhost::PageSnapshot;
using bandhost::SnapshotDocument;
using bandhost::SnapshotElement;

namespace {

// outerBegin to innerBegin brackets the opening tag, innerBegin to innerEnd the content, and
// innerEnd to outerEnd the closing tag. A parent of -1 marks the root.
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
    // Offsets are found by searching the text, so each searched piece must first occur where it is
    // meant; for example after(u"<HTML>") is 6.
    const std::u16string& t = page.text;
    const auto at = [&](std::u16string_view text) { return t.find(text); };
    const auto after = [&](std::u16string_view text) { return t.find(text) + text.size(); };
    // META and LINK have no end tag, so their inner begin, inner end and outer end all sit at the
    // end of the opening tag.
    const std::size_t meta = at(u"<META");
    const std::size_t metaEnd = after(u"content=\"c\">");
    const std::size_t link = at(u"<LINK");
    const std::size_t linkEnd = after(u"css\">");
    // Elements are in document order and each parent index points to an earlier entry: HEAD (1)
    // and BODY (3) under HTML (0), META under HEAD, P and LINK under BODY.
    page.elements = {
        Element(u"HTML", -1, 0, after(u"<HTML>"), at(u"</HTML>"), t.size()),
        Element(u"HEAD", 0, at(u"<HEAD>"), after(u"<HEAD>"), at(u"</HEAD>"), after(u"</HEAD>")),
        Element(u"META", 1, meta, metaEnd, metaEnd, metaEnd),
        Element(u"BODY", 0, at(u"<BODY>"), after(u"<BODY>"), at(u"</BODY>"), after(u"</BODY>")),
        Element(u"P", 3, at(u"<P "), after(u"<P id=\"p\">"), at(u"</P>"), after(u"</P>")),
        Element(u"LINK", 3, link, linkEnd, linkEnd, linkEnd),
    };
    // Attributes are set apart from the text; ItemByName, MetaContent and LinkType read them, not
    // the markup.
    page.elements[2].MutableAttributes().name = u"x";
    page.elements[2].MutableAttributes().metaContent = u"c";
    page.elements[4].MutableAttributes().id = u"p";
    page.elements[5].MutableAttributes().linkType = u"text/css";
    page.body = 3;
    return page;
}

// One call of a document's write callback: the read id it carried and its placements.
struct Write {
    std::uint64_t readId;
    std::vector<bandhost::PagePlacement> placements;
};

// A snapshot as the reader makes it from the engine's markup of an HTML document.
std::shared_ptr<SnapshotDocument> FromMarkup(std::u16string_view markup, std::size_t elementCount, std::int32_t body,
                                             std::vector<Write>& writes) {
    // The count and body index are what the page says of itself; markup that disagrees with them
    // makes SnapshotFromMarkup fail, and the problem text is printed.
    std::string problem;
    std::optional<PageSnapshot> snapshot = bandhost::SnapshotFromMarkup(markup, {elementCount, body}, problem);
    EXPECT_TRUE(snapshot) << problem;
    // The markup does not carry these fields, so they are set here; read id 7 lets tests check
    // that writes carry it back.
    snapshot->readId = 7;
    snapshot->readyStateComplete = true;
    snapshot->address = u"http://127.0.0.1/";
    // Each write is appended to the caller's vector, which must outlive the document.
    return SnapshotDocument::Create(std::move(*snapshot), [&writes](std::uint64_t readId, auto placements) {
        writes.push_back({readId, std::move(placements)});
    });
}

// A number found in text: the element, the offset in that element's own text, the text that must
// still stand there, and its digits.
bandhost::PagePlacement TextPlacement(std::int32_t element, std::size_t offset, std::u16string text,
                                      std::u16string digits) {
    bandhost::PagePlacement p;
    p.element = element;
    p.offset = offset;
    p.text = std::move(text);
    p.digits = std::move(digits);
    return p;
}

}  // namespace

TEST(PageSnapshot, SmallPageFixtureHoldsTogether) {
    const PageSnapshot page = SmallPage();
    ASSERT_TRUE(bandhost::SnapshotIsConsistent(page));
    EXPECT_EQ(page.text.substr(page.elements[4].outerBegin, page.elements[4].outerEnd - page.elements[4].outerBegin),
              u"<P id=\"p\">Tel: 21 123 4567</P>");
}

// Each case spoils one property of an otherwise consistent page. In "parent after the child", BODY
// (3) is given P (4) as parent, a later index; a body of 6 equals the element count and is
// refused, as is -2.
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
    // Created without a write callback, because this test only queries the document.
    auto document = SnapshotDocument::Create(SmallPage(), nullptr);
    EXPECT_EQ(document->Address(), u"http://127.0.0.1/page.html");
    EXPECT_TRUE(document->ReadyStateComplete());
    auto body = document->Body();
    ASSERT_TRUE(body);
    EXPECT_EQ(platform::shell::TagNameOf(*body), u"BODY");
    // BODY's parent is HTML, whose outer markup is the whole text, and HTML has no parent.
    EXPECT_EQ(body->Parent()->OuterHtml(), SmallPage().text);
    EXPECT_EQ(body->InnerHtml(), u"<P id=\"p\">Tel: 21 123 4567</P><LINK type=\"text/css\">");
    EXPECT_EQ(body->Parent()->Parent(), nullptr);

    auto all = document->AllElements();
    ASSERT_EQ(all->Length(), 6u);
    // Six elements, so Item(6) is one past the end and null.
    EXPECT_EQ(all->Item(6), nullptr);
    // ItemByName matches a name or an id: "x" is META's name and "p" is P's id, while the tag "P"
    // is neither.
    EXPECT_EQ(all->ItemByName(u"x")->MetaContent(), u"c");
    EXPECT_EQ(all->ItemByName(u"p")->InnerHtml(), u"Tel: 21 123 4567");
    EXPECT_EQ(all->ItemByName(u"P"), nullptr);  // names match exactly
    EXPECT_EQ(all->Item(5)->LinkType(), u"text/css");
    EXPECT_EQ(all->Item(5)->MetaContent(), std::nullopt);
    EXPECT_EQ(all->Item(4)->LinkType(), std::nullopt);
}

// Each link is handed to the page as the page finds it: the element, the place in that
// element's own text (entities and non-breaking spaces are one character there, comments
// and other elements none), and the text that must still be there. Numbers outside the
// body's text nodes are not placed; the document's text takes the links in at once.
TEST(PageSnapshot, LinksArePlacedWhereThePageFindsTheirText) {
    TextTable config;
    config.ApplyProfile(1);
    std::vector<Write> writes;
    // Elements are HTML 0, HEAD 1, TITLE 2, BODY 3, P 4, B 5 and TEXTAREA 6, so the count is 7 and
    // the body is 3. In P's own text, "a&amp;b&nbsp;" counts as four characters, so 912345678
    // starts at 4. After it come ". " (13, 14), the comment with no characters, " " (15), B
    // contributing nothing, " " (16) and "Tel: " (17 to 21), which puts the second number at 22.
    // Numbers in the title, the comment and the textarea are not placed.
    auto document = FromMarkup(
        u"<html><head><title>21 123 4567</title></head><body><p>a&amp;b&nbsp;912345678. <!-- c 912 345 678 --> "
        u"<b>x</b> Tel: 21 123 4567</p><textarea>: 21 123 4567</textarea></body></html>",
        7, 3, writes);
    ASSERT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Marked);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].readId, 7u);
    EXPECT_EQ(writes[0].placements, (std::vector<bandhost::PagePlacement>{
                                        TextPlacement(4, 4, u"912345678", u"912345678"),
                                        TextPlacement(4, 22, u"21 123 4567", u"211234567"),
                                    }));
    // The links go into the document's own text at once, in the uppercase tag form the snapshot
    // keeps, with single-quoted attributes.
    EXPECT_EQ(document->Text(),
              u"<HTML><HEAD><TITLE>21 123 4567</TITLE></HEAD><BODY><P>a&amp;b&nbsp;"
              u"<a title='Ligar via corvane' href='tel://912345678'>912345678</a>. <!-- c 912 345 678 --> <B>x</B> "
              u"Tel: <a title='Ligar via corvane' href='tel://211234567'>21 123 4567</a></P>"
              u"<TEXTAREA>: 21 123 4567</TEXTAREA></BODY></HTML>");
    // Every element's place moved with the links before it.
    EXPECT_EQ(document->AllElements()->Item(5)->OuterHtml(), u"<B>x</B>");
    EXPECT_EQ(document->AllElements()->Item(6)->OuterHtml(), u"<TEXTAREA>: 21 123 4567</TEXTAREA>");
    // The second marking finds the links already in the text, so it changes nothing and calls no
    // write.
    EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Unchanged);
    EXPECT_EQ(writes.size(), 1u);
}

// A compatible page: the nodes between a number comment and its closing comment become
// one link, named by the element and the two comments' places among its own comments
// (a link the page holds already passes its comments on, and is never wrapped again).
TEST(PageSnapshot, CommentPairsArePlacedByTheirComments) {
    TextTable config;
    config.ApplyProfile(1);
    std::vector<Write> writes;
    auto document = FromMarkup(
        u"<html><head><meta name=\"SKYPE_TOOLBAR\" content=\"SKYPE_TOOLBAR_PARSER_COMPATIBLE\"></head><body>"
        u"<p><!-- other --><a title=\"Ligar via corvane\" href=\"tel://211234567\">21 123 4567</a>"
        u"<!-- sphoneid telnr=\"912345678\" -->9-1-2<!-- sphoneid --><i><!-- sphoneid telnr=\"913456789\" -->"
        u"x<!-- sphoneid --></i></p></body></html>",
        7, 3, writes);
    // The compatibility meta tag makes the marker answer Refreshed; only the comment pairs are
    // written.
    ASSERT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Refreshed);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].placements.size(), 2u);
    bandhost::PagePlacement first;
    first.element = 4;
    first.commentPair = true;
    first.opening = 1;
    first.closing = 2;
    first.digits = u"912345678";
    EXPECT_EQ(writes[0].placements[0], first);
    bandhost::PagePlacement second = first;
    second.element = 6;
    second.opening = 0;
    second.closing = 1;
    second.digits = u"913456789";
    EXPECT_EQ(writes[0].placements[1], second);
    // The new link wraps exactly the nodes between the pair's two comments.
    EXPECT_NE(document->Text().find(u"<!-- sphoneid telnr=\"912345678\" --><a title='Ligar via corvane' "
                                    u"href='tel://912345678'>9-1-2</a><!-- sphoneid -->"),
              std::u16string::npos);
    EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Unchanged);
    EXPECT_EQ(writes.size(), 1u);
}

// The places where one thing ends and the next begins: a text right after a void
// element is its parent's, and a comment right after a link put in is the link's
// element's, so a refresh after a full marking of the same document finds its pairs.
TEST(PageSnapshot, TextsAndCommentsRightAfterAnElementOrALinkArePlaced) {
    TextTable config;
    config.ApplyProfile(1);
    std::vector<Write> writes;
    // Elements are HTML, HEAD, BODY, P and BR, with body 2. "x" is offset 0 of P's own text, BR
    // adds nothing, so the number after BR is P's text at offset 1.
    auto afterVoid = FromMarkup(u"<html><head></head><body><p>x<br>913456789</p></body></html>", 5, 2, writes);
    ASSERT_EQ(clicktocall::MarkDocument(*afterVoid, config), clicktocall::MarkResult::Marked);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].placements,
              (std::vector<bandhost::PagePlacement>{TextPlacement(3, 1, u"913456789", u"913456789")}));

    writes.clear();
    // Elements are HTML, HEAD, META, BODY and P. The first marking writes the plain number's link;
    // the refresh then finds the pair as P's comments 0 and 1, because the comment right after the
    // inserted link still counts as P's.
    auto compatible = FromMarkup(
        u"<html><head><meta name=\"SKYPE_TOOLBAR\" content=\"SKYPE_TOOLBAR_PARSER_COMPATIBLE\"></head><body>"
        u"<p>Tel: 21 123 4567<!-- sphoneid telnr=\"912345678\" -->x<!-- sphoneid --></p></body></html>",
        5, 3, writes);
    ASSERT_EQ(clicktocall::MarkDocument(*compatible, config), clicktocall::MarkResult::Marked);
    ASSERT_EQ(clicktocall::MarkDocument(*compatible, config), clicktocall::MarkResult::Refreshed);
    ASSERT_EQ(writes.size(), 2u);
    bandhost::PagePlacement pair;
    pair.element = 4;
    pair.commentPair = true;
    pair.opening = 0;
    pair.closing = 1;
    pair.digits = u"912345678";
    EXPECT_EQ(writes[1].placements, std::vector<bandhost::PagePlacement>{pair});
    EXPECT_EQ(clicktocall::MarkDocument(*compatible, config), clicktocall::MarkResult::Unchanged);
}

TEST(PageSnapshot, ThePageMarkerMarksASnapshotOnce) {
    TextTable config;
    config.ApplyProfile(1);
    int writes = 0;
    auto document = SnapshotDocument::Create(SmallPage(), [&](auto, auto) { ++writes; });
    EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Marked);
    EXPECT_NE(document->Text().find(u"<a title='Ligar via corvane' href='tel://211234567'>21 123 4567</a>"),
              std::u16string::npos);
    EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Unchanged);
    EXPECT_EQ(writes, 1);
}

// Markup the engine's serialiser could not have written, or that disagrees with what
// the page says of itself, is refused (the host then walks the page instead).
TEST(PageMarkup, MarkupThatCannotBeFollowedOrDisagreesIsRefused) {
    // Elements are HTML, HEAD, BODY and P, with body 2. The text comes back with tag names
    // uppercased and attributes quoted as they were, and P's id is read into its attributes.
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
    // The first five cases are markup a serialiser would not write; the last three have facts that
    // disagree, such as 3 elements for a page of 4, body 3 where it is 2, or text with no elements
    // at all.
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

// The reader's answer: a header describing the documents, then their texts in the same
// order. Each document takes its own text; a length that runs past what came is taken as
// no text at all, and nothing after it is read from a wrong place.
TEST(PageAnswer, EachDocumentTakesItsTextInTurnAndNoneReadsPastTheEnd) {
    const QString top = QStringLiteral("<html><head></head><body><p>Tel: 21 123 4567</p></body></html>");
    const QString frame = QStringLiteral("<html><head></head><body><p>frame</p></body></html>");
    // Describes one document: its read id, address, body index 2, element count 4 and how many
    // characters of text it takes.
    const auto describe = [](int readId, qsizetype textLength) {
        return QStringLiteral("{\"readId\":%1,\"address\":\"http://127.0.0.1/%1\",\"complete\":true,\"body\":2,"
                              "\"elementCount\":4,\"textLength\":%2}")
            .arg(readId)
            .arg(textLength);
    };
    // The header is prefixed with its length in decimal and a colon, and the texts follow it in
    // the header's order; for example, a 120-character header becomes "120:" followed by the
    // header.
    const auto answer = [](const QString& header, const QString& texts) {
        return QString::number(header.size()) + QLatin1Char(':') + header + texts;
    };
    const auto withFrame = [&](qsizetype topLength, const QString& frameDocument) {
        return QStringLiteral("{\"top\":%1,\"frames\":[{\"address\":\"http://127.0.0.1/f\",\"document\":%2}]}")
            .arg(describe(1, topLength), frameDocument);
    };
    struct Case {
        const char* name;
        QString answer;
        bool topRead;
        bool frameRead;
    };
    // A frame with a problem takes no text, so only the top's text follows. When the top claims
    // more than all that came, neither document is read. When only the frame overruns, the top is
    // still read. A header length past the answer, or a bare problem without a prefix, reads
    // nothing.
    const Case cases[] = {
        {"page and frame", answer(withFrame(top.size(), describe(2, frame.size())), top + frame), true, true},
        {"a frame the page would not describe",
         answer(withFrame(top.size(), QStringLiteral("{\"address\":\"x\",\"problem\":\"too big\"}")), top), true,
         false},
        {"the page's text said longer than all that came",
         answer(withFrame(top.size() + frame.size() + 1, describe(2, frame.size())), top + frame), false, false},
        {"the frame's text said longer than what is left",
         answer(withFrame(top.size(), describe(2, frame.size() + 1)), top + frame), true, false},
        {"a header said longer than the answer", QStringLiteral("9999:{\"top\":{}}"), false, false},
        {"a problem alone", QStringLiteral("{\"problem\":\"the page text is over the limit\"}"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bandhost::ParsedPage parsed = bandhost::ParsePageAnswer(c.answer);
        EXPECT_EQ(parsed.top.has_value(), c.topRead) << parsed.problem;
        // The top's text is uppercased as SnapshotFromMarkup does; when it is not read, a problem
        // must be given.
        if (parsed.top) {
            EXPECT_EQ(parsed.top->text, u"<HTML><HEAD></HEAD><BODY><P>Tel: 21 123 4567</P></BODY></HTML>");
            EXPECT_EQ(parsed.top->readId, 1u);
        } else {
            EXPECT_FALSE(parsed.problem.empty());
        }
        // A frame entry can exist with no snapshot, so both are tested.
        const bool frameRead = !parsed.frames.empty() && parsed.frames[0].snapshot.has_value();
        EXPECT_EQ(frameRead, c.frameRead);
        if (frameRead) {
            EXPECT_EQ(parsed.frames[0].snapshot->text, u"<HTML><HEAD></HEAD><BODY><P>frame</P></BODY></HTML>");
        }
    }
}
