// Shared main of every test binary. Before any test runs, HOME, the XDG folders and
// both registry hives are pointed into a private temporary folder, so no test can
// read or change the settings of the person running it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace relaystrip::test {

namespace {
TempDir* g_home = nullptr;
}

const std::filesystem::path& TestHome() { return g_home->Path(); }

}  // namespace relaystrip::test

int main(int argc, char** argv) {
    using relaystrip::test::TempDir;
    TempDir home;
    relaystrip::test::g_home = &home;
    const auto& root = home.Path();
    for (const char* sub : {"config", "data", "cache", "runtime"}) {
        std::filesystem::create_directories(root / sub);
    }
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("ORLIX_USER_HIVE", (root / "user-registry.db").c_str(), 1);
    setenv("ORLIX_MACHINE_HIVE", (root / "machine-registry.db").c_str(), 1);
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("HTTPS_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
