// What a hostile or broken client may send the dev service: bodies past the limit in
// any framing, heads that arrive a byte at a time or never end. The service refuses
// them while they arrive and keeps serving everyone else.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "service/protocol.h"
#include "service/w3client.h"
#include "tests/devservice/raw_client.h"

namespace {

using namespace devservice::test;
using devservice::ServerOptions;

constexpr std::size_t kBodyLimit = 256 * 1024;
constexpr std::string_view kChunkedHead =
    "POST /mcg/mcg HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";

ServerOptions WithBodyLimit() {
    ServerOptions options;
    options.maxBodyBytes = kBodyLimit;
    return options;
}

// A VersionInfo request padded with white space to exactly `size` bytes.
std::string VersionInfoOfSize(std::size_t size) {
    std::string body = BuildVersionInfo();
    body.resize(std::max(size, body.size()), ' ');
    return body;
}

// Hands out `first`, then `piece` again and again until `bound` bytes have been handed out.
std::function<std::string()> Repeating(std::string first, std::string piece, std::size_t bound) {
    return [first = std::move(first), piece = std::move(piece), bound, handedOut = std::size_t{0}]() mutable {
        if (handedOut >= bound) return std::string();
        const std::string& next = handedOut == 0 ? first : piece;
        handedOut += next.size();
        return next;
    };
}

TEST(DevServerBodies, ChunkedBodyIsHeldToTheLimit) {
    LocalService service(WithBodyLimit());
    ASSERT_TRUE(service.Started()) << service.Error();
    struct Case {
        const char* name;
        std::size_t size;
        int status;
    };
    const Case cases[] = {{"at the limit", kBodyLimit, 200}, {"one byte over", kBodyLimit + 1, 413}};
    for (const Case& c : cases) {
        const Upload upload = PostChunked(service.Port(), VersionInfoOfSize(c.size), false);
        EXPECT_EQ(StatusOf(upload.answer), c.status) << c.name << ": " << upload.answer.substr(0, 300);
    }
}

TEST(DevServerBodies, EndlessChunkedBodyIsRefusedWhileItArrives) {
    LocalService service(WithBodyLimit());
    ASSERT_TRUE(service.Started()) << service.Error();
    // Far more than the limit and any socket buffers: only a refusal on the way stops
    // the sending before this.
    constexpr std::size_t kBound = 256 * kBodyLimit;
    struct Case {
        const char* name;
        std::string first;
        std::string piece;
    };
    const std::string kSixteenKiB(16 * 1024, ' ');
    const Case cases[] = {
        {"chunks that never end", std::string(kChunkedHead), "4000\r\n" + kSixteenKiB + "\r\n"},
        {"a chunk-size line that never ends", std::string(kChunkedHead) + "1;", std::string(16 * 1024, 'a')},
    };
    for (const Case& c : cases) {
        const Upload upload = SendUntilAnswered(service.Port(), Repeating(c.first, c.piece, kBound));
        EXPECT_EQ(StatusOf(upload.answer), 413) << c.name << ": " << upload.answer.substr(0, 300);
        EXPECT_LT(upload.sent, kBound) << c.name;
    }
    W3Client client(5000);
    ASSERT_TRUE(client.Connect(service.ServiceBase(), {}, {}, kServiceAgent));
    client.AddPostArgument(BuildVersionInfo());
    ASSERT_TRUE(client.Request("mcg/mcg"));
    EXPECT_EQ(client.QueryStatus(), 2);
}

// Sends every connection the next byte of an endless head whenever 50 ms pass without
// an answer, until each one has its answer or 200 rounds have gone by.
void TrickleHeads(const std::vector<std::unique_ptr<RawConnection>>& connections, std::vector<std::string>& answers) {
    const std::string requestLine = "POST /mcg/mcg HTTP/1.0\r\nX-Slow: ";
    std::vector<std::size_t> sent(connections.size(), 0);
    std::vector<bool> done(connections.size(), false);
    for (int round = 0; round < 200 && std::count(done.begin(), done.end(), false) > 0; ++round) {
        std::vector<pollfd> waits;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (done[i]) continue;
            waits.push_back({connections[i]->Fd(), POLLIN, 0});
            which.push_back(i);
        }
        ::poll(waits.data(), waits.size(), 50);
        for (std::size_t k = 0; k < waits.size(); ++k) {
            const std::size_t i = which[k];
            if (waits[k].revents != 0) {
                answers[i] = connections[i]->ReadToEnd();
                done[i] = true;
                continue;
            }
            const char byte = sent[i] < requestLine.size() ? requestLine[sent[i]] : 'a';
            ++sent[i];
            ::send(connections[i]->Fd(), &byte, 1, MSG_NOSIGNAL);
        }
    }
}

