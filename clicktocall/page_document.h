#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the page marker needs from the browser's document objects, and nothing more.
// The host browser implements it over the live page; TextPageDocument implements it
// over a string. Every operation may fail (an empty optional, a null pointer or
// false): the marker then leaves the document alone without telling anybody.
namespace clicktocall {

class PageElement {
public:
    virtual ~PageElement() = default;

    virtual std::shared_ptr<PageElement> Parent() = 0;
    virtual std::optional<std::u16string> InnerHtml() = 0;
    // Replaces the element's content; the host parses the text again.
    virtual bool SetInnerHtml(std::u16string_view html) = 0;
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
};

}  // namespace clicktocall
