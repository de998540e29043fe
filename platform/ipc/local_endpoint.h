#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Local endpoints named by a window text, as a strip window was found by its text: each
// strip listens on an AF_UNIX stream socket in "<runtime>/relaystrip/<window text>/",
// where <runtime> is $XDG_RUNTIME_DIR or a private folder of the user's (see
// paths::RuntimeFolder). Only the user can open these folders, and a receiver also
// checks the peer's user id.
namespace platform::ipc {

// The window text of the toolbar strip, which the page applet looks for.
inline constexpr std::string_view kStripWindowText = "Fennick2_Caption";

// The endpoints' folder, made 0700 when missing. Refused (with the reason in error) when
// a part of it is a symbolic link, is not a folder, belongs to another user or is open
// to group or others.
std::filesystem::path EndpointFolder(std::string_view windowText, std::error_code& error);

// The socket files of a window text, oldest first: file names start with the creation
// time, so the first one is the endpoint that was opened first.
std::vector<std::filesystem::path> EndpointFiles(std::string_view windowText);

// Whether the process at the other end of a connected socket runs as this user.
bool PeerIsSameUser(int socketFd);

// A listening endpoint: a non-blocking socket file that goes when the object goes.
class LocalEndpoint {
public:
    LocalEndpoint() = default;
    ~LocalEndpoint();
    LocalEndpoint(const LocalEndpoint&) = delete;
    LocalEndpoint& operator=(const LocalEndpoint&) = delete;

    // False with a sentence in ErrorText() when the folder or the socket cannot be made.
    bool Open(std::string_view windowText);
    void Close();

    int Fd() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }
    const std::string& ErrorText() const { return m_error; }

    // The next waiting connection, non-blocking and close-on-exec, from a peer of this
    // user; -1 when none waits. Connections from other users are closed here.
    int AcceptSameUser();

private:
    int m_fd = -1;
    std::filesystem::path m_path;
    std::string m_error;
};

}  // namespace platform::ipc
