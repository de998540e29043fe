#include "host/page_snapshot.h"

#include <algorithm>
#include <string>
#include <utility>

#include "clicktocall/page_marker.h"

namespace bandhost {

namespace {

bool IsMeta(const SnapshotElement& element) { return element.tag == u"META"; }
bool IsLink(const SnapshotElement& element) { return element.tag == u"LINK"; }

bool StartsAt(std::u16string_view text, std::size_t at, std::u16string_view part) {
    return text.substr(at, part.size()) == part;
}

// Elements whose text is not the page's ordinary text nodes (raw text, a template's
// content kept apart), and foreign elements (their tag names keep lower-case letters):
// no link is put into them.
bool TakesLinks(const SnapshotElement& element) {
    static constexpr std::u16string_view kNoLinks[] = {u"SCRIPT",   u"STYLE",    u"XMP",       u"IFRAME",
                                                       u"NOEMBED",  u"NOFRAMES", u"PLAINTEXT", u"NOSCRIPT",
                                                       u"TEXTAREA", u"TITLE",    u"TEMPLATE"};
    if (element.tag.empty() ||
        std::any_of(element.tag.begin(), element.tag.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; })) {
        return false;
    }
    return std::find(std::begin(kNoLinks), std::end(kNoLinks), element.tag) == std::end(kNoLinks);
}

// The character count of one entity as the reader's serialisers write them (&amp;,
// &lt;, &gt;, &nbsp;, &quot;): one character of the text node.
std::size_t EntityEnd(std::u16string_view text, std::size_t at) {
    const std::size_t semicolon = text.substr(at, 8).find(u';');
    return semicolon == std::u16string_view::npos ? at + 1 : at + semicolon + 1;
}


// The first index from `from` on whose position fails `passes` (which holds for a first
// part of the sorted positions only), found in as many steps as the log of the distance.
template <typename Passes>
std::size_t PassOver(const std::vector<std::size_t>& at, std::size_t from, Passes passes) {
    std::size_t low = from;  // every index before low passes
    std::size_t step = 1;
    while (low + step <= at.size() && passes(at[low + step - 1])) {
        low += step;
        step *= 2;
    }
    const std::size_t high = std::min(at.size(), low + step);
    return static_cast<std::size_t>(std::partition_point(at.begin() + static_cast<std::ptrdiff_t>(low),
                                                         at.begin() + static_cast<std::ptrdiff_t>(high), passes) -
                                    at.begin());
}

}  // namespace

bool SnapshotIsConsistent(const PageSnapshot& snapshot) {
    const auto& elements = snapshot.elements;
    if (snapshot.text.size() > kMaxSnapshotTextLength || elements.size() > kMaxSnapshotElements) {
        return false;
    }
    if (elements.empty()) {
        return snapshot.body == -1;
    }
    if (snapshot.body < -1 || snapshot.body >= static_cast<std::int64_t>(elements.size())) {
        return false;
    }
    // Where the last child seen of each element ended: the next child must start there
    // or later.
    std::vector<std::size_t> childrenEnd(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const SnapshotElement& e = elements[i];
        if (e.outerBegin >= e.innerBegin) {
            return false;  // every element opens with a tag
        }
        if (!(e.innerBegin <= e.innerEnd && e.innerEnd <= e.outerEnd && e.outerEnd <= snapshot.text.size())) {
            return false;
        }
        if (i == 0) {
            if (e.parent != -1 || e.outerBegin != 0 || e.outerEnd != snapshot.text.size()) {
                return false;
            }
        } else {
            if (e.parent < 0 || static_cast<std::size_t>(e.parent) >= i) {
                return false;
            }
            const auto parent = static_cast<std::size_t>(e.parent);
            if (e.outerBegin < childrenEnd[parent] || e.outerEnd > elements[parent].innerEnd) {
                return false;
            }
            childrenEnd[parent] = e.outerEnd;
        }
        childrenEnd[i] = e.innerBegin;
    }
    return true;
}

// An element handed to a band. It names its element by index.
class SnapshotElementHandle final : public platform::shell::HtmlElement {
public:
    SnapshotElementHandle(std::shared_ptr<SnapshotDocument> document, std::size_t element)
        : m_document(std::move(document)), m_element(element) {}

    std::shared_ptr<platform::shell::PageElement> Parent() override {
        const std::int32_t parent = Element().parent;
        return parent < 0 ? nullptr : m_document->Handle(static_cast<std::size_t>(parent));
    }

    std::optional<std::u16string> InnerHtml() override {
        return m_document->Slice(Element().innerBegin, Element().innerEnd);
    }

