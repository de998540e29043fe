#pragma once

#include <iosfwd>

#include "clicktocall/page_file.h"
#include "clicktocall/page_marker.h"

class TextTable;

// Marking a page file from the terminal. The decisions are MarkDocument's on the page the
// file holds (the compatibility declaration, the refresh of a marked compatible page, or
// the full marking of the page text), but where the browser's body is rewritten, the file
// is written out as it is with only the links put in: the rest of it, byte for byte.
namespace clicktocall {

struct PageFileMarking {
    MarkResult result = MarkResult::Unchanged;
    bool written = false;  // the output stream took every byte
};

// `assumeCompatible` answers the lookup of the compatibility declaration as if the page
// carried it. Writes while it marks, so the marked page is never held in memory whole.
PageFileMarking MarkPageFile(const PageFile& page, bool assumeCompatible, TextTable& config, std::ostream& out);

}  // namespace clicktocall
