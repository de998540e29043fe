#include "clicktocall/page_marker.h"

#include <algorithm>
#include <cstddef>

#include "clicktocall/keyword_rules.h"
#include "clicktocall/number_candidate_scan.h"
#include "clicktocall/text_skip.h"
#include "config/text_table.h"

namespace clicktocall {

using platform::shell::CallLinkPlacement;
using platform::shell::ElementCollection;
using platform::shell::PageDocument;
using platform::shell::PageElement;
using platform::shell::PlacementSource;

void AppendAttributeEscaped(std::u16string& out, char16_t c) {
    switch (c) {
        case u'&': out.append(u"&amp;"); break;
        case u'<': out.append(u"&lt;"); break;
        case u'>': out.append(u"&gt;"); break;
        case u'"': out.append(u"&quot;"); break;
        case u'\'': out.append(u"&#39;"); break;
        default: out.push_back(c);
    }
}

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;
constexpr std::size_t kMinDialDigits = 9;
constexpr std::size_t kMaxDialDigits = 15;
constexpr std::size_t kMinCommentDigits = 8;

bool IsDialSeparator(char16_t c) { return c == u' ' || c == u'-' || c == u'(' || c == u')'; }

// What the text in front of a position says about it: the last "<" and ">", and for each
// skipped element its last opening and closing text. Kept while walking forward, so that
// each number asks about its prefix without searching it again.
//
// The prefix the marking rules speak of holds the links already spliced in; these hold
// no "<" after their last ">" and none of the upper-case element texts, so the page's
// own prefix gives the same answers.
class MarkupState {
public:
    explicit MarkupState(std::u16string_view page) : m_page(page) {
        m_lastOpening.fill(kNone);
        m_lastClosing.fill(kNone);
    }

    // Takes in the characters up to `end` (exclusive). An element text starting before
    // a number cannot reach into it: none of them holds a digit or a "+".
    void AdvanceTo(std::size_t end) {
        if (end <= m_cursor) {
            return;
        }
        text_skip::ForEachAngleBracket(m_page, m_cursor, end, [this](std::size_t at) {
            if (m_page[at] == u'>') {
                m_lastGreater = at;
            } else {
                m_lastLess = at;
                NoteElementTexts(at);
            }
        });
        m_cursor = end;
    }

    bool InsideTag() const { return m_lastLess != kNone && (m_lastGreater == kNone || m_lastLess > m_lastGreater); }

    bool InsideSkippedElement() const {
        for (std::size_t k = 0; k < kSkippedElements.size(); ++k) {
            if (m_lastOpening[k] != kNone && (m_lastClosing[k] == kNone || m_lastClosing[k] < m_lastOpening[k])) {
                return true;
            }
        }
        return false;
    }

private:
    void NoteElementTexts(std::size_t at) {
        const std::u16string_view rest = m_page.substr(at);
        const bool closing = rest.size() > 1 && rest[1] == u'/';
        const std::size_t nameAt = closing ? 2 : 1;
        if (rest.size() <= nameAt) {
            return;
        }
        const char16_t first = rest[nameAt];  // compared first: most tags are none of these
        for (std::size_t k = 0; k < kSkippedElements.size(); ++k) {
            const std::u16string_view text = closing ? kSkippedElements[k].closing : kSkippedElements[k].opening;
            if (text[nameAt] == first && rest.starts_with(text)) {
                (closing ? m_lastClosing : m_lastOpening)[k] = at;
            }
        }
    }

