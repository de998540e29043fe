// The dev service as the video relay: what it records, what it refuses, and its faults.
#include <gtest/gtest.h>

#include <string>

#include "devservice/testing/dev_service_fixture.h"
#include "tests/devservice/raw_client.h"

namespace {

using devservice::Fault;
using devservice::test::BodyOf;
using devservice::test::Exchange;
using devservice::test::StatusOf;

class VideoRelayEndpoint : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Started()) << service.Error(); }

    // A relay POST with the query as given and the toolbar's "\r\n" body.
    std::string Post(std::string_view query) {
        return Exchange(service.Port(), "POST /VideoGet/VideoServlet?" + std::string(query) +
                                            " HTTP/1.0\r\nContent-Length: 2\r\n\r\n\r\n");
    }

    devservice::DevServiceFixture service;
};

TEST_F(VideoRelayEndpoint, RecordsTheDecodedValuesOfAnEncodedRequest) {
    const std::string query =
        "video_url=http%3A%2F%2Fv.example%2Fwatch%3Fv%3D1%26t%3D2%23x&download_site=2"
        "&sms_recipient=%2B351912345678%3B913000001%3B&sms_text=ol%C3%A1";
    const std::string answer = Post(query);
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    const auto received = service.VideoRequests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].videoUrl, "http://v.example/watch?v=1&t=2#x");
    EXPECT_EQ(received[0].downloadSite, "2");
    EXPECT_EQ(received[0].smsRecipient, "+351912345678;913000001;");
    EXPECT_EQ(received[0].smsText, "olá");
    EXPECT_EQ(received[0].target, "/VideoGet/VideoServlet?" + query);
    EXPECT_GT(received[0].time, 0);

    // A "+" sent as it is stays a plus: an international prefix never turns into a blank.
    EXPECT_EQ(StatusOf(Post("video_url=a&sms_recipient=+351912345678;")), 200);
    ASSERT_EQ(service.VideoRequests().size(), 2u);
    EXPECT_EQ(service.VideoRequests()[1].smsRecipient, "+351912345678;");
}

TEST_F(VideoRelayEndpoint, RefusesWhatItCannotReadAndRecordsNothing) {
    const struct {
        const char* name;
        const char* query;
    } cases[] = {
        // What a value inserted without encoding does to the query.
        {"raw ampersand in the address",
         "video_url=http://v.example/watch?v=1&t=2&download_site=0&sms_recipient=912345678;&sms_text="},
        {"parameter given twice", "video_url=a&sms_recipient=912345678;&sms_recipient=913000001;"},
        {"broken escape", "video_url=a%2&sms_recipient=912345678;"},
        {"escape with a non-hex digit", "video_url=a%G1&sms_recipient=912345678;"},
        {"no address", "download_site=0&sms_recipient=912345678;"},
        {"no recipient", "video_url=http%3A%2F%2Fv.example%2Fwatch"},
        {"recipient with letters", "video_url=a&sms_recipient=Ana"},
        {"unknown site", "video_url=a&download_site=7&sms_recipient=912345678;"},
        {"no query", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = Post(c.query);
        EXPECT_EQ(StatusOf(answer), 400) << answer;
    }
    EXPECT_TRUE(service.VideoRequests().empty());
}

TEST_F(VideoRelayEndpoint, FaultsOfTheRelayAndOfTheWholeService) {
    const std::string query = "video_url=a&download_site=0&sms_recipient=912345678%3B&sms_text=";
    const struct {
        const char* name;
        Fault relay;
        Fault global;
        int status;  // 0: no answer at all
        bool recorded;
    } cases[] = {
        {"none", Fault::None, Fault::None, 200, true},
        {"relay refuses", Fault::Refuse, Fault::None, 403, false},
        {"relay fails", Fault::Status500, Fault::None, 500, false},
        {"relay answers nothing", Fault::EmptyOk, Fault::None, 200, false},
        {"relay hangs up", Fault::CloseConnection, Fault::None, 0, false},
        {"relay trickles", Fault::Trickle, Fault::None, 200, true},
        {"service refuses", Fault::None, Fault::Refuse, 403, false},
        {"the relay's own switch wins", Fault::Trickle, Fault::Refuse, 200, true},
    };
    std::size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.SetRelayFault(c.relay);
        service.SetGlobalFault(c.global);
        const std::string answer = Post(query);
        EXPECT_EQ(StatusOf(answer), c.status) << answer;
        recorded += c.recorded ? 1 : 0;
        EXPECT_EQ(service.VideoRequests().size(), recorded);
    }
}

}  // namespace
