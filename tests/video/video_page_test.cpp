/*
 * Tests for VideoPageTest, which decides from an address whether it is a video page on one of
 * three configured sites and which site code to report, and for VideoSitesFrom, which reads those
 * sites from a profile's text table.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/text_table.h"
#include "messaging/video_page.h"
#include "platform/codepage/codepage.h"

namespace {

// A short site-2 host, so that an address holding it can be shorter than the minimum.
const VideoSites kSites{u"clipvault", u"reelcast", u"v.tb.example", u"tb.example"};

// name labels the row through SCOPED_TRACE; code is the expected siteCode, empty when none is
// reported.
struct Case {
    const char* name;
    std::u16string address;
    bool video;
    std::u16string code;
};

TEST(VideoPageTest, SitesMatchByTheirRulesInOrder) {
    const Case cases[] = {
        {"site 0", u"http://www.clipvault.example/watch?v=a1", true, u"0"},
        {"site 1", u"http://www.reelcast.example/watch?v=a1", true, u"1"},
        {"site 2", u"http://v.tb.example/play/12", true, u"2"},
        {"site 2 at exactly the minimum length", u"http://v.tb.example/1", true, u"2"},
        {"site 2 one shorter than the minimum", u"http://v.tb.example/", false, u""},
        {"site 2 host alone", u"http://v.tb.example", false, u""},
        {"word without watch", u"http://www.clipvault.example/browse", false, u""},
        {"watch without a site", u"http://www.other.example/watch?v=1", false, u""},
        {"word at the very start", u"clipvault.example/watch", false, u""},
        {"watch at the very start", u"watch.clipvault.example/x", false, u""},
        {"searches are case-sensitive", u"http://www.ClipVault.example/watch?v=1", false, u""},
        {"WATCH in capitals", u"http://www.clipvault.example/WATCH?v=1", false, u""},
        {"video page without a code", u"http://clipvault-tv.example/watch?v=1", true, u""},
        {"site 0 code wins over site 1", u"http://reelcast.example/watch?from=clipvault.example", true, u"0"},
        {"site 2 page with a site-1 code", u"http://v.tb.example/p?src=reelcast.example", true, u"1"},
        {"empty address", u"", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoPageMatch match = VideoPageTest(c.address, kSites);
        EXPECT_EQ(match.isVideoPage, c.video);
        EXPECT_EQ(match.siteCode, c.code);
    }
}

// With default VideoSites, even addresses holding "/watch" never match, so empty site names must
// not count as found.
TEST(VideoPageTest, SitesLeftEmptyNeverMatch) {
    const VideoSites none;
    for (std::u16string_view address : {u"http://x.example/watch", u"/watch", u"http://a.example/watch?v=0123456789"}) {
        // Utf16ToUtf8 is needed because the failure message is streamed as narrow text.
        EXPECT_FALSE(VideoPageTest(address, none).isVideoPage) << platform::codepage::Utf16ToUtf8(address);
    }
}

// Both profiles must name sites that recognize the same three example pages, a relay address with
// a port, and the send switch off.
TEST(VideoPageTest, ProfilesNameTheSitesAndTheRelay) {
    for (int profile : {1, 2}) {
        TextTable texts;
        texts.ApplyProfile(profile);
        const VideoSites sites = VideoSitesFrom(texts);
        SCOPED_TRACE(profile);
        EXPECT_EQ(VideoPageTest(u"http://www.clipvault.example/watch?v=1", sites).siteCode, u"0");
        EXPECT_EQ(VideoPageTest(u"http://www.reelcast.example/watch?v=1", sites).siteCode, u"1");
        EXPECT_EQ(VideoPageTest(u"http://video.tubora.example/v/1", sites).siteCode, u"2");
        const std::u16string relay = texts.Get(u"Toolbar.video.relay");
        EXPECT_TRUE(relay.starts_with(u"http://")) << platform::codepage::Utf16ToUtf8(relay);
        // The relay is named with its port.
        EXPECT_NE(relay.find(u':', 7), std::u16string::npos) << platform::codepage::Utf16ToUtf8(relay);
        EXPECT_EQ(texts.Get(u"Toolbar.video.send"), u"false");
    }
}

}  // namespace
