// The Relaystrip module in bandhost, as a subscriber gets it: registered into the hives
// by orlix-regmodule, loaded by the browser for each window, its strip docked under the
// address bar and pages from a loopback server marked as they complete.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QtTest/QTest>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devservice/testing/dev_service_fixture.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "platform/registry/registry.h"
#include "regtool/orlix_regmodule.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace reg = platform::registry;
using bandhost::BrowserApplication;
using bandhost::BrowserWindow;

namespace {

bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

QVariant RunScript(QWebEnginePage* page, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, 0, [result](const QVariant& value) { *result = value; });
    WaitFor([result] { return result->has_value(); });
    return result->value_or(QVariant());
}

// Pages from memory on 127.0.0.1.
class LoopbackPages {
public:
    LoopbackPages() {
        m_server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            const auto page = m_pages.find(request.path);
            if (page == m_pages.end()) {
                response.status = 404;
                return;
            }
            response.set_content(page->second, "text/html; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LoopbackPages() {
        m_server.stop();
        m_thread.join();
    }
    void Add(const std::string& path, const std::string& html) {
        std::lock_guard lock(m_mutex);
        m_pages[path] = html;
    }
    QUrl Url(const std::string& path) const {
        return QUrl(QString::fromStdString("http://127.0.0.1:" + std::to_string(m_port) + path));
    }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_pages;
    int m_port = 0;
    std::thread m_thread;
};

const QString kLinks = QStringLiteral("document.querySelectorAll(\"a[title='Ligar via corvane']\")");
// The same in the page's first frame (a frame of the page's own site).
const QString kFrameLinks =
    QStringLiteral("document.querySelector('iframe').contentDocument.querySelectorAll(\"a[title='Ligar via corvane']\")");
const std::u16string kSettingsKey = u"SOFTWARE\\Orlix-Software\\Relaystrip";

int CountOf(QWebEnginePage* page, const QString& links) {
    return RunScript(page, QStringLiteral("(() => { try { return %1.length; } catch (e) { return -1; } })()").arg(links))
        .toInt();
}

// Runs a program to its end: its exit code, or -1 when it did not start or end normally.
int RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The engine checks certificates against the user's NSS database under $HOME, as a
// desktop browser does; the certificate goes there as a user who trusts the operator's
// certificate would have put it. HOME is the test's private home, so nothing outside it
// learns to trust this certificate.
::testing::AssertionResult TrustForTheUser(const std::filesystem::path& certificate) {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        return ::testing::AssertionFailure() << "no HOME";
    }
    const std::filesystem::path folder = std::filesystem::path(home) / ".pki" / "nssdb";
    std::filesystem::create_directories(folder);
    const std::string database = "sql:" + folder.string();
    if (RunProgram({"certutil", "-N", "-d", database, "--empty-password"}) != 0) {
        return ::testing::AssertionFailure() << "certutil could not make " << database
                                             << " (scripts/setup installs it with libnss3-tools)";
    }
    if (RunProgram({"certutil", "-A", "-d", database, "-n", "corvane-devservice", "-t", "C,,", "-i",
                    certificate.string()}) != 0) {
        return ::testing::AssertionFailure() << "certutil could not add " << certificate;
    }
    return ::testing::AssertionSuccess();
}

class BandInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // On a thread of its own, as an installer runs it: the registry's per-thread
        // connection would otherwise keep the module loaded in this one.
        int code = -1;
        std::ostringstream out;
        std::ostringstream err;
        std::thread([&] { code = regtool::RunRegModule({RELAYSTRIP_MODULE_PATH}, out, err); }).join();
        ASSERT_EQ(code, regtool::kRegModuleSucceeded) << err.str();
        const std::u16string settings = u"SOFTWARE\\Orlix-Software\\Relaystrip";
        ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, settings), reg::kSuccess);
        ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, settings, u"LoginOption", reg::Value::String(u"2")),
                  reg::kSuccess);
        m_app = std::make_unique<BrowserApplication>();
    }

    void TearDown() override { m_app.reset(); }

    BrowserWindow* OpenWindow(const std::string& path) {
        BrowserWindow* window = m_app->NewWindow(m_pages.Url(path));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    // A window on the address, once its bands have been told that the page completed
    // (a page that fails to load, a refused certificate among others, never completes).
    BrowserWindow* OpenCompleted(const QUrl& address) {
        BrowserWindow* window = m_app->NewWindow(QUrl());
        auto completed = std::make_shared<bool>(false);
        QObject::connect(window, &BrowserWindow::DocumentCompleted, window, [completed] { *completed = true; });
        window->Navigate(address);
        EXPECT_TRUE(WaitFor([completed] { return *completed; })) << "no page completed at "
                                                                 << address.toString().toStdString();
        return window;
    }

    static QWidget* Strip(BrowserWindow* window) {
        return window->findChild<QWidget*>(QStringLiteral("relaystripStrip"));
    }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    LoopbackPages m_pages;
    std::unique_ptr<BrowserApplication> m_app;
};

