// Windows a page opens: only on the user's click or key, one per gesture; what a page
// asks for on its own is told in a bar that can open it. Real windows on the offscreen
// platform, real pages from a loopback server.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <memory>
#include <string>

#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "host/permission_bar.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

using bandhost::BlockedWindowBar;
using bandhost::BrowserApplication;
using bandhost::BrowserWindow;
using hosttest::WaitFor;

namespace {

class WindowOpening : public ::testing::Test {
protected:
    void SetUp() override {
        m_pages.Add("/target.html", "<html><head><title>target</title></head><body>target</body></html>");
        m_app = std::make_unique<BrowserApplication>();
    }
    void TearDown() override { m_app.reset(); }

    // A window on the page at path, once the page has set its title.
    BrowserWindow* OpenWindow(const std::string& path, const QString& title) {
        BrowserWindow* window = m_app->NewWindow(QUrl(m_pages.QUrlText(path)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(WaitFor([&] { return window->Page()->title() == title; }));
        return window;
    }

    // The centre of the element with the id, in the view's coordinates.
    static QPoint CentreOf(BrowserWindow* window, const QString& id) {
        const QVariantList at = hosttest::RunScript(window->Page(),
                                                    QStringLiteral("(function(){const r=document.getElementById('%1')"
                                                                   ".getBoundingClientRect();return [r.x+r.width/2,"
                                                                   "r.y+r.height/2];})()")
                                                        .arg(id))
                                    .toList();
        EXPECT_EQ(at.size(), 2);
        return at.size() == 2 ? QPoint(at[0].toInt(), at[1].toInt()) : QPoint();
    }

    // Waits for a window besides the ones given that shows the target page.
    bool WaitForTargetWindow(int windowsBefore) {
        return WaitFor([&] {
            const auto windows = m_app->Windows();
            return windows.size() == windowsBefore + 1 &&
                   windows.back()->CurrentAddress().path() == QStringLiteral("/target.html") &&
                   windows.back()->Page()->title() == QStringLiteral("target");
        });
    }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    hosttest::PageServer m_pages;
    std::unique_ptr<BrowserApplication> m_app;
};

TEST_F(WindowOpening, APageAskingOnItsOwnOpensNoWindowAndOneBarOffersTheLast) {
    m_pages.Add("/flood.html",
                "<html><head><title>loading</title></head><body><script>"
                "for (let i = 0; i < 300; ++i) { window.open('/target.html?n=' + i); }"
                "document.title = 'asked';</script></body></html>");
    BrowserWindow* window = OpenWindow("/flood.html", QStringLiteral("asked"));
    BlockedWindowBar* bar = window->RefusedWindowBar();
    // The page's script has run to its end, and the bar tells of what it asked for.
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }));
    EXPECT_EQ(m_app->Windows().size(), 1);
    EXPECT_GE(bar->RefusedCount(), 1);
    const QUrl offered = bar->OfferedAddress();
    EXPECT_EQ(offered.path(), QStringLiteral("/target.html"));
    EXPECT_EQ(window->findChildren<BlockedWindowBar*>().size(), 1);
    EXPECT_FALSE(bar->accessibleName().isEmpty());
    EXPECT_FALSE(bar->accessibleDescription().isEmpty());

    // The user opens it from the bar, which then goes.
    auto* open = bar->findChild<QPushButton*>(QStringLiteral("blockedWindowOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->accessibleName().isEmpty());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(WaitForTargetWindow(1));
    EXPECT_EQ(m_app->Windows().back()->CurrentAddress(), offered);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->RefusedCount(), 0);
}

TEST_F(WindowOpening, TheUsersClickOrKeyOnALinkWithATargetOpensItsWindow) {
    m_pages.Add("/link.html",
                "<html><head><title>ready</title></head><body>"
                "<a id='link' target='_blank' href='/target.html' style='font-size:40px'>open</a></body></html>");
    BrowserWindow* window = OpenWindow("/link.html", QStringLiteral("ready"));
    QWidget* surface = window->View()->focusProxy();
    ASSERT_NE(surface, nullptr);

    QTest::mouseClick(surface, Qt::LeftButton, {}, CentreOf(window, QStringLiteral("link")));
    ASSERT_TRUE(WaitForTargetWindow(1));

    window->activateWindow();
    window->View()->setFocus();
    hosttest::RunScript(window->Page(), QStringLiteral("document.getElementById('link').focus()"));
    QTest::keyClick(window->View()->focusProxy(), Qt::Key_Return);
    ASSERT_TRUE(WaitForTargetWindow(2));
    EXPECT_FALSE(window->RefusedWindowBar()->isVisible());
    EXPECT_EQ(window->RefusedWindowBar()->RefusedCount(), 0);
}

TEST_F(WindowOpening, OneClickOpensOneWindowHoweverManyTheScriptAsksFor) {
    m_pages.Add("/button.html",
                "<html><head><title>ready</title></head><body>"
                "<button id='many' style='font-size:40px' onclick=\"for (let i = 0; i < 5; ++i) "
                "window.open('/target.html?n=' + i);\">many</button></body></html>");
    BrowserWindow* window = OpenWindow("/button.html", QStringLiteral("ready"));
    QTest::mouseClick(window->View()->focusProxy(), Qt::LeftButton, {}, CentreOf(window, QStringLiteral("many")));
    ASSERT_TRUE(WaitForTargetWindow(1));
    EXPECT_EQ(m_app->Windows().back()->CurrentAddress().query(), QStringLiteral("n=0"));
    // The four others are refused; the page may try again on the user's next click.
    EXPECT_TRUE(WaitFor([&] { return window->RefusedWindowBar()->isVisible(); }));
    EXPECT_EQ(m_app->Windows().size(), 2);
    QTest::mouseClick(window->View()->focusProxy(), Qt::LeftButton, {}, CentreOf(window, QStringLiteral("many")));
    ASSERT_TRUE(WaitForTargetWindow(2));
    EXPECT_EQ(m_app->Windows().back()->CurrentAddress().query(), QStringLiteral("n=0"));
}

}  // namespace
