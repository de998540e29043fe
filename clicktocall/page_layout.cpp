/*
 * Finds, in one pass over a page's tags, where its root element, body content and compatibility
 * declaration lie, and upper-cases tag names the way the browser serialises them.
 * SerialiseTagNames reads each tag with HtmlTagReader, feeds it to a PageLayoutBuilder, then
 * rewrites the tag's name in place. The builder keeps only the first opening and last closing HTML
 * and BODY tags and the declaration, and Finish turns them into ranges.
 */
#include "clicktocall/page_layout.h"

#include "clicktocall/page_marker.h"
#include "clicktocall/text_skip.h"

namespace clicktocall {

namespace {

constexpr std::size_t kNone = std::u16string_view::npos;

}  // namespace

bool ElementNamed(std::u16string_view html, const HtmlTag& tag, std::u16string_view name) {
    return AttributeValue(html, tag, u"name") == name || AttributeValue(html, tag, u"id") == name;
}

void PageLayoutBuilder::Take(const HtmlTag& tag) {
    // Closing tags overwrite, so the last one wins; the opening tags below keep the first.
    if (tag.closing) {
        if (TagNameIs(m_html, tag, u"BODY")) {
            m_lastBodyClose = tag;
        } else if (TagNameIs(m_html, tag, u"HTML")) {
            m_lastHtmlClose = tag;
        }
        return;
    }
    if (!m_firstBody && TagNameIs(m_html, tag, u"BODY")) {
        m_firstBody = tag;
    } else if (!m_firstHtml && TagNameIs(m_html, tag, u"HTML")) {
        m_firstHtml = tag;
    }
    if (m_declaration) {
        return;
    }
    // The stored hit is searched for again only when it is unknown or already behind this tag, so
    // most tags cost no search. A hit inside the tag's span means its attributes are read: with a
    // hit at 500, a tag from 480 to 520 is checked, while tags ending before 480 are not.
    if (!m_nameHitKnown || (m_nextNameHit != kNone && m_nextNameHit < tag.start)) {
        m_nextNameHit = text_skip::Find(m_html, kCompatibilityElementName, tag.start);
        m_nameHitKnown = true;
    }
    if (m_nextNameHit != kNone && m_nextNameHit < tag.end) {
        if (ElementNamed(m_html, tag, kCompatibilityElementName)) {
            m_declaration = tag;
        }
        // Searching on from the tag's end leaves the next hit for a later tag.
        m_nextNameHit = text_skip::Find(m_html, kCompatibilityElementName, tag.end);
    }
}

PageLayout PageLayoutBuilder::Finish() const {
    const std::size_t size = m_html.size();
    PageLayout layout;
    layout.declaration = m_declaration;
    layout.bodyContent = {0, size};
    if (m_firstBody) {
        // A closing BODY before the first opening one does not end the content, which then runs to
        // the end of the text.
        const bool closed = m_lastBodyClose && m_lastBodyClose->start > m_firstBody->start;
        layout.bodyContent = {m_firstBody->end, closed ? m_lastBodyClose->start : size};
    }
    layout.root = {0, size};
    // The root narrows to the HTML element only when an HTML tag comes before the first BODY.
    if (m_firstHtml && m_firstBody && m_firstHtml->start < m_firstBody->start) {
        const bool closed = m_lastHtmlClose && m_lastHtmlClose->start > m_firstHtml->start;
        layout.root = {m_firstHtml->start, closed ? m_lastHtmlClose->end : size};
    }
    return layout;
}

PageLayout SerialiseTagNames(std::span<char16_t> html, ChangedLetters* changed) {
    if (changed) {
        // One bit per character, rounded up: 130 characters take 3 words, and position 70 is bit 6
        // of word 1.
        changed->assign(html.size() / 64 + 1, 0);
    }
    const std::u16string_view text(html.data(), html.size());
    HtmlTagReader reader(text);
    PageLayoutBuilder layout(text);
    bool insideCallLink = false;
    while (std::optional<HtmlTag> tag = reader.Next()) {
        layout.Take(*tag);
        // The marker's link tag, and every tag up to the next closing A, is still fed to the
        // layout but keeps its case.
        if (!tag->closing && text.substr(tag->start).starts_with(kMarkedBodyTest)) {
            insideCallLink = true;
            continue;
        }
        if (insideCallLink && tag->closing && TagNameIs(text, *tag, u"A")) {
            insideCallLink = false;
            continue;
        }
        // Only the name is upper-cased, not the attributes. Subtracting 32 maps ASCII a to z onto
        // A to Z.
        for (std::size_t i = tag->nameStart; i < tag->AttributesStart(); ++i) {
            const char16_t c = html[i];
            if (c >= u'a' && c <= u'z') {
                html[i] = static_cast<char16_t>(c - 32);
                if (changed) {
                    (*changed)[i / 64] |= std::uint64_t{1} << (i % 64);
                }
            }
        }
    }
    return layout.Finish();
}

std::u16string UpperCaseTagNames(std::u16string_view html) {
    std::u16string out(html);
    // The layout read on the way is dropped.
    SerialiseTagNames(out);
    return out;
}

}  // namespace clicktocall
