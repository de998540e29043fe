// Pages in bandhost calling the page applet, end to end: the applet module registered
// into the test's hives by orlix-regmodule, pages from a loopback server. What a page
// hands on is read where the strip would receive it: the test listens on the strip's
// page-message endpoint ("Fennick2_Caption") and answers TRUE as a strip does; the real
// strip, its log-in and its composer are in applet_composer_test.cpp. ShowBar needs the
// real Relaystrip band, which that test registers too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QToolBar>
#include <QWebEnginePage>
#include <QtTest/QTest>
#include <memory>
#include <sstream>
#include <thread>

#include "band/band_ids.h"
#include "config/settings_key.h"
#include "host/applet_host.h"
#include "host/applet_sites.h"
#include "host/band_catalog.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "host/permission_bar.h"
#include "platform/ipc/copy_data_frame.h"
#include "platform/ipc/local_endpoint.h"
#include "platform/registry/registry.h"
#include "regtool/orlix_regmodule.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using bandhost::BrowserWindow;
using hosttest::RunScript;
using hosttest::WaitFor;

namespace {

namespace ipc = platform::ipc;

// The receiving end of the page's message, as a strip opens it; Poll takes what waits.
class StripEndpoint {
public:
    StripEndpoint() { EXPECT_TRUE(m_endpoint.Open(ipc::kStripWindowText)) << m_endpoint.ErrorText(); }

    const std::vector<std::u16string>& Received() {
        for (int fd = m_endpoint.AcceptSameUser(); fd >= 0; fd = m_endpoint.AcceptSameUser()) {
            ipc::FrameReader reader;
            std::uint8_t buffer[65536];
            for (;;) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 5000) <= 0) {
                    break;
                }
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0 || reader.Feed(buffer, static_cast<std::size_t>(got)) != ipc::FrameReader::State::NeedMore) {
                    break;
                }
            }
            if (reader.Current() == ipc::FrameReader::State::Complete) {
                std::uint8_t answer[ipc::kCountBytes];
                ipc::PutNumber(ipc::kAnswerTrue, answer);
                ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
                m_received.push_back(reader.Text());
            }
            ::close(fd);
        }
        return m_received;
    }

private:
    ipc::LocalEndpoint m_endpoint;
    std::vector<std::u16string> m_received;
};

std::string AppletPage(const std::string& body) {
    return "<html><body><object id=\"applet\" classid=\"clsid:AE6D587F-AA1D-462A-BB67-ADF36B479E84\" "
           "width=\"0\" height=\"0\"></object>" +
           body + "</body></html>";
}

// Standard error goes to a file for the test's life, so that the trace can be read.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::filesystem::path& file) : m_file(file) {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    std::string Text() const {
        QFile file(QString::fromStdString(m_file.string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    std::size_t Count(const std::string& line) const {
        const std::string text = Text();
        std::size_t count = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    std::filesystem::path m_file;
    int m_saved = -1;
};

class AppletInPage : public ::testing::Test {
protected:
    void SetUp() override {
        Register(FENNICK_MODULE_PATH);
        // The page server's own address is the operator's site; "localhost" on the same
        // port is another site.
        SetOperatorSites(SiteOf(m_pages.Url("/")));
        m_app = std::make_unique<bandhost::BrowserApplication>();
    }

    static void Register(const char* module) {
        // On a thread of its own, as an installer runs it: the registry's per-thread
        // connection would otherwise keep the module loaded in this one.
        int code = -1;
        std::ostringstream out, err;
        std::thread([&] { code = regtool::RunRegModule({module}, out, err); }).join();
        ASSERT_EQ(code, regtool::kRegModuleSucceeded) << module << ": " << err.str();
    }

    void TearDown() override {
        m_app.reset();
        if (HasFailure()) {
            std::fprintf(stdout, "--- trace ---\n%s\n", m_stderr.Text().c_str());
        }
    }

    static std::u16string SiteOf(const std::string& url) {
        const QString site = bandhost::SiteOf(QUrl(QString::fromStdString(url)));
        return std::u16string(reinterpret_cast<const char16_t*>(site.utf16()), static_cast<std::size_t>(site.size()));
    }
    static void SetOperatorSites(const std::u16string& list) {
        ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, bandhost::kHostKey), reg::kSuccess);
        ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, bandhost::kHostKey, bandhost::kOperatorSitesValue,
                                reg::Value::String(list)),
                  reg::kSuccess);
    }
    std::string OtherSiteUrl(const std::string& path) const {
        std::string url = m_pages.Url(path);
        url.replace(url.find("127.0.0.1"), 9, "localhost");
        return url;
    }

    // A window on the address whose strip is up and whose page completed.
    BrowserWindow* Open(const std::string& url) {
        BrowserWindow* window = m_app->NewWindow(QUrl(QString::fromStdString(url)));
        bool completed = false;
        QObject::connect(window, &BrowserWindow::DocumentCompleted, window, [&completed] { completed = true; });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(WaitFor([&] { return completed; }));
        return window;
    }

    // Runs a call in the page; the text of what it threw, or empty.
    static QString Call(BrowserWindow* window, const QString& call) {
        return RunScript(window->Page(),
                         QStringLiteral("(function(){ try { %1; return ''; } catch (e) { return e.name + ': ' + "
                                        "e.message; } })()")
                             .arg(call))
            .toString();
    }

    // Waits for the strip's endpoint to have received count messages.
    bool StripReceived(std::size_t count) {
        return WaitFor([&] { return m_strip.Received().size() >= count; });
    }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    relaystrip::test::ScopedEnv m_debug{"RELAYSTRIP_DEBUG", "1"};
    CapturedStderr m_stderr{m_home / "stderr.txt"};
    hosttest::PageServer m_pages;
    StripEndpoint m_strip;
    std::unique_ptr<bandhost::BrowserApplication> m_app;
};

