/*
 * Serves raw GET requests against a files folder laid out with a plain file, a subfolder, a link
 * pointing out of the folder, a link pointing inside it, and a FIFO. It expects only the plain
 * top-level file, named exactly, to come back, and every other case to get 404. It also checks
 * that a missing folder stops the service from starting with an error naming that path, and how
 * ContentTypeFor picks a type from the extension.
 */
#include "devservice/files_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/devservice/raw_client.h"

namespace {

using namespace devservice::test;

TEST(DevServerFiles, OnlyRegularFilesInTheFolderAreServedByTheirExactName) {
    relaystrip::test::TempDir root;
    const auto served = root / "served";
    std::filesystem::create_directories(served / "sub");
    relaystrip::test::WriteFileBytes(served / "pic.jpg", "picture bytes");
    relaystrip::test::WriteFileBytes(served / "sub" / "inner.jpg", "inner bytes");
    relaystrip::test::WriteFileBytes(root / "secret.txt", "secret bytes");
    // An absolute link to a file outside the served folder.
    std::filesystem::create_symlink(root / "secret.txt", served / "out.jpg");
    // A relative link whose target is a regular file in the same folder.
    std::filesystem::create_symlink("pic.jpg", served / "alias.jpg");
    // Opening a FIFO for reading blocks until a writer appears, so a server that opened it would
    // hang.
    ASSERT_EQ(::mkfifo((served / "pipe.jpg").c_str(), 0600), 0);

    devservice::ServerOptions options;
    options.filesFolder = served;
    LocalService service(options);
    ASSERT_TRUE(service.Started()) << service.Error();

    struct Case {
        const char* path;
        int status;
    };
    // clang-format off
    const Case cases[] = {
        {"pic.jpg", 200},
        {"pic.jpg%00.txt", 404},    // the file system would read only "pic.jpg"
        {"out.jpg", 404},           // a link out of the folder
        {"alias.jpg", 404},         // a link, even one that stays inside
        {"sub/inner.jpg", 404},     // only the folder itself is served
        {"sub%2Finner.jpg", 404},
        {"..%2Fsecret.txt", 404},
        {"%2E%2E/secret.txt", 404},
        {"pipe.jpg", 404},          // no wait for a writer that never comes
        {"PIC.JPG", 404},
        {"", 404},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Exchange sends the path bytes exactly as written, so percent-encoded NULs, slashes and
        // dots reach the server undecoded.
        const std::string answer = Exchange(service.Port(), "GET /files/" + std::string(c.path) + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(StatusOf(answer), c.status) << c.path;
        // Every file written contains "bytes". Finding that word in the answer therefore shows
        // file content leaked, and that must happen exactly when the status is 200.
        EXPECT_EQ(answer.find("bytes") != std::string::npos, c.status == 200) << c.path << ": " << answer;
    }
    // A query string is ignored for the lookup, and the content type follows the .jpg extension.
    const std::string picture = Exchange(service.Port(), "GET /files/pic.jpg?size=1 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(BodyOf(picture), "picture bytes");
    EXPECT_NE(picture.find("\r\nContent-Type: image/jpeg\r\n"), std::string::npos) << picture;
}

TEST(DevServerFiles, MissingFolderIsRefusedAtStart) {
    relaystrip::test::TempDir root;
    devservice::ServerOptions options;
    options.filesFolder = root / "absent";
    LocalService service(options);
    EXPECT_FALSE(service.Started());
    // The error names the missing folder.
    EXPECT_NE(service.Error().find((root / "absent").string()), std::string::npos) << service.Error();
}

TEST(ContentTypeFor, FollowsTheExtensionInAnyCase) {
    EXPECT_EQ(devservice::ContentTypeFor("a.JPG"), "image/jpeg");
    EXPECT_EQ(devservice::ContentTypeFor("a.gif"), "image/gif");
    EXPECT_EQ(devservice::ContentTypeFor("Setup_2_1.exe"), "application/octet-stream");
    // A name with no dot gets the generic type, even when the name itself matches an extension.
    EXPECT_EQ(devservice::ContentTypeFor("jpg"), "application/octet-stream");
}

}  // namespace
