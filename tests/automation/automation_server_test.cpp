/*
 * Tests the automation server over a real Unix-domain socket: a client connects, sends raw bytes,
 * optionally shuts its sending side, and the test then lets the server serve exactly one
 * connection with a recording handler before reading any answer. Well-formed frames must reach the
 * handler once and be answered with its number. Malformed, oversized or truncated frames, a silent
 * peer and a peer of another user must all end as Refused, with no answer and no handler call. A
 * refusal must not stop the server answering the next good request.
 */
#include "platform/automation/automation_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/ipc/copy_data_frame.h"
#include "tests/automation/automation_test_support.h"

namespace automation = platform::automation;
namespace ipc = platform::ipc;
namespace shell = platform::shell;

namespace {

using Bytes = std::vector<std::uint8_t>;

int ConnectTo(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and at most size-1 bytes are copied, so sun_path always ends
    // in a NUL. A longer path is silently cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A failed socket() leaves fd at -1, so connect fails too and the function still returns -1.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Bytes Frame(std::u16string_view text) { return ipc::EncodeFrame(text); }

// Builds only the length header with no payload, so cases can claim a byte count that the bytes
// after it do not match.
Bytes CountOnly(std::uint32_t count) {
    Bytes bytes(ipc::kCountBytes);
    ipc::PutNumber(count, bytes.data());
    return bytes;
}

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Served {
    automation::ServeOutcome outcome;
    // Empty when fewer than kCountBytes came back before the server closed.
    std::optional<std::uint32_t> answer;
    std::vector<shell::AutomationRequest> seen;
};

// Sends the bytes, ends the sending side, lets the server serve the one connection and
// reads what came back.
Served Exchange(automation::AutomationServer& server, const Bytes& bytes, bool closeSending = true) {
    const int fd = ConnectTo(server.Endpoint().Path());
    EXPECT_GE(fd, 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // With closeSending false the server sees a peer that neither sends more nor ends.
    if (closeSending) {
        ::shutdown(fd, SHUT_WR);
    }
    Served served{};
    // Starts at 6 so the first request is answered 7. The lambda is new for each exchange, so
    // every single-request exchange expects 7.
    std::uint32_t window = 6;
    served.outcome = server.ServeOne(
        [&](const shell::AutomationRequest& request) {
            served.seen.push_back(request);
            return ++window;
        },
        5000, 300);
    std::uint8_t answer[ipc::kCountBytes];
    // MSG_WAITALL waits for the full count or for the server to close; only a complete count is
    // taken as an answer.
    if (::recv(fd, answer, sizeof answer, MSG_WAITALL) == static_cast<ssize_t>(sizeof answer)) {
        served.answer = ipc::GetNumber(answer);
    }
    ::close(fd);
    return served;
}

TEST(AutomationServer, AnswersEachRequestFormWithTheHandlersNumber) {
    automationtest::StandInHostScope scope;
    automation::AutomationServer server;
    ASSERT_TRUE(server.Open()) << server.ErrorText();

    // A request is the command name and its fields, separated by line feeds.
    const Served opened = Exchange(server, Frame(u"NewWindow\nhttp://127.0.0.1:8080/demo.html"));
    EXPECT_EQ(opened.outcome, automation::ServeOutcome::Answered);
    EXPECT_EQ(opened.answer, 7u);
    ASSERT_EQ(opened.seen.size(), 1u);
    EXPECT_EQ(opened.seen[0].kind, shell::AutomationRequest::Kind::NewWindow);
    EXPECT_EQ(opened.seen[0].address, u"http://127.0.0.1:8080/demo.html");

    // A trailing line feed with nothing after it gives an empty address rather than a refusal.
    const Served blank = Exchange(server, Frame(u"NewWindow\n"));
    ASSERT_EQ(blank.seen.size(), 1u);
    EXPECT_EQ(blank.seen[0].address, u"");

    const Served band = Exchange(server, Frame(u"ShowBand\n3\n{669695bc-a811-4a9d-8cdf-ba8c795f261c}"));
    ASSERT_EQ(band.seen.size(), 1u);
    EXPECT_EQ(band.seen[0].window, 3u);
    // The CLSID was sent in lower case and its string form comes back in upper case, so parsing
    // accepts lower-case hex digits.
    EXPECT_EQ(platform::com::GuidToString(band.seen[0].band), "{669695BC-A811-4A9D-8CDF-BA8C795F261C}");
}

TEST(AutomationServer, HostileOrMalformedRequestsAreClosedWithoutAnswerOrEffect) {
    automationtest::StandInHostScope scope;
    automation::AutomationServer server;
    ASSERT_TRUE(server.Open()) << server.ErrorText();
    struct Case {
        const char* name;
        Bytes bytes;
        bool closeSending = true;
    };
    // The prefix plus kMaxAutomationAddressLength characters makes the address nine characters
    // longer than the limit.
    const std::u16string longAddress = u"NewWindow\nhttp://x/" + std::u16string(shell::kMaxAutomationAddressLength, u'a');
    // Each case must be refused alone. The same server serves every case in turn, so one that left
    // it stuck or half-read would also break the final well-formed request.
    const std::vector<Case> cases = {
        {"count over the cap", Joined(CountOnly(ipc::kMaxFrameBytes + 2), Bytes(64, 'A'))},
        {"count of 4 GiB", CountOnly(0xFFFFFFFFu)},
        {"odd byte count", Joined(CountOnly(3), {'N', 0, 0})},
        {"frame cut short", Joined(CountOnly(40), Bytes(10, 'A'))},
        {"count cut short", {0x10, 0x00}},
        {"nothing sent", {}},
        {"a second frame behind the first", Joined(Frame(u"Visible\n1"), Frame(u"Visible\n1"))},
        {"unknown command", Frame(u"Quit\n1")},
        {"command in other letter case", Frame(u"newwindow\nhttp://x/")},
        {"missing field", Frame(u"ShowBand\n1")},
        {"extra field", Frame(u"Visible\n1\n2")},
        {"window number 0", Frame(u"Visible\n0")},
        {"window number over 32 bits", Frame(u"Visible\n4294967296")},
        {"window number with a sign", Frame(u"Visible\n+1")},
        {"CLSID without braces", Frame(u"ShowBand\n1\n669695BC-A811-4A9D-8CDF-BA8C795F261C")},
        {"address with a space", Frame(u"NewWindow\nhttp://x/a b")},
        {"address with a line break inside", Frame(u"NewWindow\nhttp://x/\r")},
        {"address over the limit", Frame(longAddress)},
        {"silent peer that stays connected", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Served served = Exchange(server, c.bytes, c.closeSending);
        EXPECT_EQ(served.outcome, automation::ServeOutcome::Refused);
        EXPECT_FALSE(served.answer.has_value());
        EXPECT_TRUE(served.seen.empty());
    }
    // The server still answers the next well-formed request.
    EXPECT_EQ(Exchange(server, Frame(u"Visible\n2")).answer, 7u);
}

TEST(AutomationServer, WaitWithoutAnyConnectionEndsEmpty) {
    automationtest::StandInHostScope scope;
    automation::AutomationServer server;
    ASSERT_TRUE(server.Open()) << server.ErrorText();
    bool called = false;
    // The comma expression records the call and returns 1. With no client connected and a wait of
    // 0, ServeOne returns NoConnection without calling the handler.
    EXPECT_EQ(server.ServeOne([&](const shell::AutomationRequest&) { return called = true, 1u; }, 0),
              automation::ServeOutcome::NoConnection);
    EXPECT_FALSE(called);
}

TEST(AutomationServer, PeerOfAnotherUserIsRefused) {
    // Only root can switch the child to another user id.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a peer as another user";
    }
    automationtest::StandInHostScope scope;
    automation::AutomationServer server;
    ASSERT_TRUE(server.Open()) << server.ErrorText();
    // The private folders would stop the other user first; open them so that the
    // peer check itself is what refuses.
    for (auto folder = server.Endpoint().Path().parent_path(); folder != scope.Runtime().parent_path();
         folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
    }
    ::chmod(scope.Runtime().parent_path().c_str(), 0755);
    ::chmod(server.Endpoint().Path().c_str(), 0777);
    const Bytes frame = Frame(u"NewWindow\nhttp://x/");

    // The child writes one byte once it has sent its frame, so the parent's ServeOne starts only
    // after the connection is queued.
    int connected[2];
    ASSERT_EQ(::pipe(connected), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(connected[0]);
        // The group is changed first, because after setuid drops root the process may no longer
        // change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        const int fd = ConnectTo(server.Endpoint().Path());
        if (fd < 0) {
            ::_exit(11);
        }
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::write(connected[1], "c", 1);
        // Exit 0 means the server closed without answering; 10, 11 and 12 tell apart a failed user
        // switch, a failed connect and an answer that arrived.
        std::uint8_t answer[4];
        ::_exit(::recv(fd, answer, sizeof answer, 0) <= 0 ? 0 : 12);
    }
    ::close(connected[1]);
    char mark = 0;
    ASSERT_EQ(::read(connected[0], &mark, 1), 1);
    ::close(connected[0]);
    bool called = false;
    EXPECT_EQ(server.ServeOne([&](const shell::AutomationRequest&) { return called = true, 1u; }, 5000),
              automation::ServeOutcome::Refused);
    EXPECT_FALSE(called);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal fails here rather than passing as exit 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
