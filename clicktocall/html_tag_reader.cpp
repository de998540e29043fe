/*
 * Scans UTF-16 HTML text forward for tags without building a tree. Next finds each "<" and passes
 * over comments, "<!" and "<?" constructs and any "<" not followed by a letter. It reads the tag
 * name and lets WalkAttributes find where the tag ends, and after a raw-text element's start tag
 * it jumps to that element's end tag. AttributeValue runs the same walk over one reported tag, so
 * both agree on quoting. Results are positions into the caller's text, which the reader does not
 * copy.
 */
#include "clicktocall/html_tag_reader.h"

#include <array>

#include "clicktocall/text_skip.h"
#include "platform/text/ascii_case.h"

namespace clicktocall {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsTagSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsTagNameCharacter(char16_t c) {
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'_';
}
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::u16string_view NameOf(std::u16string_view html, const HtmlTag& tag) {
    return html.substr(tag.nameStart, tag.nameLength);
}

// Only `name` is folded, so the second text must already be upper case: "Br" matches "BR", but
// nothing matches "Br".
bool NameIs(std::u16string_view name, std::u16string_view upperName) {
    if (name.size() != upperName.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiUpper(name[i]) != upperName[i]) {
            return false;
        }
    }
    return true;
}

// Reads the attributes from `p` to the end of the tag, calling visit(name, value) for
// each until it returns true; returns the position after the tag (or where the visit
// stopped). Quoted values may hold ">".
template <typename Visit>
std::size_t WalkAttributes(std::u16string_view html, std::size_t p, Visit visit) {
    const std::size_t size = html.size();
    while (p < size) {
        // Spaces and "/" between attributes are passed over, so the slash in "<br/>" never becomes
        // an attribute name.
        while (p < size && (IsTagSpace(html[p]) || html[p] == u'/')) {
            ++p;
        }
        if (p >= size) {
            break;
        }
        if (html[p] == u'>') {
            return p + 1;
        }
        const std::size_t nameStart = p;
        // The first character is taken whatever it is, so each pass moves forward; in "<a =x>" the
        // name read is "=x".
        do {
            ++p;
        } while (p < size && !IsTagSpace(html[p]) && html[p] != u'>' && html[p] != u'/' && html[p] != u'=');
        const std::u16string_view name = html.substr(nameStart, p - nameStart);
        std::u16string_view value;
        // q only looks past spaces for "="; without one, p stays at the name's end and the
        // attribute gets an empty value.
        std::size_t q = p;
        while (q < size && IsTagSpace(html[q])) {
            ++q;
        }
        if (q < size && html[q] == u'=') {
            p = q + 1;
            while (p < size && IsTagSpace(html[p])) {
                ++p;
            }
            if (p < size && (html[p] == u'"' || html[p] == u'\'')) {
                // An unclosed quote runs the value, and the tag, to the end of the text, so a ">"
                // inside quotes never ends the tag.
                const std::size_t close = html.find(html[p], p + 1);
                const std::size_t valueEnd = close == kNone ? size : close;
                value = html.substr(p + 1, valueEnd - p - 1);
                p = close == kNone ? size : close + 1;
            } else {
                const std::size_t valueStart = p;
                while (p < size && !IsTagSpace(html[p]) && html[p] != u'>') {
                    ++p;
                }
                value = html.substr(valueStart, p - valueStart);
            }
        }
        // Stopping returns the position after this attribute's value, not the tag end.
        if (visit(name, value)) {
            return p;
        }
    }
    return size;
}

bool IsRawTextElement(std::u16string_view name) {
    static constexpr std::array<std::u16string_view, 5> kRaw{u"SCRIPT", u"STYLE", u"TEXTAREA", u"TITLE", u"XMP"};
    for (std::u16string_view raw : kRaw) {
        if (NameIs(name, raw)) {
            return true;
        }
    }
    return false;
}

