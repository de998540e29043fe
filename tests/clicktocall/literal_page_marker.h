#pragma once

#include <optional>

#include "clicktocall/number_candidate_scan.h"
#include <string>
#include <string_view>

class TextTable;

namespace relaystrip::test {

// The page marking written step for step as the toolbar describes it: every number
// searches the growing marked text in front of it again, so the work grows with the
// square of the page. It is the reference the one-pass marker (scanner included) must
// always agree with, and is only fit for small pages.
std::optional<std::u16string> LiteralMarkPageText(std::u16string_view page, TextTable& config);

// The candidate scanner one character at a time, as its rules are written.
std::optional<clicktocall::NumberCandidate> LiteralNumberCandidateScan(std::u16string_view text, std::size_t start);

}  // namespace relaystrip::test
