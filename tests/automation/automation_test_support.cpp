#include "tests/automation/automation_test_support.h"

#include <sys/wait.h>

#include <fstream>

namespace automationtest {

// m_dir is declared first, so it exists before the paths built from it are initialised.
StandInHostScope::StandInHostScope(bool refuse)
    : m_runtime(m_dir / "runtime"),
      m_record(m_dir / "requests.txt"),
      m_runtimeEnv("XDG_RUNTIME_DIR", (m_dir / "runtime").string()),
      m_hostEnv("RELAYSTRIP_BANDHOST", AUTOMATION_STAND_IN_HOST),
      m_recordEnv("RELAYSTRIP_STANDIN_RECORD", (m_dir / "requests.txt").string()) {
    std::filesystem::create_directories(m_runtime);
    // Replaces all permissions with owner-only access.
    std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
    if (refuse) {
        m_refuseEnv = std::make_unique<relaystrip::test::ScopedEnv>("RELAYSTRIP_STANDIN_REFUSE", "1");
    }
}

std::vector<std::string> StandInHostScope::Requests() const {
    std::vector<std::string> lines;
    // A missing record file yields an empty list.
    std::ifstream in(m_record);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

int StandInHostScope::WaitForHost(pid_t pid) {
    // Rejecting 0 and negative pids keeps waitpid from waiting on arbitrary children.
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    // A waitpid failure or a child ended by a signal both give -1.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace automationtest