TEST_F(BandInBrowser, TheStripIsDockedAndNumbersInThePageBecomeCallLinks) {
    m_pages.Add("/inner.html", "<html><body><p>Frame: 21 987 6543</p></body></html>");
    m_pages.Add("/numbers.html",
                "<html><body><p>Shop: 21 123 4567</p><p>Mobile: 912 345 678</p><p>No number here.</p>"
                "<iframe src=\"/inner.html\"></iframe></body></html>");
    BrowserWindow* window = OpenWindow("/numbers.html");

    QWidget* strip = Strip(window);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->windowTitle(), QStringLiteral("Fennick2_Caption"));
    EXPECT_TRUE(WaitFor([&] { return strip->isVisible() && strip->width() > 200; }));
    EXPECT_NE(strip->findChild<QLineEdit*>(QStringLiteral("messageBox")), nullptr);

    QWebEnginePage* page = window->Page();
    EXPECT_TRUE(WaitFor([&] { return RunScript(page, kLinks + QStringLiteral(".length")).toInt() == 2; }));
    const QStringList targets =
        RunScript(page, QStringLiteral("Array.from(%1, a => a.getAttribute('href')).join(' ')").arg(kLinks))
            .toString()
            .split(QLatin1Char(' '));
    EXPECT_EQ(targets, (QStringList{QStringLiteral("tel://211234567"), QStringLiteral("tel://912345678")}));
    // The frame itself is marked in the document the band is handed (band_site_test), but
    // writing the top page's body back re-creates its frames, which then load unmarked:
    // this engine raises no event for a frame that loads later. Until it does, the live
    // frame is not checked here.
}

// The strip's commands open the toolbar's own windows from inside the loaded module.
// History holds the sent messages and their recipients: the options menu's History
// command (inside the loaded module) asks for the log-in first, and a cancelled log-in
// opens nothing.
TEST_F(BandInBrowser, TheOptionsMenusHistoryAsksForTheLogInFirst) {
    m_pages.Add("/plain.html", "<html><body><p>Nothing to mark.</p></body></html>");
    BrowserWindow* window = OpenWindow("/plain.html");
    QWidget* strip = Strip(window);
    ASSERT_NE(strip, nullptr);
    auto* menu = strip->findChild<QMenu*>(QStringLiteral("menu310"));
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "aboutToShow");  // the menu is filled as it opens
    auto* history = menu->findChild<QAction*>(QStringLiteral("command313"));
    ASSERT_NE(history, nullptr);
    const auto shown = [](const QString& name) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible()) return top;
        }
        return nullptr;
    };
    // The log-in dialog runs a loop of its own: it is answered from a timer in that loop.
    bool loginAsked = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* login = qobject_cast<QDialog*>(shown(QStringLiteral("loginDialog")))) {
            loginAsked = true;
            EXPECT_EQ(shown(QStringLiteral("historyDialog")), nullptr);
            login->reject();
            answer.stop();
        }
    });
    answer.start();
    history->trigger();
    EXPECT_TRUE(WaitFor([&] { return loginAsked; }));
    EXPECT_EQ(shown(QStringLiteral("historyDialog")), nullptr);
}

TEST_F(BandInBrowser, WithClickToCallOffNothingIsMarked) {
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, u"SOFTWARE\\Orlix-Software\\Relaystrip", u"Click2Call",
                            reg::Value::String(u"false")),
              reg::kSuccess);
    m_pages.Add("/numbers.html", "<html><body><p>Shop: 21 123 4567</p></body></html>");
    BrowserWindow* window = OpenWindow("/numbers.html");
    // The window tells once the bands heard of the page; nothing may follow it.
    bool completed = false;
    QObject::connect(window, &BrowserWindow::DocumentCompleted, window, [&completed] { completed = true; });
    ASSERT_NE(Strip(window), nullptr);
    ASSERT_TRUE(WaitFor([&] { return completed; }));
    EXPECT_EQ(RunScript(window->Page(), kLinks + QStringLiteral(".length")).toInt(), 0);
    EXPECT_TRUE(RunScript(window->Page(), QStringLiteral("document.body.innerHTML"))
                    .toString()
                    .contains(QStringLiteral("Shop: 21 123 4567")));
}

