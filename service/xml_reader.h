#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The reader of the service's answers: a compact, non-validating parser that turns a
// text into a tree of elements with attributes, text pieces and raw sections. Names are
// matched ignoring ASCII case. Whatever the input, parsing ends in linear time and
// memory; a malformed text gives an empty handle.
namespace service_xml {
struct Document;
}

// A handle that does not own its document: the same lookups as XmlElement without the
// cost of sharing ownership, for walking a large answer. It stays valid while an
// XmlElement of the same document exists; the views it gives are valid as long.
class XmlElementView {
public:
    XmlElementView() = default;  // the empty handle: every lookup answers none

    bool IsEmpty() const { return m_document == nullptr; }
    explicit operator bool() const { return !IsEmpty(); }

    std::string_view NameView() const;
    bool IsDeclaration() const;

    XmlElementView Child(std::string_view name, int* position = nullptr) const;
    XmlElementView ChildAt(int index) const;

    std::optional<std::string_view> AttributeView(std::string_view name) const;
    std::optional<std::string_view> TextView(int index = 0) const;
    std::optional<std::string_view> RawSectionView(int index = 0) const;

    int ChildCount() const;
    int TextCount() const;
    int RawSectionCount() const;
    int AttributeCount() const;

private:
    friend class XmlElement;
    XmlElementView(const service_xml::Document* document, std::uint32_t node) : m_document(document), m_node(node) {}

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
