/*
 * Tests the band opener two ways: in process through launcher::Run, and as a separate program
 * through RunProgram. Both run against a host scope that records each request it receives.
 * In-process calls report launcher::kOpened or kNotOpened, and the program's failure exit is 255.
 * A successful open sends exactly the requests in kWithBand, opening the window at the second
 * argument. Too few arguments, or a host that cannot start or opens no window, end the run early.
 */
#include "launcher/bandopener.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/automation/automation_client.h"
#include "platform/process/process.h"
#include "tests/automation/automation_test_support.h"

namespace {

// The whole ordered request list one successful open produces; it is compared as a whole, so an
// extra or reordered request fails the test.
const std::vector<std::string> kWithBand = {
    "NewWindow http://127.0.0.1:8080/demo.html",
    "Visible 1",
    "ShowBand 1 {669695BC-A811-4A9D-8CDF-BA8C795F261C}",
};

// Starts the built program with the given arguments and waits for it to exit.
int RunProgram(const std::vector<std::string>& arguments) {
    pid_t pid = 0;
    EXPECT_EQ(platform::process::Start({BANDOPENER_PROGRAM, arguments, {}}, pid), 0);
    // exitCode starts at -2 so that a WaitForExit which never sets it cannot pass as a 0 or 255
    // exit.
    int exitCode = -2;
    EXPECT_EQ(platform::process::WaitForExit(pid, exitCode), 0);
    return exitCode;
}

TEST(BandOpener, FewerThanTwoArgumentsFailWithoutAskingAnyHost) {
    automationtest::StandInHostScope scope;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"bandopener"}, std::vector<std::string>{"bandopener", "x"}}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(launcher::Run(arguments, out, err), launcher::kNotOpened);
        EXPECT_NE(err.str().find("Usage: bandopener ARG ADDRESS"), std::string::npos);
    }
    // A lone argument must end with the failure exit before any host is started or asked.
    EXPECT_EQ(RunProgram({"only-one"}), 255);
    EXPECT_FALSE(platform::automation::HostRuns());
    EXPECT_TRUE(scope.Requests().empty());
}

TEST(BandOpener, StartsTheHostAndAsksForTheWindowOnTheSecondArgument) {
    automationtest::StandInHostScope scope;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(launcher::Run({"bandopener", "ignored", "http://127.0.0.1:8080/demo.html"}, out, err),
              launcher::kOpened)
        << err.str();
    EXPECT_EQ(scope.Requests(), kWithBand);
}

TEST(BandOpener, ProgramExitsZeroWhenTheHostTookTheWindow) {
    automationtest::StandInHostScope scope;
    EXPECT_EQ(RunProgram({"-", "http://127.0.0.1:8080/demo.html"}), 0);
    EXPECT_EQ(scope.Requests(), kWithBand);
}

TEST(BandOpener, HostThatCannotBeStartedOrOpensNoWindowGivesMinusOne) {
    automationtest::StandInHostScope scope;
    {
        // Points the bandhost variable at a file the test never creates, so the host cannot start;
        // the setting is undone at the closing brace, before the refusal case.
        relaystrip::test::ScopedEnv missing(platform::automation::kBandhostVariable,
                                            (scope.Runtime() / "no-bandhost").string());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(launcher::Run({"bandopener", "a", "http://x/"}, out, err), launcher::kNotOpened);
        EXPECT_NE(err.str().find("could not be started"), std::string::npos) << err.str();
        EXPECT_EQ(RunProgram({"a", "http://x/"}), 255);
    }
    // Here the host starts but is told to refuse, so the only request made is NewWindow, and the
    // open still fails with 255.
    relaystrip::test::ScopedEnv refuse("RELAYSTRIP_STANDIN_REFUSE", "1");
    EXPECT_EQ(RunProgram({"a", "http://x/"}), 255);
    EXPECT_EQ(scope.Requests(), std::vector<std::string>{"NewWindow http://x/"});
}

}  // namespace
