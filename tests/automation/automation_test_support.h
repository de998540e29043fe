#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// The automation tests, the launcher's and the applet's: a runtime folder of the test's
// own (so no bandhost of an earlier test is found) and the stand-in host with its record.
namespace automationtest {

class StandInHostScope {
public:
    // refuse: the stand-in opens no window (it answers 0 to NewWindow).
    explicit StandInHostScope(bool refuse = false);

    const std::filesystem::path& Runtime() const { return m_runtime; }
    // The requests the stand-in answered, one line each ("NewWindow ADDRESS", ...).
    std::vector<std::string> Requests() const;
    // Waits for a stand-in started by the code under test; its exit status, -1 if none.
    static int WaitForHost(pid_t pid);

private:
    relaystrip::test::TempDir m_dir;
    std::filesystem::path m_runtime;
    std::filesystem::path m_record;
    relaystrip::test::ScopedEnv m_runtimeEnv;
    relaystrip::test::ScopedEnv m_hostEnv;
    relaystrip::test::ScopedEnv m_recordEnv;
    std::unique_ptr<relaystrip::test::ScopedEnv> m_refuseEnv;
};

}  // namespace automationtest
