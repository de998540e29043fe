#include "clicktocall/text_page_document.h"

#include <algorithm>
#include <array>

#include "clicktocall/page_marker.h"

namespace clicktocall {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsTagSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsTagNameCharacter(char16_t c) {
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' || c == u'_';
}
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

// "</NAME" ignoring case, from `from`.
std::size_t FindEndTagIgnoringCase(std::u16string_view html, std::u16string_view upperName, std::size_t from) {
    for (std::size_t at = html.find(u"</", from); at != kNone; at = html.find(u"</", at + 1)) {
        std::u16string_view rest = html.substr(at + 2);
        if (rest.size() >= upperName.size() &&
            std::equal(upperName.begin(), upperName.end(), rest.begin(),
                       [](char16_t a, char16_t b) { return a == AsciiUpper(b); }) &&
            (rest.size() == upperName.size() || !IsTagNameCharacter(rest[upperName.size()]))) {
            return at;
        }
    }
    return kNone;
}

bool IsRawTextElement(std::u16string_view upperName) {
    static constexpr std::array<std::u16string_view, 5> kRaw{u"SCRIPT", u"STYLE", u"TEXTAREA", u"TITLE", u"XMP"};
    return std::find(kRaw.begin(), kRaw.end(), upperName) != kRaw.end();
}

bool IsVoidElement(std::u16string_view upperName) {
    static constexpr std::array<std::u16string_view, 15> kVoid{u"AREA", u"BASE",  u"BR",     u"COL",   u"EMBED",
                                                               u"HR",   u"IMG",   u"INPUT",  u"LINK",  u"META",
                                                               u"PARAM", u"SOURCE", u"TRACK", u"WBR",  u"BGSOUND"};
    return std::find(kVoid.begin(), kVoid.end(), upperName) != kVoid.end();
}

}  // namespace

