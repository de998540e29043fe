/*
 * Tests for the video relay: turning typed recipients into the list that is sent, building the
 * percent-encoded servlet path under a byte bound, and the result codes VideoRelaySend returns
 * against a dev service with injected faults.
 */
#include <gtest/gtest.h>

#include <string>

#include "devservice/testing/dev_service_fixture.h"
#include "messaging/video_relay.h"
#include "platform/codepage/codepage.h"

namespace {

using devservice::Fault;

// Bounds each send, so cases where the service hangs or trickles its answer still end.
constexpr long kTimeoutMs = 5000;

// Entries are split on ';', "Name (number)" is reduced to the number, and every number is followed
// by ';', including the last; an existing trailing ';' is not doubled, and empty input gives empty
// output.
TEST(VideoRelayRecipient, ResolvesAsTheQuickSendAndEndsTheList) {
    const struct {
        std::u16string typed;
        std::u16string sent;
    } cases[] = {
        {u"Ana (912345678)", u"912345678;"},
        {u"912345678", u"912345678;"},
        {u"Ana (912345678);Rui (913000001)", u"912345678;913000001;"},
        {u"912345678;", u"912345678;"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoRelayRecipient(c.typed), c.sent) << platform::codepage::Utf16ToUtf8(c.typed);
    }
}

// Every value is UTF-8 percent-encoded, so '&', '#', '?', '/', '+', ';' and spaces cannot start a
// new parameter: "á" becomes %C3%A1 and "&" becomes %26. The parameters keep a fixed order.
TEST(VideoRelayPath, EveryValueIsEncodedSoNoneCanRewriteTheQuery) {
    const VideoRelayRequest request{u"http://www.clipvault.example/watch?v=a1&t=30#top", u"0", u"+351912345678;",
                                    u"olá & adeus"};
    const auto path = VideoRelayPath(request);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path,
              "VideoGet/VideoServlet?video_url=http%3A%2F%2Fwww.clipvault.example%2Fwatch%3Fv%3Da1%26t%3D30%23top"
              "&download_site=0&sms_recipient=%2B351912345678%3B&sms_text=ol%C3%A1%20%26%20adeus");
}

// The path built with an empty tail gives the fixed size; padding the address by exactly the
// remaining bytes must land on kMaxVideoRelayPathBytes and be accepted, while one more byte yields
// no path at all rather than a cut one.
TEST(VideoRelayPath, APathOverTheBoundIsNotCut) {
    VideoRelayRequest request{u"http://www.clipvault.example/watch?v=", u"0", u"912345678;", u""};
    const std::size_t fixed = VideoRelayPath(request)->size();
    // 'a' is unreserved ASCII, so each appended character adds exactly one byte to the encoded
    // path.
    request.videoAddress.append(kMaxVideoRelayPathBytes - fixed, u'a');
    ASSERT_TRUE(VideoRelayPath(request).has_value());
    EXPECT_EQ(VideoRelayPath(request)->size(), kMaxVideoRelayPathBytes);
    request.videoAddress += u'a';
    EXPECT_FALSE(VideoRelayPath(request).has_value());
    EXPECT_EQ(VideoRelaySend(request, "http://127.0.0.1:1", kTimeoutMs), kVideoRelayFailed);
}

class RelayOnDevService : public ::testing::Test {
protected:
    // Every test here needs the running service; the message carries its start-up error.
    void SetUp() override { ASSERT_TRUE(service.Started()) << service.Error(); }
    devservice::DevServiceFixture service;
};

TEST_F(RelayOnDevService, TheRelayReceivesTheValuesAsTyped) {
    const VideoRelayRequest request{u"http://www.clipvault.example/watch?v=a1&t=30#top", u"0", u"+351912345678;",
                                    u"olá & adeus"};
    // The values arriving decoded at the service exactly as typed show the encoding round-trips.
    EXPECT_EQ(VideoRelaySend(request, service.RelayUrl(), kTimeoutMs), kVideoRelayDelivered);
    const auto received = service.VideoRequests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].videoUrl, "http://www.clipvault.example/watch?v=a1&t=30#top");
    EXPECT_EQ(received[0].downloadSite, "0");
    EXPECT_EQ(received[0].smsRecipient, "+351912345678;");
    EXPECT_EQ(received[0].smsText, "olá & adeus");
    // The request as it arrived: a POST with the body "\r\n".
    const std::string raw = service.LastRequest();
    // rfind at position 0 returning 0 is a starts-with check on the request line.
    EXPECT_EQ(raw.rfind("POST /VideoGet/VideoServlet?video_url=http%3A%2F%2F", 0), 0u) << raw;
    // The header block ends in a blank line, and the three trailing CRLFs are that end followed by
    // the "\r\n" body.
    EXPECT_TRUE(raw.ends_with("\r\n\r\n\r\n")) << raw;
}

// Each row sets both fault switches; only answers that complete with a 2xx status count as
// delivered, even an empty one or one that trickles in within the timeout.
TEST_F(RelayOnDevService, FailuresAndRefusalsAreNeverDelivered) {
    const VideoRelayRequest request{u"http://www.reelcast.example/watch?v=1", u"1", u"912345678;", u""};
    const struct {
        const char* name;
        Fault relayFault;
        Fault globalFault;
        int result;
    } cases[] = {
        {"relay refuses", Fault::Refuse, Fault::None, kVideoRelayFailed},
        {"relay fails", Fault::Status500, Fault::None, kVideoRelayFailed},
        {"relay hangs up", Fault::CloseConnection, Fault::None, kVideoRelayFailed},
        {"the service's own fault reaches the relay", Fault::None, Fault::Refuse, kVideoRelayFailed},
        {"an empty 2xx answer is delivery", Fault::EmptyOk, Fault::None, kVideoRelayDelivered},
        {"a slow answer that keeps moving", Fault::Trickle, Fault::None, kVideoRelayDelivered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.SetRelayFault(c.relayFault);
        service.SetGlobalFault(c.globalFault);
        EXPECT_EQ(VideoRelaySend(request, service.RelayUrl(), kTimeoutMs), c.result);
    }
    // Only the trickled answer stored the request (an empty answer is a fault's stand-in).
    EXPECT_EQ(service.VideoRequests().size(), 1u);

    // Faults are cleared so the remaining checks depend only on the relay address.
    service.SetRelayFault(Fault::None);
    service.SetGlobalFault(Fault::None);
    // A non-http scheme or an empty address gives kVideoRelayNoConnection, which is distinct from
    // kVideoRelayFailed, the result for a valid http address where nothing answers once the
    // service is stopped.
    EXPECT_EQ(VideoRelaySend(request, "ftp://127.0.0.1/", kTimeoutMs), kVideoRelayNoConnection);
    EXPECT_EQ(VideoRelaySend(request, "", kTimeoutMs), kVideoRelayNoConnection);
    const std::string relay = service.RelayUrl();
    service.Stop();
    EXPECT_EQ(VideoRelaySend(request, relay, kTimeoutMs), kVideoRelayFailed);
}

}  // namespace
