// The band's dialogs over a real browser window (a widget the band is sited in, deleted
// when it closes, as bandhost's windows are): a page may close that window while a
// dialog is up, and the first-run settings follow the page's reload however it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <optional>

#include "band/band.h"
#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "contacts/contact_list.h"
#include "platform/registry/registry.h"
#include "platform/tasks/task_runner.h"
#include "service/login_session.h"
#include "tests/band/band_test_module.h"
#include "tests/band/registry_dump.h"
#include "tests/band/stand_in_site.h"
#include "tests/toolbar/strip_test_support.h"
#include "toolbar/strip_rules.h"
#include "toolbar/toolbar_ctrl.h"

namespace com = platform::com;
namespace shell = platform::shell;
using bandtest::StandInBrowser;
using bandtest::StandInSite;

namespace {

bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

// A browser window as bandhost makes it: a top-level widget that deletes itself when it
// closes, with a band sited in it.
struct BrowserWindow {
    QPointer<QWidget> window;
    shell::ComPtr<StandInBrowser> browser;
    shell::ComPtr<StandInSite> site;
    shell::ComPtr<CKBBarBand> band;
};

class BandDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::registry::CreateKey(platform::registry::Root::CurrentUser, kSettingsKeyPath),
                  platform::registry::kSuccess);
        TextTable::Instance().ApplyProfile(1);
        // A service that is never there: the strip's own start-up requests fail at once.
        WriteSetting(u"Server", u"http://127.0.0.1:9/");
        WriteSetting(u"AppCompact", u"false");
    }

    void TearDown() override {
        Drain();
        ReplaceSharedContactList(nullptr);
    }

    // The account as a new process loads it from what the test wrote.
    void Load() { m_account.Load(); }

    void Drain() { m_module.Drain(); }

    BrowserWindow Open(bool withBrowser = true) {
        BrowserWindow opened;
        opened.window = new QWidget;
        opened.window->setAttribute(Qt::WA_DeleteOnClose);
        opened.window->resize(1000, 80);
        opened.window->show();
        if (withBrowser) {
            opened.browser = shell::ComPtr<StandInBrowser>::Attach(new StandInBrowser);
            opened.browser->address = u"http://127.0.0.1/page.html";
        }
        opened.site = shell::ComPtr<StandInSite>::Attach(new StandInSite(opened.window, opened.browser));
        opened.band = shell::ComPtr<CKBBarBand>::Attach(new CKBBarBand(m_module.context));
        EXPECT_EQ(opened.band->SetSite(opened.site->Unknown()), com::S_OK);
        return opened;
    }

    bandtest::ScopedHives m_hives;
    relaystrip::test::StripAccount m_account;
    platform::tasks::TaskRunner m_runner;
    bandtest::BandTestModule m_module{[this] { return m_account.Context(); }, m_runner};
};

template <class Dialog>
Dialog* ShownDialog(QWidget* window, const char* name) {
    if (window == nullptr) {
        return nullptr;
    }
    auto* dialog = window->findChild<Dialog*>(QString::fromLatin1(name));
    return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
}

// The page closes its window while each kind of dialog the band shows is up, many times
// over: the dialog goes with the window, the flow that waited on it ends as cancelled,
// and nothing is freed twice (the sanitizer build checks that).
TEST_F(BandDialogs, APageClosingItsWindowUnderADialogTakesTheDialogAlong) {
    struct Case {
        const char* name;
        const char* dialog;  // object name of what shows
        const char16_t* loginOption;
        int command;
    };
    const Case cases[] = {
        // Nobody logged in yet: the log-in step asks.
        {"log-in dialog", "loginDialog", u"0", toolbar::kCmdContacts},
        // Saved credentials and no service: the step's connection box.
        {"message box", "stripMessageBox", u"2", toolbar::kCmdContacts},
        {"settings", "settingsDialog", u"0", toolbar::kCmdSettings},
    };
    constexpr int kRounds = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSetting(u"LoginOption", c.loginOption);
        Load();
        m_account.session->SetUserName(u"912345678");
        m_account.session->SetPassword(u"s3cret");
        for (int round = 0; round < kRounds; ++round) {
            BrowserWindow opened = Open();
            CKBToolBarCtrl* strip = opened.band->Strip();
            ASSERT_NE(strip, nullptr);
            bool seen = false;
            // The dialog may run its own event loop: the page's close comes from inside it.
            QTimer page;
            page.setInterval(1);
            QObject::connect(&page, &QTimer::timeout, [&] {
                if (ShownDialog<QDialog>(opened.window, c.dialog) != nullptr) {
                    seen = true;
                    page.stop();
                    opened.window->close();
                }
            });
            page.start();
            strip->RunCommand(c.command);
            ASSERT_TRUE(WaitFor([&] { return opened.window.isNull(); })) << "round " << round;
            page.stop();
            Drain();
            ASSERT_TRUE(seen) << "round " << round;
            EXPECT_EQ(opened.band->Strip(), nullptr);
            // The step that waited on the dialog got a cancelled answer: nobody logged in.
            EXPECT_FALSE(m_account.session->IsLoggedIn());
            opened.band.Reset();
        }
    }
}