std::vector<TextPageDocument::Tag> TextPageDocument::ReadTags(std::u16string_view html) {
    std::vector<Tag> tags;
    const std::size_t size = html.size();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t less = html.find(u'<', i);
        if (less == kNone) {
            break;
        }
        std::u16string_view rest = html.substr(less);
        if (rest.starts_with(u"<!--")) {
            const std::size_t end = html.find(u"-->", less + 4);
            i = end == kNone ? size : end + 3;
            continue;
        }
        if (rest.size() > 1 && (rest[1] == u'!' || rest[1] == u'?')) {
            const std::size_t end = html.find(u'>', less);
            i = end == kNone ? size : end + 1;
            continue;
        }
        Tag tag;
        tag.closing = rest.size() > 1 && rest[1] == u'/';
        tag.start = less;
        tag.nameStart = less + (tag.closing ? 2 : 1);
        if (tag.nameStart >= size || !IsAsciiLetter(html[tag.nameStart])) {
            i = less + 1;
            continue;
        }
        std::size_t p = tag.nameStart;
        while (p < size && IsTagNameCharacter(html[p])) {
            ++p;
        }
        tag.nameLength = p - tag.nameStart;
        tag.name = Upper(html.substr(tag.nameStart, tag.nameLength));
        while (p < size) {
            while (p < size && (IsTagSpace(html[p]) || html[p] == u'/')) {
                ++p;
            }
            if (p >= size) {
                break;
            }
            if (html[p] == u'>') {
                ++p;
                break;
            }
            const std::size_t nameStart = p;
            do {
                ++p;
            } while (p < size && !IsTagSpace(html[p]) && html[p] != u'>' && html[p] != u'/' && html[p] != u'=');
            Attribute attribute;
            attribute.name = std::u16string(html.substr(nameStart, p - nameStart));
            std::transform(attribute.name.begin(), attribute.name.end(), attribute.name.begin(), AsciiLower);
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
                    const std::size_t close = html.find(html[p], p + 1);
                    const std::size_t valueEnd = close == kNone ? size : close;
                    attribute.value = std::u16string(html.substr(p + 1, valueEnd - p - 1));
                    p = close == kNone ? size : close + 1;
                } else {
                    const std::size_t valueStart = p;
                    while (p < size && !IsTagSpace(html[p]) && html[p] != u'>') {
                        ++p;
                    }
                    attribute.value = std::u16string(html.substr(valueStart, p - valueStart));
                }
            }
            tag.attributes.push_back(std::move(attribute));
        }
        tag.end = p;
        i = p;
        const bool rawText = !tag.closing && IsRawTextElement(tag.name);
        if (rawText) {
            const std::size_t endTag = FindEndTagIgnoringCase(html, tag.name, p);
            i = endTag == kNone ? size : endTag;
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

std::u16string UpperCaseTagNames(std::u16string_view html) {
    std::u16string out(html);
    bool insideCallLink = false;
    for (const TextPageDocument::Tag& tag : TextPageDocument::ReadTags(html)) {
        // The marker's own links keep the lower case they were written in: the refresh
        // of a compatible page recognises a marked page by exactly that text.
        if (!tag.closing && html.substr(tag.start).starts_with(kMarkedBodyTest)) {
            insideCallLink = true;
            continue;
        }
        if (insideCallLink && tag.closing && tag.name == u"A") {
            insideCallLink = false;
            continue;
        }
        for (std::size_t i = 0; i < tag.nameLength; ++i) {
            out[tag.nameStart + i] = AsciiUpper(out[tag.nameStart + i]);
        }
    }
    return out;
}

// An element of a TextPageDocument. The body and the page root are found again at
// every call, because writing the body reads the whole text again.
class TextElement : public PageElement {
public:
    enum class Kind { Body, Root, Tag, Declaration };
    TextElement(TextPageDocument& document, Kind kind, std::size_t tagIndex = 0)
        : m_document(document), m_kind(kind), m_tagIndex(tagIndex) {}

    std::shared_ptr<PageElement> Parent() override {
        if (m_kind == Kind::Body) {
            return std::make_shared<TextElement>(m_document, Kind::Root);
        }
        return nullptr;  // the marker asks only for the body's parent
    }

    std::optional<std::u16string> InnerHtml() override {
        if (m_kind == Kind::Declaration) {
            return std::u16string();
        }
        return Slice(Inner());
    }

    bool SetInnerHtml(std::u16string_view html) override {
        if (m_kind == Kind::Declaration || m_kind == Kind::Root) {
            return false;
        }
        m_document.Replace(Inner(), html);
        if (m_kind == Kind::Body) {
            ++m_document.m_bodyWrites;
        }
        return true;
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
    std::optional<std::u16string> AttributeOf(std::u16string_view tagName, std::u16string_view attributeName) const {
        if (m_kind != Kind::Tag || m_tagIndex >= m_document.m_tags.size() ||
            m_document.m_tags[m_tagIndex].name != tagName) {
            return std::nullopt;
        }
        for (const auto& attribute : m_document.m_tags[m_tagIndex].attributes) {
            if (attribute.name == attributeName) {
                return attribute.value;
            }
        }
        return std::u16string();
    }

    TextPageDocument::Range Inner() const {
        switch (m_kind) {
            case Kind::Body: return m_document.BodyInnerRange();
            case Kind::Root: return m_document.RootOuterRange();
            default: return m_document.InnerRange(m_tagIndex);
        }
    }
    TextPageDocument::Range Outer() const {
        switch (m_kind) {
            case Kind::Body: {
                std::optional<std::size_t> body = m_document.FindStartTag(u"BODY");
                return body ? m_document.OuterRange(*body) : m_document.RootOuterRange();
            }
            case Kind::Root: return m_document.RootOuterRange();
            default: return m_document.OuterRange(m_tagIndex);
        }
    }
    std::optional<std::u16string> Slice(TextPageDocument::Range range) const {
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

    std::optional<std::size_t> Length() override { return Count(); }

    std::shared_ptr<PageElement> Item(std::size_t index) override {
        if (m_document.m_assumeCompatible) {
            if (index == 0) {
                return std::make_shared<TextElement>(m_document, TextElement::Kind::Declaration);
            }
            --index;
        }
        if (index >= m_document.m_startTags.size()) {
            return nullptr;
        }
        return std::make_shared<TextElement>(m_document, TextElement::Kind::Tag, m_document.m_startTags[index]);
    }

    std::shared_ptr<PageElement> ItemByName(std::u16string_view name) override {
        if (m_document.m_assumeCompatible && name == kCompatibilityElementName) {
            return std::make_shared<TextElement>(m_document, TextElement::Kind::Declaration);
        }
        for (std::size_t tagIndex : m_document.m_startTags) {
            for (const auto& attribute : m_document.m_tags[tagIndex].attributes) {
                if ((attribute.name == u"name" || attribute.name == u"id") && attribute.value == name) {
                    return std::make_shared<TextElement>(m_document, TextElement::Kind::Tag, tagIndex);
                }
            }
        }
        return nullptr;
    }

private:
    std::size_t Count() const { return m_document.m_startTags.size() + (m_document.m_assumeCompatible ? 1 : 0); }

    TextPageDocument& m_document;
};

TextPageDocument::TextPageDocument(std::u16string html, std::u16string address)
    : m_text(std::move(html)), m_address(std::move(address)) {
    Reparse();
}

TextPageDocument::~TextPageDocument() = default;

std::shared_ptr<PageElement> TextPageDocument::Body() { return std::make_shared<TextElement>(*this, TextElement::Kind::Body); }

std::shared_ptr<ElementCollection> TextPageDocument::AllElements() { return std::make_shared<TextElementCollection>(*this); }

void TextPageDocument::Reparse() {
    m_tags = ReadTags(m_text);
    m_startTags.clear();
    for (std::size_t i = 0; i < m_tags.size(); ++i) {
        if (!m_tags[i].closing) {
            m_startTags.push_back(i);
        }
    }
}

std::optional<std::size_t> TextPageDocument::FindStartTag(std::u16string_view name) const {
    for (std::size_t i : m_startTags) {
        if (m_tags[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> TextPageDocument::LastEndTag(std::u16string_view name, std::size_t after) const {
    for (std::size_t i = m_tags.size(); i > after + 1; --i) {
        if (m_tags[i - 1].closing && m_tags[i - 1].name == name) {
            return i - 1;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> TextPageDocument::MatchingEndTag(std::size_t tagIndex) const {
    const Tag& tag = m_tags[tagIndex];
    if (IsVoidElement(tag.name)) {
        return std::nullopt;
    }
    int depth = 1;
    for (std::size_t i = tagIndex + 1; i < m_tags.size(); ++i) {
        if (m_tags[i].name != tag.name) {
            continue;
        }
        depth += m_tags[i].closing ? -1 : 1;
        if (depth == 0) {
            return i;
        }
    }
    return std::nullopt;
}

TextPageDocument::Range TextPageDocument::OuterRange(std::size_t tagIndex) const {
    const Tag& tag = m_tags[tagIndex];
    if (IsVoidElement(tag.name)) {
        return {tag.start, tag.end};
    }
    std::optional<std::size_t> close = MatchingEndTag(tagIndex);
    return {tag.start, close ? m_tags[*close].end : m_text.size()};
}

TextPageDocument::Range TextPageDocument::InnerRange(std::size_t tagIndex) const {
    const Tag& tag = m_tags[tagIndex];
    if (IsVoidElement(tag.name)) {
        return {tag.end, tag.end};
    }
    std::optional<std::size_t> close = MatchingEndTag(tagIndex);
    return {tag.end, close ? m_tags[*close].start : m_text.size()};
}

TextPageDocument::Range TextPageDocument::BodyInnerRange() const {
    std::optional<std::size_t> body = FindStartTag(u"BODY");
    if (!body) {
        return {0, m_text.size()};
    }
    // Bodies written into bodies nest; the outermost one ends at the last closing tag.
    std::optional<std::size_t> close = LastEndTag(u"BODY", *body);
    return {m_tags[*body].end, close ? m_tags[*close].start : m_text.size()};
}

TextPageDocument::Range TextPageDocument::RootOuterRange() const {
    std::optional<std::size_t> html = FindStartTag(u"HTML");
    std::optional<std::size_t> body = FindStartTag(u"BODY");
    if (!html || !body || *html > *body) {
        return {0, m_text.size()};
    }
    std::optional<std::size_t> close = LastEndTag(u"HTML", *html);
    return {m_tags[*html].start, close ? m_tags[*close].end : m_text.size()};
}

void TextPageDocument::Replace(Range range, std::u16string_view text) {
    m_text.replace(range.begin, range.end - range.begin, text);
    Reparse();
}

}  // namespace clicktocall
