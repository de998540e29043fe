/*
 * Fuzz checks for the call-link marker. The first input byte selects one of four rule tables and
 * whether the rest is read as UTF-8 or UTF-16LE. The marked page must unmark back to the original,
 * must match the literal reference marker for short pages, and a refresh of the comments must
 * leave nothing for a second refresh. The raw bytes are also read and marked as a page file, whose
 * output may differ from the input only by inserted link openings and closings;
 * MarkerFuzzChecksHold returns false when any check fails.
 */
#include "fuzz/marker/marker_fuzz_entry.h"

#include <array>
#include <optional>
#include <sstream>

#include "clicktocall/page_file.h"
#include "clicktocall/page_file_marker.h"
#include "clicktocall/page_marker.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "tests/clicktocall/literal_page_marker.h"

namespace {

// Pages longer than this many UTF-16 units skip the comparison with the literal reference marker.
constexpr std::size_t kLiteralCompareLimit = 4096;

// The four tables are filled once, on first use, and kept; variant is taken modulo 4.
TextTable& RulesTable(unsigned variant) {
    // The rows vary the list type, its letter case, and empty or comma-only lists.
    static constexpr std::u16string_view kLists[4][3] = {
        {u"black", u"tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono", u"fax,fac-simile"},
        {u"white", u"tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono", u"fax,fac-simile"},
        {u"BLACK", u"", u""},
        {u"other", u",tel,,", u","},
    };
    static std::array<TextTable, 4> tables;
    static const bool filled = [] {
        for (std::size_t i = 0; i < tables.size(); ++i) {
            tables[i].Set(u"Toolbar.parsing.type", kLists[i][0]);
            tables[i].Set(u"Toolbar.parsing.whitelist", kLists[i][1]);
            tables[i].Set(u"Toolbar.parsing.blacklist", kLists[i][2]);
        }
        return true;
    }();
    (void)filled;
    return tables[variant % tables.size()];
}

std::u16string PageFrom(const std::uint8_t* data, std::size_t size, bool utf16) {
    if (!utf16) {
        return platform::codepage::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    std::u16string page;
    page.reserve(size / 2);
    // Each pair of bytes forms one little-endian code unit, and an odd trailing byte is dropped: 5
    // bytes give 2 units.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        page.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return page;
}

// Characters of a page file in its encoding: bytes, or UTF-16LE code units.
template <typename Char>
std::basic_string<Char> Units(std::string_view bytes) {
    // With one-byte characters, the bytes are copied as they are.
    if constexpr (sizeof(Char) == 1) {
        return std::basic_string<Char>(bytes);
    } else {
        std::basic_string<Char> units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            units.push_back(static_cast<Char>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return units;
    }
}

template <typename Char>
std::basic_string<Char> Ascii(std::string_view text) {
    // Widens each character one-for-one, which keeps the text unchanged only for ASCII literals.
    return std::basic_string<Char>(text.begin(), text.end());
}

// Walks the output along the input; where they part, the output must hold a piece the
// marker puts in. A piece the input holds at the same place is taken as the input's.
template <typename Char>
bool OnlyPiecesInserted(std::basic_string_view<Char> input, std::basic_string_view<Char> output, std::size_t* links) {
    // The text the marker inserts before a number; the number runs to the next quote, and "'>"
    // ends the opening.
    const std::basic_string<Char> opening = Ascii<Char>("<a title='Ligar via corvane' href='tel://");
    const std::basic_string<Char> openingEnd = Ascii<Char>("'>");
    const std::basic_string<Char> closing = Ascii<Char>("</a>");
    std::size_t openings = 0;
    std::size_t closings = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < output.size()) {
        const std::basic_string_view<Char> rest = output.substr(j);
        const bool isClosing = rest.starts_with(closing);
        std::size_t piece = isClosing ? closing.size() : 0;
        if (rest.starts_with(opening)) {
            // The number in a link holds no quote: its first quote ends it.
            const std::size_t end = rest.find(openingEnd[0], opening.size());
            piece = rest.substr(end == std::basic_string_view<Char>::npos ? rest.size() : end).starts_with(openingEnd)
                        ? end + openingEnd.size()
                        : 0;
        }
        // A piece the input also holds at position i is taken as input text, so existing links are
        // not counted. With input "a</a>" and output "a</a>", at j=1 the input also starts with
        // "</a>", so no closing is counted.
        if (piece > 0 && input.substr(i).substr(0, piece) != rest.substr(0, piece)) {
            ++(isClosing ? closings : openings);
            j += piece;
            continue;
        }
        // Any other difference, or output left over once the input is used up, fails the check.
        if (i >= input.size() || input[i] != output[j]) {
            return false;
        }
        ++i;
        ++j;
    }
    *links = openings;
    // The whole input must be consumed, and every inserted opening must be matched by an inserted
    // closing.
    return i == input.size() && openings == closings;
}

}  // namespace

bool OnlyCallLinksInserted(std::string_view input, std::string_view output, std::size_t* links) {
    *links = 0;
    // A UTF-16LE byte-order mark means the files are compared in 16-bit units. Both files must
    // carry the mark and have the same size parity, and an odd trailing byte must match, because
    // Units drops it.
    if (input.starts_with("\xFF\xFE")) {
        if (!output.starts_with("\xFF\xFE") || input.size() % 2 != output.size() % 2 ||
            (input.size() % 2 == 1 && input.back() != output.back())) {
            return false;
        }
        const std::u16string in = Units<char16_t>(input.substr(2));
        const std::u16string out = Units<char16_t>(output.substr(2));
        return OnlyPiecesInserted<char16_t>(in, out, links);
    }
    return OnlyPiecesInserted<char>(input, output, links);
}

// Rebuilds the page by replacing each call link with its shown text. wellFormed becomes false when
// a link has no end, or when its href digits differ from DialDigits of the shown text.
std::u16string UnmarkCallLinks(std::u16string_view marked, bool* wellFormed) {
    *wellFormed = true;
    std::u16string page;
    std::size_t from = 0;
    for (std::size_t at = marked.find(clicktocall::kCallLinkOpening); at != std::u16string_view::npos;
         at = marked.find(clicktocall::kCallLinkOpening, from)) {
        const std::size_t digitsStart = at + clicktocall::kCallLinkOpening.size();
        const std::size_t digitsEnd = marked.find(u"'>", digitsStart);
        const std::size_t shownEnd =
            digitsEnd == std::u16string_view::npos ? digitsEnd : marked.find(clicktocall::kCallLinkClosing, digitsEnd);
        if (shownEnd == std::u16string_view::npos) {
            *wellFormed = false;
            // An unterminated link stops the scan, and the text from `from` on is appended as it
            // is.
            break;
        }
        const std::u16string_view shown = marked.substr(digitsEnd + 2, shownEnd - digitsEnd - 2);
        if (clicktocall::DialDigits(shown) != marked.substr(digitsStart, digitsEnd - digitsStart)) {
            *wellFormed = false;
        }
        page.append(marked.substr(from, at - from));
        page.append(shown);
        // The search resumes after the closing tag, so text inside a link is never searched for
        // openings.
        from = shownEnd + clicktocall::kCallLinkClosing.size();
    }
    page.append(marked.substr(from));
    return page;
}

bool MarkerFuzzChecksHold(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        // Empty input has no mode byte and passes as it is.
        return true;
    }
    // Bits 0-1 choose the rule table, bit 2 selects a UTF-16 page, and bit 3 is the flag passed to
    // MarkPageFile.
    const unsigned mode = data[0];
    TextTable& rules = RulesTable(mode & 3u);
    const std::u16string page = PageFrom(data + 1, size - 1, (mode & 4u) != 0);
    bool holds = true;