    std::optional<std::u16string> OuterHtml() override {
        return m_document->Slice(Element().outerBegin, Element().outerEnd);
    }

    std::optional<std::u16string> MetaContent() override {
        if (!IsMeta(Element())) {
            return std::nullopt;
        }
        return Element().Attributes().metaContent.value_or(std::u16string());
    }

    std::optional<std::u16string> LinkType() override {
        if (!IsLink(Element())) {
            return std::nullopt;
        }
        return Element().Attributes().linkType.value_or(std::u16string());
    }

    std::optional<std::u16string> TagName() override { return Element().tag; }

private:
    const SnapshotElement& Element() const { return m_document->m_snapshot.elements[m_element]; }

    std::shared_ptr<SnapshotDocument> m_document;
    std::size_t m_element;
};

class SnapshotCollection final : public platform::shell::ElementCollection {
public:
    explicit SnapshotCollection(std::shared_ptr<SnapshotDocument> document) : m_document(std::move(document)) {}

    std::optional<std::size_t> Length() override { return m_document->m_snapshot.elements.size(); }

    std::shared_ptr<platform::shell::PageElement> Item(std::size_t index) override {
        if (index >= m_document->m_snapshot.elements.size()) {
            return nullptr;
        }
        return m_document->Handle(index);
    }

    std::shared_ptr<platform::shell::PageElement> ItemByName(std::u16string_view name) override {
        const auto& elements = m_document->m_snapshot.elements;
        for (std::size_t index = 0; index < elements.size(); ++index) {
            const SnapshotElement& element = elements[index];
            if (element.attributes && (element.attributes->name == name || element.attributes->id == name)) {
                return m_document->Handle(index);
            }
        }
        return nullptr;
    }

private:
    std::shared_ptr<SnapshotDocument> m_document;
};

std::shared_ptr<SnapshotDocument> SnapshotDocument::Create(
    PageSnapshot snapshot, Writer writer, std::vector<std::shared_ptr<platform::shell::PageDocument>> frames) {
    return std::shared_ptr<SnapshotDocument>(
        new SnapshotDocument(std::move(snapshot), std::move(writer), std::move(frames)));
}

SnapshotDocument::SnapshotDocument(PageSnapshot snapshot, Writer writer,
                                   std::vector<std::shared_ptr<platform::shell::PageDocument>> frames)
    : m_snapshot(std::move(snapshot)), m_writer(std::move(writer)), m_frames(std::move(frames)) {}

std::shared_ptr<platform::shell::PageElement> SnapshotDocument::Handle(std::size_t element) {
    return std::make_shared<SnapshotElementHandle>(shared_from_this(), element);
}

std::shared_ptr<platform::shell::PageElement> SnapshotDocument::Body() {
    if (m_snapshot.body < 0) {
        return nullptr;
    }
    return Handle(static_cast<std::size_t>(m_snapshot.body));
}

std::shared_ptr<platform::shell::ElementCollection> SnapshotDocument::AllElements() {
    return std::make_shared<SnapshotCollection>(shared_from_this());
}

std::u16string SnapshotDocument::Slice(std::size_t begin, std::size_t end) const {
    return m_snapshot.text.substr(begin, end - begin);
}

// Where a position of the text lies as the page counts it.
struct SnapshotDocument::Place {
    bool found = false;         // in the own text (or at a comment) of an element that takes links
    std::int32_t element = -1;  // the snapshot's index
    std::size_t text = 0;       // the element's own text before the position
    std::size_t comments = 0;   // the element's own comments before the position
};

