#pragma once

#include <string_view>

// Toolbar versions are three decimal components separated by "." ("2.0.46").
//
// CompareVersions reads the leading decimal digits of each of the first three
// components (a missing component or one without digits reads as 0, anything after
// the third is ignored) and compares them first component first: -1 when a is older
// than b, 0 when equal, 1 when a is newer. Components too large for the counter
// saturate rather than wrap, so "99999999999999999999" never reads as a small number.
int CompareVersions(std::string_view a, std::string_view b);
int CompareVersions(std::u16string_view a, std::u16string_view b);
