#include "host/page_snapshot.h"

#include <algorithm>
#include <utility>

namespace bandhost {

namespace {

bool IsMeta(const SnapshotElement& element) { return element.tag == u"META"; }
bool IsLink(const SnapshotElement& element) { return element.tag == u"LINK"; }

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

// An element handed to a band. It names its element by index; after a rereading the
// indexes mean other elements, so a handle from before answers nothing.
class SnapshotElementHandle final : public platform::shell::HtmlElement {
public:
    SnapshotElementHandle(std::shared_ptr<SnapshotDocument> document, std::size_t element)
        : m_document(std::move(document)), m_element(element), m_generation(m_document->m_generation) {}

    std::shared_ptr<clicktocall::PageElement> Parent() override {
        if (!Alive()) {
            return nullptr;
        }
        const std::int32_t parent = Element().parent;
        return parent < 0 ? nullptr : m_document->Handle(static_cast<std::size_t>(parent));
    }

    std::optional<std::u16string> InnerHtml() override {
        if (!Alive()) {
            return std::nullopt;
        }
        return m_document->Slice(Element().innerBegin, Element().innerEnd);
    }

    bool SetInnerHtml(std::u16string_view html) override {
        return Alive() && m_document->WriteInnerHtml(m_element, html);
    }

    std::optional<std::u16string> OuterHtml() override {
        if (!Alive()) {
            return std::nullopt;
        }
        return m_document->Slice(Element().outerBegin, Element().outerEnd);
    }

    std::optional<std::u16string> MetaContent() override {
        if (!Alive() || !IsMeta(Element())) {
            return std::nullopt;
        }
        return Element().Attributes().metaContent.value_or(std::u16string());
    }

    std::optional<std::u16string> LinkType() override {
        if (!Alive() || !IsLink(Element())) {
            return std::nullopt;
        }
        return Element().Attributes().linkType.value_or(std::u16string());
    }

    std::optional<std::u16string> TagName() override {
        if (!Alive()) {
            return std::nullopt;
        }
        return Element().tag;
    }

private:
    bool Alive() const { return m_document->Alive(m_element, m_generation); }
    const SnapshotElement& Element() const { return m_document->m_snapshot.elements[m_element]; }

    std::shared_ptr<SnapshotDocument> m_document;
    std::size_t m_element;
    std::uint64_t m_generation;
};

class SnapshotCollection final : public clicktocall::ElementCollection {
public:
    explicit SnapshotCollection(std::shared_ptr<SnapshotDocument> document) : m_document(std::move(document)) {}

    std::optional<std::size_t> Length() override { return m_document->m_live.size(); }

    std::shared_ptr<clicktocall::PageElement> Item(std::size_t index) override {
        if (index >= m_document->m_live.size()) {
            return nullptr;
        }
        return m_document->Handle(m_document->m_live[index]);
    }

    std::shared_ptr<clicktocall::PageElement> ItemByName(std::u16string_view name) override {
        for (std::size_t index : m_document->m_live) {
            const SnapshotElement& element = m_document->m_snapshot.elements[index];
            if (element.attributes && (element.attributes->name == name || element.attributes->id == name)) {
                return m_document->Handle(index);
            }
        }
        return nullptr;
    }

private:
    std::shared_ptr<SnapshotDocument> m_document;
};

std::shared_ptr<SnapshotDocument> SnapshotDocument::Create(PageSnapshot snapshot, Writer writer) {
    return std::shared_ptr<SnapshotDocument>(new SnapshotDocument(std::move(snapshot), std::move(writer)));
}

SnapshotDocument::SnapshotDocument(PageSnapshot snapshot, Writer writer)
    : m_snapshot(std::move(snapshot)), m_writer(std::move(writer)) {
    RebuildLiveList();
}

void SnapshotDocument::RebuildLiveList() {
    m_removed.assign(m_snapshot.elements.size(), false);
    m_live.resize(m_snapshot.elements.size());
    for (std::size_t i = 0; i < m_live.size(); ++i) {
        m_live[i] = i;
    }
}

std::shared_ptr<clicktocall::PageElement> SnapshotDocument::Handle(std::size_t element) {
    return std::make_shared<SnapshotElementHandle>(shared_from_this(), element);
}

bool SnapshotDocument::Alive(std::size_t element, std::uint64_t generation) const {
    return generation == m_generation && element < m_removed.size() && !m_removed[element];
}

std::shared_ptr<clicktocall::PageElement> SnapshotDocument::Body() {
    if (m_snapshot.body < 0) {
        return nullptr;
    }
    return Handle(static_cast<std::size_t>(m_snapshot.body));
}

std::shared_ptr<clicktocall::ElementCollection> SnapshotDocument::AllElements() {
    return std::make_shared<SnapshotCollection>(shared_from_this());
}

std::u16string SnapshotDocument::Slice(std::size_t begin, std::size_t end) const {
    return m_snapshot.text.substr(begin, end - begin);
}

bool SnapshotDocument::WriteInnerHtml(std::size_t element, std::u16string_view html) {
    auto& elements = m_snapshot.elements;
    const std::size_t begin = elements[element].innerBegin;
    const std::size_t end = elements[element].innerEnd;
    const std::size_t oldLength = end - begin;
    if (m_snapshot.text.size() - oldLength + html.size() > kMaxSnapshotTextLength) {
        return false;
    }
    const auto shift = [&](std::size_t& offset) { offset = offset - oldLength + html.size(); };

    std::vector<bool> ancestorOrSelf(elements.size(), false);
    for (std::int32_t at = static_cast<std::int32_t>(element); at >= 0; at = elements[at].parent) {
        ancestorOrSelf[static_cast<std::size_t>(at)] = true;
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (m_removed[i]) {
            continue;
        }
        SnapshotElement& e = elements[i];
        if (ancestorOrSelf[i]) {
            shift(e.innerEnd);
            shift(e.outerEnd);
        } else if (e.outerBegin >= begin && e.outerEnd <= end) {
            m_removed[i] = true;  // inside the content that is replaced
        } else if (e.outerBegin >= end) {
            shift(e.outerBegin);
            shift(e.innerBegin);
            shift(e.innerEnd);
            shift(e.outerEnd);
        }
    }
    m_snapshot.text.replace(begin, oldLength, html);
    m_live.erase(std::remove_if(m_live.begin(), m_live.end(), [this](std::size_t i) { return m_removed[i]; }),
                 m_live.end());
    ++m_writeNumber;
    if (m_writer) {
        m_writer(m_snapshot.readId, element, std::u16string(html), m_writeNumber);
    }
    return true;
}

void SnapshotDocument::Reread(PageSnapshot snapshot, std::uint64_t writeNumber) {
    if (writeNumber != m_writeNumber || !SnapshotIsConsistent(snapshot)) {
        return;
    }
    m_snapshot = std::move(snapshot);
    ++m_generation;
    RebuildLiveList();
}

}  // namespace bandhost