// "</NAME" ignoring case, from `from`.
std::size_t FindEndTag(std::u16string_view html, std::u16string_view name, std::size_t from) {
    // Each "</" is tried in turn; the name must match ignoring case and be followed by the end of
    // the text or a non-name character, so "</SCRIPTS" does not end SCRIPT but "</script >" does.
    for (std::size_t at = html.find(u"</", from); at != kNone; at = html.find(u"</", at + 1)) {
        const std::u16string_view rest = html.substr(at + 2);
        if (rest.size() >= name.size() && platform::text::EqualsIgnoringAsciiCase(rest.substr(0, name.size()), name) &&
            (rest.size() == name.size() || !IsTagNameCharacter(rest[name.size()]))) {
            return at;
        }
    }
    return kNone;
}

}  // namespace

std::optional<HtmlTag> HtmlTagReader::Next() {
    const std::size_t size = m_html.size();
    while (m_position < size) {
        const std::size_t less = text_skip::FindCharacter(m_html, u'<', m_position);
        if (less >= size) {
            break;
        }
        const std::u16string_view rest = m_html.substr(less);
        // The search for "-->" starts after "<!--", so the opening dashes cannot close it; an
        // unclosed comment hides the rest of the text.
        if (rest.starts_with(u"<!--")) {
            const std::size_t end = m_html.find(u"-->", less + 4);
            m_position = end == kNone ? size : end + 3;
            continue;
        }
        if (rest.size() > 1 && (rest[1] == u'!' || rest[1] == u'?')) {
            const std::size_t end = text_skip::FindCharacter(m_html, u'>', less);
            m_position = end >= size ? size : end + 1;
            continue;
        }
        HtmlTag tag;
        tag.closing = rest.size() > 1 && rest[1] == u'/';
        tag.start = less;
        tag.nameStart = less + (tag.closing ? 2 : 1);
        // A "<" not followed by a letter, as in "a < b" or "</ x", is text; scanning resumes one
        // character on.
        if (tag.nameStart >= size || !IsAsciiLetter(m_html[tag.nameStart])) {
            m_position = less + 1;
            continue;
        }
        std::size_t p = tag.nameStart;
        while (p < size && IsTagNameCharacter(m_html[p])) {
            ++p;
        }
        tag.nameLength = p - tag.nameStart;
        // The visitor never stops the walk, so it runs to the ">" or the end of the text.
        tag.end = WalkAttributes(m_html, p, [](std::u16string_view, std::u16string_view) { return false; });
        m_position = tag.end;
        // The position is left on the "</" of the matching end tag, so the raw content is not
        // scanned and the end tag is returned next; with no end tag the rest of the text is
        // skipped.
        if (!tag.closing && IsRawTextElement(NameOf(m_html, tag))) {
            const std::size_t endTag = FindEndTag(m_html, NameOf(m_html, tag), tag.end);
            m_position = endTag == kNone ? size : endTag;
        }
        return tag;
    }
    // Staying at the end makes later calls return nothing too.
    m_position = size;
    return std::nullopt;
}

bool TagNameIs(std::u16string_view html, const HtmlTag& tag, std::u16string_view upperName) {
    return NameIs(NameOf(html, tag), upperName);
}

std::optional<std::u16string_view> AttributeValue(std::u16string_view html, const HtmlTag& tag,
                                                  std::u16string_view name) {
    std::optional<std::u16string_view> found;
    // The walk sees only this tag's text, and the first attribute whose name matches is the one
    // returned.
    WalkAttributes(html.substr(0, tag.end), tag.AttributesStart(),
                   [&](std::u16string_view attributeName, std::u16string_view value) {
                       if (platform::text::EqualsIgnoringAsciiCase(attributeName, name)) {
                           found = value;
                           return true;
                       }
                       return false;
                   });
    return found;
}

bool IsVoidElement(std::u16string_view html, const HtmlTag& tag) {
    static constexpr std::array<std::u16string_view, 15> kVoid{u"AREA",  u"BASE",   u"BR",    u"COL",  u"EMBED",
                                                               u"HR",    u"IMG",    u"INPUT", u"LINK", u"META",
                                                               u"PARAM", u"SOURCE", u"TRACK", u"WBR",  u"BGSOUND"};
    const std::u16string_view name = NameOf(html, tag);
    for (std::u16string_view candidate : kVoid) {
        if (NameIs(name, candidate)) {
            return true;
        }
    }
    return false;
}

}  // namespace clicktocall