// One pass over the text with the open elements on a stack. A call link (one the page
// was read with, or one put in since) passes what it holds to its element.
std::vector<SnapshotDocument::Place> SnapshotDocument::Locate(const std::vector<std::size_t>& positions) const {
    struct Open {
        std::int32_t element;  // -1: a link put in since the reading
        std::size_t owner;     // the stack entry counting for it
        bool link;
        bool takesLinks;
        bool inBody;
        std::size_t text = 0;
        std::size_t comments = 0;
    };
    const std::u16string_view text = m_snapshot.text;
    const auto& elements = m_snapshot.elements;
    std::vector<Place> places(positions.size());
    std::vector<Open> open;
    std::size_t next = 0;  // the next element to open
    std::size_t asked = 0;  // the next position to answer
    std::size_t at = 0;
    const auto push = [&](std::int32_t element, bool link) {
        const bool inBody = element == m_snapshot.body || (!open.empty() && open.back().inBody);
        const std::size_t self = open.size();
        const std::size_t owner = link && !open.empty() ? open.back().owner : self;
        bool takes = !link && inBody && TakesLinks(elements[static_cast<std::size_t>(element)]);
        if (takes && !m_snapshot.pageElement.empty()) {
            const auto index = static_cast<std::size_t>(element);
            takes = index < m_snapshot.pageElement.size() && m_snapshot.pageElement[index] >= 0;
        }
        open.push_back(Open{element, owner, link, takes, inBody});
    };
    while (at < text.size() && asked < positions.size()) {
        while (next < elements.size() && elements[next].outerBegin < at) {
            ++next;  // not reached in a consistent snapshot
        }
        // An element that ends here ends before what comes next: a text or an element
        // starting here (after a void element) is not inside it.
        if (!open.empty() && open.back().element >= 0 &&
            elements[static_cast<std::size_t>(open.back().element)].innerEnd == at) {
            at = elements[static_cast<std::size_t>(open.back().element)].outerEnd;
            open.pop_back();
            continue;
        }
        if (!open.empty() && open.back().element < 0 && StartsAt(text, at, clicktocall::kCallLinkClosing)) {
            at += clicktocall::kCallLinkClosing.size();
            open.pop_back();
            continue;
        }
        while (asked < positions.size() && positions[asked] < at) {
            ++asked;  // inside markup: not found
        }
        while (asked < positions.size() && positions[asked] == at) {
            if (!open.empty() && !open.back().link && open.back().takesLinks) {
                const Open& owner = open.back();
                places[asked] = Place{true, owner.element, owner.text, owner.comments};
            }
            ++asked;
        }
        if (next < elements.size() && elements[next].outerBegin == at) {
            push(static_cast<std::int32_t>(next), StartsAt(text, at, clicktocall::kMarkedBodyTest));
            at = elements[next].innerBegin;
            ++next;
            continue;
        }
        if (open.empty()) {
            ++at;
            continue;
        }
        Open& top = open.back();
        Open& owner = open[top.owner];
        if (top.element >= 0 && !top.link && !top.takesLinks) {
            ++owner.text;  // raw text, template content: only passed over
            ++at;
            continue;
        }
        if (text[at] == u'<') {
            if (StartsAt(text, at, u"<!--")) {
                ++owner.comments;
                const std::size_t end = text.find(u"-->", at + 4);
                at = end == std::u16string_view::npos ? text.size() : end + 3;
            } else if (StartsAt(text, at, clicktocall::kCallLinkOpening)) {
                push(-1, true);
                const std::size_t end = text.find(u"'>", at);
                at = end == std::u16string_view::npos ? text.size() : end + 2;
            } else {
                const std::size_t end = text.find(u'>', at);  // a processing instruction
                at = end == std::u16string_view::npos ? text.size() : end + 1;
            }
            continue;
        }
        ++owner.text;
        at = text[at] == u'&' ? EntityEnd(text, at) : at + 1;
    }
    return places;
}

