/*
 * Serves single files out of one opened folder. Open keeps a descriptor of the folder, and Find
 * opens a name relative to that descriptor, never through a path. Find hands back a ServedFile
 * that owns the file's descriptor and its size, and ReadAt reads from any offset. ContentTypeFor
 * picks the type a name is sent with.
 */
#include "devservice/files_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/text/ascii_case.h"

namespace devservice {

namespace {

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

ServedFile::~ServedFile() { ::close(m_fd); }

// Calls pread until length bytes are in, a read returns 0 at end of file, or a read fails. pread
// uses no shared file position, so reads at different offsets can run side by side.
std::size_t ServedFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::unique_ptr<FilesFolder> FilesFolder::Open(const std::filesystem::path& folder, std::string* error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "cannot serve the folder " + folder.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<FilesFolder>(new FilesFolder(fd));
}

FilesFolder::~FilesFolder() { ::close(m_folderFd); }

std::unique_ptr<ServedFile> FilesFolder::Find(std::string_view name) const {
    if (!IsPlainName(name)) return nullptr;
    // Non-blocking, so that a named pipe put in the folder cannot hold the open.
    const int fd = ::openat(m_folderFd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Only regular files pass: a directory, pipe or device opened by this name is closed and not
    // served. The size is taken now, at open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ServedFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::string_view ContentTypeFor(std::string_view name) {
    struct Type {
        std::string_view extension;
        std::string_view contentType;
    };
    static constexpr Type kTypes[] = {
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},
        {".gif", "image/gif"},  {".bmp", "image/bmp"},   {".txt", "text/plain"},
        {".htm", "text/html"},  {".html", "text/html"},  {".xml", "text/xml"},
    };
    // The suffix is matched ignoring ASCII case, and the first table hit wins. "PHOTO.JPG" gives
    // image/jpeg, and a name with no listed ending gives application/octet-stream.
    for (const Type& type : kTypes) {
        if (name.size() >= type.extension.size() &&
            platform::text::EqualsIgnoringAsciiCase(name.substr(name.size() - type.extension.size()), type.extension)) {
            return type.contentType;
        }
    }
    return "application/octet-stream";
}

}  // namespace devservice
