#pragma once

#include <string_view>
#include <vector>

// The operator profiles: fixed configuration values written into the TextTable by
// TextTable::ApplyProfile. Start-up always applies profile 1.
//
// Besides the operator's values the profiles carry the deployment's video offer: the
// site words "Toolbar.video.site0.word" and "Toolbar.video.site1.word" (found in a
// video page's host name), the host name "Toolbar.video.site2.host" and domain
// "Toolbar.video.site2.domain" of the third site, and the relay server
// "Toolbar.video.relay" (an http address with an explicit port) that is asked to
// deliver a page's video. Both profiles use the same values.
inline constexpr int kStartupProfile = 1;

// The value a profile gives a configuration key; empty for a key the profile does not
// set or a profile number other than 1 and 2.
std::string_view ProfileValue(int profile, std::string_view key);

// Every configuration key of the profiles, in the order ApplyProfile writes them.
std::vector<std::string_view> ProfileKeys();