// The page closes its window while the window's quick send waits on a service that
// never answers, a hundred times over: the send ends on its own once the service lets go,
// and nothing it reports reaches the windows that are gone.
TEST_F(BandDialogs, APageClosingItsWindowDuringAQuickSendLeavesTheSendToEndAlone) {
    // A service that takes every connection and answers none until the test lets go.
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&service, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = service.nextPendingConnection()) {
            held.emplace_back(socket);
        }
    });
    WriteSetting(u"Server", u"http://127.0.0.1:" + QString::number(service.serverPort()).toStdU16String() + u"/");
    WriteSetting(u"LoginOption", u"2");
    Load();
    m_account.session->SetUserName(u"912345678");
    m_account.session->SetPassword(u"s3cret");
    m_account.session->SetLoggedIn(true);
    // The first strip's version check would wait on the same silent service, and its box
    // stand in the way; it is not what this is about.
    m_module.context.SetVersionCheck({});

    constexpr std::size_t kRounds = 100;
    for (std::size_t round = 0; round < kRounds; ++round) {
        BrowserWindow opened = Open();
        CKBToolBarCtrl* strip = opened.band->Strip();
        ASSERT_NE(strip, nullptr);
        strip->SetMessageTyped(QStringLiteral("Bom dia"));
        strip->RecipientBox()->SetTextQuietly(QStringLiteral("913000001"));
        strip->RunCommand(toolbar::kCmdSendSms);
        ASSERT_TRUE(WaitFor([&] { return held.size() == round + 1; })) << "round " << round;
        opened.window->close();
        ASSERT_TRUE(WaitFor([&] { return opened.window.isNull(); })) << "round " << round;
        opened.band.Reset();
    }
    EXPECT_TRUE(m_module.context.LiveStrips().empty());
    held.clear();  // the service lets go: every send ends without an answer
    Drain();
    EXPECT_FALSE(m_module.context.Runner().Busy());
}

// The first-run settings dialog shows whether or not the reloaded page gets ready, and
// only the user's own choice is stored.
TEST_F(BandDialogs, FirstRunSettingsShowHoweverTheReloadEnds) {
    struct Case {
        const char* name;
        bool withBrowser;
        shell::READYSTATE pageState;
    };
    const Case cases[] = {
        {"page ready", true, shell::READYSTATE_COMPLETE},
        {"page still loading", true, shell::READYSTATE_LOADING},
        {"no browser to reload", false, shell::READYSTATE_COMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSetting(u"LoginOption", u"-1");
        Load();
        BrowserWindow opened = Open(c.withBrowser);
        if (opened.browser) {
            opened.browser->readyState = c.pageState;
        }
        opened.band->SetPageReadyWait(std::chrono::milliseconds(300));
        Drain();  // the first-run task asks for the settings command
        ASSERT_TRUE(WaitFor([&] { return ShownDialog<QDialog>(opened.window, "settingsDialog") != nullptr; }));
        if (opened.browser) {
            EXPECT_EQ(opened.browser->refreshes, 1);
        }
        EXPECT_EQ(m_account.settings->LoginOption(), -1);
        platform::registry::Value stored;
        ASSERT_EQ(platform::registry::GetValue(platform::registry::Root::CurrentUser, kSettingsKeyPath, u"LoginOption",
                                               stored),
                  platform::registry::kSuccess);
        EXPECT_EQ(stored.AsString(), std::optional<std::u16string>(u"-1"));
        ShownDialog<QDialog>(opened.window, "settingsDialog")->reject();
        opened.window->close();
        ASSERT_TRUE(WaitFor([&] { return opened.window.isNull(); }));
        opened.band.Reset();
    }
}

}  // namespace
