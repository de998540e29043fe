#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The folder the dev service serves under "/files/". Only a regular file directly in
// it is served, and only by its exact name: no subfolder, no symbolic link (it could
// point anywhere), no name with a NUL in it (the file system would read a shorter one).
namespace devservice {

class ServedFile {
public:
    ServedFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~ServedFile();
    ServedFile(const ServedFile&) = delete;
    ServedFile& operator=(const ServedFile&) = delete;

    std::uint64_t Size() const { return m_size; }
    // Up to `length` bytes from `offset`; fewer only at the end or on a read error.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const;

private:
    int m_fd;
    std::uint64_t m_size;
};

class FilesFolder {
public:
    static std::unique_ptr<FilesFolder> Open(const std::filesystem::path& folder, std::string* error);
    ~FilesFolder();
    FilesFolder(const FilesFolder&) = delete;
    FilesFolder& operator=(const FilesFolder&) = delete;

    // The file called `name` (as the address names it, already percent-decoded), or
    // nothing when there is no such file to serve.
    std::unique_ptr<ServedFile> Find(std::string_view name) const;

private:
    explicit FilesFolder(int folderFd) : m_folderFd(folderFd) {}
    int m_folderFd;
};

// The Content-Type a served file is sent with, from its name's extension.
std::string_view ContentTypeFor(std::string_view name);

}  // namespace devservice
