#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clicktocall/html_tag_reader.h"

// Where the texts the marker reads lie in a page kept as HTML text, found in one pass
// over its tags: the page stand-in answers the document operations with it, and the
// command-line marker finds in it the parts it marks without copying them.
namespace clicktocall {

struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct PageLayout {
    // The outer HTML of the body's parent: from the first HTML tag to the last closing
    // one, or the whole text when the page has no HTML element around its BODY.
    TextRange root;
    // The body's content: after the first BODY tag up to the last closing one (bodies
    // written into bodies nest), or the whole text when the page has no BODY.
    TextRange bodyContent;
    // The first element whose name or id is "SKYPE_TOOLBAR", the compatibility
    // declaration when it is a META element.
    std::optional<HtmlTag> declaration;
};

class PageLayoutBuilder {
public:
    explicit PageLayoutBuilder(std::u16string_view html) : m_html(html) {}

    // Each tag of the page, in document order.
    void Take(const HtmlTag& tag);
    PageLayout Finish() const;

private:
    std::u16string_view m_html;
    std::optional<HtmlTag> m_firstHtml;
    std::optional<HtmlTag> m_firstBody;
    std::optional<HtmlTag> m_lastHtmlClose;
    std::optional<HtmlTag> m_lastBodyClose;
    std::optional<HtmlTag> m_declaration;
    // The next place the declaration's name occurs in the text: only tags that hold it
    // need their attributes read.
    std::size_t m_nextNameHit = 0;
    bool m_nameHitKnown = false;
};

// The element's name or id attribute is `name` (compared exactly).
bool ElementNamed(std::u16string_view html, const HtmlTag& tag, std::u16string_view name);

// One bit per character of a text, set for the letters of tag names that were written in
// lower case and have been upper-cased; the file's own case is put back from it.
using ChangedLetters = std::vector<std::uint64_t>;

// Turns a page as written into the page as the browser serialises it: tag names in upper
// case, except in the call links the marker wrote ("<a title='Ligar via corvane'" up to
// the next "</a>"), which keep their lower case so that a marked page is still recognised
// as marked. Notes each letter it changes in `changed` when given, and returns the
// layout it read on the way.
PageLayout SerialiseTagNames(std::span<char16_t> html, ChangedLetters* changed = nullptr);

// The same on a copy.
std::u16string UpperCaseTagNames(std::u16string_view html);

inline bool LetterChanged(const ChangedLetters& changed, std::size_t position) {
    return ((changed[position / 64] >> (position % 64)) & 1u) != 0;
}

}  // namespace clicktocall
