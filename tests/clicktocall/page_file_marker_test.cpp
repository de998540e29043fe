/*
 * Checks that marking a page held as file bytes gives the same result and the same text as marking
 * it as a document. MarkAsFile encodes a page as UTF-16LE behind its mark, reads it into a
 * PageFile, lets MarkPageFile write into a string stream, and decodes what was written. The
 * generated-pages test builds 1500 pages with varied heads, compatibility flags and an optional
 * existing link, then compares against MarkDocument on a TextPageDocument. The second test feeds
 * the marker its own output until the result settles.
 */
#include "clicktocall/page_file_marker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "clicktocall/page_layout.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "tests/clicktocall/marker_test_support.h"
#include "tests/clicktocall/page_generator.h"

namespace {

using clicktocall::MarkResult;
using relaystrip::test::Link;
using relaystrip::test::Utf8;

// Writes the two mark bytes FF FE, then each code unit low byte first, so any UTF-16 text, lone
// surrogates included, survives unchanged.
std::string Utf16LittleEndian(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string FromUtf16LittleEndian(std::string_view bytes) {
    std::u16string text;
    // Starts at 2 to skip the mark. A last odd byte is dropped, because the loop only takes full
    // pairs.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

struct FileMarking {
    MarkResult result = MarkResult::Unchanged;
    std::u16string text;
};

FileMarking MarkAsFile(std::u16string_view page, bool assumeCompatible, TextTable& config) {
    clicktocall::PageFile file;
    EXPECT_EQ(file.ReadBytes(Utf16LittleEndian(page)), clicktocall::PageFile::ReadResult::Read);
    std::ostringstream out;
    const clicktocall::PageFileMarking marking = clicktocall::MarkPageFile(file, assumeCompatible, config, out);
    // Output must be written even when the result is Unchanged, since the returned text is decoded
    // from whatever the stream received.
    EXPECT_TRUE(marking.written);
    return {marking.result, FromUtf16LittleEndian(out.str())};
}

// The page file takes MarkDocument's decisions and puts in the same links, in the same
// places, on any page.
TEST(PageFileMarker, AgreesWithTheDocumentPathOnGeneratedPages) {
    TextTable config;
    relaystrip::test::SetParsingKeys(config, u"black");
    const std::u16string heads[] = {
        u"",
        u"<META name=SKYPE_TOOLBAR content=SKYPE_TOOLBAR_PARSER_COMPATIBLE>",
        u"<META name=SKYPE_TOOLBAR content=other>",
        u"<LINK id=SKYPE_TOOLBAR content=SKYPE_TOOLBAR_PARSER_COMPATIBLE>",
    };
    relaystrip::test::PageGenerator generator(5150);
    // Indexed by the numeric value of MarkResult, so the final checks assume Unchanged, Marked and
    // Refreshed map to 0 to 2.
    int results[3] = {};
    for (int i = 0; i < 1500; ++i) {
        const std::u16string& head = heads[generator.Below(std::size(heads))];
        // About one page in four is treated as carrying the compatibility declaration, whatever
        // its head says.
        const bool assumeCompatible = generator.Below(4) == 0;
        const std::u16string marked = generator.Below(2) ? Link(u"912345678", u"912 345 678") : u"";
        // Tag names are upper-cased before either path sees the page, because PageFile reads tags
        // in upper case; this keeps the two inputs identical.
        const std::u16string page =
            clicktocall::UpperCaseTagNames(u"<HTML><HEAD>" + head + u"</HEAD>\r\n<BODY>" + marked +
                                           generator.Page(20 + generator.Below(200)) + u"</BODY></HTML>");

        clicktocall::TextPageDocument document(page);
        document.AssumeCompatibilityDeclaration(assumeCompatible);
        const MarkResult documentResult = clicktocall::MarkDocument(document, config);
        const FileMarking file = MarkAsFile(page, assumeCompatible, config);
        ASSERT_EQ(file.result, documentResult) << "page " << i << ": " << Utf8(page);
        ++results[static_cast<int>(documentResult)];

        // Both put the links in where the numbers stand.
        const std::u16string expected = document.Text();
        // Compared with == so the failure message can print both texts as UTF-8 rather than as raw
        // code units.
        ASSERT_TRUE(file.text == expected)
            << "page " << i << ": " << Utf8(page) << "\nfile: " << Utf8(file.text) << "\nexpected: " << Utf8(expected);
    }
    // Every outcome must occur, or the agreement proves little.
    EXPECT_GT(results[static_cast<int>(MarkResult::Unchanged)], 100);
    EXPECT_GT(results[static_cast<int>(MarkResult::Marked)], 100);
    EXPECT_GT(results[static_cast<int>(MarkResult::Refreshed)], 50);
}

TEST(PageFileMarker, MarkingItsOwnOutputAgainChangesNothing) {
    TextTable config;
    relaystrip::test::SetParsingKeys(config, u"black");
    // The page holds one bare number and one number-comment pair, so the first pass is Marked
    // whatever the compatibility flag.
    const std::u16string page =
        u"<html><body><p>Tel: 21 123 4567</p><p><!-- sphoneid telnr=\"213456789\" -->21-345-6789<!-- sphoneid --></p>"
        u"</body></html>";
    for (bool compatible : {false, true}) {
        SCOPED_TRACE(compatible);
        FileMarking once = MarkAsFile(page, compatible, config);
        ASSERT_EQ(once.result, MarkResult::Marked);
        // A compatible page is refreshed at the next look; then it stays as it is.
        FileMarking twice = MarkAsFile(once.text, compatible, config);
        EXPECT_EQ(twice.result, compatible ? MarkResult::Refreshed : MarkResult::Unchanged);
        FileMarking thrice = MarkAsFile(twice.text, compatible, config);
        EXPECT_EQ(thrice.result, MarkResult::Unchanged);
        EXPECT_EQ(Utf8(thrice.text), Utf8(twice.text));
    }
}

}  // namespace