TEST_F(AppletInPage, TheOperatorsPageHandsTextAndAPictureToTheStrip) {
    m_pages.Add("/shop.html", AppletPage("<p>Oferta</p>"));
    BrowserWindow* window = Open(m_pages.Url("/shop.html"));

    EXPECT_EQ(Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('Olá, mãe!', "
                                          "'http://127.0.0.1/ignored.jpg')")),
              QString());
    ASSERT_TRUE(StripReceived(1));
    EXPECT_EQ(m_strip.Received()[0], u"Olá, mãe!");  // the text only, the picture dropped

    EXPECT_EQ(Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('', "
                                          "'http://127.0.0.1/menu.jpg')")),
              QString());
    ASSERT_TRUE(StripReceived(2));
    EXPECT_EQ(m_strip.Received()[1], u"|IMAGEURL|http://127.0.0.1/menu.jpg");
    EXPECT_FALSE(window->AppletPermissionBar()->isVisible());
}

TEST_F(AppletInPage, AnotherSiteAsksFirstAndADenialKeepsItFromTheStrip) {
    m_pages.Add("/other.html", AppletPage(""));
    BrowserWindow* window = Open(OtherSiteUrl("/other.html"));
    bandhost::PermissionBar* bar = window->AppletPermissionBar();
    const QString site = bandhost::SiteOf(QUrl(QString::fromStdString(OtherSiteUrl("/"))));

    EXPECT_EQ(Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('denied text', '')")),
              QString());
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    EXPECT_EQ(bar->ShownSite(), site);
    EXPECT_FALSE(bar->hasFocus() || bar->isAncestorOf(QApplication::focusWidget()));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("appletPermissionDeny")), Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());

    // Asked again in this run: refused without a question. A page of the operator's
    // site then goes through the same worker, so once its call is in, the denied ones
    // would have been too.
    EXPECT_EQ(Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('denied again', '')")),
              QString());
    m_pages.Add("/shop.html", AppletPage(""));
    BrowserWindow* operatorWindow = Open(m_pages.Url("/shop.html"));
    Call(operatorWindow, QStringLiteral("document.getElementById('applet').MessageComposer('sentinel', '')"));
    ASSERT_TRUE(StripReceived(1));
    m_app->Applets().WaitIdle();
    QTest::qWait(200);
    EXPECT_EQ(m_strip.Received(), std::vector<std::u16string>{u"sentinel"});
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bandhost::IsRememberedSite(site));
}

TEST_F(AppletInPage, AnotherSiteAllowedOnceReachesTheStripAndIsRemembered) {
    m_pages.Add("/other.html", AppletPage(""));
    const std::string url = OtherSiteUrl("/other.html");
    BrowserWindow* window = Open(url);
    bandhost::PermissionBar* bar = window->AppletPermissionBar();

    // The call waits for the answer and goes once the site is allowed (here by keyboard).
    Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('first', '')"));
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    EXPECT_TRUE(m_strip.Received().empty());
    QTest::keyClick(window, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(StripReceived(1));
    EXPECT_EQ(m_strip.Received()[0], u"first");
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bandhost::IsRememberedSite(bandhost::SiteOf(QUrl(QString::fromStdString(url)))));

    // Remembered: a later bandhost run lets it through without asking.
    m_app.reset();
    m_app = std::make_unique<bandhost::BrowserApplication>();
    window = Open(url);
    Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('second', '')"));
    ASSERT_TRUE(StripReceived(2));
    EXPECT_EQ(m_strip.Received()[1], u"second");
    EXPECT_FALSE(window->AppletPermissionBar()->isVisible());
}

