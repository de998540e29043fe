/*
 * Implements the test helpers declared in temp_dir.h: a private temporary folder removed on
 * destruction, an environment variable restored on destruction, the source and build tree
 * locations, and whole-file byte reads and writes. TempDir and ScopedEnv tie their effect to an
 * object's lifetime, so leaving a scope undoes the setup. SourceDir and BinaryDir prefer an
 * environment override and otherwise use the paths compiled into the binary.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace relaystrip::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "relaystrip-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so it needs a writable buffer, and the folder's
    // real name is then read back from pattern.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps remove_all from throwing inside a destructor; a folder that
    // cannot be removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
    // Records whether the variable existed, since an absent variable is unset again rather than
    // restored.
    if (const char* old = std::getenv(m_name.c_str())) {
        m_hadValue = true;
        m_oldValue = old;
    }
    setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadValue) {
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

// The trees this binary was configured from, so a test finds its fixtures and the
// built programs from any working folder; the environment may point elsewhere (a
// moved tree).
std::filesystem::path SourceDir() {
    const char* dir = std::getenv("RELAYSTRIP_SOURCE_DIR");
    // An unset or empty override falls back to the path compiled into the binary.
    return (dir != nullptr && *dir != '\0') ? std::filesystem::path(dir) : std::filesystem::path(RELAYSTRIP_SOURCE_DIR);
}

std::filesystem::path BinaryDir() {
    const char* dir = std::getenv("RELAYSTRIP_BINARY_DIR");
    return (dir != nullptr && *dir != '\0') ? std::filesystem::path(dir) : std::filesystem::path(RELAYSTRIP_BINARY_DIR);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace relaystrip::test
