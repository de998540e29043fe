/*
 * Exercises XmlParse and the XmlElement handle it returns, through a table of document shapes and
 * through focused checks. Each shape row parses one text and compares several results: whether a
 * handle came back, the returned handle's name, its child and text counts, what DocumentRoot
 * reports and whether IsWholeDocument holds. Together the rows pin down three things: when a lone
 * root becomes the returned handle, when an unnamed top node is kept instead, and which inputs
 * must yield an empty handle. Later tests cover entity decoding, raw sections, case-insensitive
 * names, handle lifetime, very large inputs and replay of the fuzz corpus.
 */
#include "service/xml_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fuzz/xml/xml_fuzz_entry.h"
#include "tests/support/corpus_replay.h"
#include "tests/support/temp_dir.h"

namespace {

// One row of the shape table. The fields after parses are compared only when parses is true, so
// failing rows fill them with zeros and empty names that the test never reads.
struct ParseCase {
    const char* name;
    std::string text;
    bool parses;
    const char* rootName;  // expected name of the handle XmlParse gives ("" for the top node)
    // Expected ChildCount of the returned handle. Declarations and processing instructions count
    // as children of the top node, but comments and DOCTYPE do not: prolog_of_every_kind has five
    // prolog parts and a root yet expects 3.
    int children;
    // Expected TextCount. A run of only blanks is not a text piece, as blank_only_text_is_no_piece
    // shows.
    int texts;
    const char* documentRoot;  // name of DocumentRoot() ("" when there is none)
    bool whole;                // IsWholeDocument(): an answer that may be believed
};

// Concatenates piece the given number of times; the too_deep row uses it to build kXmlMaxDepth + 1
// unclosed opening tags.
std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Lets gtest print a failing parameter by its row name instead of dumping the whole struct.
std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << c.name;
}

class XmlParseShape : public ::testing::TestWithParam<ParseCase> {};

TEST_P(XmlParseShape, GivesTheExpectedRoot) {
    const ParseCase& c = GetParam();
    const XmlElement root = XmlParse(c.text);
    // A parse succeeds exactly when the handle is non-empty. ASSERT ends the case on a mismatch,
    // so the field checks below never run against the wrong shape.
    ASSERT_EQ(!root.IsEmpty(), c.parses);
    // A failed parse must behave like an empty handle: no counts, no attribute, no text, and empty
    // child lookups.
    if (!c.parses) {
        EXPECT_EQ(root.ChildCount(), 0);
        EXPECT_EQ(root.TextCount(), 0);
        EXPECT_FALSE(root.Attribute("failed"));
        EXPECT_FALSE(root.Text(0));
        EXPECT_TRUE(root.Child("a").IsEmpty());
        return;
    }
    EXPECT_EQ(root.Name(), c.rootName);
    EXPECT_EQ(root.ChildCount(), c.children);
    EXPECT_EQ(root.TextCount(), c.texts);
    // DocumentRoot names the first top-level element even when the returned handle is the unnamed
    // top node. For example, declaration_keeps_top_node returns the name "" yet reports "a".
    EXPECT_EQ(root.DocumentRoot().Name(), c.documentRoot);
    EXPECT_EQ(root.IsWholeDocument(), c.whole);
    // Every handle of the document finds the same root.
    EXPECT_EQ(root.ChildAt(0).DocumentRoot().Name(), root.ChildCount() > 0 ? c.documentRoot : "");
}

