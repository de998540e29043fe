#pragma once

#include <string_view>
#include <vector>

// The operator profiles: fixed configuration values written into the TextTable by
// TextTable::ApplyProfile. Start-up always applies profile 1.
inline constexpr int kStartupProfile = 1;

// The value a profile gives a configuration key; empty for a key the profile does not
// set or a profile number other than 1 and 2.
std::string_view ProfileValue(int profile, std::string_view key);

// Every configuration key of the profiles, in the order ApplyProfile writes them.
std::vector<std::string_view> ProfileKeys();
