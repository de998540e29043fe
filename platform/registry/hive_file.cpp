#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace platform::registry::detail {

namespace {

using std::filesystem::perms;

constexpr perms kUserHiveMode = perms::owner_read | perms::owner_write;
constexpr perms kUserFolderMode = perms::owner_all;
constexpr perms kMachineHiveMode = kUserHiveMode | perms::group_read | perms::others_read;
constexpr perms kMachineFolderMode =
    perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;

// Every SQLite database starts with these 16 bytes, in a header of 100.
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr std::size_t kSqliteHeaderSize = 100;

struct HiveFailure {
    Status status = kSuccess;
    std::filesystem::path path;
};

thread_local HiveFailure t_lastFailure;

std::filesystem::path FromEnvOr(const char* name, const std::filesystem::path& fallback, bool& fromEnv) {
    const char* value = std::getenv(name);
    fromEnv = value != nullptr && *value != '\0';
    return fromEnv ? std::filesystem::path(value) : fallback;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

Status FromErrno(int error, const std::filesystem::path& path) {
    if (error == ENOENT || error == ENOTDIR) {
        return RecordHiveFailure(kPathNotFound, path);
    }
    return kAccessDenied;
}

// Drops group and other access; a file of another owner is left as it is (chmod refuses).
void RemoveSharedAccess(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        ::chmod(path.c_str(), info.st_mode & 0700);
    }
}

void TightenUserHive(const HiveLocation& location) {
    RemoveSharedAccess(location.path);
    RemoveSharedAccess(location.path.string() + "-wal");
    RemoveSharedAccess(location.path.string() + "-shm");
    if (location.isDefault) {
        // The default folder is ours alone; a folder named by the variable is the user's
        // business (it may be their home folder).
        ::chmod(FolderOf(location.path).c_str(), static_cast<mode_t>(kUserFolderMode));
    }
}

// An empty file is a hive not yet written; anything else must at least carry the SQLite
// header, so that SQLite is never let loose on a file that was something else.
Status CheckHeader(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FromErrno(errno, path);
    }
    std::array<char, kSqliteHeaderSize> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        ssize_t n = ::read(fd, header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got == 0) {
        return kSuccess;
    }
    if (got < header.size() || std::memcmp(header.data(), kSqliteMagic, sizeof kSqliteMagic) != 0) {
        return RecordHiveFailure(kNotRegistryFile, path);
    }
    return kSuccess;
}

Status PrepareFolder(const HiveLocation& location) {
    const std::filesystem::path folder = FolderOf(location.path);
    if (location.isDefault) {
        std::error_code error;
        if (!paths::CreateFolders(folder, location.kind == HiveKind::User ? kUserFolderMode : kMachineFolderMode,
                                  error)) {
            return FromErrno(error.value(), location.path);
        }
        if (location.kind == HiveKind::User) {
            ::chmod(folder.c_str(), static_cast<mode_t>(kUserFolderMode));
        }
        return kSuccess;
    }
    // A folder named by the variable is never made here: a mistyped name would otherwise
    // scatter hives into new folders.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return FromErrno(errno, location.path);
    }
    return S_ISDIR(info.st_mode) ? kSuccess : RecordHiveFailure(kPathNotFound, location.path);
}

}  // namespace

HiveLocation LocateHive(Root root) {
    HiveLocation location;
    bool fromEnv = false;
    if (root == Root::CurrentUser) {
        location.kind = HiveKind::User;
        location.path =
            FromEnvOr("ORLIX_USER_HIVE", paths::ConfigFolder() / "orlix-software" / "user-registry.db", fromEnv);
    } else {
        location.kind = HiveKind::Machine;
        location.path = FromEnvOr("ORLIX_MACHINE_HIVE", "/var/lib/orlix-software/machine-registry.db", fromEnv);
    }
    location.isDefault = !fromEnv;
    return location;
}

Status PrepareHiveFile(const HiveLocation& location) {
    const std::filesystem::path& path = location.path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return RecordHiveFailure(kNotRegistryFile, path);
        }
        if (location.kind == HiveKind::User) {
            TightenUserHive(location);
        }
        return CheckHeader(path);
    }
    if (errno != ENOENT) {
        return FromErrno(errno, path);
    }
    if (Status status = PrepareFolder(location); status != kSuccess) {
        return status;
    }
    const perms mode = location.kind == HiveKind::User ? kUserHiveMode : kMachineHiveMode;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        if (errno == EEXIST) {  // another process made it meanwhile
            return PrepareHiveFile(location);
        }
        return FromErrno(errno, path);
    }
    // The umask must not widen a user hive's privacy nor hide the machine hive from users.
    int changed = ::fchmod(fd, static_cast<mode_t>(mode));
    ::close(fd);
    if (changed != 0) {
        ::unlink(path.c_str());
        return kAccessDenied;
    }
    return kSuccess;
}

Status RecordHiveFailure(Status status, const std::filesystem::path& path) {
    t_lastFailure = {status, path};
    return status;
}

void ForgetHiveFailure() { t_lastFailure = {}; }

}  // namespace platform::registry::detail

namespace platform::registry {

std::u16string HiveFailureText(Status status) {
    const auto& failure = detail::t_lastFailure;
    if (status != failure.status || failure.path.empty()) {
        return {};
    }
    const std::u16string name = codepage::Utf8ToUtf16(failure.path.string());
    if (status == kNotRegistryFile) {
        return u"The file \"" + name + u"\" is not a valid registry hive; it was left unchanged.";
    }
    if (status == kPathNotFound) {
        return u"The folder of the registry hive \"" + name + u"\" does not exist.";
    }
    return {};
}

}  // namespace platform::registry