// Another process holding the user's hive for writing (a settings write of its own)
// must not freeze the browser: the choice applies at once and is stored once the hive
// is free again. Stored on the UI thread, the click would wait for the hive and then
// give up, and the site would never be remembered. (The lock is held by another process,
// as the engine brings a SQLite of its own into this one.)
TEST_F(AppletInPage, AllowingASiteWhileAnotherProcessHoldsTheHiveStoresTheChoiceLater) {
    m_pages.Add("/other.html", AppletPage(""));
    const std::string url = OtherSiteUrl("/other.html");
    const QString site = bandhost::SiteOf(QUrl(QString::fromStdString(url)));
    BrowserWindow* window = Open(url);
    bandhost::PermissionBar* bar = window->AppletPermissionBar();
    Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('while held', '')"));
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));

    namespace reg = platform::registry;
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, u"Software\\Orlix-Software\\bandhost"), reg::kSuccess);
    // The other process: the sqlite3 shell, holding the hive's write lock until told.
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {QString::fromLocal8Bit(std::getenv("ORLIX_USER_HIVE"))});
    ASSERT_TRUE(other.waitForStarted());
    other.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    ASSERT_TRUE(WaitFor([&] { return other.readAllStandardOutput().contains("held"); }));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("appletPermissionAllow")), Qt::LeftButton);
    ASSERT_TRUE(StripReceived(1));
    EXPECT_EQ(m_strip.Received()[0], u"while held");
    EXPECT_FALSE(bandhost::IsRememberedSite(site));  // the write is still waiting

    other.write("COMMIT;\n.quit\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished());
    EXPECT_TRUE(WaitFor([&] { return bandhost::IsRememberedSite(site); }));
}

TEST_F(AppletInPage, ShowBarOpensANewWindowWithTheToolbarShown) {
    Register(RELAYSTRIP_MODULE_PATH);
    ASSERT_TRUE(m_app->OpenAutomationEndpoint());
    m_pages.Add("/shop.html", AppletPage(""));
    BrowserWindow* window = Open(m_pages.Url("/shop.html"));
    ASSERT_EQ(m_app->Windows().size(), 1);
    // The user has hidden the toolbar since; ShowBar shows it in the new window.
    ASSERT_TRUE(bandhost::RememberBandShown(band::CLSID_REVozBand, false));

    EXPECT_EQ(Call(window, QStringLiteral("document.getElementById('applet').ShowBar()")), QString());
    ASSERT_TRUE(WaitFor([&] { return m_app->Windows().size() == 2 && m_app->Windows().back()->isVisible(); }));
    BrowserWindow* opened = m_app->Windows().back();
    EXPECT_TRUE(WaitFor([&] {
        bandhost::BandSlot* slot = opened->FindBand(band::CLSID_REVozBand);
        return slot != nullptr && slot->bar && slot->bar->isVisible();
    }));
    EXPECT_TRUE(opened->CurrentAddress().isEmpty());
}

TEST_F(AppletInPage, HostilePagesAreRefusedWithoutHarm) {
    m_pages.Add("/hostile.html",
                "<html><body><object id=\"wrong\" classid=\"clsid:00000000-AA1D-462A-BB67-ADF36B479E84\"></object>"
                "<embed id=\"embed\"></body></html>");
    m_pages.Add("/shop.html", AppletPage(""));
    BrowserWindow* hostile = Open(m_pages.Url("/hostile.html"));
    // No methods on an object of another class, and a forged message without the applet
    // on the page goes nowhere.
    EXPECT_EQ(RunScript(hostile->Page(), QStringLiteral("typeof document.getElementById('wrong').MessageComposer"))
                  .toString(),
              QStringLiteral("undefined"));
    RunScript(hostile->Page(),
              QStringLiteral("window.postMessage({'bandhost.applet': 'MessageComposer', text: 'forged', image: ''}, "
                             "'*'); 1"));

    BrowserWindow* window = Open(m_pages.Url("/shop.html"));
    struct Case {
        const char* call;
        const char* thrown;  // start of what the page is told
    };
    const Case cases[] = {
        {"a.MessageComposer(42, '')", "TypeError"},
        {"a.MessageComposer({toString() { return 'x'; }}, '')", "TypeError"},
        {"a.MessageComposer('only one')", "TypeError"},
        {"a.MessageComposer('a', 'b', 'c')", "TypeError"},
        {"a.ShowBar(1)", "TypeError"},
        {"a.MessageComposer('x'.repeat(5000000), '')", "RangeError"},
        {"a.MessageComposer.call(document.body, 'x', '')", "TypeError"},
    };
    for (const Case& c : cases) {
        const QString thrown = Call(window, QStringLiteral("const a = document.getElementById('applet'); ") +
                                                QString::fromLatin1(c.call));
        EXPECT_TRUE(thrown.startsWith(QString::fromLatin1(c.thrown))) << c.call << " -> " << thrown.toStdString();
    }
    // Forged messages past the page's checks: odd types and a huge text.
    RunScript(window->Page(), QStringLiteral("window.postMessage({'bandhost.applet': 'MessageComposer', text: 7, "
                                             "image: ''}, '*');"
                                             "window.postMessage({'bandhost.applet': 'MessageComposer', text: "
                                             "'y'.repeat(3000000), image: ''}, '*'); 1"));
    // Still working: a proper call afterwards is the only one that reaches the strip.
    EXPECT_EQ(Call(window, QStringLiteral("document.getElementById('applet').MessageComposer('after', '')")),
              QString());
    ASSERT_TRUE(StripReceived(1));
    m_app->Applets().WaitIdle();
    QTest::qWait(200);
    EXPECT_EQ(m_strip.Received(), std::vector<std::u16string>{u"after"});
}

}  // namespace
