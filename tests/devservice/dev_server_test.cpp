/*
 * Drives a started dev service over loopback, through W3Client and through raw sockets. It checks
 * that an MMS post is decoded into the outbox, and that refusals and wrong passwords carry an
 * X-Failed header. It also checks that junk, cut-off and oversized connections leave the server
 * still answering, that an unknown path is refused, that Create fails on unreadable TLS files, and
 * that Stop frees a stalled exchange. DevServerTest gives each test its own DevServiceFixture with
 * kLogin already registered. PostMms wraps the headers of an MMS post, so each test varies only
 * the message and the password.
 */
#include "devservice/dev_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devservice/testing/dev_service_fixture.h"
#include "service/protocol.h"
#include "service/w3client.h"
#include "tests/devservice/mms_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using devservice::DevServiceFixture;
using devservice::MmsAnswer;

// The login PostMms sends is the +351 form of this one. The post reaches this account only because
// the service folds both forms to one key, as LoginKey does in the service logic tests.
constexpr const char* kLogin = "912345678@sms.corvane.example";

// Result of one MMS post. When Connect fails, sent stays false and the other fields keep their
// defaults, so callers check sent first.
struct Posted {
    bool sent = false;
    int status = 0;
    std::string headers;
    std::string body;
};

// Connects, posts the message with login and password headers, and drains the response body in 1
// KiB reads until Response returns 0. Only then does it query status and headers. The password
// defaults to "pw", the one SetUp registers.
Posted PostMms(const DevServiceFixture& service, const std::string& message, const std::string& password = "pw") {
    Posted out;
    W3Client client(5000);
    if (!client.Connect(service.ServiceBase(), {}, {}, kServiceAgent)) return out;
    client.SetContentTypeHeader(std::string_view("Content-Type: application/vnd.wap.mms-message \r\n"));
    client.AddHeader("login: +351912345678@sms.corvane.example\r\n");
    client.AddHeader("password: " + password + "\r\n");
    // Lets MmsPostIsDecodedAndStored check that the first status line is the final 200 and not an
    // interim answer.
    client.AddHeader("Expect: 100-continue\r\n");
    client.SetPostBody(message.data(), message.size());
    out.sent = client.Request("mcg/mcg?action=sendmms");
    char buffer[1024];
    while (const std::size_t n = client.Response(buffer, sizeof buffer)) out.body.append(buffer, n);
    out.status = client.QueryStatus();
    char headers[1024];
    // Headers are taken only when QueryHeaders reports a positive length; otherwise out.headers
    // stays empty.
    if (client.QueryHeaders(headers, sizeof headers) > 0) out.headers = headers;
    return out;
}

// Each test gets a new fixture, so the outbox starts empty and the account's MMS answer setting
// starts at its default.
class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs, so a service that failed to
        // start reports its Error once instead of causing a cascade of failures.
        ASSERT_TRUE(m_service.Started()) << m_service.Error();
        ASSERT_TRUE(m_service.AddAccount(kLogin, "pw"));
    }

    // A two-part m-send-req: a 3-byte text part and the picture, sent from the +351 form of
    // kLogin.
    std::string Message() {
        return devservice::test::SendRequest(
            "4100", "+351912345678@sms.corvane.example/TYPE=EMAIL", {"+351913000000@sms.corvane.example/TYPE=EMAIL"},
            "Subject", {{"text/plain", 3, "A0.txt", "Ola"}, {"image/png", 0x20, "img.png", m_picture}});
    }

    // 8 + 70000 = 70008 bytes, so the upload is large and the image must come back byte for byte.
    std::string m_picture = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(70000, '\x01');
    DevServiceFixture m_service;
};

TEST_F(DevServerTest, MmsPostIsDecodedAndStored) {
    const Posted posted = PostMms(m_service, Message());
    ASSERT_TRUE(posted.sent);
    EXPECT_EQ(posted.status, 2);
    // An accepted MMS has no X-Failed header.
    EXPECT_EQ(posted.headers.find("X-Failed"), std::string::npos) << posted.headers;
    const auto outbox = m_service.Outbox();
    ASSERT_EQ(outbox.mms.size(), 1u);
    const auto& mms = outbox.mms[0];
    // The stored account is the key for kLogin, although the post named the +351 form.
    EXPECT_EQ(mms.account, m_service.AccountKey(kLogin));
    EXPECT_EQ(mms.from, "+351912345678@sms.corvane.example/TYPE=EMAIL");
    EXPECT_EQ(mms.to, std::vector<std::string>{"+351913000000@sms.corvane.example/TYPE=EMAIL"});
    EXPECT_EQ(mms.subject, "Subject");
    ASSERT_EQ(mms.parts.size(), 2u);
    EXPECT_EQ(mms.parts[0].name, "A0.txt");
    EXPECT_EQ(mms.parts[0].contentType, "text/plain");
    EXPECT_EQ(mms.parts[0].data, "Ola");
    EXPECT_EQ(mms.parts[1].name, "img.png");
    EXPECT_EQ(mms.parts[1].contentType, "image/png");
    EXPECT_EQ(mms.parts[1].data, m_picture);
    // No interim answer reaches an HTTP/1.0 client that announced "Expect: 100-continue".
    EXPECT_EQ(posted.headers.rfind("HTTP/1.1 200", 0), 0u) << posted.headers;
}

