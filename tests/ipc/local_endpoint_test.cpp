#include "platform/ipc/local_endpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/copy_data_sender.h"
#include "tests/support/temp_dir.h"

namespace ipc = platform::ipc;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

constexpr std::string_view kText = "Fennick2_Caption";

// Serves one connection on the endpoint: reads a frame, answers with the given number.
std::u16string ServeOne(ipc::LocalEndpoint& endpoint, std::uint32_t answer) {
    pollfd waiting{endpoint.Fd(), POLLIN, 0};
    ::poll(&waiting, 1, -1);
    const int fd = endpoint.AcceptSameUser();
    if (fd < 0) {
        return u"<refused>";
    }
    ipc::FrameReader reader;
    std::uint8_t buffer[512];
    while (reader.Current() == ipc::FrameReader::State::NeedMore) {
        pollfd readable{fd, POLLIN, 0};
        ::poll(&readable, 1, -1);
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
    std::uint8_t reply[4];
    ipc::PutNumber(answer, reply);
    ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
    ::close(fd);
    return reader.Current() == ipc::FrameReader::State::Complete ? reader.Text() : u"<bad frame>";
}

TEST(LocalEndpoint, SocketFileLivesInAPrivateFolderAndGoesWithTheEndpoint) {
    std::filesystem::path path;
    {
        ipc::LocalEndpoint endpoint;
        ASSERT_TRUE(endpoint.Open(kText)) << endpoint.ErrorText();
        path = endpoint.Path();
        ASSERT_TRUE(std::filesystem::is_socket(path));
        struct stat info{};
        ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(path.parent_path().filename(), "Fennick2_Caption");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LocalEndpoint, SenderReachesTheFirstOpenedEndpointAndGetsItsAnswer) {
    ipc::LocalEndpoint first;
    ipc::LocalEndpoint second;
    ASSERT_TRUE(first.Open(kText));
    ASSERT_TRUE(second.Open(kText));
    ASSERT_EQ(ipc::EndpointFiles(kText).front(), first.Path());

    ipc::SendResult result;
    std::jthread sender([&] { result = ipc::SendToFirstEndpoint(kText, u"hello"); });
    EXPECT_EQ(ServeOne(first, ipc::kAnswerTrue), u"hello");
    sender.join();
    EXPECT_EQ(result.status, ipc::SendStatus::Answered);
    EXPECT_EQ(result.answer, ipc::kAnswerTrue);
}

TEST(LocalEndpoint, EndpointLeftByAnEndedStripIsSkippedAndRemoved) {
    ipc::LocalEndpoint live;
    std::filesystem::path stale;
    {
        // A socket file whose listener is gone, older than the live one.
        ipc::LocalEndpoint gone;
        ASSERT_TRUE(gone.Open(kText));
        stale = gone.Path();
        ASSERT_TRUE(live.Open(kText));
        std::filesystem::path keep = stale.string() + ".keep";
        std::filesystem::rename(stale, keep);
        gone.Close();
        std::filesystem::rename(keep, stale);
    }
    ASSERT_EQ(ipc::EndpointFiles(kText).front(), stale);
    ipc::SendResult result;
    std::jthread sender([&] { result = ipc::SendToFirstEndpoint(kText, u"x"); });
    EXPECT_EQ(ServeOne(live, 7), u"x");
    sender.join();
    EXPECT_EQ(result.answer, 7u);
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(LocalEndpoint, NoEndpointAndTooLongTextAreToldApart) {
    EXPECT_EQ(ipc::SendToFirstEndpoint("Nobody_Listens", u"x").status, ipc::SendStatus::NoEndpoint);
    ipc::LocalEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(kText));
    const std::u16string tooLong(ipc::kMaxMessageCharacters + 1, u'x');
    EXPECT_EQ(ipc::SendToFirstEndpoint(kText, tooLong).status, ipc::SendStatus::TooLong);
}

TEST(LocalEndpoint, FolderThatIsALinkOrOpenToOthersIsRefused) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    TempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.Path(), runtime.Path() / "relaystrip");
    std::error_code error;
    EXPECT_TRUE(ipc::EndpointFolder(kText, error).empty());
    EXPECT_TRUE(error);

    std::filesystem::remove(runtime.Path() / "relaystrip");
    std::filesystem::create_directory(runtime.Path() / "relaystrip");
    std::filesystem::permissions(runtime.Path() / "relaystrip", std::filesystem::perms::all);
    EXPECT_TRUE(ipc::EndpointFolder(kText, error).empty());
    ipc::LocalEndpoint endpoint;
    EXPECT_FALSE(endpoint.Open(kText));
    EXPECT_NE(endpoint.ErrorText().find("cannot be used"), std::string::npos);

    EXPECT_TRUE(ipc::EndpointFolder("../escape", error).empty());
}

TEST(LocalEndpoint, PeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a peer as another user";
    }
    ipc::LocalEndpoint endpoint;
    ASSERT_TRUE(endpoint.Open(kText));
    // The folders would stop the other user before the socket does; open them so that
    // the peer check itself is what refuses.
    for (auto folder = endpoint.Path().parent_path(); folder != folder.root_path(); folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
        if (folder.filename() == "runtime") {
            break;
        }
    }
    ::chmod(relaystrip::test::TestHome().c_str(), 0755);
    ::chmod(endpoint.Path().c_str(), 0777);
    const auto frame = ipc::EncodeFrame(u"from another user");

    int connected[2];
    ASSERT_EQ(::pipe(connected), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(connected[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, endpoint.Path().c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(11);
        }
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::write(connected[1], "c", 1);
        std::uint8_t answer[4];
        // The receiver closes (or resets) without answering.
        ::_exit(::recv(fd, answer, sizeof answer, 0) <= 0 ? 0 : 12);
    }
    ::close(connected[1]);
    char mark = 0;
    ASSERT_EQ(::read(connected[0], &mark, 1), 1);
    ::close(connected[0]);
    EXPECT_EQ(endpoint.AcceptSameUser(), -1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
