// bandhost's automation endpoint: the request texts, and the endpoint in a running host
// with real connections, well-formed and hostile.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QToolBar>
#include <QWidget>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "host/band_catalog.h"
#include "host/browser_application.h"
#include "host/browser_window.h"
#include "platform/codepage/codepage.h"
#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/copy_data_sender.h"
#include "platform/ipc/local_endpoint.h"
#include "platform/shell/automation_request.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

namespace shell = platform::shell;
namespace ipc = platform::ipc;
using Kind = shell::AutomationRequest::Kind;
using hosttest::CLSID_TestBand;
using hosttest::WaitFor;

// Checks the automation request text first on its own, then through the endpoint of a running
// BrowserApplication. A request is a kind name followed by fields on their own lines. Formatting
// and parsing must round-trip, and parsing must refuse every variation shown. The fixture opens
// the endpoint in SetUp. It sends formatted requests from a worker thread while the test thread
// processes events through WaitFor. It also opens raw Unix sockets to send frames no proper sender
// would, expecting the host to close them unanswered. Registry hives point into a temporary
// folder, so band visibility stored in one test stays there.
TEST(AutomationRequest, FormsRoundTripAndAnythingElseIsRefused) {
    shell::AutomationRequest open;
    open.address = u"http://127.0.0.1:8080/page.html?a=1";
    // A NewWindow request is its kind name, a newline and the address exactly as given, query
    // string included.
    EXPECT_EQ(shell::FormatAutomationRequest(open), u"NewWindow\nhttp://127.0.0.1:8080/page.html?a=1");
    shell::AutomationRequest show;
    show.kind = Kind::ShowBand;
    show.window = 42;
    show.band = CLSID_TestBand;
    // ShowBand carries the window number in decimal and then the class id in braced uppercase
    // form, each on its own line.
    EXPECT_EQ(shell::FormatAutomationRequest(show), u"ShowBand\n42\n{6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");
    // Parsing each formatted request must return every field, including those its kind does not
    // use, so nothing is lost or made up on the way.
    for (const auto& request : {open, show}) {
        const auto parsed = shell::ParseAutomationRequest(shell::FormatAutomationRequest(request));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->kind, request.kind);
        EXPECT_EQ(parsed->address, request.address);
        EXPECT_EQ(parsed->window, request.window);
        EXPECT_EQ(parsed->band, request.band);
    }
    // An empty address is allowed: "NewWindow\n" parses, with the address left empty.
    const auto blank = shell::ParseAutomationRequest(u"NewWindow\n");
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->address.empty());
    // The window number spans the full unsigned 32-bit range. 4294967295 parses, while 4294967296,
    // 0, signed and padded forms are refused in the list below.
    EXPECT_EQ(shell::ParseAutomationRequest(u"Visible\n4294967295")->window, 4294967295u);

    const std::u16string tooLong = u"NewWindow\nhttp://x/" + std::u16string(shell::kMaxAutomationAddressLength, u'a');
    // The refused texts are an empty text, a kind with no field line, a kind in the wrong case,
    // and an extra line. They also include a space, a tab or a NUL inside the address, an address
    // over the limit, a missing, zero, out-of-range, signed or padded number, a trailing newline,
    // a missing or malformed class id, a non-numeric window, a leading space and an unknown kind.
    // The explicit length of 21 keeps the NUL characters that building from the pointer alone
    // would drop.
    const std::u16string refused[] = {
        u"",
        u"NewWindow",
        u"newwindow\nhttp://x/",
        u"NewWindow\nhttp://x/\nextra",
        u"NewWindow\nhttp://x/ y",
        u"NewWindow\nhttp://x/\ty",
        std::u16string(u"NewWindow\nhttp://x/\0", 21),
        tooLong,
        u"Visible\n",
        u"Visible\n0",
        u"Visible\n4294967296",
        u"Visible\n-1",
        u"Visible\n1 ",
        u"Visible\n+1",
        u"Visible\n1\n",
        u"ShowBand\n1",
        u"ShowBand\n1\n{not-a-clsid}",
        u"ShowBand\nx\n{6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}",
        u" Visible\n1",
        u"Quit",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(shell::ParseAutomationRequest(text)) << hosttest::Utf8(text);
    }
}

