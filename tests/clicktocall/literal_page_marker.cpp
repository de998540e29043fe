/*
 * Reference versions of the candidate scanner and the page marking, written rule by rule so the
 * faster marker can be compared with them. LiteralMarkPageText keeps asking
 * LiteralNumberCandidateScan for the next candidate in the original page. It filters each
 * candidate by the character before it, by the keyword window, and by whether it lies inside a tag
 * or a skipped element, then splices a call link into a growing copy. Offsets into the original
 * page are mapped into that copy by the running shift d.
 */
#include "tests/clicktocall/literal_page_marker.h"

#include <vector>

#include "clicktocall/keyword_rules.h"
#include "clicktocall/number_candidate_scan.h"  // the candidate type only
#include "config/text_table.h"

namespace relaystrip::test {

namespace {

constexpr std::size_t kNone = std::u16string::npos;

// Opening and closing tags whose content is never marked. Matching is case-sensitive, so the
// page's tag names must be upper case.
const std::u16string_view kPairs[][2] = {
    {u"<A ", u"</A>"},         {u"<SCRIPT", u"</SCRIPT>"}, {u"<OBJECT", u"</OBJECT>"},
    {u"<APPLET", u"</APPLET>"}, {u"<IFRAME", u"</IFRAME>"}, {u"<STYLE", u"</STYLE>"},
    {u"<SPAN ", u"</SPAN>"},    {u"<PRE", u"</PRE>"},       {u"<TEXTAREA", u"</TEXTAREA>"},
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Characters that may stand right before a number: space, '>', carriage return, line feed, tab,
// ';', the ordinal sign º, '#' and ':'.
bool Allowed(char16_t c) {
    return std::u16string_view(u" >\r\n\t;\u00BA#:").find(c) != kNone;
}

// True when the last opening tag in b has no closing tag at or after it, that is, when the text
// ends inside that element; no opening tag at all gives false.
bool LiteralInsideOpenElement(const std::u16string& b, std::u16string_view opening, std::u16string_view closing) {
    std::size_t last = b.rfind(opening);
    if (last == kNone) {
        return false;
    }
    for (std::size_t at = b.find(closing); at != kNone; at = b.find(closing, at + 1)) {
        if (at >= last) {
            return false;
        }
    }
    return true;
}

// Splits a comma list and drops empty pieces. A list with no comma is returned whole, even when it
// is empty, and an empty word is found in every window.
std::vector<std::u16string> Words(const std::u16string& list) {
    if (list.find(u',') == kNone) {
        return {list};
    }
    std::vector<std::u16string> words;
    std::u16string piece;
    for (char16_t c : list + u",") {
        if (c == u',') {
            if (!piece.empty()) {
                words.push_back(piece);
            }
            piece.clear();
        } else {
            piece += c;
        }
    }
    return words;
}

// Compares with "black" ignoring ASCII case, so BLACK and Black also select the black list; any
// other value selects the white list.
bool IsBlack(const std::u16string& type) {
    if (type.size() != 5) {
        return false;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        char16_t c = type[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + 32);
        }
        if (c != u"black"[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The scanner one character at a time, as its rules are written.
std::optional<clicktocall::NumberCandidate> LiteralNumberCandidateScan(std::u16string_view t, std::size_t start) {
    // c is the collected candidate text, s its start, r the spaces in a row since the last digit,
    // and k all the spaces taken into c.
    std::u16string c;
    std::size_t s = 0;
    int r = 0;
    std::size_t k = 0;
    for (std::size_t i = start; i < t.size(); ++i) {
        const char16_t ch = t[i];
        // A plus starts a candidate only before any digit and with at least nine more characters
        // to come, and only when a digit follows it, either directly or after one space.
        if (ch == u'+' && c.empty() && i + 9 < t.size() &&
            (IsDigit(t[i + 1]) || (t[i + 1] == u' ' && IsDigit(t[i + 2])))) {
            s = i;
            c = u"+";
            continue;
        }
        if (IsDigit(ch)) {
            if (c.empty()) {
                s = i;
            }
            c += ch;
            r = 0;
            continue;
        }
        // At most two spaces in a row are kept inside a number; a third one ends the number like
        // any other character.
        if (ch == u' ' && !c.empty() && r < 2) {
            ++r;
            c += ch;
            ++k;
            continue;
        }
        if (c.empty()) {
            continue;
        }
        // The size counts the plus sign and spaces, so size minus k, the digits plus any plus
        // sign, must stay at 15 or fewer. For example, "21 123 4567" has size 11 and k 2. The text
        // may end in up to two spaces. A candidate still open when the text ends is never
        // returned.
        if (c.size() >= 9 && c.size() <= k + 15) {
            return clicktocall::NumberCandidate{s, c};
        }
        c.clear();
        r = 0;
        k = 0;
    }
    return std::nullopt;
}

std::optional<std::u16string> LiteralMarkPageText(std::u16string_view pageView, TextTable& config) {
    const std::u16string page(pageView);
    // A page that already carries the link title is taken as marked and left alone.
    if (page.find(u"Ligar via corvane") != kNone) {
        return std::nullopt;
    }
    std::u16string w = page;
    // d is how far the copy w has moved ahead of the page at the current number; each link adds
    // its own length minus the number's length.
    std::size_t d = 0;
    bool changed = false;
    std::size_t scan = 0;
    while (std::optional<clicktocall::NumberCandidate> candidate = LiteralNumberCandidateScan(page, scan)) {
        const std::size_t s = candidate->start;
        const std::u16string c = candidate->text;
        const std::size_t l = c.size();
        // Set before any check, so a candidate that is skipped is passed over too.
        scan = s + l;
        if (s >= 1 && !Allowed(page[s - 1])) {
            continue;
        }
        std::u16string window;
        // The window holds up to 20 non-space characters ending with the number's first character.
        // They are read from the page, not the copy, and index 0 is never taken.
        for (std::size_t i = s; i >= 1 && window.size() < 20; --i) {
            if (page[i] != u' ') {
                window.insert(window.begin(), page[i]);
            }
        }
        for (char16_t& ch : window) {
            ch = clicktocall::LowerCaseForKeywords(ch);
        }
        const bool black = IsBlack(config.Get(u"Toolbar.parsing.type"));
        bool found = false;
        for (const std::u16string& word :
             Words(config.Get(black ? u"Toolbar.parsing.blacklist" : u"Toolbar.parsing.whitelist"))) {
            found = found || window.find(word) != kNone;
        }
        if (black ? found : !found) {
            continue;
        }
        // b is the marked copy in front of the number and is searched again for every candidate,
        // which makes the work grow with the square of the page.
        const std::u16string b = w.substr(0, s + d);
        bool skipped = false;
        for (const auto& pair : kPairs) {
            skipped = skipped || LiteralInsideOpenElement(b, pair[0], pair[1]);
        }
        const std::size_t lastLess = b.rfind(u'<');
        const std::size_t lastGreater = b.rfind(u'>');
        // A '<' after the last '>' means the number sits inside a tag.
        if (lastLess != kNone && (lastGreater == kNone || lastLess > lastGreater)) {
            skipped = true;
        }
        if (skipped) {
            continue;
        }
        std::u16string x;
        for (char16_t ch : c) {
            if (ch != u' ' && ch != u'-' && ch != u'(' && ch != u')') {
                x += ch;
            }
        }
        // The link target is the number without spaces, hyphens and parentheses, and it must keep
        // 9 to 15 characters.
        if (x.size() < 9 || x.size() > 15) {
            continue;
        }
        const std::u16string link = u"<a title='" + std::u16string(u"Ligar via corvane") + u"' href='tel://" + x +
                                    u"'>" + c + u"</a>";
        // For "21 123 4567", l is 11 and x is 211234567. The rest of the copy resumes after the
        // number, at s + l + d.
        w = b + link + w.substr(s + l + d);
        d += link.size() - l;
        changed = true;
    }
    if (!changed) {
        return std::nullopt;
    }
    return w;
}

}  // namespace relaystrip::test
