/*
 * Tests the page-message endpoint, a local-socket receiver whose handler gets decoded text and
 * whose sender gets a four-byte answer. Each test opens an endpoint on the test thread and runs
 * the client on a second thread through RunAgainstEventLoop, because the receiver needs the event
 * loop running. Well-formed messages go through SendToFirstEndpoint. Malformed frames are written
 * raw with SendRaw, to check that they get no answer and never reach the handler.
 */
#include "band/page_message_endpoint.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/copy_data_sender.h"

namespace ipc = platform::ipc;

namespace {

// Runs a blocking client on a thread of its own while the UI thread keeps its event loop
// going, as the receiver needs; returns once the client has finished.
template <class Client>
void RunAgainstEventLoop(Client client) {
    // done covers a client that finishes before exec is reached: exec is then skipped. A client
    // that finishes later has its quit posted, which exec delivers.
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::jthread thread([&] {
        client();
        done = true;
        // The quit is queued so that it runs on the loop's own thread; if exec has not started
        // yet, it waits in the queue.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done) {
        loop.exec();
    }
    thread.join();
    // This delivers whatever is still queued, such as a quit posted while exec was skipped.
    QCoreApplication::processEvents();
}

// A raw client: sends bytes, then reads until the receiver closes; the answer if one came.
std::optional<std::uint32_t> SendRaw(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                                     bool closeWriting) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy leaves room for a terminator in the zero-filled address.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // A failed connect reads the same as "no answer".
        return std::nullopt;
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Closing the write side gives the receiver end-of-file, so a short frame ends instead of
    // waiting for more bytes.
    if (closeWriting) {
        ::shutdown(fd, SHUT_WR);
    }
    std::uint8_t answer[4];
    std::size_t have = 0;
    ssize_t got;
    // recv returns 0 once the receiver closes, which ends the loop short of four bytes.
    while (have < 4 && (got = ::recv(fd, answer + have, 4 - have, 0)) > 0) {
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (have < 4) {
        return std::nullopt;
    }
    return ipc::GetNumber(answer);
}

TEST(PageMessageEndpoint, SenderGetsTrueAndTheHandlerTheText) {
    std::vector<std::u16string> received;
    CPageMessageEndpoint endpoint([&](const std::u16string& text) { received.push_back(text); });
    ASSERT_TRUE(endpoint.Open()) << endpoint.ErrorText();

    ipc::SendResult result;
    RunAgainstEventLoop([&] { result = ipc::SendToFirstEndpoint(ipc::kStripWindowText, u"|IMAGEURL|http://x/a.png"); });
    EXPECT_EQ(result.status, ipc::SendStatus::Answered);
    EXPECT_EQ(result.answer, ipc::kAnswerTrue);
    EXPECT_EQ(received, std::vector<std::u16string>{u"|IMAGEURL|http://x/a.png"});
}

TEST(PageMessageEndpoint, HostileFramesGetNoAnswerAndReachNoHandler) {
    int handled = 0;
    CPageMessageEndpoint endpoint([&](const std::u16string&) { ++handled; });
    ASSERT_TRUE(endpoint.Open());
    // huge has a length prefix of 0x7FFFFFFF and no body; odd has a prefix of 5 over five bytes,
    // an odd count for 16-bit text; unterminated has two code units with no closing zero;
    // truncated is a valid frame with its last three bytes cut off.
    std::vector<std::uint8_t> huge(4);
    ipc::PutNumber(0x7FFFFFFFu, huge.data());
    std::vector<std::uint8_t> odd(4);
    ipc::PutNumber(5, odd.data());
    odd.insert(odd.end(), {'a', 0, 'b', 0, 0});
    std::vector<std::uint8_t> unterminated(4);
    ipc::PutNumber(4, unterminated.data());
    unterminated.insert(unterminated.end(), {'a', 0, 'b', 0});
    std::vector<std::uint8_t> truncated = ipc::EncodeFrame(u"cut short");
    truncated.resize(truncated.size() - 3);

    for (const auto* bytes : {&huge, &odd, &unterminated, &truncated}) {
        // answer starts filled in, so the check proves that SendRaw really returned nullopt.
        std::optional<std::uint32_t> answer = 1;
        RunAgainstEventLoop([&] { answer = SendRaw(endpoint.Endpoint().Path(), *bytes, true); });
        EXPECT_FALSE(answer.has_value());
    }
    EXPECT_EQ(handled, 0);

    // The endpoint still serves a well-formed message afterwards.
    ipc::SendResult result;
    // After the bad frames, handled must rise from 0 to exactly 1.
    RunAgainstEventLoop([&] { result = ipc::SendToFirstEndpoint(ipc::kStripWindowText, u"fine"); });
    EXPECT_EQ(result.answer, ipc::kAnswerTrue);
    EXPECT_EQ(handled, 1);
}

TEST(PageMessageEndpoint, SocketFileGoesWithTheEndpoint) {
    std::filesystem::path path;
    {
        CPageMessageEndpoint endpoint([](const std::u16string&) {});
        ASSERT_TRUE(endpoint.Open());
        path = endpoint.Endpoint().Path();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The socket file is removed when the endpoint is destroyed.
    EXPECT_FALSE(std::filesystem::exists(path));
    QCoreApplication::processEvents();
}

}  // namespace