TEST_F(BandInBrowser, TwoWindowsShareTheSettingsAndMirrorEachOther) {
    const std::u16string settings = u"SOFTWARE\\Orlix-Software\\Relaystrip";
    const auto stored = [&settings](const char16_t* name) {
        reg::Value value;
        if (reg::GetValue(reg::Root::CurrentUser, settings, name, value) != reg::kSuccess) {
            return std::u16string();
        }
        return value.AsString().value_or(u"");
    };
    // A user who never chose a log-in option: the first strip shows the settings for the
    // user to choose and chooses nothing itself; a later strip does not ask again.
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, settings, u"LoginOption", reg::Value::String(u"-1")),
              reg::kSuccess);
    m_pages.Add("/one.html", "<html><body>one</body></html>");
    m_pages.Add("/two.html", "<html><body>two</body></html>");
    BrowserWindow* first = OpenWindow("/one.html");
    QPointer<QDialog> firstRun;
    ASSERT_TRUE(WaitFor([&] {
        firstRun = first->findChild<QDialog*>(QStringLiteral("settingsDialog"));
        return firstRun && firstRun->isVisible();
    }));
    EXPECT_EQ(stored(u"LoginOption"), u"-1");
    firstRun->reject();
    BrowserWindow* second = OpenWindow("/two.html");
    ASSERT_TRUE(Strip(first) && Strip(second));
    EXPECT_EQ(second->findChild<QDialog*>(QStringLiteral("settingsDialog")), nullptr);
    EXPECT_TRUE(m_app->Modules().IsLoaded(RELAYSTRIP_MODULE_PATH));

    // Dragging one strip's splitter widens the message box of both and is remembered.
    auto* typed = Strip(first)->findChild<QLineEdit*>(QStringLiteral("messageBox"));
    auto* mirrored = Strip(second)->findChild<QLineEdit*>(QStringLiteral("messageBox"));
    auto* splitter = Strip(first)->findChild<QWidget*>(QStringLiteral("messageSplitter"));
    ASSERT_TRUE(typed && mirrored && splitter);
    ASSERT_TRUE(WaitFor([&] { return splitter->isVisible(); }));
    const int typedWidth = typed->width();
    const int mirroredWidth = mirrored->width();
    const QPointF grip(splitter->width() / 2.0, splitter->height() / 2.0);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, splitter->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPointF(-30, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPointF(-30, 0), Qt::NoButton);
    EXPECT_NE(typed->width(), typedWidth);
    EXPECT_EQ(mirrored->width() - mirroredWidth, typed->width() - typedWidth);
    EXPECT_TRUE(WaitFor([&] { return !stored(u"SplitterLocation").empty(); }));  // stored on a worker
}

TEST_F(BandInBrowser, NumbersInAFrameOfThePagesOwnSiteAreMarked) {
    // The page itself has no number, so its body is not written back and its frame stays
    // the one the band was handed.
    m_pages.Add("/inner.html", "<html><body><p>Frame: 21 987 6543</p></body></html>");
    m_pages.Add("/framed.html", "<html><body><p>Our shops:</p><iframe src=\"/inner.html\"></iframe></body></html>");
    BrowserWindow* window = OpenCompleted(m_pages.Url("/framed.html"));
    QWebEnginePage* page = window->Page();
    EXPECT_TRUE(WaitFor([&] { return CountOf(page, kFrameLinks) == 1; }))
        << RunScript(page, QStringLiteral("document.querySelector('iframe').contentDocument.body.innerHTML"))
               .toString()
               .toStdString();
    EXPECT_EQ(RunScript(page, kFrameLinks + QStringLiteral("[0].getAttribute('href')")).toString(),
              QStringLiteral("tel://219876543"));
    EXPECT_EQ(CountOf(page, kLinks), 0);
}

// Marking the page writes its body again, and the frame in it loads again: the frame
// that loads then is marked too.
TEST_F(BandInBrowser, NumbersInAFrameAreMarkedWhenThePageAroundItIsMarkedToo) {
    m_pages.Add("/inner.html", "<html><body><p>Frame: 21 987 6543</p></body></html>");
    m_pages.Add("/framed.html", "<html><body><p>Shop: 21 123 4567</p><iframe src=\"/inner.html\"></iframe></body></html>");
    BrowserWindow* window = OpenCompleted(m_pages.Url("/framed.html"));
    QWebEnginePage* page = window->Page();
    ASSERT_TRUE(WaitFor([&] { return CountOf(page, kLinks) == 1; }));
    EXPECT_TRUE(WaitFor([&] { return CountOf(page, kFrameLinks) == 1; }));
    EXPECT_EQ(RunScript(page, kFrameLinks + QStringLiteral("[0].getAttribute('href')")).toString(),
              QStringLiteral("tel://219876543"));
}

