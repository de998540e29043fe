#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clicktocall/html_tag_reader.h"
#include "clicktocall/page_layout.h"
#include "platform/shell/page_document.h"

// A page document kept as HTML text, as the browser serialised it: what the tests hand
// to the marker. It finds elements with a small tag reader (clicktocall/html_tag_reader.h)
// and answers the operations the marker asks for from the text; writing an element's
// content splices the text and reads it again. A page without BODY is taken as body
// content as a whole.
namespace clicktocall {

class TextPageDocument : public platform::shell::PageDocument {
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
    void AddFrame(std::shared_ptr<platform::shell::PageDocument> frame) { m_frames.push_back(std::move(frame)); }

    std::optional<std::u16string> Address() override { return m_address; }
    bool ReadyStateComplete() override { return m_readyStateComplete; }
    std::shared_ptr<platform::shell::PageElement> Body() override;
    std::shared_ptr<platform::shell::ElementCollection> AllElements() override;
    std::vector<std::shared_ptr<platform::shell::PageDocument>> Frames() override { return m_frames; }
    bool PlaceCallLinks(platform::shell::PlacementSource source,
                        const std::vector<platform::shell::CallLinkPlacement>& links) override;

private:
    friend class TextElement;
    friend class TextElementCollection;
    void Reparse();
    std::optional<std::size_t> MatchingEndTag(std::size_t tagIndex) const;
    TextRange OuterRange(std::size_t tagIndex) const;
    TextRange InnerRange(std::size_t tagIndex) const;
    TextRange BodyOuterRange() const;

    std::u16string m_text;
    std::u16string m_address;
    std::vector<HtmlTag> m_tags;
    PageLayout m_layout;
    std::optional<std::size_t> m_bodyTag;  // index into m_tags
    std::vector<std::size_t> m_startTags;  // indexes into m_tags, document order
    bool m_readyStateComplete = true;
    bool m_assumeCompatible = false;
    int m_bodyWrites = 0;
    std::vector<std::shared_ptr<platform::shell::PageDocument>> m_frames;
};

}  // namespace clicktocall
