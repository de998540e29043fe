/*
 * Resolves per-user folders from XDG variables, with fallbacks under the home folder, and makes
 * folders with exact modes. RuntimeFolder prefers the session's runtime folder. Otherwise it tries
 * a predictable name under /tmp and then a cache subfolder, and PrivateFolder's owner and mode
 * checks must accept either. CreateFolders makes missing parents first and chmods each new folder,
 * so the umask cannot change its mode. JoinWindowsStyle turns a backslash path into segments under
 * a base.
 */
#include "platform/paths/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/codepage/codepage.h"

namespace platform::paths {

namespace {

std::filesystem::path HomeFolder() {
    // An empty HOME counts as unset; next comes the password entry of the real user id, and last
    // /tmp.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/tmp";
}

std::filesystem::path FromEnvOr(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    // The XDG rules ignore relative values.
    if (value != nullptr && *value == '/') {
        return value;
    }
    return fallback;
}

}  // namespace

std::filesystem::path AppDataFolder() { return FromEnvOr("XDG_DATA_HOME", HomeFolder() / ".local" / "share"); }

std::filesystem::path ConfigFolder() { return FromEnvOr("XDG_CONFIG_HOME", HomeFolder() / ".config"); }

std::filesystem::path RuntimeFolder(std::error_code& error) {
    error.clear();
    // Like FromEnvOr, a relative value is ignored. The session folder is returned as given,
    // without PrivateFolder's checks.
    if (const char* session = std::getenv("XDG_RUNTIME_DIR"); session != nullptr && *session == '/') {
        return session;
    }
    // The name under /tmp is predictable: another user who makes it first must not be
    // able to keep this user's endpoints from opening, nor listen in their place.
    const std::filesystem::path shared = std::filesystem::path("/tmp") / ("relaystrip-" + std::to_string(::getuid()));
    const std::filesystem::path cache = FromEnvOr("XDG_CACHE_HOME", HomeFolder() / ".cache");
    // Missing parts of the cache path are made 0700, so that own's parent exists for
    // PrivateFolder.
    if (!CreateFolders(cache, std::filesystem::perms::owner_all, error)) {
        // The shared name may still serve; the cache folder is only its stand-in.
        error.clear();
    }
    return ChooseRuntimeFallback(shared, cache / "relaystrip-runtime", ::geteuid(), error);
}

std::filesystem::path ChooseRuntimeFallback(const std::filesystem::path& shared, const std::filesystem::path& own,
                                            uid_t owner, std::error_code& error) {
    error.clear();
    // Each attempt clears error first, so on failure only own's reason is left.
    if (PrivateFolder(shared, owner, error)) {
        return shared;
    }
    if (PrivateFolder(own, owner, error)) {
        return own;
    }
    return {};
}

bool PrivateFolder(const std::filesystem::path& folder, uid_t owner, std::error_code& error) {
    error.clear();
    // mkdir never replaces an existing entry. On EEXIST, the checks below judge whatever is
    // already there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    struct stat info {};
    // lstat, unlike stat, does not follow a link, so a symbolic link is seen and refused rather
    // than its target.
    if (::lstat(folder.c_str(), &info) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // 077 covers the group and other bits; for example, mode 0750 leaves 050 and is refused.
    if (info.st_uid != owner || (info.st_mode & 077) != 0) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    return true;
}

std::filesystem::path JoinWindowsStyle(const std::filesystem::path& base, std::u16string_view relative) {
    std::filesystem::path result = base;
    std::string text = codepage::Utf16ToUtf8(relative);
    std::size_t start = 0;
    // <= handles the segment after the last separator. For "\a\b\", the segments "", "a", "b" and
    // "" give base/a/b, with the empty ones skipped.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string segment = text.substr(start, end - start);
        if (!segment.empty() && segment != "." && segment != "..") {
            result /= segment;
        }
        start = end + 1;
    }
    return result;
}

bool CreateFolders(const std::filesystem::path& folder, std::filesystem::perms mode, std::error_code& error) {
    error.clear();
    if (folder.empty()) {
        return true;
    }
    struct stat info {};
    // stat follows links, so a link to a folder counts as an existing folder.
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            error = std::make_error_code(std::errc::not_a_directory);
            return false;
        }
        return true;
    }
    if (errno != ENOENT) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // parent_path() != folder stops the recursion at the root, whose parent is itself.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !CreateFolders(folder.parent_path(), mode, error)) {
        return false;
    }
    const auto bits = static_cast<mode_t>(mode);
    if (::mkdir(folder.c_str(), bits) != 0) {
        if (errno == EEXIST) {  // made by another process meanwhile
            // The retry stats again, so an entry made meanwhile that is not a folder is still
            // refused.
            return CreateFolders(folder, mode, error);
        }
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // mkdir applied the umask; a folder made here must have exactly the mode asked for.
    if (::chmod(folder.c_str(), bits) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

}  // namespace platform::paths
