#pragma once

#include <optional>
#include <string>

#include "platform/shell/page_document.h"

// The page documents a browser hands to its bands. They are the document interface the
// page marker already reads and writes (page_document.h), with the element's
// tag name on top. Unlike the COM-style objects of this folder they are held through
// std::shared_ptr: a document is a value the host read from the page, not an object with
// an identity of its own, and a band may keep it as long as it likes (writes to a page
// that is gone do nothing).
//
// As the host reads them: Address() is the document's address; ReadyStateComplete()
// what the page said when it was read; Body() the BODY element (FRAMESET on a frameset
// page); AllElements() every element in document order, ItemByName() matching the name
// or id attribute exactly; Frames() the documents of the page's frames, one level deep,
// where a frame whose document the host could not read (one from another site) is
// missing from the list. OuterHtml()/InnerHtml() serialise with upper-case tag names as
// the original browser wrote them, except that the call links the page marker writes
// keep the form it wrote them in. PlaceCallLinks() changes the document at once and the
// host puts the links into the page, each around its text where it stands.
namespace platform::shell {

using HtmlDocument = PageDocument;
using HtmlElementCollection = ElementCollection;

class HtmlElement : public PageElement {
public:
    // The tag name in upper case ("BODY", "META"); foreign elements (SVG, MathML) keep
    // the case they have in the page.
    virtual std::optional<std::u16string> TagName() = 0;
};

// The tag name of an element the host handed out; nothing for another kind of element.
inline std::optional<std::u16string> TagNameOf(PageElement& element) {
    auto* html = dynamic_cast<HtmlElement*>(&element);
    return html != nullptr ? html->TagName() : std::nullopt;
}

}  // namespace platform::shell