// Row names become the gtest case names through the final lambda, so each row must have a unique
// identifier-like name. Worked example: two_roots returns the top node with 2 children,
// DocumentRoot "a" (the first element) and IsWholeDocument false.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParseShape,
    ::testing::Values(
        ParseCase{"single_root_collapses", R"(<answer failed="false"><contacts/></answer>)", true, "answer", 1, 0,
                  "answer", true},
        ParseCase{"declaration_keeps_top_node", R"(<?xml version="1.0"?><a/>)", true, "", 2, 0, "a", true},
        ParseCase{"declaration_line_then_root",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<answer failed=\"true\">x</answer>\r\n", true, "", 2,
                  0, "answer", true},
        ParseCase{"prolog_of_every_kind",
                  "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi some text?>\n<!DOCTYPE answer>\n<answer/>",
                  true, "", 3, 0, "answer", true},
        ParseCase{"instruction_after_root", "<a/><?pi x?>", true, "", 2, 0, "a", true},
        ParseCase{"declaration_alone", R"(<?xml version="1.0"?>)", true, "xml", 0, 0, "", false},
        ParseCase{"blanks_around_root", " \r\n\t<a/>\r\n ", true, "a", 0, 0, "a", true},
        ParseCase{"text_beside_root_keeps_top", "x<a/>", true, "", 1, 1, "a", false},
        ParseCase{"text_after_root", "<a/>trailing", true, "", 1, 1, "a", false},
        ParseCase{"two_roots", "<a/><b/>", true, "", 2, 0, "a", false},
        ParseCase{"text_only", "OK", true, "", 0, 1, "", false},
        ParseCase{"comment_beside_root_keeps_top", "<!-- c --><a/>", true, "", 1, 0, "a", true},
        ParseCase{"unterminated_comment_after_root", "<a/><!-- c", true, "", 1, 0, "a", false},
        ParseCase{"byte_order_mark_ignored", "\xEF\xBB\xBF<a/>", true, "a", 0, 0, "a", true},
        ParseCase{"open_elements_at_end_accepted", "<a><b><c>text", true, "a", 1, 0, "a", false},
        ParseCase{"cut_inside_start_tag_accepted", R"(<a x="1")", true, "a", 0, 0, "a", false},
        ParseCase{"cut_inside_end_tag_accepted", "<a></a", true, "a", 0, 0, "a", false},
        ParseCase{"end_tag_ignores_case", "<Answer></ANSWER>", true, "Answer", 0, 0, "Answer", true},
        ParseCase{"texts_split_by_children", "<a>one<b/>two</a>", true, "a", 1, 2, "a", true},
        ParseCase{"blank_only_text_is_no_piece", "<a>\r\n  <b/>\r\n</a>", true, "a", 1, 0, "a", true},
        ParseCase{"unquoted_attribute_value", "<a x=1 y=two/>", true, "a", 0, 0, "a", true},
        ParseCase{"empty_text", "", false, "", 0, 0, "", false},
        ParseCase{"blanks_only", " \r\n ", false, "", 0, 0, "", false},
        ParseCase{"unmatched_end_tag", "<a></b>", false, "", 0, 0, "", false},
        ParseCase{"end_tag_after_root", "<a/></a>", false, "", 0, 0, "", false},
        ParseCase{"end_tag_at_top", "</a>", false, "", 0, 0, "", false},
        ParseCase{"crossed_tags", "<a><b></a></b>", false, "", 0, 0, "", false},
        ParseCase{"unknown_entity_in_text", "<a>x &nbsp; y</a>", false, "", 0, 0, "", false},
        ParseCase{"unknown_entity_in_attribute", R"(<a x="&bogus;"/>)", false, "", 0, 0, "", false},
        ParseCase{"bare_ampersand", "<a>fish & chips</a>", false, "", 0, 0, "", false},
        ParseCase{"bare_ampersand_after_declaration", "<?xml version=\"1.0\"?><a x=\"fish & chips\"/>", false, "", 0,
                  0, "", false},
        ParseCase{"numeric_reference_without_digits", "<a>&#;</a>", false, "", 0, 0, "", false},
        ParseCase{"tag_without_name", "< >", false, "", 0, 0, "", false},
        ParseCase{"tag_inside_tag", "<a <b>", false, "", 0, 0, "", false},
        ParseCase{"quote_as_attribute_name", R"(<a "x"/>)", false, "", 0, 0, "", false},
        ParseCase{"lone_quote_value_runs_into_tag", R"(<a x="no close <b/>)", false, "", 0, 0, "", false},
        ParseCase{"too_deep", Repeat("<a>", kXmlMaxDepth + 1), false, "", 0, 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Attribute and Child match names regardless of case: FAILED finds failed and CONTACTS finds
// contacts. An absent attribute yields a false result rather than an empty string.
TEST(XmlParse, ReadsTheAnswerAttributesIgnoringCase) {
    const XmlElement root = XmlParse(R"(<answer failed="false"><contacts/></answer>)");
    EXPECT_EQ(root.Attribute("FAILED"), "false");
    EXPECT_FALSE(root.Child("CONTACTS").IsEmpty());
    EXPECT_EQ(root.Child("CONTACTS").ChildCount(), 0);
    EXPECT_FALSE(root.Attribute("missing"));
}

// Each row pairs a document with its expected first text. Entities are decoded in a single pass,
// so &amp;lt; becomes the literal &lt; and not <. Named entities match in any case, numeric
// references accept decimal or hex with x or X, and blanks around a text piece are trimmed.
TEST(XmlParse, DecodesEntitiesOnceInTextsAndAttributes) {
    struct Case {
        const char* document;
        const char* text;
    };
    const Case cases[] = {
        {"<a>x &amp;lt; y</a>", "x &lt; y"},
        {"<a>&#65;</a>", "A"},
        {"<a>&#x41;&#X42;</a>", "AB"},
        {"<a>&LT;&Gt;&QUOT;&apos;&Amp;</a>", "<>\"'&"},
        {"<a>&#233;</a>", "\xE9"},  // the one byte of that value
        {"<a>  padded  </a>", "padded"},
    };
    for (const Case& c : cases) {
        const XmlElement root = XmlParse(c.document);
        EXPECT_EQ(root.Text(0), c.text) << c.document;
    }
    // Attribute values may be double-quoted, single-quoted or unquoted. The unquoted z runs up to
    // the closing bracket, so it decodes &lt;b to "<b".
    const XmlElement quoted = XmlParse(R"(<a x="1 &amp; 2" y='it&apos;s' z=&lt;b>)");
    EXPECT_EQ(quoted.Attribute("x"), "1 & 2");
    EXPECT_EQ(quoted.Attribute("Y"), "it's");
    EXPECT_EQ(quoted.Attribute("z"), "<b");
}

// A name with no = still counts in AttributeCount, but looking it up gives no value.
TEST(XmlParse, AttributeWithoutValueHasNone) {
    const XmlElement root = XmlParse("<a flag other=1/>");
    EXPECT_EQ(root.AttributeCount(), 2);
    EXPECT_FALSE(root.Attribute("flag"));
    EXPECT_EQ(root.Attribute("other"), "1");
}

// CDATA, comments and the contents of pre and script are kept verbatim as raw sections, in
// document order, and never become children or decoded text. Their end tags match in any case (PRE
// closed by pre), and the < inside the script opens no tag.
TEST(XmlParse, KeepsRawSectionsUndecoded) {
    const XmlElement root =
        XmlParse("<a><![CDATA[ <b> & ]]><!-- c --><PRE>x&amp;</pre><script>if (a<b) {}</SCRIPT>t</a>");
    ASSERT_EQ(root.Name(), "a");
    ASSERT_EQ(root.RawSectionCount(), 4);
    EXPECT_EQ(root.RawSection(0), " <b> & ");
    EXPECT_EQ(root.RawSection(1), " c ");
    EXPECT_EQ(root.RawSection(2), "x&amp;");
    EXPECT_EQ(root.RawSection(3), "if (a<b) {}");
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.Text(0), "t");
}

// A DOCTYPE keeps the unnamed top node. Its raw section holds what follows the keyword, including
// the leading blank.
TEST(XmlParse, DoctypeIsARawSection) {
    const XmlElement root = XmlParse("<!DOCTYPE answer><answer/>");
    EXPECT_EQ(root.Name(), "");
    EXPECT_EQ(root.RawSection(0), " answer");
    EXPECT_EQ(root.Child("answer").Name(), "answer");
}

// The declaration becomes child 0 with the name xml and IsDeclaration set. Its pseudo-attributes
// are read like element attributes.
TEST(XmlParse, DeclarationIsAMarkedNode) {
    const XmlElement root = XmlParse(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?> <request/>)");
    ASSERT_EQ(root.ChildCount(), 2);
    EXPECT_TRUE(root.ChildAt(0).IsDeclaration());
    EXPECT_EQ(root.ChildAt(0).Name(), "xml");
    EXPECT_EQ(root.ChildAt(0).Attribute("standalone"), "yes");
    EXPECT_FALSE(root.ChildAt(1).IsDeclaration());
}

// Passing a position makes Child resume after the previous match. Here the matches sit at indices
// 0, 2 and 3 (case ignored), which leaves position at 4, one past the last match. A search that
// finds nothing leaves position unchanged, and a negative start finds nothing.
TEST(XmlElementChild, VisitsChildrenOfOneNameInOrderThenNone) {
    const XmlElement root = XmlParse("<c><contact>1</contact><other/><CONTACT>2</CONTACT><contact>3</contact></c>");
    int position = 0;
    std::string seen;
    // The loop stops at the first empty handle. Dereferencing Text(0) assumes every matched
    // contact has text.
    for (XmlElement child; !(child = root.Child("contact", &position)).IsEmpty();) seen += *child.Text(0);
    EXPECT_EQ(seen, "123");
    EXPECT_EQ(position, 4);
    EXPECT_TRUE(root.Child("contact", &position).IsEmpty());
    EXPECT_EQ(position, 4);
    int negative = -1;
    EXPECT_TRUE(root.Child("contact", &negative).IsEmpty());
}

// A default-constructed handle answers every query with an empty result.
TEST(XmlElement, EmptyHandleAnswersNone) {
    const XmlElement empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Name(), "");
    EXPECT_EQ(empty.ChildCount(), 0);
    EXPECT_EQ(empty.TextCount(), 0);
    EXPECT_FALSE(empty.Attribute("x"));
    EXPECT_FALSE(empty.Text(0));
    EXPECT_TRUE(empty.Child("x").IsEmpty());
    EXPECT_TRUE(empty.ChildAt(0).IsEmpty());
}