TEST_F(BandInBrowser, NumbersInAFrameAddedAfterThePageCompletedAreMarked) {
    m_pages.Add("/inner.html", "<html><body><p>Frame: 21 987 6543</p></body></html>");
    m_pages.Add("/plain.html", "<html><body><p>Our shops:</p></body></html>");
    BrowserWindow* window = OpenCompleted(m_pages.Url("/plain.html"));
    QWebEnginePage* page = window->Page();
    EXPECT_EQ(CountOf(page, kFrameLinks), -1);  // no frame yet
    RunScript(page, QStringLiteral("(() => { const f = document.createElement('iframe'); f.src = '/inner.html'; "
                                   "document.body.appendChild(f); })()"));
    EXPECT_TRUE(WaitFor([&] { return CountOf(page, kFrameLinks) == 1; }))
        << RunScript(page, QStringLiteral("document.querySelector('iframe').contentDocument.body.innerHTML"))
               .toString()
               .toStdString();
    EXPECT_EQ(CountOf(page, kLinks), 0);
}

TEST_F(BandInBrowser, WithoutTheSettingsKeyNothingIsMarkedAndTheKeyIsNotMade) {
    // A profile the installation never prepared: the settings load as all off, and the
    // toolbar opens the key but never makes it.
    ASSERT_EQ(reg::DeleteKey(reg::Root::CurrentUser, kSettingsKey), reg::kSuccess);
    m_pages.Add("/numbers.html", "<html><body><p>Shop: 21 123 4567</p></body></html>");
    BrowserWindow* window = OpenCompleted(m_pages.Url("/numbers.html"));
    ASSERT_NE(Strip(window), nullptr);
    EXPECT_EQ(CountOf(window->Page(), kLinks), 0);
    EXPECT_TRUE(RunScript(window->Page(), QStringLiteral("document.body.innerHTML"))
                    .toString()
                    .contains(QStringLiteral("Shop: 21 123 4567")));
    EXPECT_EQ(reg::KeyExists(reg::Root::CurrentUser, kSettingsKey), reg::kFileNotFound);
}

// The same page served over http and over https by dev services on loopback, the https
// one with a certificate the user trusts.
class BandInBrowserOverHttps : public BandInBrowser {
protected:
    void SetUp() override {
        std::ofstream(m_files / "numbers.html")
            << "<html><body><p>Shop: 21 123 4567</p><p>Mobile: 912 345 678</p></body></html>";
        m_plain = std::make_unique<devservice::DevServiceFixture>(
            devservice::FixtureOptions{.tls = false, .filesFolder = m_files.Path()});
        m_secure = std::make_unique<devservice::DevServiceFixture>(
            devservice::FixtureOptions{.tls = true, .filesFolder = m_files.Path()});
        ASSERT_TRUE(m_plain->Started()) << m_plain->Error();
        ASSERT_TRUE(m_secure->Started()) << m_secure->Error();
        // Before the browser starts: the engine reads the database once.
        ASSERT_TRUE(TrustForTheUser(m_secure->CaCertificateFile()));
        BandInBrowser::SetUp();
    }

    static QUrl Url(const devservice::DevServiceFixture& service) {
        return QUrl(QString::fromStdString(service.FilesUrl("numbers.html")));
    }

    relaystrip::test::TempDir m_files;
    std::unique_ptr<devservice::DevServiceFixture> m_plain;
    std::unique_ptr<devservice::DevServiceFixture> m_secure;
};

TEST_F(BandInBrowserOverHttps, ThePageIsMarkedOverHttpAndLeftAsItIsOverHttps) {
    BrowserWindow* plain = OpenCompleted(Url(*m_plain));
    EXPECT_TRUE(WaitFor([&] { return CountOf(plain->Page(), kLinks) == 2; }));

    BrowserWindow* secure = OpenCompleted(Url(*m_secure));
    QWebEnginePage* page = secure->Page();
    EXPECT_EQ(RunScript(page, QStringLiteral("location.protocol")).toString(), QStringLiteral("https:"));
    EXPECT_EQ(CountOf(page, kLinks), 0);
    EXPECT_TRUE(RunScript(page, QStringLiteral("document.body.innerHTML"))
                    .toString()
                    .contains(QStringLiteral("Mobile: 912 345 678")));
    // The same window, from an http page to the https one: still nothing.
    auto completed = std::make_shared<bool>(false);
    QObject::connect(plain, &BrowserWindow::DocumentCompleted, plain, [completed] { *completed = true; });
    plain->Navigate(Url(*m_secure));
    ASSERT_TRUE(WaitFor([completed] { return *completed; }));
    EXPECT_EQ(RunScript(plain->Page(), QStringLiteral("location.protocol")).toString(), QStringLiteral("https:"));
    EXPECT_EQ(CountOf(plain->Page(), kLinks), 0);
}

}  // namespace