    std::optional<std::u16string> marked = clicktocall::MarkPageText(page, rules);
    if (marked) {
        bool wellFormed = false;
        // Marking must be reversible: unmarking gives back the original page, and every link is
        // well formed.
        holds = holds && UnmarkCallLinks(*marked, &wellFormed) == page && wellFormed;
    }
    if (page.size() <= kLiteralCompareLimit) {
        // The marker and the literal reference must agree, including both returning none.
        holds = holds && relaystrip::test::LiteralMarkPageText(page, rules) == marked;
    }

    if (std::optional<std::u16string> refreshed = clicktocall::RefreshNumberComments(page)) {
        // A second refresh of the refreshed text must find nothing to change.
        holds = holds && !clicktocall::RefreshNumberComments(*refreshed);
    }
    (void)clicktocall::UpperCaseTagNames(page);

    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    clicktocall::PageFile file;
    // The file reader must accept any byte string; a refused read fails the check.
    if (file.ReadBytes(bytes) == clicktocall::PageFile::ReadResult::Read) {
        std::ostringstream out;
        const clicktocall::PageFileMarking marking = clicktocall::MarkPageFile(file, (mode & 8u) != 0, rules, out);
        std::size_t links = 0;
        // The written file may hold only inserted link pieces, and links must have been inserted
        // exactly when the result is other than Unchanged.
        holds = holds && marking.written && OnlyCallLinksInserted(bytes, out.str(), &links) &&
                (links > 0) == (marking.result != clicktocall::MarkResult::Unchanged);
    } else {
        holds = false;
    }
    // Marks a document twice, once without and once with the compatibility declaration; the
    // results are discarded, so only faults during the calls count.
    for (bool compatible : {false, true}) {
        clicktocall::TextPageDocument document(page);
        document.AssumeCompatibilityDeclaration(compatible);
        (void)clicktocall::MarkDocument(document, rules);
        (void)clicktocall::MarkDocument(document, rules);
    }
    return holds;
}
