/*
 * Tests the local socket endpoints and the runtime folder choice on real files and sockets. Each
 * endpoint puts a socket file in a private folder named after the text passed to Open.
 * SendToFirstEndpoint connects to the first file that EndpointFiles lists, while ServeOne plays
 * the receiving side on the test thread and the sender runs on another. Tests that need another
 * user or a private /tmp run as root, fork a child and read the outcome from its exit status.
 */
#include "platform/ipc/local_endpoint.h"

#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/copy_data_sender.h"
#include "platform/paths/paths.h"
#include "tests/support/temp_dir.h"

namespace ipc = platform::ipc;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

namespace {

constexpr std::string_view kText = "Fennick2_Caption";

// Serves one connection on the endpoint: reads a frame, answers with the given number.
std::u16string ServeOne(ipc::LocalEndpoint& endpoint, std::uint32_t answer) {
    // A timeout of -1 waits until a connection is pending, so AcceptSameUser does not find an
    // empty queue.
    pollfd waiting{endpoint.Fd(), POLLIN, 0};
    ::poll(&waiting, 1, -1);
    // A negative descriptor means the peer was refused or the accept failed; no answer is sent
    // then.
    const int fd = endpoint.AcceptSameUser();
    if (fd < 0) {
        return u"<refused>";
    }
    ipc::FrameReader reader;
    std::uint8_t buffer[512];
    // Reads until the frame is complete or refused, or until the peer closes or recv fails.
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
    // The answer goes back as a 4-byte number whatever the frame was, and MSG_NOSIGNAL keeps a
    // closed peer from raising SIGPIPE.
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
        // Only the owner may read, write or search the folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(path.parent_path().filename(), "Fennick2_Caption");
    }
    // Leaving the scope destroys the endpoint, which removes its socket file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(LocalEndpoint, SenderReachesTheFirstOpenedEndpointAndGetsItsAnswer) {
    ipc::LocalEndpoint first;
    ipc::LocalEndpoint second;
    ASSERT_TRUE(first.Open(kText));
    ASSERT_TRUE(second.Open(kText));
    // The first opened endpoint is listed first, so the send goes to it and second is never
    // served.
    ASSERT_EQ(ipc::EndpointFiles(kText).front(), first.Path());

    ipc::SendResult result;
    // The send runs on its own thread so that ServeOne can accept and answer on this one.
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
        // Moving the file aside before Close keeps it from being removed; moving it back leaves a
        // socket file with no listener, made before live's.
        std::filesystem::rename(stale, keep);
        gone.Close();
        std::filesystem::rename(keep, stale);
    }
    // The stale file is listed first, so the send must pass over it to reach live and must delete
    // it.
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
    // An endpoint exists here, so TooLong comes from the length alone.
    EXPECT_EQ(ipc::SendToFirstEndpoint(kText, tooLong).status, ipc::SendStatus::TooLong);
}

TEST(LocalEndpoint, FolderThatIsALinkOrOpenToOthersIsRefused) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    TempDir elsewhere;
    // With the runtime folder redirected, a link in place of the endpoint folder's parent must be
    // refused with an error set.
    std::filesystem::create_directory_symlink(elsewhere.Path(), runtime.Path() / "relaystrip");
    std::error_code error;
    EXPECT_TRUE(ipc::EndpointFolder(kText, error).empty());
    EXPECT_TRUE(error);

    std::filesystem::remove(runtime.Path() / "relaystrip");
    std::filesystem::create_directory(runtime.Path() / "relaystrip");
    // A real folder open to everyone (0777) is refused as well, and Open reports why.
    std::filesystem::permissions(runtime.Path() / "relaystrip", std::filesystem::perms::all);
    EXPECT_TRUE(ipc::EndpointFolder(kText, error).empty());
    ipc::LocalEndpoint endpoint;
    EXPECT_FALSE(endpoint.Open(kText));
    EXPECT_NE(endpoint.ErrorText().find("cannot be used"), std::string::npos);

    // A name that would climb out of the runtime folder gives no folder either.
    EXPECT_TRUE(ipc::EndpointFolder("../escape", error).empty());
}

