#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reader of the service's answers: a compact, non-validating parser that turns a
// text into a tree of elements with attributes, text pieces and raw sections. Names are
// matched ignoring ASCII case. Whatever the input, parsing ends in linear time and
// memory; a malformed text gives an empty handle.
namespace service_xml {

// The layout of a parsed text, here so that the lookups of a view compile inline: a
// large answer is walked with hundreds of thousands of them. Only the reader builds it.

// A piece of the document's buffer; offsets keep the tree small for large answers.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct Attr {
    Span name;
    Span value;
    bool hasValue = false;
};

struct Node {
    Span name;
    std::uint32_t attrBegin = 0, attrCount = 0;
    std::uint32_t childBegin = 0, childCount = 0;
    std::uint32_t textBegin = 0, textCount = 0;
    std::uint32_t rawBegin = 0, rawCount = 0;
    bool isDeclaration = false;
};

// One parsed text: the decoded bytes live in `buffer` and every view points into it.
// A node's children, texts and raw sections sit in one contiguous run of the shared
// lists, so lookups by position are constant time.
struct Document {
    std::string buffer;
    std::vector<Node> nodes;
    std::vector<Attr> attributes;
    std::vector<std::uint32_t> children;
    std::vector<Span> texts;
    std::vector<Span> raws;
    // Nothing was left open when the text ended: no element, tag or raw section.
    bool complete = false;

    std::string_view View(Span span) const { return {buffer.data() + span.offset, span.length}; }
};

}  // namespace service_xml

// A handle that does not own its document: the same lookups as XmlElement without the
// cost of sharing ownership, for walking a large answer. It stays valid while an
// XmlElement of the same document exists; the views it gives are valid as long.
class XmlElementView {
public:
    XmlElementView() = default;  // the empty handle: every lookup answers none

    bool IsEmpty() const { return m_document == nullptr; }
    explicit operator bool() const { return !IsEmpty(); }

    std::string_view NameView() const { return m_document ? m_document->View(Self().name) : std::string_view(); }
    bool IsDeclaration() const { return m_document && Self().isDeclaration; }

    XmlElementView Child(std::string_view name, int* position = nullptr) const;
    XmlElementView ChildAt(int index) const {
        if (!m_document || index < 0 || static_cast<std::uint32_t>(index) >= Self().childCount) return {};
        return {m_document, m_document->children[Self().childBegin + static_cast<std::uint32_t>(index)]};
    }

    std::optional<std::string_view> AttributeView(std::string_view name) const;
    std::optional<std::string_view> TextView(int index = 0) const {
        if (!m_document || index < 0 || static_cast<std::uint32_t>(index) >= Self().textCount) return std::nullopt;
        return m_document->View(m_document->texts[Self().textBegin + static_cast<std::uint32_t>(index)]);
    }
    std::optional<std::string_view> RawSectionView(int index = 0) const {
        if (!m_document || index < 0 || static_cast<std::uint32_t>(index) >= Self().rawCount) return std::nullopt;
        return m_document->View(m_document->raws[Self().rawBegin + static_cast<std::uint32_t>(index)]);
    }

    int ChildCount() const { return m_document ? static_cast<int>(Self().childCount) : 0; }
    int TextCount() const { return m_document ? static_cast<int>(Self().textCount) : 0; }
    int RawSectionCount() const { return m_document ? static_cast<int>(Self().rawCount) : 0; }
    int AttributeCount() const { return m_document ? static_cast<int>(Self().attrCount) : 0; }

private:
    friend class XmlElement;
    XmlElementView(const service_xml::Document* document, std::uint32_t node) : m_document(document), m_node(node) {}
    const service_xml::Node& Self() const { return m_document->nodes[m_node]; }

    const service_xml::Document* m_document = nullptr;
    std::uint32_t m_node = 0;
};

class XmlElement {
public:
    XmlElement() = default;  // the empty handle: every lookup answers none

    bool IsEmpty() const { return m_document == nullptr; }
    explicit operator bool() const { return !IsEmpty(); }

    // The non-owning handle of this element; see XmlElementView for how long it lives.
    XmlElementView View() const { return m_document ? XmlElementView(m_document.get(), m_node) : XmlElementView(); }

    // The tag name as written; empty for the unnamed top node and the empty handle.
    std::string Name() const;
    bool IsDeclaration() const;

    // The first child element at or after *position whose name equals name ignoring
    // case. When position is given it is moved past the match, so repeated calls visit
    // every child of that name in document order; it is left alone when none matches.
    XmlElement Child(std::string_view name, int* position = nullptr) const;
    XmlElement ChildAt(int index) const;

    std::optional<std::string> Attribute(std::string_view name) const;
    std::optional<std::string> Text(int index = 0) const;
    std::optional<std::string> RawSection(int index = 0) const;

    // The same lookups without a copy. The view stays valid while any handle of this
    // document exists, so keep the handle alive for as long as the view is used.
    std::optional<std::string_view> AttributeView(std::string_view name) const;
    std::optional<std::string_view> TextView(int index = 0) const;
    std::string_view NameView() const;

    int ChildCount() const;
    int TextCount() const;
    int RawSectionCount() const;
    int AttributeCount() const;

    // The root element of the parsed text: the first element at its outermost level,
    // whatever comes before it (the XML declaration and other processing instructions,
    // comments, a document type, blanks, a byte-order mark). The same from any handle
    // of the document; empty when the text holds no element.
    XmlElement DocumentRoot() const;

    // True when the parsed text is one whole document: nothing was left open at its
    // end, and at its outermost level there is exactly one element and no text. The
    // reader itself accepts less (see XmlParse); an answer that is not whole cannot be
    // believed, whatever its attributes say.
    bool IsWholeDocument() const;

private:
    friend XmlElement XmlParse(std::string_view utf8);
    XmlElement(std::shared_ptr<const service_xml::Document> document, std::uint32_t node)
        : m_document(std::move(document)), m_node(node) {}
    // An owning handle for a node that a view of this document found.
    XmlElement Owning(XmlElementView view) const {
        return view.IsEmpty() ? XmlElement() : XmlElement(m_document, view.m_node);
    }

    std::shared_ptr<const service_xml::Document> m_document;
    std::uint32_t m_node = 0;
};

// Parses the whole UTF-8 text. The result is the unnamed top node, or its only child
// when the top node holds that one element and nothing else (the usual answer shape).
XmlElement XmlParse(std::string_view utf8);

// Limits that keep hostile input harmless.
inline constexpr int kXmlMaxDepth = 256;
inline constexpr std::size_t kXmlMaxInputBytes = 64u * 1024u * 1024u;
