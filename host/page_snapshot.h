#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell/html_document.h"

// A page document as bandhost read it from the page in one script call: the root
// element serialised, every element's place in that text, and the few attributes the
// bands ask for. Reading it again is never needed to answer a band. The only change a
// band makes to a page is call links put in where their text stands: the document takes
// them into its text at once and hands them to the page, as places the page can find
// without reading itself again, through a writer the browser window supplies.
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

// A call link as the page finds its place. An element's own text is its text nodes in
// order, and those of the call links among its children (a link changes nothing of
// the places around it), with other elements left out; the element's own comments are
// counted the same way. A text placement wraps the range [offset, offset + text.size())
// of its element's own text, which must lie in one text node and still read text; a
// comment pair's placement wraps the nodes between the element's comments number
// opening and closing.
struct PagePlacement {
    std::int32_t element = -1;  // the page's number of the element in its read
    bool commentPair = false;
    std::size_t offset = 0;
    std::u16string text;
    std::size_t opening = 0;
    std::size_t closing = 0;
    std::u16string digits;  // what the link dials

    bool operator==(const PagePlacement&) const = default;
};

class SnapshotDocument final : public platform::shell::HtmlDocument,
                               public std::enable_shared_from_this<SnapshotDocument> {
public:
    // Asked to put links into the page: the read the document came from and the links.
    using Writer = std::function<void(std::uint64_t readId, std::vector<PagePlacement> placements)>;

    // The snapshot must be consistent (see above). frames are the documents of the
    // page's frames read with it; they stay as they were handed over.
    static std::shared_ptr<SnapshotDocument> Create(PageSnapshot snapshot, Writer writer,
                                                    std::vector<std::shared_ptr<platform::shell::PageDocument>> frames = {});

    std::optional<std::u16string> Address() override { return m_snapshot.address; }
    bool ReadyStateComplete() override { return m_snapshot.readyStateComplete; }
    std::shared_ptr<platform::shell::PageElement> Body() override;
    std::shared_ptr<platform::shell::ElementCollection> AllElements() override;
    std::vector<std::shared_ptr<platform::shell::PageDocument>> Frames() override { return m_frames; }
    bool PlaceCallLinks(platform::shell::PlacementSource source,
                        const std::vector<platform::shell::CallLinkPlacement>& links) override;

    const std::u16string& Text() const { return m_snapshot.text; }

private:
    friend class SnapshotElementHandle;
    friend class SnapshotCollection;

    SnapshotDocument(PageSnapshot snapshot, Writer writer, std::vector<std::shared_ptr<platform::shell::PageDocument>> frames);
    std::shared_ptr<platform::shell::PageElement> Handle(std::size_t element);
    std::u16string Slice(std::size_t begin, std::size_t end) const;
    struct Place;
    std::vector<Place> Locate(const std::vector<std::size_t>& positions) const;
    void Splice(const std::vector<std::pair<std::size_t, std::u16string>>& insertions);

    PageSnapshot m_snapshot;
    Writer m_writer;
    const std::vector<std::shared_ptr<platform::shell::PageDocument>> m_frames;
};

}  // namespace bandhost
