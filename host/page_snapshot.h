#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/html_document.h"

// A page document as bandhost read it from the page in one script call: the root
// element serialised, every element's place in that text, and the few attributes the
// bands ask for. Reading it again is never needed to answer a band; a write changes the
// text at once and is handed to the page by a writer the browser window supplies.
namespace bandhost {

// The attributes the bands ask for. Most elements have none of them, so they are kept
// apart, for the elements that do: a big page has tens of thousands of elements.
struct SnapshotAttributes {
    std::u16string name;
    std::u16string id;
    std::optional<std::u16string> metaContent;  // META elements only
    std::optional<std::u16string> linkType;     // LINK elements only
};

struct SnapshotElement {
    std::u16string tag;  // as serialised: upper case for HTML elements
    std::int32_t parent = -1;  // index of the parent element; -1 for the root
    // Offsets into the snapshot's text, in UTF-16 code units.
    std::size_t outerBegin = 0;
    std::size_t innerBegin = 0;
    std::size_t innerEnd = 0;
    std::size_t outerEnd = 0;
    std::shared_ptr<SnapshotAttributes> attributes;  // none when the element has none of them

    const SnapshotAttributes& Attributes() const {
        static const SnapshotAttributes kNone;
        return attributes ? *attributes : kNone;
    }
    SnapshotAttributes& MutableAttributes() {
        if (!attributes) {
            attributes = std::make_shared<SnapshotAttributes>();
        }
        return *attributes;
    }
};

struct PageSnapshot {
    std::uint64_t readId = 0;  // names the read on the page side, for writes
    std::u16string address;
    bool readyStateComplete = false;
    std::u16string text;                    // the root element's outer HTML
    std::vector<SnapshotElement> elements;  // document order, the root first
    std::int32_t body = -1;
    // For a snapshot made from the engine's markup: each element's place in the page's
    // own list of its elements, which leaves template contents out (-1 for those). Empty
    // when the page numbered the elements as they stand here.
    std::vector<std::int32_t> pageElement;
};

// The limits a snapshot is read within; a bigger page is not handed to the bands.
inline constexpr std::size_t kMaxSnapshotTextLength = 32u * 1024u * 1024u;  // code units
inline constexpr std::size_t kMaxSnapshotElements = 1u * 1024u * 1024u;

// A snapshot comes from page script, so it is checked before anything trusts its
// offsets: every element lies in the text and inside its parent, parents come before
// their children, siblings do not overlap, body names an element.
bool SnapshotIsConsistent(const PageSnapshot& snapshot);

class SnapshotDocument final : public platform::shell::HtmlDocument,
                               public std::enable_shared_from_this<SnapshotDocument> {
public:
    // Asked to write an element's new content into the page: the read the element came
    // from, its index in that read, the content, and the number of this write.
    using Writer = std::function<void(std::uint64_t readId, std::size_t element, std::u16string html,
                                      std::uint64_t writeNumber)>;

    // The snapshot must be consistent (see above).
    static std::shared_ptr<SnapshotDocument> Create(PageSnapshot snapshot, Writer writer);

    std::optional<std::u16string> Address() override { return m_snapshot.address; }
    bool ReadyStateComplete() override { return m_snapshot.readyStateComplete; }
    std::shared_ptr<clicktocall::PageElement> Body() override;
    std::shared_ptr<clicktocall::ElementCollection> AllElements() override;
    std::vector<std::shared_ptr<clicktocall::PageDocument>> Frames() override { return m_frames; }

    void SetFrames(std::vector<std::shared_ptr<clicktocall::PageDocument>> frames) { m_frames = std::move(frames); }

    // The page as read again right after write number writeNumber reached it. Taken only
    // when no later write has been made meanwhile (a later one brings its own reading);
    // elements handed out before stop answering, as elements a page dropped do.
    void Reread(PageSnapshot snapshot, std::uint64_t writeNumber);

    const std::u16string& Text() const { return m_snapshot.text; }
    std::uint64_t WriteCount() const { return m_writeNumber; }

private:
    friend class SnapshotElementHandle;
    friend class SnapshotCollection;

    SnapshotDocument(PageSnapshot snapshot, Writer writer);
    void RebuildLiveList();
    std::shared_ptr<clicktocall::PageElement> Handle(std::size_t element);
    bool Alive(std::size_t element, std::uint64_t generation) const;
    bool WriteInnerHtml(std::size_t element, std::u16string_view html);
    std::u16string Slice(std::size_t begin, std::size_t end) const;

    PageSnapshot m_snapshot;
    Writer m_writer;
    std::vector<bool> m_removed;      // elements a write replaced
    std::vector<std::size_t> m_live;  // indexes of the elements still in the document
    std::uint64_t m_generation = 0;   // changes when a rereading replaces the elements
    std::uint64_t m_writeNumber = 0;
    std::vector<std::shared_ptr<clicktocall::PageDocument>> m_frames;
};

}  // namespace bandhost
