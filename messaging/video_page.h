#pragma once

#include <string>
#include <string_view>

class TextTable;

// The video-link offer's page test: is a completed page a video page of one of the three
// sites the deployment names, and which site code goes with it to the relay.

// The three sites, as configured. Sites 0 and 1 are known by a word of their host name,
// site 2 by its whole host name (the page test) and its domain (the site code).
struct VideoSites {
    std::u16string site0Word;
    std::u16string site1Word;
    std::u16string site2Host;
    std::u16string site2Domain;
};

// The sites from "Toolbar.video.site0.word", "Toolbar.video.site1.word",
// "Toolbar.video.site2.host" and "Toolbar.video.site2.domain".
VideoSites VideoSitesFrom(TextTable& texts);

struct VideoPageMatch {
    bool isVideoPage = false;
    // "0", "1" or "2" by the first code test that passes; empty when none does (the
    // prompt is offered all the same).
    std::u16string siteCode;
};

// The address of a page of site 0 or 1 holds the site's word and "watch" after its first
// character; one of site 2 holds the host name after its first character and is at
// least 21 characters long. The entries are tried in that order; all searches are
// case-sensitive. An empty word never matches.
VideoPageMatch VideoPageTest(std::u16string_view address, const VideoSites& sites);

// The shortest address that can be a site-2 video page.
inline constexpr std::size_t kMinSite2AddressLength = 21;
