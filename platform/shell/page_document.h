#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A page's document as the browser hands it to a band: what the page marker reads and
// writes, and nothing more. It lives with the shell interfaces because the host browser
// implements it over the live page; the marker's TextPageDocument implements it over a
// string. Every operation may fail (an empty optional, a null pointer or false): the
// marker then leaves the document alone without telling anybody.
namespace platform::shell {

// A call link to put into a page where its text stands: the text [shownBegin, shownEnd)
// of what the marker read becomes the link's only content, and the link dials digits.
struct CallLinkPlacement {
    std::size_t shownBegin = 0;
    std::size_t shownEnd = 0;
    std::u16string digits;  // as dialled, not escaped

    bool operator==(const CallLinkPlacement&) const = default;
};

// What the positions of a placement count in: the page text (the outer HTML of the
// body's parent), or the body's inner HTML.
enum class PlacementSource { PageText, BodyContent };

class PageElement {
public:
    virtual ~PageElement() = default;

    virtual std::shared_ptr<PageElement> Parent() = 0;
    virtual std::optional<std::u16string> InnerHtml() = 0;
    // Serialised as the browser writes it, tag names in upper case.
    virtual std::optional<std::u16string> OuterHtml() = 0;
    // The content attribute when the element is a META element, otherwise nothing.
    virtual std::optional<std::u16string> MetaContent() = 0;
    // The type attribute when the element is a LINK element, otherwise nothing.
    virtual std::optional<std::u16string> LinkType() = 0;
};

// The document's collection of all elements, in document order.
class ElementCollection {
public:
    virtual ~ElementCollection() = default;

    virtual std::optional<std::size_t> Length() = 0;
    virtual std::shared_ptr<PageElement> Item(std::size_t index) = 0;
    // The first element whose name or id is the given text.
    virtual std::shared_ptr<PageElement> ItemByName(std::u16string_view name) = 0;
};

class PageDocument {
public:
    virtual ~PageDocument() = default;

    virtual std::optional<std::u16string> Address() = 0;
    // The browser's ready state has reached "complete".
    virtual bool ReadyStateComplete() = 0;
    virtual std::shared_ptr<PageElement> Body() = 0;
    virtual std::shared_ptr<ElementCollection> AllElements() = 0;
    // The documents of the page's frames, in frame order.
    virtual std::vector<std::shared_ptr<PageDocument>> Frames() = 0;
    // Wraps the text of each placement, where it stands, in a call link; nothing else of
    // the page changes (no element is replaced, moved or added but the links, so the
    // page keeps its nodes, listeners and form state). The placements are in text
    // order and do not overlap. A placement whose text does not lie in one text node
    // of the body is passed over, as is one whose text is no longer there. A refresh's
    // placement spans the nodes between a number comment and its closing comment. False
    // when nothing was placed.
    virtual bool PlaceCallLinks(PlacementSource source, const std::vector<CallLinkPlacement>& links) = 0;
};

}  // namespace platform::shell