// Both refusal settings must reach the client with the configured value. A wrong password is
// refused the same way, and none of the three posts may reach the outbox.
TEST_F(DevServerTest, MmsRefusalCarriesXFailedWithTheChosenStatus) {
    struct Case {
        MmsAnswer answer;
        int status;
    };
    // The same account is reused, so each SetMmsAnswer overrides the previous one.
    for (const Case c : {Case{MmsAnswer::Refuse200, 2}, Case{MmsAnswer::Refuse500, 5}}) {
        ASSERT_TRUE(m_service.SetMmsAnswer(kLogin, c.answer, "9"));
        const Posted posted = PostMms(m_service, Message());
        ASSERT_TRUE(posted.sent);
        EXPECT_EQ(posted.status, c.status);
        // Matching with the surrounding line breaks pins the header to a whole line whose value is
        // exactly 9.
        EXPECT_NE(posted.headers.find("\r\nX-Failed: 9\r\n"), std::string::npos) << posted.headers;
    }
    // The password is wrong, so this refusal comes from the credential check, not from the MMS
    // answer setting.
    const Posted wrong = PostMms(m_service, Message(), "nope");
    EXPECT_NE(wrong.headers.find("X-Failed: "), std::string::npos);
    EXPECT_TRUE(m_service.Outbox().mms.empty());
}

TEST_F(DevServerTest, KeepsServingAfterHostileConnections) {
    // Bytes that are no HTTP at all, a connection closed half-way, an oversized body.
    for (const std::string& junk : {std::string("\x16\x03\x01garbage\r\n\r\n"), std::string("POST /mcg/mcg HTTP/1.0\r\nContent-Length: 100\r\n\r\nshort")}) {
        // The second piece declares 100 body bytes but sends 5. The write side is then shut down,
        // so the server sees end of stream in mid-body.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(m_service.Port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // MSG_NOSIGNAL keeps a server that already closed from raising SIGPIPE in the test
        // process.
        ASSERT_EQ(::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), static_cast<ssize_t>(junk.size()));
        ::shutdown(fd, SHUT_WR);
        char buffer[256];
        // Drains until the server closes or fails, so the next step starts only after the server
        // is done with this connection.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }
    // The body is 17 * 1024 * 1024 = 17,825,792 bytes. The server may answer and close before it
    // is all written, which makes Request fail, so the status is checked only when Request
    // succeeds.
    W3Client big(5000);
    ASSERT_TRUE(big.Connect(m_service.ServiceBase(), {}, {}, kServiceAgent));
    const std::string huge(17u * 1024u * 1024u, 'x');
    big.SetPostBody(huge.data(), huge.size());
    if (big.Request("mcg/mcg")) {
        EXPECT_EQ(big.QueryStatus(), 4);
    }

    // This request is the real check: a normal version request must still be answered after the
    // connections above.
    W3Client client(5000);
    ASSERT_TRUE(client.Connect(m_service.ServiceBase(), {}, {}, kServiceAgent));
    client.AddPostArgument(BuildVersionInfo());
    ASSERT_TRUE(client.Request("mcg/mcg"));
    EXPECT_EQ(client.QueryStatus(), 2);
}

TEST_F(DevServerTest, UnknownPathIsNotFound) {
    W3Client client(5000);
    ASSERT_TRUE(client.Connect(m_service.ServiceBase(), {}, {}, kServiceAgent));
    client.AddPostArgument(BuildVersionInfo());
    ASSERT_TRUE(client.Request("other/path"));
    EXPECT_EQ(client.QueryStatus(), 4);
}

// Needs no running service. It checks the default listen host, and that Create fails and fills in
// the error when the certificate and key files do not exist.
TEST(DevServer, ListensOnLoopbackOnlyByDefaultAndRefusesABadCertificate) {
    relaystrip::test::TempDir dir;
    auto store = devservice::Store::Open(dir / "s.db", nullptr);
    ASSERT_TRUE(store);
    EXPECT_EQ(devservice::ServerOptions{}.host, "127.0.0.1");
    devservice::ServerOptions options;
    options.tlsCertificate = dir / "missing.pem";
    options.tlsKey = dir / "missing.key";
    std::string error;
    EXPECT_FALSE(devservice::DevServer::Create(*store, options, &error));
    EXPECT_FALSE(error.empty());
}

// The global Stall fault holds the answer back. The client's 60-second timeout cannot end the
// exchange first, so only Stop can make Request return.
TEST(DevServiceFixture, StopReleasesAStalledAnswer) {
    DevServiceFixture service;
    ASSERT_TRUE(service.Started());
    service.SetGlobalFault(devservice::Fault::Stall);
    // Starts as true, so a false value after join shows that Request really returned failure.
    bool sent = true;
    std::thread client([&] {
        W3Client w3(60'000);  // far longer than the test: only Stop can end this exchange
        w3.Connect(service.ServiceBase(), {}, {}, kServiceAgent);
        w3.AddPostArgument(BuildVersionInfo());
        sent = w3.Request("mcg/mcg");
    });
    while (service.RequestCount() == 0) std::this_thread::yield();
    service.Stop();
    // Join before reading sent: the thread writes it, and join orders that write before the check.
    client.join();
    EXPECT_FALSE(sent);
}

}  // namespace