// The child handle outlives root's scope and still reads its text, so a handle shares ownership of
// the parsed document.
TEST(XmlElement, HandleKeepsItsDocumentAlive) {
    XmlElement child;
    {
        const XmlElement root = XmlParse("<a><b>kept</b></a>");
        child = root.Child("b");
    }
    EXPECT_EQ(child.Text(0), "kept");
}

// Bytes above ASCII are copied unchanged into both attribute values and text.
TEST(XmlParse, MultiByteCharactersPassThrough) {
    const XmlElement root = XmlParse("<a n=\"\xC3\xA9t\xC3\xA9\">\xE2\x82\xAC 5</a>");
    EXPECT_EQ(root.Attribute("n"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(root.Text(0), "\xE2\x82\xAC 5");
}

// Inputs built to make a naive reader quadratic or deeply recursive: they must still
// come back (the test binary's time limit is the check) with a sane result.
TEST(XmlParse, HostileShapesEndWithAResult) {
    // The attribute value never closes before the final <, so after 200000 blank-quote pairs the
    // parse must still end, with an empty handle.
    const std::string manyQuotes = "<a b=\"" + [] {
        std::string s;
        for (int i = 0; i < 200000; ++i) s += " \"";
        return s;
    }() + "<";
    EXPECT_TRUE(XmlParse(manyQuotes).IsEmpty());

    // Exactly kXmlMaxDepth unclosed opening tags are still accepted, since elements left open at
    // the end are allowed; one more fails, as in the too_deep row.
    std::string deepButAllowed;
    for (int i = 0; i < kXmlMaxDepth; ++i) deepButAllowed += "<a>";
    EXPECT_FALSE(XmlParse(deepButAllowed).IsEmpty());

    // A hundred thousand unterminated comment openers must still end in a non-empty handle.
    std::string unterminatedComments;
    for (int i = 0; i < 100000; ++i) unterminatedComments += "<!--";
    EXPECT_FALSE(XmlParse(unterminatedComments).IsEmpty());

    // A root with 100000 children keeps them all in order, so child 99999 carries i='99999'.
    std::string wide = "<r>";
    for (int i = 0; i < 100000; ++i) wide += "<c i='" + std::to_string(i) + "'/>";
    wide += "</r>";
    const XmlElement root = XmlParse(wide);
    ASSERT_EQ(root.ChildCount(), 100000);
    EXPECT_EQ(root.ChildAt(99999).Attribute("i"), "99999");
}

// Replays every stored input under tests/data/corpus/xml through the fuzz entry. The lower bound
// of 10 fails a run that found few or no inputs, which would otherwise pass without checking
// anything.
TEST(XmlFuzzCorpus, ReplaysWithoutFault) {
    const auto replayed =
        relaystrip::test::ReplayCorpus(relaystrip::test::SourceDir() / "tests/data/corpus/xml", &FuzzXmlOnce);
    EXPECT_GE(replayed, 10u);
}

}  // namespace