bool SnapshotDocument::PlaceCallLinks(platform::shell::PlacementSource source,
                                      const std::vector<platform::shell::CallLinkPlacement>& links) {
    const auto& elements = m_snapshot.elements;
    if (m_snapshot.body < 0 || links.empty()) {
        return false;
    }
    const SnapshotElement& body = elements[static_cast<std::size_t>(m_snapshot.body)];
    const bool refresh = source == platform::shell::PlacementSource::BodyContent;
    std::size_t base = body.innerBegin;
    if (!refresh) {
        base = body.parent < 0 ? 0 : elements[static_cast<std::size_t>(body.parent)].outerBegin;
    }
    const std::u16string_view text = m_snapshot.text;
    // A text placement asks where its text starts; a comment pair where its two comments do.
    std::vector<std::size_t> positions;
    positions.reserve(links.size() * (refresh ? 2 : 1));
    std::size_t last = 0;
    for (const platform::shell::CallLinkPlacement& link : links) {
        const std::size_t begin = base + link.shownBegin;
        const std::size_t end = base + link.shownEnd;
        if (end < begin || end > text.size() || begin < last) {
            return false;  // not the placements of this text
        }
        last = end;
        if (refresh) {
            const std::size_t opening = begin < 4 ? std::u16string_view::npos : text.rfind(u"<!--", begin - 4);
            positions.push_back(opening == std::u16string_view::npos ? text.size() : opening);
            positions.push_back(end);
        } else {
            positions.push_back(begin);
        }
    }
    const std::vector<Place> places = Locate(positions);
    const auto pageElement = [&](std::int32_t element) {
        return m_snapshot.pageElement.empty() ? element : m_snapshot.pageElement[static_cast<std::size_t>(element)];
    };
    std::vector<PagePlacement> placements;
    std::vector<std::pair<std::size_t, std::u16string>> insertions;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const platform::shell::CallLinkPlacement& link = links[i];
        PagePlacement placement;
        if (refresh) {
            const Place& opening = places[2 * i];
            const Place& closing = places[2 * i + 1];
            if (!opening.found || !closing.found || opening.element != closing.element) {
                continue;
            }
            placement.element = pageElement(opening.element);
            placement.commentPair = true;
            placement.opening = opening.comments;
            placement.closing = closing.comments;
        } else {
            const Place& start = places[i];
            if (!start.found) {
                continue;
            }
            placement.element = pageElement(start.element);
            placement.offset = start.text;
            placement.text = std::u16string(text.substr(base + link.shownBegin, link.shownEnd - link.shownBegin));
        }
        placement.digits = link.digits;
        std::u16string opening(clicktocall::kCallLinkOpening);
        for (char16_t c : link.digits) {
            clicktocall::AppendAttributeEscaped(opening, c);
        }
        opening.append(u"'>");
        insertions.emplace_back(base + link.shownBegin, std::move(opening));
        insertions.emplace_back(base + link.shownEnd, std::u16string(clicktocall::kCallLinkClosing));
        placements.push_back(std::move(placement));
    }
    if (placements.empty()) {
        return false;
    }
    Splice(insertions);
    if (m_writer) {
        m_writer(m_snapshot.readId, std::move(placements));
    }
    return true;
}

// The links' markup into the text, and every element's place moved past what went in
// before it. A link put in where an element's content starts or ends is inside it; one
// put in where an element starts or ends is outside it.
void SnapshotDocument::Splice(const std::vector<std::pair<std::size_t, std::u16string>>& insertions) {
    std::vector<std::size_t> at;
    std::vector<std::size_t> before{0};  // lengths put in before each insertion
    at.reserve(insertions.size());
    before.reserve(insertions.size() + 1);
    std::size_t added = 0;
    for (const auto& insertion : insertions) {
        at.push_back(insertion.first);
        added += insertion.second.size();
        before.push_back(added);
    }
    std::u16string& text = m_snapshot.text;
    const std::size_t size = text.size();
    if (text.capacity() >= size + added) {
        // In place, from the back: each piece of the text moves on by what goes in before
        // it. A new text of a big page would be fresh memory, touched page by page, which
        // costs more than the copying.
        text.resize(size + added);
        std::size_t end = size;  // the text from here on has been moved
        for (std::size_t i = insertions.size(); i-- > 0;) {
            const auto& [position, markup] = insertions[i];
            std::char_traits<char16_t>::move(text.data() + position + before[i + 1], text.data() + position,
                                             end - position);
            std::char_traits<char16_t>::copy(text.data() + position + before[i], markup.data(), markup.size());
            end = position;
        }
    } else {
        std::u16string spliced;
        spliced.reserve(size + added);
        std::size_t copied = 0;
        for (const auto& [position, markup] : insertions) {
            spliced.append(text, copied, position - copied);
            spliced.append(markup);
            copied = position;
        }
        spliced.append(text, copied);
        text = std::move(spliced);
    }
    // Elements come in document order, so their starts only grow: a cursor each, moved on
    // from where it was. An element's ends are counted on from where its content starts.
    // Each move passes over only the insertions between, in steps that double and then
    // halve: a big page has tens of thousands of elements and thousands of links, and a
    // search through all the insertions for each element costs more than the rest together.
    std::size_t outerBegin = 0;  // insertions at or before the element's start
    std::size_t innerBegin = 0;  // insertions before its content
    for (SnapshotElement& element : m_snapshot.elements) {
        outerBegin = PassOver(at, outerBegin, [&](std::size_t p) { return p <= element.outerBegin; });
        innerBegin = PassOver(at, innerBegin, [&](std::size_t p) { return p < element.innerBegin; });
        const std::size_t innerEnd = PassOver(at, innerBegin, [&](std::size_t p) { return p <= element.innerEnd; });
        const std::size_t outerEnd = PassOver(at, innerBegin, [&](std::size_t p) { return p < element.outerEnd; });
        element.outerBegin += before[outerBegin];
        element.innerBegin += before[innerBegin];
        element.innerEnd += before[innerEnd];
        element.outerEnd += before[outerEnd];
    }
}

}  // namespace bandhost
