#pragma once

#include <optional>
#include <string>
#include <string_view>

class TextTable;

namespace relaystrip::test {

// The page marking written step for step as the toolbar describes it: every number
// searches the growing marked text in front of it again, so the work grows with the
// square of the page. It is the reference the one-pass marker must always agree with,
// and is only fit for small pages.
std::optional<std::u16string> LiteralMarkPageText(std::u16string_view page, TextTable& config);

}  // namespace relaystrip::test
