// Windows that go away while their page is read or written: the page's pending script
// answers arrive during its own destruction, after the window's reader is gone. Real
// windows on the offscreen platform with the test band (so pages are read), under the
// sanitizers, a hundred times each way.
#include <gtest/gtest.h>

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

using bandhost::BrowserApplication;
using bandhost::BrowserWindow;
using hosttest::Probe;
using hosttest::WaitFor;

namespace {

constexpr int kRounds = 100;

class PageLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hosttest::RegisterTestBand());
        m_app = std::make_unique<BrowserApplication>();
        m_pages.Add("/frame.html", "<html><body><p>frame 21 123 4567</p></body></html>");
        std::string numbers;
        for (int i = 0; i < 2000; ++i) {
            numbers += "<p>Tel: 21 123 " + std::to_string(1000 + i) + " and text around it</p>";
        }
        m_pages.Add("/busy.html", "<html><body>" + numbers + "</body></html>");
        m_pages.Add("/numbers.html", "<html><body><p>Tel: 21 123 4567</p><p>Tel: 21 765 4321</p></body></html>");
    }

    void TearDown() override { m_app.reset(); }

    // Waits until the window is destroyed; false when it stays.
    static bool Gone(const QPointer<BrowserWindow>& window) {
        return WaitFor([&] { return window.isNull(); });
    }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    hosttest::PageServer m_pages;
    std::unique_ptr<BrowserApplication> m_app;
};

}  // namespace

// A page that adds a frame and closes its own window when the frame has loaded: the
// window goes while the completed page is being read.
TEST_F(PageLifetime, PagesClosingThemselvesAfterAddingAFrame) {
    m_pages.Add("/closing.html",
                "<html><body><p>Tel: 21 123 4567</p><script>"
                "const f = document.createElement('iframe');"
                "f.onload = () => setTimeout(() => window.close(), 0);"
                "f.src = '/frame.html';"
                "document.body.appendChild(f);"
                "</script></body></html>");
    // A hundred windows, one to four at a time, as popups come.
    for (int opened = 0, round = 0; opened < kRounds; ++round) {
        QPointer<BrowserWindow> windows[4];
        const int count = std::min(1 + round % 4, kRounds - opened);
        for (int i = 0; i < count; ++i) {
            windows[i] = m_app->NewWindow(QUrl(m_pages.QUrlText("/closing.html")));
        }
        opened += count;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(Gone(windows[i])) << "round " << round;
        }
    }
}

// Ctrl+W as the page completes: the window closes with the page's reading on its way.
TEST_F(PageLifetime, ClosingAWindowWhileItsPageIsRead) {
    for (int round = 0; round < kRounds; ++round) {
        QPointer<BrowserWindow> window = m_app->NewWindow(QUrl(m_pages.QUrlText("/busy.html")));
        ASSERT_TRUE(window);
        // Connected after the window's own handler, which starts the reading.
        QObject::connect(window->Page(), &QWebEnginePage::loadFinished, window, [window] {
            if (window) {
                window->close();
            }
        });
        ASSERT_TRUE(Gone(window)) << "round " << round;
    }
}

// The window closes right after a band marked its page: the write is on its way.
TEST_F(PageLifetime, ClosingAWindowWhileItsPageIsMarked) {
    TextTable config;
    config.ApplyProfile(1);
    for (int round = 0; round < kRounds; ++round) {
        QPointer<BrowserWindow> window = m_app->NewWindow(QUrl(m_pages.QUrlText("/numbers.html")));
        ASSERT_TRUE(window);
        ASSERT_TRUE(WaitFor([&] {
            auto probe = window ? Probe(window) : nullptr;
            return probe && !probe->State().events.empty() && probe->State().events.back().window != nullptr;
        })) << "round " << round;
        auto document = Probe(window)->State().events.back().window;
        EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Marked);
        window->close();
        ASSERT_TRUE(Gone(window)) << "round " << round;
        // A document kept after its window went answers as before and writes nothing.
        EXPECT_EQ(clicktocall::MarkDocument(*document, config), clicktocall::MarkResult::Unchanged);
    }
}
