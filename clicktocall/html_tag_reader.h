#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// A small reader of the tags in a page's HTML text, enough to find the elements the
// marker asks about. Comments, declarations and the content of SCRIPT, STYLE, TEXTAREA,
// TITLE and XMP are not looked into. Tags are reported as positions in the text, so
// reading a page allocates nothing however many tags it holds.
namespace clicktocall {

struct HtmlTag {
    bool closing = false;
    std::size_t start = 0;  // the "<"
    std::size_t end = 0;    // after the ">" (or the end of the text)
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    // Where the attributes begin: right after the name.
    std::size_t AttributesStart() const { return nameStart + nameLength; }
};

class HtmlTagReader {
public:
    explicit HtmlTagReader(std::u16string_view html) : m_html(html) {}

    // The next tag in document order, or nothing at the end of the text.
    std::optional<HtmlTag> Next();

private:
    std::u16string_view m_html;
    std::size_t m_position = 0;
};

// The tag's name compared with an upper-case name, ignoring ASCII case.
bool TagNameIs(std::u16string_view html, const HtmlTag& tag, std::u16string_view upperName);

// The value of the tag's attribute of that name (compared ignoring ASCII case): empty
// for an attribute without a value, nothing when the tag has no such attribute.
std::optional<std::u16string_view> AttributeValue(std::u16string_view html, const HtmlTag& tag,
                                                  std::u16string_view name);

// Elements that never have content or a closing tag (BR, IMG, META, LINK, ...).
bool IsVoidElement(std::u16string_view html, const HtmlTag& tag);

}  // namespace clicktocall