    std::u16string_view m_page;
    std::size_t m_cursor = 0;
    std::size_t m_lastLess = kNone;
    std::size_t m_lastGreater = kNone;
    std::array<std::size_t, kSkippedElements.size()> m_lastOpening{};
    std::array<std::size_t, kSkippedElements.size()> m_lastClosing{};
};

bool StartsWithHttpsIgnoringCase(std::u16string_view address) {
    constexpr std::u16string_view kHttps = u"https";
    if (address.size() < kHttps.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kHttps.size(); ++i) {
        char16_t c = address[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + 32);
        }
        if (c != kHttps[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool AllowedBeforeNumber(char16_t c) {
    switch (c) {
        case u' ': case u'>': case u'\r': case u'\n': case u'\t': case u';': case u'\u00BA': case u'#': case u':':
            return true;
        default:
            return false;
    }
}

bool InsideOpenElement(std::u16string_view before, std::u16string_view opening, std::u16string_view closing) {
    const std::size_t lastOpening = before.rfind(opening);
    if (lastOpening == kNone) {
        return false;
    }
    return before.find(closing, lastOpening) == kNone;
}

std::u16string DialDigits(std::u16string_view shown) {
    std::u16string digits;
    digits.reserve(shown.size());
    for (char16_t c : shown) {
        if (!IsDialSeparator(c)) {
            digits.push_back(c);
        }
    }
    return digits;
}

std::u16string CallLink(std::u16string_view digits, std::u16string_view shown) {
    std::u16string link;
    link.append(kCallLinkOpening);
    link.append(digits);
    link.append(u"'>");
    link.append(shown);
    link.append(kCallLinkClosing);
    return link;
}

std::size_t FindCallLinksToMark(std::u16string_view page, TextTable& config, const CallLinkVisit& visit) {
    if (text_skip::Find(page, kCallLinkTitle) != kNone) {
        return 0;
    }
    KeywordRules rules(config);
    MarkupState markup(page);
    std::size_t links = 0;
    std::size_t scanFrom = 0;
    // The checks are independent of each other, so the cheap ones go first and the
    // configuration is read only for numbers that would otherwise be marked.
    while (std::optional<CandidateSpan> span = NextCandidateSpan(page, scanFrom)) {
        const std::size_t start = span->start;
        const std::u16string_view shown = page.substr(start, span->length);
        scanFrom = start + span->length;
        if (start >= 1 && !AllowedBeforeNumber(page[start - 1])) {
            continue;
        }
        const std::size_t dialLength =
            static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char16_t c) { return !IsDialSeparator(c); }));
        if (dialLength < kMinDialDigits || dialLength > kMaxDialDigits) {
            continue;
        }
        markup.AdvanceTo(start);
        if (markup.InsideSkippedElement() || markup.InsideTag()) {
            continue;
        }
        if (!rules.Allows(KeywordWindow(page, start))) {
            continue;
        }
        visit(CallLinkSplice{start, scanFrom, start, scanFrom});
        ++links;
    }
    return links;
}

std::size_t FindNumberCommentLinks(std::u16string_view body, const CallLinkVisit& visit) {
    std::size_t links = 0;
    std::size_t searchFrom = 0;
    std::size_t opening;
    while ((opening = body.find(kNumberCommentOpening, searchFrom)) != kNone) {
        const std::size_t valueStart = opening + kNumberCommentOpening.size();
        searchFrom = valueStart;
        const std::size_t quote = body.find(u'"', valueStart);
        if (quote == kNone) {
            break;
        }
        const std::u16string_view value = body.substr(valueStart, quote - valueStart);
        const std::size_t dialLength =
            static_cast<std::size_t>(std::count_if(value.begin(), value.end(), [](char16_t c) { return !IsDialSeparator(c); }));
        if (dialLength < kMinCommentDigits) {
            continue;
        }
        searchFrom = quote;
        // A missing comment end or closing comment is missing for every later comment
        // too; searching on for each of them would read the rest of the page again.
        const std::size_t commentEnd = body.find(kNumberCommentEnd, quote);
        if (commentEnd == kNone) {
            break;
        }
        const std::size_t shownStart = commentEnd + kNumberCommentEnd.size();
        const std::size_t closing = body.find(kNumberCommentClosing, shownStart);
        if (closing == kNone) {
            break;
        }
        // A comment opened between this one and its closing comment would share that
        // closing comment; splicing it too would cut into the link just made.
        searchFrom = closing;
        // The host raises document-complete for every frame and for the top page, so a
        // refreshed page comes back here: a link inside a link would be the result.
        if (body.substr(shownStart, closing - shownStart).find(kMarkedBodyTest) != kNone) {
            continue;
        }
        visit(CallLinkSplice{shownStart, closing, valueStart, quote});
        ++links;
    }
    return links;
}

void AppendCallLinkOpening(std::u16string& out, std::u16string_view text, const CallLinkSplice& link) {
    out.append(kCallLinkOpening);
    for (char16_t c : text.substr(link.numberBegin, link.numberEnd - link.numberBegin)) {
        if (!IsDialSeparator(c)) {
            AppendAttributeEscaped(out, c);
        }
    }
    out.append(u"'>");
}

namespace {

// Builds the text with its links put in, as they are visited.
class CallLinkSplicer {
public:
    explicit CallLinkSplicer(std::u16string_view text) : m_text(text) {}

