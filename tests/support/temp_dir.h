#pragma once

#include <filesystem>
#include <string>

namespace relaystrip::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets an environment variable for the lifetime of the object and restores the
// previous value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};

// The folder every test binary runs in: HOME, the XDG folders and both registry hives
// point below it (set up by PrepareTestHome before any test runs).
const std::filesystem::path& TestHome();

// Points HOME, the XDG folders, the download folder and both registry hives below home,
// and clears the proxy settings, so no test can read or change the settings of the
// person running it. The test mains (plain and Qt) call it first; home outlives the run.
void PrepareTestHome(TempDir& home);

// Source-tree and build-tree folders, for fixtures and built programs.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace relaystrip::test
