/*
 * Tests how AutomationClient connects to a host and opens a window with a band, using either the
 * host StandInHostScope provides or one served in this process by AutomationServer. Connect starts
 * the host program when none runs and keeps its process id in StartedHost, which stays 0 when a
 * running host is used. OpenWindowWithBand then sends NewWindow, Visible and ShowBand in that
 * order. Failures come back as error text that names the program or the address involved.
 */
#include "platform/automation/automation_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/automation/automation_server.h"
#include "tests/automation/automation_test_support.h"

namespace automation = platform::automation;
namespace shell = platform::shell;

namespace {

// {669695BC-A811-4A9D-8CDF-BA8C795F261C}
constexpr platform::com::CLSID kBand = {0x669695BC, 0xA811, 0x4A9D, {0x8C, 0xDF, 0xBA, 0x8C, 0x79, 0x5F, 0x26, 0x1C}};

TEST(AutomationClient, StartsTheHostWhenNoneRunsAndAsksForTheWindowWithTheBand) {
    automationtest::StandInHostScope scope;
    // No host runs at the start, so a successful Connect here must have started one.
    ASSERT_FALSE(automation::HostRuns());
    automation::AutomationClient client;
    ASSERT_TRUE(client.Connect()) << client.ErrorText();
    EXPECT_GT(client.StartedHost(), 0);
    std::string error;
    ASSERT_TRUE(automation::OpenWindowWithBand(client, u"http://127.0.0.1:9/p?q=1", kBand, error)) << error;
    EXPECT_EQ(automationtest::StandInHostScope::WaitForHost(client.StartedHost()), 0);
    const std::vector<std::string> expected = {
        "NewWindow http://127.0.0.1:9/p?q=1",
        "Visible 1",
        "ShowBand 1 {669695BC-A811-4A9D-8CDF-BA8C795F261C}",
    };
    EXPECT_EQ(scope.Requests(), expected);
}

TEST(AutomationClient, UsesTheRunningHostWithoutStartingAnother) {
    automationtest::StandInHostScope scope;
    automation::AutomationServer server;
    ASSERT_TRUE(server.Open()) << server.ErrorText();
    std::vector<shell::AutomationRequest::Kind> seen;
    // The host, served here: the probe of Connect, then the three requests.
    std::thread host([&] {
        for (int served = 0; served < 4; ++served) {
            server.ServeOne(
                [&](const shell::AutomationRequest& request) {
                    seen.push_back(request.kind);
                    return 5u;
                },
                5000);
        }
    });
    automation::ClientOptions options;
    // The host program does not exist, so Connect can only succeed by reaching the host served
    // here, and StartedHost must stay 0.
    options.hostProgram = scope.Runtime() / "no-such-bandhost";
    automation::AutomationClient client(options);
    const bool connected = client.Connect();
    std::string error;
    // The && keeps the window from being asked for when Connect failed.
    const bool opened = connected && automation::OpenWindowWithBand(client, u"", kBand, error);
    // Joined before any ASSERT can return, since a std::thread still joinable when destroyed ends
    // the process, and so that seen is read only after the host thread is done.
    host.join();
    ASSERT_TRUE(connected) << client.ErrorText();
    EXPECT_TRUE(opened) << error;
    EXPECT_EQ(client.StartedHost(), 0);
    const std::vector<shell::AutomationRequest::Kind> expected = {
        shell::AutomationRequest::Kind::NewWindow, shell::AutomationRequest::Kind::Visible,
        shell::AutomationRequest::Kind::ShowBand};
    EXPECT_EQ(seen, expected);
}

TEST(AutomationClient, HostThatCannotStartOrEndsAtOnceIsReportedByName) {
    automationtest::StandInHostScope scope;
    struct Case {
        const char* name;
        std::filesystem::path program;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"missing program", scope.Runtime() / "no-such-bandhost", "could not be started"},
        {"program that ends at once", "/bin/false", "ended with exit status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        automation::ClientOptions options;
        options.hostProgram = c.program;
        automation::AutomationClient client(options);
        EXPECT_FALSE(client.Connect());
        // The error must name both the cause and the program; /bin/false ends at once with status
        // 1, and afterwards no host may be left running.
        EXPECT_NE(client.ErrorText().find(c.expected), std::string::npos) << client.ErrorText();
        EXPECT_NE(client.ErrorText().find(c.program.string()), std::string::npos) << client.ErrorText();
        EXPECT_FALSE(automation::HostRuns());
    }
}

TEST(AutomationClient, RefusedWindowAndUnsendableAddressAreErrors) {
    automationtest::StandInHostScope scope(/*refuse=*/true);
    automation::AutomationClient client;
    std::string error;
    // The address with a space is rejected before Connect and before anything is sent, as the
    // single recorded request below shows.
    EXPECT_FALSE(automation::OpenWindowWithBand(client, u"http://x/a b", kBand, error));
    EXPECT_NE(error.find("without spaces"), std::string::npos) << error;

    ASSERT_TRUE(client.Connect()) << client.ErrorText();
    EXPECT_FALSE(automation::OpenWindowWithBand(client, u"http://x/", kBand, error));
    EXPECT_NE(error.find("refused to open a window on http://x/"), std::string::npos) << error;
    EXPECT_EQ(automationtest::StandInHostScope::WaitForHost(client.StartedHost()), 0);
    // After the host refuses NewWindow, neither Visible nor ShowBand is sent.
    EXPECT_EQ(scope.Requests(), std::vector<std::string>{"NewWindow http://x/"});
}

TEST(AutomationClient, ProgramComesFromTheVariableElseBesideTheCaller) {
    {
        relaystrip::test::ScopedEnv named(automation::kBandhostVariable, "/opt/x/bandhost-dev");
        EXPECT_EQ(automation::BandhostProgram(), "/opt/x/bandhost-dev");
    }
    relaystrip::test::ScopedEnv unset(automation::kBandhostVariable, "");
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    // An empty variable counts as unset, so the program falls back to "bandhost" in the folder of
    // the running executable, read from /proc/self/exe.
    EXPECT_EQ(automation::BandhostProgram(), self.parent_path() / "bandhost");
}

}  // namespace
