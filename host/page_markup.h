#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/page_snapshot.h"

// The engine's own serialisation of an HTML document (its root element's outer HTML)
// turned into the snapshot the reader's script walk makes of the same document: HTML
// tag names in upper case, the page marker's call links in the marker's own form,
// attribute values escaped as the walk escapes them, and every element's place in the
// text. The markup is followed as that serialiser writes it (every attribute quoted, end
// tags for all but void elements, raw text only in the raw-text elements), so following
// it is one pass; markup that does not follow those rules, as a script can make with a
// comment holding "-->" or a script text holding "</script>", is not guessed at.
namespace bandhost {

struct MarkupFacts {
    std::size_t elementCount = 0;  // the page's own count of its elements, template contents left out
    std::int32_t body = -1;        // the body's place among them; -1 without one
};

// The snapshot's elements, text and body from the markup (address, read number and ready
// state are the caller's), each element's place in the page's list in pageElement; none,
// with the reason, when the markup cannot be followed or disagrees with the facts the
// page gave about itself.
std::optional<PageSnapshot> SnapshotFromMarkup(std::u16string_view markup, const MarkupFacts& facts,
                                               std::string& problem);

}  // namespace bandhost
