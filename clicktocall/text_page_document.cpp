/*
 * Serves the page-document interface from one HTML string. Reparse reads every tag into m_tags,
 * records the start tags and the first BODY, and builds the layout ranges. Elements are light
 * handles that slice the text by those ranges on each call. PlaceCallLinks rebuilds the text with
 * links spliced in and then reparses, so any tag index or range taken before a write no longer
 * fits the text afterward.
 */
#include "clicktocall/text_page_document.h"

#include "clicktocall/page_marker.h"

namespace clicktocall {

using platform::shell::CallLinkPlacement;
using platform::shell::ElementCollection;
using platform::shell::PageElement;
using platform::shell::PlacementSource;

namespace {

// Compares two tag names ignoring ASCII case, by folding a–z to upper case; every other character,
// non-ASCII letters included, must match exactly.
bool SameTagName(std::u16string_view html, const HtmlTag& a, const HtmlTag& b) {
    if (a.nameLength != b.nameLength) {
        return false;
    }
    for (std::size_t i = 0; i < a.nameLength; ++i) {
        char16_t x = html[a.nameStart + i];
        char16_t y = html[b.nameStart + i];
        if (x >= u'a' && x <= u'z') {
            x = static_cast<char16_t>(x - 32);
        }
        if (y >= u'a' && y <= u'z') {
            y = static_cast<char16_t>(y - 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An element of a TextPageDocument. The body and the page root are found again at
// every call, because writing the body reads the whole text again.
class TextElement : public PageElement {
public:
    // Body and Root look up their ranges in the layout at each call, and Tag holds an index into
    // m_tags. Declaration is the compatibility META answered without any text behind it.
    enum class Kind { Body, Root, Tag, Declaration };
    TextElement(TextPageDocument& document, Kind kind, std::size_t tagIndex = 0)
        : m_document(document), m_kind(kind), m_tagIndex(tagIndex) {}

    // Only a body handle has a parent, the page root; every other kind answers null.
    std::shared_ptr<PageElement> Parent() override {
        if (m_kind == Kind::Body) {
            return std::make_shared<TextElement>(m_document, Kind::Root);
        }
        return nullptr;  // the marker asks only for the body's parent
    }

    // The declaration has empty content. Other kinds give a slice of their inner range, or nothing
    // when that range does not fit the text.
    std::optional<std::u16string> InnerHtml() override {
        if (m_kind == Kind::Declaration) {
            return std::u16string();
        }
        return Slice(Inner());
    }

    std::optional<std::u16string> OuterHtml() override {
        if (m_kind == Kind::Declaration) {
            return std::u16string(u"<META name=\"SKYPE_TOOLBAR\" content=\"SKYPE_TOOLBAR_PARSER_COMPATIBLE\">");
        }
        return Slice(Outer());
    }

    std::optional<std::u16string> MetaContent() override {
        if (m_kind == Kind::Declaration) {
            return std::u16string(kCompatibleContent);
        }
        return AttributeOf(u"META", u"content");
    }

    std::optional<std::u16string> LinkType() override { return AttributeOf(u"LINK", u"type"); }

private:
    // Answers nothing unless this is a tag handle whose index is still inside m_tags and whose
    // name is tagName. A matching tag without the attribute gives an empty string, so a missing
    // attribute and an empty one look alike.
    std::optional<std::u16string> AttributeOf(std::u16string_view tagName, std::u16string_view attributeName) const {
        if (m_kind != Kind::Tag || m_tagIndex >= m_document.m_tags.size()) {
            return std::nullopt;
        }
        const HtmlTag& tag = m_document.m_tags[m_tagIndex];
        if (!TagNameIs(m_document.m_text, tag, tagName)) {
            return std::nullopt;
        }
        return std::u16string(AttributeValue(m_document.m_text, tag, attributeName).value_or(std::u16string_view()));
    }

    TextRange Inner() const {
        switch (m_kind) {
            case Kind::Body:
                return m_document.m_layout.bodyContent;
            case Kind::Root:
                return m_document.m_layout.root;
            default:
                return m_document.InnerRange(m_tagIndex);
        }
    }
    // The root's outer range is the same layout range as its inner one; without a BODY tag the
    // body's outer range falls back to the root.
    TextRange Outer() const {
        switch (m_kind) {
            case Kind::Body:
                return m_document.BodyOuterRange();
            case Kind::Root:
                return m_document.m_layout.root;
            default:
                return m_document.OuterRange(m_tagIndex);
        }
    }
    std::optional<std::u16string> Slice(TextRange range) const {
        const std::u16string& text = m_document.m_text;
        if (range.begin > range.end || range.end > text.size()) {
            return std::nullopt;
        }
        return text.substr(range.begin, range.end - range.begin);
    }

    TextPageDocument& m_document;
    Kind m_kind;
    std::size_t m_tagIndex;
};

class TextElementCollection : public ElementCollection {
public:
    explicit TextElementCollection(TextPageDocument& document) : m_document(document) {}

    std::optional<std::size_t> Length() override {
        return m_document.m_startTags.size() + (m_document.m_assumeCompatible ? 1 : 0);
    }

    std::shared_ptr<PageElement> Item(std::size_t index) override {
        if (m_document.m_assumeCompatible) {
            if (index == 0) {
                return std::make_shared<TextElement>(m_document, TextElement::Kind::Declaration);
            }
            // Shifts the index past the declaration. With it assumed and three start tags, indexes
            // 0 to 3 are valid and 4 gives null.
            --index;
        }
        if (index >= m_document.m_startTags.size()) {
            return nullptr;
        }
        return std::make_shared<TextElement>(m_document, TextElement::Kind::Tag, m_document.m_startTags[index]);
    }

    std::shared_ptr<PageElement> ItemByName(std::u16string_view name) override {
        // Only the compatibility name finds the declaration. Otherwise the first start tag, in
        // document order, that carries that name is returned.
        if (m_document.m_assumeCompatible && name == kCompatibilityElementName) {
            return std::make_shared<TextElement>(m_document, TextElement::Kind::Declaration);
        }
        for (std::size_t tagIndex : m_document.m_startTags) {
            if (ElementNamed(m_document.m_text, m_document.m_tags[tagIndex], name)) {
                return std::make_shared<TextElement>(m_document, TextElement::Kind::Tag, tagIndex);
            }
        }
        return nullptr;
    }

private:
    TextPageDocument& m_document;
};

TextPageDocument::TextPageDocument(std::u16string html, std::u16string address)
    : m_text(std::move(html)), m_address(std::move(address)) {
    Reparse();
}

TextPageDocument::~TextPageDocument() = default;

std::shared_ptr<PageElement> TextPageDocument::Body() {
    return std::make_shared<TextElement>(*this, TextElement::Kind::Body);
}

std::shared_ptr<ElementCollection> TextPageDocument::AllElements() {
    return std::make_shared<TextElementCollection>(*this);
}

// Rebuilds every index from m_text; the containers are cleared first because both the constructor
// and each body write call here.
void TextPageDocument::Reparse() {
    m_tags.clear();
    m_startTags.clear();
    m_bodyTag.reset();
    HtmlTagReader reader(m_text);
    PageLayoutBuilder layout(m_text);
    while (std::optional<HtmlTag> tag = reader.Next()) {
        layout.Take(*tag);
        if (!tag->closing) {
            // The index this tag will have once it is pushed below, which is m_tags.size() before
            // the push_back.
            m_startTags.push_back(m_tags.size());
            if (!m_bodyTag && TagNameIs(m_text, *tag, u"BODY")) {
                m_bodyTag = m_tags.size();
            }
        }
        m_tags.push_back(*tag);
    }
    m_layout = layout.Finish();
}

// Walks the later tags with the same name, ignoring case, starting at depth 1: each start tag adds
// one and each end tag takes one away, and the end tag that brings the depth to 0 is the match. In
// DIV DIV /DIV /DIV the first DIV matches the last /DIV. Void and unclosed elements have no match.
std::optional<std::size_t> TextPageDocument::MatchingEndTag(std::size_t tagIndex) const {
    const HtmlTag& tag = m_tags[tagIndex];
    if (IsVoidElement(m_text, tag)) {
        return std::nullopt;
    }
    int depth = 1;
    for (std::size_t i = tagIndex + 1; i < m_tags.size(); ++i) {
        if (!SameTagName(m_text, m_tags[i], tag)) {
            continue;
        }
        depth += m_tags[i].closing ? -1 : 1;
        if (depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

TextRange TextPageDocument::OuterRange(std::size_t tagIndex) const {
    const HtmlTag& tag = m_tags[tagIndex];
    if (IsVoidElement(m_text, tag)) {
        return {tag.start, tag.end};
    }
    std::optional<std::size_t> close = MatchingEndTag(tagIndex);
    // An unclosed element runs to the end of the text.
    return {tag.start, close ? m_tags[*close].end : m_text.size()};
}

TextRange TextPageDocument::InnerRange(std::size_t tagIndex) const {
    const HtmlTag& tag = m_tags[tagIndex];
    if (IsVoidElement(m_text, tag)) {
        return {tag.end, tag.end};
    }
    std::optional<std::size_t> close = MatchingEndTag(tagIndex);
    return {tag.end, close ? m_tags[*close].start : m_text.size()};
}

TextRange TextPageDocument::BodyOuterRange() const { return m_bodyTag ? OuterRange(*m_bodyTag) : m_layout.root; }

bool TextPageDocument::PlaceCallLinks(PlacementSource source, const std::vector<CallLinkPlacement>& links) {
    // A text has no nodes: a link goes where its text stands, inside the body's content.
    const std::size_t base = source == PlacementSource::BodyContent ? m_layout.bodyContent.begin : m_layout.root.begin;
    std::u16string text;
    std::size_t copied = 0;
    std::size_t placed = 0;
    for (const CallLinkPlacement& link : links) {
        // Link positions are relative to the text that was searched (the body content or the root)
        // and are shifted here to positions in m_text.
        const std::size_t begin = base + link.shownBegin;
        const std::size_t end = base + link.shownEnd;
        // A link that starts before the previous one ends, is reversed, or lies outside the body
        // content is dropped, so only ascending, disjoint links inside the body get placed.
        if (begin < copied || end < begin || begin < m_layout.bodyContent.begin || end > m_layout.bodyContent.end) {
            continue;
        }
        if (text.empty()) {
            // Reserves once, on the first accepted link, allowing 64 extra characters per link for
            // the markup.
            text.reserve(m_text.size() + links.size() * 64);
        }
        // Copies the text between links unchanged, then wraps the shown text. For example, "555 12
        // 34" with digits "5551234" becomes the opening, the escaped 5551234, "'>", "555 12 34"
        // and the closing tag.
        text.append(m_text, copied, begin - copied);
        text.append(kCallLinkOpening);
        for (char16_t c : link.digits) {
            AppendAttributeEscaped(text, c);
        }
        text.append(u"'>");
        text.append(m_text, begin, end - begin);
        text.append(kCallLinkClosing);
        copied = end;
        ++placed;
    }
    // When every link was dropped, the text stays as it was and no write is counted.
    if (placed == 0) {
        return false;
    }
    // After the tail is appended, the new text replaces the old and is read again, so later
    // element calls see the links.
    text.append(m_text, copied);
    m_text = std::move(text);
    ++m_bodyWrites;
    Reparse();
    return true;
}

}  // namespace clicktocall
