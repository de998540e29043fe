#pragma once

#include <cstddef>
#include <string_view>

// The WSP well-known content types (WAP-230, content type assignments), codes 0x00 to
// 0x36: the MMS encoder writes them and the dev service's decoder reads them.
namespace wsp {

inline constexpr std::size_t kWellKnownContentTypeCount = 55;

// The text of a code in the standard's spelling; empty past the table.
std::string_view WellKnownContentTypeAt(std::size_t code);

}  // namespace wsp
