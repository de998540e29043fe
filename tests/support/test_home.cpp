/*
 * Keeps the run's home folder in a file-local pointer and points the home, XDG, download and
 * registry-hive variables below it, clearing the proxy variables; TestHome works only after
 * PrepareTestHome has run.
 */
#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace relaystrip::test {

namespace {
TempDir* g_home = nullptr;
}

// g_home stays null until PrepareTestHome sets it, so this must not be called before then.
const std::filesystem::path& TestHome() { return g_home->Path(); }

void PrepareTestHome(TempDir& home) {
    g_home = &home;
    const auto& root = home.Path();
    for (const char* sub : {"config", "data", "cache", "runtime", "downloads"}) {
        std::filesystem::create_directories(root / sub);
    }
    // Gives the runtime folder owner-only access, as expected of an XDG_RUNTIME_DIR.
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("XDG_DOWNLOAD_DIR", (root / "downloads").c_str(), 1);
    setenv("ORLIX_USER_HIVE", (root / "user-registry.db").c_str(), 1);
    setenv("ORLIX_MACHINE_HIVE", (root / "machine-registry.db").c_str(), 1);
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        unsetenv(proxy);
    }
}

}  // namespace relaystrip::test