    void Add(const CallLinkSplice& link) {
        if (m_out.empty()) {
            m_out.reserve(m_text.size() + m_text.size() / 8);
        }
        m_out.append(m_text.substr(m_copied, link.shownBegin - m_copied));
        AppendCallLinkOpening(m_out, m_text, link);
        m_out.append(m_text.substr(link.shownBegin, link.shownEnd - link.shownBegin));
        m_out.append(kCallLinkClosing);
        m_copied = link.shownEnd;
    }

    std::u16string Finish() {
        m_out.append(m_text.substr(m_copied));
        return std::move(m_out);
    }

private:
    std::u16string_view m_text;
    std::u16string m_out;
    std::size_t m_copied = 0;
};

}  // namespace

std::optional<std::u16string> MarkPageText(std::u16string_view page, TextTable& config) {
    CallLinkSplicer splicer(page);
    if (FindCallLinksToMark(page, config, [&](const CallLinkSplice& link) { splicer.Add(link); }) == 0) {
        return std::nullopt;
    }
    return splicer.Finish();
}

std::optional<std::u16string> RefreshNumberComments(std::u16string_view body) {
    CallLinkSplicer splicer(body);
    if (FindNumberCommentLinks(body, [&](const CallLinkSplice& link) { splicer.Add(link); }) == 0) {
        return std::nullopt;
    }
    return splicer.Finish();
}

namespace {

// A page that declares itself compatible and is marked already is left to the refresh
// of its number comments, whether or not one needs a link.
MarkingWork RefreshOrFullMarking(ElementCollection& all, PageElement& body, std::u16string pageText) {
    const std::shared_ptr<PageElement> declaration = all.ItemByName(kCompatibilityElementName);
    const std::optional<std::u16string> content = declaration ? declaration->MetaContent() : std::nullopt;
    if (!content) {
        return {MarkingWork::Kind::FullMarking, std::move(pageText)};  // none, or named so but not a META
    }
    std::optional<std::u16string> bodyHtml = body.InnerHtml();
    if (!bodyHtml) {
        return {};  // the document failed us: leave it alone
    }
    if (bodyHtml->find(kMarkedBodyTest) == kNone || *content != kCompatibleContent) {
        return {MarkingWork::Kind::FullMarking, std::move(pageText)};
    }
    return {MarkingWork::Kind::Refresh, std::move(*bodyHtml)};
}

}  // namespace

MarkingWork TakeMarkingWork(PageDocument& document) {
    std::shared_ptr<PageElement> body = document.Body();
    std::shared_ptr<ElementCollection> all = document.AllElements();
    if (!body) {
        return {};
    }
    std::shared_ptr<PageElement> root = body->Parent();
    if (!root) {
        return {};
    }
    std::optional<std::u16string> pageText = root->OuterHtml();
    if (!pageText || pageText->empty() || !document.ReadyStateComplete() || !all) {
        return {};
    }
    return RefreshOrFullMarking(*all, *body, std::move(*pageText));
}

std::vector<CallLinkPlacement> FindCallLinkPlacements(const MarkingWork& work, TextTable& config) {
    std::vector<CallLinkPlacement> links;
    const std::u16string_view text = work.text;
    const auto take = [&](const CallLinkSplice& link) {
        links.push_back(CallLinkPlacement{link.shownBegin, link.shownEnd,
                                          DialDigits(text.substr(link.numberBegin, link.numberEnd - link.numberBegin))});
    };
    switch (work.kind) {
        case MarkingWork::Kind::Refresh: FindNumberCommentLinks(text, take); break;
        case MarkingWork::Kind::FullMarking: FindCallLinksToMark(text, config, take); break;
        case MarkingWork::Kind::None: break;
    }
    return links;
}

MarkResult PlaceFoundLinks(PageDocument& document, MarkingWork::Kind kind, const std::vector<CallLinkPlacement>& links) {
    if (kind == MarkingWork::Kind::None || links.empty()) {
        return MarkResult::Unchanged;
    }
    const PlacementSource source =
        kind == MarkingWork::Kind::Refresh ? PlacementSource::BodyContent : PlacementSource::PageText;
    if (!document.PlaceCallLinks(source, links)) {
        return MarkResult::Unchanged;
    }
    return kind == MarkingWork::Kind::Refresh ? MarkResult::Refreshed : MarkResult::Marked;
}

MarkResult MarkDocument(PageDocument& document, TextTable& config) {
    const MarkingWork work = TakeMarkingWork(document);
    return PlaceFoundLinks(document, work.kind, FindCallLinkPlacements(work, config));
}

bool PageMarkingWanted(std::u16string_view topAddress, bool click2Call) {
    return click2Call && !StartsWithHttpsIgnoringCase(topAddress);
}

}  // namespace clicktocall
