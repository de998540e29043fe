#include "fuzz/marker/marker_fuzz_entry.h"

#include <array>
#include <optional>

#include "clicktocall/page_marker.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"
#include "tests/clicktocall/literal_page_marker.h"

namespace {

constexpr std::size_t kLiteralCompareLimit = 4096;

TextTable& RulesTable(unsigned variant) {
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
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        page.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return page;
}

}  // namespace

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
            break;
        }
        const std::u16string_view shown = marked.substr(digitsEnd + 2, shownEnd - digitsEnd - 2);
        if (clicktocall::DialDigits(shown) != marked.substr(digitsStart, digitsEnd - digitsStart)) {
            *wellFormed = false;
        }
        page.append(marked.substr(from, at - from));
        page.append(shown);
        from = shownEnd + clicktocall::kCallLinkClosing.size();
    }
    page.append(marked.substr(from));
    return page;
}

bool MarkerFuzzChecksHold(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return true;
    }
    const unsigned mode = data[0];
    TextTable& rules = RulesTable(mode & 3u);
    const std::u16string page = PageFrom(data + 1, size - 1, (mode & 4u) != 0);
    bool holds = true;

    std::optional<std::u16string> marked = clicktocall::MarkPageText(page, rules);
    if (marked) {
        bool wellFormed = false;
        holds = holds && UnmarkCallLinks(*marked, &wellFormed) == page && wellFormed;
    }
    if (page.size() <= kLiteralCompareLimit) {
        holds = holds && relaystrip::test::LiteralMarkPageText(page, rules) == marked;
    }

    (void)clicktocall::RefreshNumberComments(page);
    (void)clicktocall::UpperCaseTagNames(page);
    for (bool compatible : {false, true}) {
        clicktocall::TextPageDocument document(page);
        document.AssumeCompatibilityDeclaration(compatible);
        (void)clicktocall::MarkDocument(document, rules);
        (void)clicktocall::MarkDocument(document, rules);
    }
    return holds;
}
