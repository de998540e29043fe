#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clicktocall/page_document.h"

// A page document kept as HTML text: what relaystrip-cli marks and what the tests hand
// to the marker. It finds elements with a small tag reader (comments and the content of
// SCRIPT, STYLE, TEXTAREA, TITLE and XMP are not looked into) and answers the
// operations the marker asks for from the text; writing an element's content splices
// the text and reads it again. A page without BODY is taken as body content as a whole.
namespace clicktocall {

// The page with its tag names in upper case, as the browser serialises a document;
// the call links the marker wrote stay as written ("<a title='Ligar via corvane'"
// up to the next "</a>"), so that a marked page is still recognised as marked.
std::u16string UpperCaseTagNames(std::u16string_view html);

class TextPageDocument : public PageDocument {
public:
    explicit TextPageDocument(std::u16string html, std::u16string address = u"http://localhost/");
    ~TextPageDocument() override;
    TextPageDocument(const TextPageDocument&) = delete;
    TextPageDocument& operator=(const TextPageDocument&) = delete;

    const std::u16string& Text() const { return m_text; }
    int BodyWrites() const { return m_bodyWrites; }
    void SetReadyStateComplete(bool complete) { m_readyStateComplete = complete; }
    // Answers the lookup of the compatibility declaration as if the page carried
    // <META name="SKYPE_TOOLBAR" content="SKYPE_TOOLBAR_PARSER_COMPATIBLE">.
    void AssumeCompatibilityDeclaration(bool assume) { m_assumeCompatible = assume; }
    void AddFrame(std::shared_ptr<PageDocument> frame) { m_frames.push_back(std::move(frame)); }

    std::optional<std::u16string> Address() override { return m_address; }
    bool ReadyStateComplete() override { return m_readyStateComplete; }
    std::shared_ptr<PageElement> Body() override;
    std::shared_ptr<ElementCollection> AllElements() override;
    std::vector<std::shared_ptr<PageDocument>> Frames() override { return m_frames; }

    struct Attribute {
        std::u16string name;  // lower case
        std::u16string value;
    };
    struct Tag {
        bool closing = false;
        std::u16string name;  // upper case
        std::size_t start = 0;      // the "<"
        std::size_t end = 0;        // after the ">" (or the end of the text)
        std::size_t nameStart = 0;
        std::size_t nameLength = 0;
        std::vector<Attribute> attributes;
    };
    static std::vector<Tag> ReadTags(std::u16string_view html);

private:
    friend class TextElement;
    friend class TextElementCollection;
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    void Reparse();
    std::optional<std::size_t> FindStartTag(std::u16string_view name) const;
    std::optional<std::size_t> LastEndTag(std::u16string_view name, std::size_t after) const;
    std::optional<std::size_t> MatchingEndTag(std::size_t tagIndex) const;
    Range OuterRange(std::size_t tagIndex) const;
    Range InnerRange(std::size_t tagIndex) const;
    Range BodyInnerRange() const;
    Range RootOuterRange() const;
    void Replace(Range range, std::u16string_view text);

    std::u16string m_text;
    std::u16string m_address;
    std::vector<Tag> m_tags;
    std::vector<std::size_t> m_startTags;  // indexes into m_tags, document order
    bool m_readyStateComplete = true;
    bool m_assumeCompatible = false;
    int m_bodyWrites = 0;
    std::vector<std::shared_ptr<PageDocument>> m_frames;
};

}  // namespace clicktocall
