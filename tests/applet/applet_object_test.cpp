/*
 * Tests the toolbar applet's dispatch surface: how names resolve to ids, which calls Invoke
 * refuses, its interface safety options, and what its two methods cause outside the process. Each
 * test builds the applet through AppletScope, which hands it a task runner and a serial queue for
 * page messages, and waits for the runner to go idle where the checked effect comes from posted
 * work. Page messages are read back on a local endpoint opened under the strip's window text, with
 * ReceiveOne answering each one. ShowBar is checked against the request lines that
 * StandInHostScope records.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "applet/corvane_toolbar_applet.h"
#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/local_endpoint.h"
#include "tests/automation/automation_test_support.h"

namespace com = platform::com;
namespace ipc = platform::ipc;
namespace shell = platform::shell;
using applet::CCorvaneToolbarApplet;
using shell::DISPID;
using shell::DISPID_UNKNOWN;

namespace {

// An applet with a task runner of the test's own, released at the end.
class AppletScope {
public:
    // The applet is given references to m_runner and m_pageMessages, so those members are declared
    // above m_applet and are built first; the applet is made with new and ended by Release, not
    // delete.
    AppletScope() : m_applet(new CCorvaneToolbarApplet(m_runner, m_pageMessages)) {}
    ~AppletScope() {
        // The queue is closed and the runner shut down before the applet is released, so posted
        // page-message work is stopped while the object it belongs to still exists.
        m_pageMessages.Close();
        m_runner.Shutdown();
        m_applet->Release();
    }
    CCorvaneToolbarApplet* operator->() const { return m_applet; }
    platform::tasks::TaskRunner& Runner() { return m_runner; }

private:
    platform::tasks::TaskRunner m_runner;
    platform::tasks::SerialQueue m_pageMessages{m_runner, "page message"};
    CCorvaneToolbarApplet* m_applet;
};

// Accepts one page message on the strip's endpoint, answers TRUE and gives its text.
std::u16string ReceiveOne(ipc::LocalEndpoint& strip) {
    // Waits up to ten seconds for a connection; on timeout it returns a marker text that no
    // expected message equals, so the comparison fails with a readable value instead of the test
    // hanging.
    pollfd waiting{strip.Fd(), POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1) {
        return u"<nothing came>";
    }
    const int fd = strip.AcceptSameUser();
    ipc::FrameReader reader;
    std::uint8_t buffer[4096];
    // Reads until the frame reader leaves NeedMore; a read timeout, a closed peer or a read error
    // breaks out with the state still NeedMore, which ends as "<broken frame>".
    while (reader.Current() == ipc::FrameReader::State::NeedMore) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 10000) != 1) {
            break;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        reader.Feed(buffer, static_cast<std::size_t>(got));
    }
    // The kAnswerTrue reply, kCountBytes long, is sent whatever state the frame reached;
    // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in the test process.
    std::uint8_t answer[ipc::kCountBytes];
    ipc::PutNumber(ipc::kAnswerTrue, answer);
    ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
    ::close(fd);
    return reader.Current() == ipc::FrameReader::State::Complete ? reader.Text() : u"<broken frame>";
}

// The first name is the method and the rest are its parameters, whose ids are their positions
// (text 0, image 1). A known name still gets its id when another fails, e.g. MessageComposer,
// text, picture gives {1, 0, DISPID_UNKNOWN} with DISP_E_UNKNOWNNAME; an empty list gives
// E_INVALIDARG and no ids.
TEST(CorvaneToolbarApplet, NamesResolveIgnoringCaseAndUnknownOnesAreRefused) {
    AppletScope applet;
    struct Case {
        const char* name;
        std::vector<std::u16string> names;
        com::HRESULT result;
        std::vector<DISPID> ids;
    };
    const std::vector<Case> cases = {
        {"method", {u"MessageComposer"}, com::S_OK, {1}},
        {"method in other case", {u"messagecomposer"}, com::S_OK, {1}},
        {"method with its parameters", {u"MessageComposer", u"TEXT", u"image"}, com::S_OK, {1, 0, 1}},
        {"second method", {u"showBar"}, com::S_OK, {2}},
        {"unknown method", {u"Navigate"}, com::DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {"near miss", {u"ShowBars"}, com::DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {"unknown parameter", {u"MessageComposer", u"text", u"picture"}, com::DISP_E_UNKNOWNNAME, {1, 0, DISPID_UNKNOWN}},
        {"parameter of a method without any", {u"ShowBar", u"text"}, com::DISP_E_UNKNOWNNAME, {2, DISPID_UNKNOWN}},
        {"no name", {}, com::E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DISPID> ids;
        EXPECT_EQ(applet->GetIDsOfNames(c.names, ids), c.result);
        EXPECT_EQ(ids, c.ids);
    }
}

// Ids 1 and 2 are MessageComposer and ShowBar as resolved above; 3 is neither. MessageComposer
// needs two strings, so a number or an empty variant in either place is a type mismatch, and
// ShowBar takes none.
TEST(CorvaneToolbarApplet, CallsThatDoNotFitAreRefusedWithoutEffect) {
    AppletScope applet;
    struct Case {
        const char* name;
        DISPID member;
        std::vector<shell::Variant> arguments;
        com::HRESULT result;
    };
    const std::vector<Case> cases = {
        {"unknown id", 3, {}, com::DISP_E_MEMBERNOTFOUND},
        {"MessageComposer with one argument", 1, {std::u16string(u"a")}, com::DISP_E_BADPARAMCOUNT},
        {"MessageComposer with a number", 1, {std::u16string(u"a"), std::int32_t{5}}, shell::DISP_E_TYPEMISMATCH},
        {"MessageComposer with nothing", 1, {std::monostate{}, std::u16string(u"b")}, shell::DISP_E_TYPEMISMATCH},
        {"ShowBar with an argument", 2, {true}, com::DISP_E_BADPARAMCOUNT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result starts holding a string, so the check below shows that each refused call
        // clears it rather than leaving it untouched.
        shell::Variant result = std::u16string(u"left over");
        EXPECT_EQ(applet->Invoke(c.member, c.arguments, &result), c.result);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
    }
    // Checked without waiting: a busy runner here would mean some refused call still posted work.
    EXPECT_FALSE(applet.Runner().Busy());
}

TEST(CorvaneToolbarApplet, SafeForScriptingOnlyAndOnlyForItsOwnInterfaces) {
    AppletScope applet;
    // Both outputs start at 9 so the checks show they were written, not left as they were.
    std::uint32_t supported = 9;
    std::uint32_t enabled = 9;
    ASSERT_EQ(applet->GetInterfaceSafetyOptions(shell::IDispatch::kIid, &supported, &enabled), com::S_OK);
    EXPECT_EQ(supported, shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER);
    EXPECT_EQ(enabled, 0u);

    // Only INTERFACESAFE_FOR_UNTRUSTED_CALLER is supported: asking for UNTRUSTED_DATA fails with
    // E_FAIL, while UNTRUSTED_CALLER is accepted and afterwards reported as enabled.
    EXPECT_EQ(applet->SetInterfaceSafetyOptions(applet::IID_ICorvaneToolbarApplet,
                                                shell::INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                shell::INTERFACESAFE_FOR_UNTRUSTED_DATA),
              com::E_FAIL);
    EXPECT_EQ(applet->SetInterfaceSafetyOptions(applet::IID_ICorvaneToolbarApplet,
                                                shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              com::S_OK);
    ASSERT_EQ(applet->GetInterfaceSafetyOptions(applet::IID_ICorvaneToolbarApplet, &supported, &enabled), com::S_OK);
    EXPECT_EQ(enabled, shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER);

    // An interface the applet does not expose gets E_NOINTERFACE from both the query and the
    // setting.
    EXPECT_EQ(applet->GetInterfaceSafetyOptions(com::IID_IClassFactory, &supported, &enabled), com::E_NOINTERFACE);
    EXPECT_EQ(applet->SetInterfaceSafetyOptions(com::IID_IClassFactory, shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              com::E_NOINTERFACE);
}

TEST(CorvaneToolbarApplet, PageMessagesReachTheFirstStripInCallOrder) {
    // Declared first so the strip's endpoint is made in this test's runtime folder and outlives
    // the applet, which is destroyed first.
    automationtest::StandInHostScope scope;  // a runtime folder of this test's own
    ipc::LocalEndpoint strip;
    ASSERT_TRUE(strip.Open(ipc::kStripWindowText)) << strip.ErrorText();
    AppletScope applet;
    // The first text is sent unchanged although it has a picture address, and includes a character
    // beyond U+FFFF, so a surrogate pair must cross the frame; the empty second text becomes the
    // picture form.
    const std::vector<std::pair<std::u16string, std::u16string>> calls = {
        {u"Olá \u0152 \u2014 \u20AC \U0001F600 \u0393\u03B5\u03B9\u03AC", u"http://x/ignored.png"},
        {u"", u"http://x/p.png"},
    };
    for (const auto& [text, image] : calls) {
        EXPECT_EQ(applet->Invoke(applet::DISPID_MessageComposer, {text, image}, nullptr), com::S_OK);
    }
    // Both calls return before either message is accepted, so the order of receipt shows the
    // serial queue keeps call order.
    EXPECT_EQ(ReceiveOne(strip), u"Olá \u0152 \u2014 \u20AC \U0001F600 \u0393\u03B5\u03B9\u03AC");  // as the page gave it
    EXPECT_EQ(ReceiveOne(strip), u"|IMAGEURL|http://x/p.png");
    applet.Runner().WaitIdle();
}

TEST(CorvaneToolbarApplet, WithoutAnyStripTheCallStillSucceeds) {
    automationtest::StandInHostScope scope;
    AppletScope applet;
    EXPECT_EQ(applet->MessageComposer(u"text", u""), com::S_OK);
    applet.Runner().WaitIdle();
    // With no endpoint open the call still succeeds, and afterwards no endpoint file exists for
    // the strip's window text, so the applet did not make one itself.
    EXPECT_TRUE(ipc::EndpointFiles(ipc::kStripWindowText).empty());
}

TEST(CorvaneToolbarApplet, ShowBarAsksTheStartedHostForABlankWindowWithTheToolbar) {
    automationtest::StandInHostScope scope;
    AppletScope applet;
    EXPECT_EQ(applet->Invoke(applet::DISPID_ShowBar, {}, nullptr), com::S_OK);
    applet.Runner().WaitIdle();
    // The space after NewWindow marks an empty address: ShowBar asks for a blank window, then
    // makes it visible and shows the band by its class id.
    const std::vector<std::string> expected = {
        "NewWindow ",
        "Visible 1",
        "ShowBand 1 {669695BC-A811-4A9D-8CDF-BA8C795F261C}",
    };
    EXPECT_EQ(scope.Requests(), expected);
    // The stand-in ends after the band request; it is this process's child.
    int status = 0;
    // waitpid(-1) reaps any child, here the host started by ShowBar, so the test leaves no zombie
    // behind.
    EXPECT_GT(::waitpid(-1, &status, 0), 0);
}

}  // namespace
