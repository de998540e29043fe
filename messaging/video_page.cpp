#include "messaging/video_page.h"

#include "config/text_table.h"

namespace {

constexpr std::u16string_view kWatch = u"watch";

// True when needle occurs in text at a position of at least `from` (the first
// occurrence decides, as a substring search that reports one position does).
bool FoundFrom(std::u16string_view text, std::u16string_view needle, std::size_t from) {
    if (needle.empty()) {
        return false;
    }
    const std::size_t at = text.find(needle);
    return at != std::u16string_view::npos && at >= from;
}

bool WordPage(std::u16string_view address, std::u16string_view word) {
    return FoundFrom(address, word, 1) && FoundFrom(address, kWatch, 1);
}

// The word followed by "." (the host name part before the domain's next label).
bool WordCode(std::u16string_view address, std::u16string_view word) {
    if (word.empty()) {
        return false;
    }
    std::u16string withDot(word);
    withDot += u'.';
    return FoundFrom(address, withDot, 1);
}

}  // namespace

VideoSites VideoSitesFrom(TextTable& texts) {
    return VideoSites{texts.Get(u"Toolbar.video.site0.word"), texts.Get(u"Toolbar.video.site1.word"),
                      texts.Get(u"Toolbar.video.site2.host"), texts.Get(u"Toolbar.video.site2.domain")};
}

VideoPageMatch VideoPageTest(std::u16string_view address, const VideoSites& sites) {
    VideoPageMatch match;
    match.isVideoPage = WordPage(address, sites.site0Word) || WordPage(address, sites.site1Word) ||
                        (FoundFrom(address, sites.site2Host, 1) && address.size() >= kMinSite2AddressLength);
    if (!match.isVideoPage) {
        return match;
    }
    if (WordCode(address, sites.site0Word)) {
        match.siteCode = u"0";
    } else if (WordCode(address, sites.site1Word)) {
        match.siteCode = u"1";
    } else if (FoundFrom(address, sites.site2Domain, 1)) {
        match.siteCode = u"2";
    }
    return match;
}