namespace {

class Automation : public ::testing::Test {
protected:
    // The band is registered before the application exists. The endpoint must open, or every test
    // in the fixture stops here.
    void SetUp() override {
        ASSERT_TRUE(hosttest::RegisterTestBand());
        m_app = std::make_unique<bandhost::BrowserApplication>();
        ASSERT_TRUE(m_app->OpenAutomationEndpoint());
    }
    // Ends the host before the fixture's other members are destroyed, so the host is gone while
    // the page server and hive settings still exist.
    void TearDown() override { m_app.reset(); }

    // Sends one request from another thread, as the launcher would, while the host runs.
    ipc::SendResult Send(const shell::AutomationRequest& request) {
        return SendText(shell::FormatAutomationRequest(request));
    }
    ipc::SendResult SendText(const std::u16string& text) {
        // The send runs on another thread because the host answers only while this thread
        // processes events. WaitFor drives that processing while the sender waits for its answer.
        // The text is captured by value, so the thread owns its copy.
        auto sent = std::async(std::launch::async,
                               [text] { return ipc::SendToFirstEndpoint(shell::kAutomationEndpointName, text); });
        // Polls the future with a zero wait so each check returns at once. If WaitFor gives up,
        // the get below still blocks until the sender returns.
        EXPECT_TRUE(WaitFor([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return sent.get();
    }

    // A raw connection to the endpoint, for what no well-behaved sender does.
    int Connect() {
        // Exactly one endpoint file is expected, the one this fixture's host opened. at(0) throws
        // instead of reading past the end when none is found.
        const auto files = ipc::EndpointFiles(shell::kAutomationEndpointName);
        EXPECT_EQ(files.size(), 1u);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than sun_path into the zeroed address always leaves a
        // terminating zero, so a long path is cut short instead of running past the buffer.
        std::strncpy(address.sun_path, files.at(0).c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    // Processes events until the host closes the connection; true when it closed it
    // without answering.
    bool ClosedWithoutAnswer(int fd) {
        std::string received;
        bool closed = false;
        const bool ended = WaitFor([&] {
            char buffer[64];
            // MSG_DONTWAIT keeps each poll from blocking event processing. recv gives -1 while
            // nothing is pending and 0 once the host has closed. Any bytes that arrive are kept,
            // so a connection that was answered fails the check.
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
            }
            closed = got == 0;
            return closed;
        });
        ::close(fd);
        // True only when the close came before WaitFor gave up and not a single byte arrived
        // first.
        return ended && received.empty();
    }

    relaystrip::test::TempDir m_home;
    // The hive settings are declared after m_home, so they are built after the temporary folder
    // exists and are torn down before it.
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    hosttest::PageServer m_pages;
    std::unique_ptr<bandhost::BrowserApplication> m_app;
};

}  // namespace

TEST_F(Automation, OpensAWindowOnAnAddressShowsItAndItsBand) {
    m_pages.Add("/start.html", "<html><body>start</body></html>");
    // The band starts hidden for this user; the launcher asks for it shown.
    ASSERT_TRUE(bandhost::RememberBandShown(CLSID_TestBand, false));

    shell::AutomationRequest open;
    open.address = platform::codepage::Utf8ToUtf16(m_pages.Url("/start.html"));
    // A NewWindow answer is the new window's number, which is nonzero. The window is created
    // hidden, yet its band still receives page events.
    const auto opened = Send(open);
    ASSERT_EQ(opened.status, ipc::SendStatus::Answered);
    ASSERT_GT(opened.answer, 0u);
    ASSERT_EQ(m_app->Windows().size(), 1);
    bandhost::BrowserWindow* window = m_app->Windows().front();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(WaitFor([&] {
        auto probe = hosttest::Probe(window);
        return probe && !probe->State().events.empty();
    }));

    shell::AutomationRequest visible;
    visible.kind = Kind::Visible;
    visible.window = opened.answer;
    // Visible answers 1 when the number names an existing window, and the window is then shown.
    EXPECT_EQ(Send(visible).answer, 1u);
    EXPECT_TRUE(window->isVisible());

    shell::AutomationRequest band;
    band.kind = Kind::ShowBand;
    band.window = opened.answer;
    band.band = CLSID_TestBand;
    // The bar starts hidden, following the remembered setting. ShowBand shows the bar and tells
    // the band to show, which the band records as the last entry of shows.
    EXPECT_FALSE(window->FindBand(CLSID_TestBand)->bar->isVisible());
    EXPECT_EQ(Send(band).answer, 1u);
    EXPECT_TRUE(window->FindBand(CLSID_TestBand)->bar->isVisible());
    EXPECT_EQ(hosttest::Probe(window)->State().shows.back(), true);

    // Requests for things that are not there are answered 0 and change nothing.
    band.band.data1 ^= 1;
    // Flipping the low bit of the class id's first field gives a class that no window hosts.
    EXPECT_EQ(Send(band).answer, 0u);
    // One past the only window's number names no window.
    visible.window = opened.answer + 1;
    EXPECT_EQ(Send(visible).answer, 0u);
    // A tel: address, a script address and a relative path are each answered 0 and open nothing,
    // so the window count stays at one.
    for (const char16_t* address : {u"tel:+351211234567", u"javascript:alert(1)", u"relative/page.html"}) {
        open.address = address;
        EXPECT_EQ(Send(open).answer, 0u) << hosttest::Utf8(address);
    }
    EXPECT_EQ(m_app->Windows().size(), 1);
}

TEST_F(Automation, HostileConnectionsAreClosedWithoutHarm) {
    // A count far beyond any request: refused before anything is kept.
    int fd = Connect();
    // The count prefix is written with PutNumber as a value near the top of the 32-bit range. The
    // host must close the connection on the count alone, without waiting for that many bytes.
    std::uint8_t huge[ipc::kCountBytes];
    ipc::PutNumber(0xFFFFFFF0u, huge);
    ASSERT_EQ(::send(fd, huge, sizeof huge, MSG_NOSIGNAL), 4);
    EXPECT_TRUE(ClosedWithoutAnswer(fd));

    // A whole frame that is not a request.
    for (const std::u16string& text : {std::u16string(u"Quit"), std::u16string(u"NewWindow\nhttp://x/\n\n"),
                                       std::u16string(u"ShowBand\n1\n{6F1E2D3C}")}) {
        fd = Connect();
        // Each frame is well formed and sent whole, so only the request text inside it decides the
        // refusal.
        const auto frame = ipc::EncodeFrame(text);
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        EXPECT_TRUE(ClosedWithoutAnswer(fd)) << hosttest::Utf8(text);
    }

    // A frame with bytes after it.
    fd = Connect();
    auto frame = ipc::EncodeFrame(u"NewWindow\n");
    // One byte after a complete NewWindow frame is enough to refuse the connection, even though
    // the frame alone would have opened a window.
    frame.push_back(0x41);
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    EXPECT_TRUE(ClosedWithoutAnswer(fd));

    // Half a frame, then nothing: closed when its time is up; the host serves on.
    fd = Connect();
    // Sends three bytes, fewer than the count prefix. The host closes the connection once its own
    // time runs out, and by then no refused connection in this test has opened a window.
    ASSERT_EQ(::send(fd, frame.data(), 3, MSG_NOSIGNAL), 3);
    EXPECT_TRUE(ClosedWithoutAnswer(fd));
    EXPECT_TRUE(m_app->Windows().isEmpty());

    shell::AutomationRequest open;
    // A default request is still served afterwards and answered 1. The host's first window gets
    // that number, so the refused connections used up no window numbers.
    const auto opened = Send(open);
    EXPECT_EQ(opened.status, ipc::SendStatus::Answered);
    EXPECT_EQ(opened.answer, 1u);
    EXPECT_EQ(m_app->Windows().size(), 1);
}

TEST_F(Automation, WindowsNeverShownAreLimited) {
    shell::AutomationRequest open;
    std::uint32_t last = 0;
    // Sixteen NewWindow requests in a row, all left hidden, are each answered with a nonzero
    // number.
    for (int i = 0; i < 16; ++i) {
        last = Send(open).answer;
        ASSERT_GT(last, 0u) << i;
    }
    // A seventeenth is refused with 0 while all sixteen are still unshown.
    EXPECT_EQ(Send(open).answer, 0u);
    shell::AutomationRequest visible;
    visible.kind = Kind::Visible;
    visible.window = last;
    // Showing the last window makes room again. The next window's number is above last, so the
    // numbers are not reused.
    EXPECT_EQ(Send(visible).answer, 1u);
    EXPECT_GT(Send(open).answer, last);
}