TEST(DevServerHeads, SlowHeadsAreCutAtTheDeadlineSoOthersAreServed) {
    ServerOptions options;
    options.workerThreads = 2;
    options.headDeadline = std::chrono::milliseconds(200);
    LocalService service(options);
    ASSERT_TRUE(service.Started()) << service.Error();

    // More slow clients than workers, connected first, so the normal request waits behind
    // them. Each read they cause is quick; only their whole head is late.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 2 * options.workerThreads; ++i) {
        slow.push_back(std::make_unique<RawConnection>(service.Port()));
        ASSERT_TRUE(slow.back()->Connected());
    }
    std::vector<std::string> answers(slow.size());
    std::thread trickle([&] { TrickleHeads(slow, answers); });

    W3Client client(10'000);
    bool served = client.Connect(service.ServiceBase(), {}, {}, kServiceAgent);
    client.AddPostArgument(BuildVersionInfo());
    served = served && client.Request("mcg/mcg");
    const int status = client.QueryStatus();
    trickle.join();

    EXPECT_TRUE(served);
    EXPECT_EQ(status, 2);
    for (const std::string& answer : answers) {
        EXPECT_EQ(StatusOf(answer), 408) << answer;
        EXPECT_EQ(BodyOf(answer), R"(<response failed="true"/>)");
    }
}

TEST(DevServerHeads, SilentTlsHandshakeIsCutAtTheDeadline) {
    relaystrip::test::TempDir dir;
    ServerOptions options;
    options.tlsCertificate = dir / "cert.pem";
    options.tlsKey = dir / "key.pem";
    ASSERT_TRUE(devservice::WriteSelfSignedCertificate(options.tlsCertificate, options.tlsKey, nullptr));
    options.workerThreads = 1;
    // Long enough for a client to load its trusted certificates and shake hands.
    options.headDeadline = std::chrono::milliseconds(1000);
    LocalService service(options);
    ASSERT_TRUE(service.Started()) << service.Error();

    // Connected first and never says a word, so the one worker takes it first.
    RawConnection silent(service.Port());
    ASSERT_TRUE(silent.Connected());
    W3Client::SetExtraCertificateFile(options.tlsCertificate);
    W3Client client(5000);  // well below the wait for any single read
    ASSERT_TRUE(client.Connect(service.ServiceBase(), {}, {}, kServiceAgent));
    client.AddPostArgument(BuildVersionInfo());
    const bool served = client.Request("mcg/mcg");
    W3Client::SetExtraCertificateFile({});
    EXPECT_TRUE(served);
    EXPECT_EQ(client.QueryStatus(), 2);
}

TEST(DevServerHeads, HeadIsHeldToItsSize) {
    LocalService service;
    ASSERT_TRUE(service.Started()) << service.Error();
    const std::string body = BuildVersionInfo();
    struct Case {
        const char* name;
        std::size_t headerBytes;
        int status;
    };
    const Case cases[] = {{"many headers inside the limit", 60 * 1024, 200},
                          {"headers past the limit", 100 * 1024, 431}};
    for (const Case& c : cases) {
        std::string request = "POST /mcg/mcg HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        while (request.size() < c.headerBytes) request += "X-Pad: " + std::string(1000, 'a') + "\r\n";
        request += "\r\n" + body;
        EXPECT_EQ(StatusOf(Exchange(service.Port(), request)), c.status) << c.name;
    }
}

}  // namespace