TEST(RuntimeFolder, SharedNameIsUsedOnlyWhenItIsOurPrivateFolder) {
    namespace fs = std::filesystem;
    const uid_t me = ::geteuid();
    struct Case {
        const char* name;
        std::function<void(const fs::path& shared, const fs::path& scratch)> prepare;
        bool sharedChosen;
    };
    // The shared folder is taken only when missing or when it is a plain folder of ours with mode
    // exactly 0700. Group read (0750), a link even to a private folder, or a file sends the choice
    // to own.
    const std::vector<Case> cases = {
        {"missing: made private", [](const fs::path&, const fs::path&) {}, true},
        {"already ours and private",
         [](const fs::path& shared, const fs::path&) { ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0); }, true},
        {"ours but open to others",
         [](const fs::path& shared, const fs::path&) {
             ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
         },
         false},
        {"ours but readable by the group",
         [](const fs::path& shared, const fs::path&) {
             ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(shared.c_str(), 0750), 0);
         },
         false},
        {"a link to a private folder",
         [](const fs::path& shared, const fs::path& scratch) {
             ASSERT_EQ(::mkdir((scratch / "target").c_str(), 0700), 0);
             fs::create_directory_symlink(scratch / "target", shared);
         },
         false},
        {"a file", [](const fs::path& shared, const fs::path&) { relaystrip::test::WriteFileBytes(shared, "x"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const fs::path shared = scratch / "relaystrip-shared";
        const fs::path own = scratch / "own";
        c.prepare(shared, scratch.Path());
        std::error_code error;
        const fs::path chosen = platform::paths::ChooseRuntimeFallback(shared, own, me, error);
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(chosen, c.sharedChosen ? shared : own);
        struct stat info{};
        // Uses lstat, so a chosen link would show as a link rather than as its target folder.
        ASSERT_EQ(::lstat(chosen.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Whatever was chosen must end up a 0700 folder owned by this user, with no error.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, me);
    }
}

TEST(RuntimeFolder, FoldersOfAnotherOwnerAreRefused) {
    // A folder of another user cannot be made without root; the owner asked for stands in.
    TempDir scratch;
    const auto shared = scratch / "shared";
    const auto own = scratch / "own";
    std::error_code error;
    EXPECT_TRUE(platform::paths::PrivateFolder(shared, ::geteuid(), error)) << error.message();
    // The same folder, checked for uid + 1, fails because that uid is not its owner.
    EXPECT_FALSE(platform::paths::PrivateFolder(shared, ::geteuid() + 1, error));
    EXPECT_EQ(error, std::make_error_code(std::errc::permission_denied));
    // Neither folder can pass as owned by uid + 1, so no path is chosen and the same error is set.
    EXPECT_TRUE(platform::paths::ChooseRuntimeFallback(shared, own, ::geteuid() + 1, error).empty());
    EXPECT_EQ(error, std::make_error_code(std::errc::permission_denied));
}

// Another local user made this user's folder under /tmp first. Needs root to give the
// folder away and to put a /tmp of its own under a child process.
TEST(RuntimeFolder, EndpointsStillOpenWhenAnotherUserTookTheSharedName) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
    };
    // Two cases give the shared name to uid 65534 and one keeps it ours but open to all. Each must
    // send the endpoint to the runtime folder under XDG_CACHE_HOME.
    for (const Case& c : {Case{"another user's private folder", 65534, 0700}, Case{"another user's open folder", 65534, 0777},
                          Case{"our folder open to everyone", ::geteuid(), 0777}}) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // A new mount namespace with recursive private propagation keeps the tmpfs on /tmp from
        // reaching the parent's mounts. Exit 20 marks a host where this cannot be done, and the
        // parent skips on it.
        if (child == 0) {
            // A /tmp of this child's own, so that the machine's one is never touched.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
                ::_exit(20);
            }
            const std::string shared = "/tmp/relaystrip-" + std::to_string(::getuid());
            // Exit 21 means the planted shared folder or the home for XDG_CACHE_HOME could not be
            // made.
            if (::mkdir(shared.c_str(), c.mode) != 0 || ::chmod(shared.c_str(), c.mode) != 0 ||
                ::chown(shared.c_str(), c.owner, c.owner) != 0 || ::mkdir("/tmp/home", 0700) != 0) {
                ::_exit(21);
            }
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("XDG_CACHE_HOME", "/tmp/home/cache", 1);
            // With XDG_RUNTIME_DIR unset and the shared /tmp name unusable, Open must fall back
            // under the cache folder. Exits 1 to 3 mark which check failed, and 4 means
            // EndpointFiles lists anything but this endpoint.
            ipc::LocalEndpoint endpoint;
            if (!endpoint.Open(kText)) {
                ::_exit(1);
            }
            // rfind with position 0 is a prefix test.
            if (endpoint.Path().string().rfind("/tmp/home/cache/relaystrip-runtime/relaystrip/", 0) != 0) {
                ::_exit(2);
            }
            struct stat info{};
            if (::stat("/tmp/home/cache/relaystrip-runtime", &info) != 0 || (info.st_mode & 0777) != 0700) {
                ::_exit(3);
            }
            ::_exit(ipc::EndpointFiles(kText) == std::vector<std::filesystem::path>{endpoint.Path()} ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit 20 comes only from the namespace and mount setup, not from the endpoint checks.
        if (WEXITSTATUS(status) == 20) {
            GTEST_SKIP() << "no mount namespace here";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Root opens the endpoint, a child dropped to uid 65534 connects and sends a frame, and
// AcceptSameUser must refuse it with -1.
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
        // The walk opens each folder from the socket's up to the one named runtime, or to the root
        // if none is.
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
        // The gid is set first, because once the uid is dropped setgid is no longer permitted;
        // exit 10 marks that failure.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most size - 1 bytes leaves the zeroed last byte as the terminator.
        std::strncpy(address.sun_path, endpoint.Path().c_str(), sizeof address.sun_path - 1);
        // Exit 11 means the socket could not be reached even with the folders opened and the
        // socket at 0777.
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
    // The mark comes only after connect and send, so the connection is pending when AcceptSameUser
    // runs; if the child exits first, read returns 0 and the assertion fails.
    ASSERT_EQ(::read(connected[0], &mark, 1), 1);
    ::close(connected[0]);
    EXPECT_EQ(endpoint.AcceptSameUser(), -1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 0 means the child saw the connection closed or reset without an answer, while 12 means
    // an answer arrived.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
