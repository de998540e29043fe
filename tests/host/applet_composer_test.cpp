// A page of the operator's site calling the page applet in bandhost reaches the real
// Relaystrip strip, which logs in with the saved account and opens the composer with
// what the page handed over. Both modules are registered into the test's hives by
// orlix-regmodule; the page, the picture and the account live on a dev service on
// loopback. Nothing stands in for the strip: a message box or a log-in prompt that
// shows instead of the composer fails the test with its text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "config/settings_key.h"
#include "config/text_table.h"
#include "devservice/testing/dev_service_fixture.h"
#include "host/applet_sites.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "host/permission_bar.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "regtool/orlix_regmodule.h"
#include "service/login_session.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

namespace reg = platform::registry;
using bandhost::BrowserWindow;
using hosttest::WaitFor;

namespace {

constexpr char kAccount[] = "912345678@sms.corvane.example";
constexpr char16_t kUser[] = u"912345678";
constexpr char16_t kPassword[] = u"s3cret-at-home";

// The page calls the applet as it loads, as a shop's "send to the toolbar" page does.
std::string CallingPage(const std::string& text, const std::string& image) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
           "<object id=\"applet\" classid=\"clsid:AE6D587F-AA1D-462A-BB67-ADF36B479E84\" width=\"0\" "
           "height=\"0\"></object><p id=\"result\"></p><script>"
           "try { document.getElementById('applet').MessageComposer('" +
           text + "', '" + image +
           "'); document.getElementById('result').textContent = 'handed'; }"
           "catch (e) { document.getElementById('result').textContent = e.name + ': ' + e.message; }"
           "</script></body></html>";
}

QString Describe(QWidget* window) {
    QString text = window->objectName() + QStringLiteral(" \"") + window->windowTitle() + QLatin1Char('"');
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        text += QStringLiteral(": ") + box->text();
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window) && !label->text().isEmpty()) {
            text += QStringLiteral(" [") + label->text() + QLatin1Char(']');
        }
    }
    return text;
}

// Any dialog other than the composer that shows (a message box, a log-in prompt) is
// what the strip did instead of opening the composer: it is named and closed at once,
// also when it runs a loop of its own.
class OtherDialogWatch : public QObject {
public:
    OtherDialogWatch() { QApplication::instance()->installEventFilter(this); }
    ~OtherDialogWatch() override { QApplication::instance()->removeEventFilter(this); }
    const QStringList& Shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr && dialog->isWindow() &&
            dialog->objectName() != QStringLiteral("composer")) {
            m_shown << Describe(dialog);
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QStringList m_shown;
};

class AppletToComposer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_service.Started()) << m_service.Error();
        ASSERT_TRUE(m_service.AddAccount(kAccount, "s3cret-at-home"));
        std::filesystem::copy_file(relaystrip::test::SourceDir() / "tests/data/corpus/picture/gradient.jpg",
                                   m_files / "menu.jpg");

        // The installation's settings key, then the account as a log-in saved it; the
        // log-in option 2 uses the saved user name and password without asking.
        ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, kSettingsKeyPath), reg::kSuccess);
        WriteSettingOrFail(u"Path",
                           platform::codepage::Utf8ToUtf16((relaystrip::test::SourceDir() / "resources").string()));
        WriteSettingOrFail(u"DefaultLanguage", u"Portuguese");
        WriteSettingOrFail(u"Server", m_service.BaseUrl16());
        WriteSettingOrFail(u"LoginOption", u"2");
        LoginSession saved(TextTable::Instance());
        ASSERT_EQ(saved.SetUserName(kUser), WriteResult::Written);
        ASSERT_EQ(saved.SetPassword(kPassword), WriteResult::Written);

        Register(RELAYSTRIP_MODULE_PATH);
        Register(FENNICK_MODULE_PATH);
        // The dev service's own address is the operator's site.
        const QString site = bandhost::SiteOf(QUrl(QString::fromStdString(m_service.ServiceBase())));
        ASSERT_EQ(reg::CreateKey(reg::Root::LocalMachine, bandhost::kHostKey), reg::kSuccess);
        ASSERT_EQ(reg::SetValue(reg::Root::LocalMachine, bandhost::kHostKey, bandhost::kOperatorSitesValue,
                                reg::Value::String(site.toStdU16String())),
                  reg::kSuccess);
        m_app = std::make_unique<bandhost::BrowserApplication>();
    }

    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(window) != nullptr && window->isVisible()) {
                window->close();
            }
        }
        m_app.reset();
    }

    static void WriteSettingOrFail(std::u16string_view name, std::u16string_view value) {
        ASSERT_EQ(WriteSetting(name, value), WriteResult::Written) << hosttest::Utf8(name);
    }

    static void Register(const char* module) {
        // On a thread of its own, as an installer runs it: the registry's per-thread
        // connection would otherwise keep the module loaded in this one.
        int code = -1;
        std::ostringstream out, err;
        std::thread([&] { code = regtool::RunRegModule({module}, out, err); }).join();
        ASSERT_EQ(code, regtool::kRegModuleSucceeded) << module << ": " << err.str();
    }

    // A window on the page, once it completed and its script ran.
    BrowserWindow* Open(const std::string& name, const std::string& html) {
        std::ofstream(m_files / name) << html;
        BrowserWindow* window = m_app->NewWindow(QUrl(QString::fromStdString(m_service.FilesUrl(name))));
        // Shared: the window may tell of a later completion after this returns.
        auto completed = std::make_shared<bool>(false);
        QObject::connect(window, &BrowserWindow::DocumentCompleted, window, [completed] { *completed = true; });
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(WaitFor([completed] { return *completed; }));
        EXPECT_EQ(hosttest::RunScript(window->Page(), QStringLiteral("document.getElementById('result').textContent"))
                      .toString(),
                  QStringLiteral("handed"));
        return window;
    }

    // The composer once it shows.
    QWidget* WaitForComposer() {
        QWidget* composer = nullptr;
        WaitFor([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->objectName() == QStringLiteral("composer")) {
                    composer = window;
                }
            }
            return composer != nullptr || !m_otherDialogs.Shown().isEmpty();
        });
        EXPECT_TRUE(m_otherDialogs.Shown().isEmpty())
            << m_otherDialogs.Shown().join(QStringLiteral("; ")).toStdString() << "\nlast request to the service:\n"
            << m_service.LastRequest();
        return composer;
    }

    template <typename T>
    static T* Child(QWidget* composer, const char* name) {
        T* child = composer->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    relaystrip::test::TempDir m_files;
    devservice::DevServiceFixture m_service{devservice::FixtureOptions{.filesFolder = m_files.Path()}};
    std::unique_ptr<bandhost::BrowserApplication> m_app;
    OtherDialogWatch m_otherDialogs;
};

TEST_F(AppletToComposer, TheOperatorsTextOpensTheSmsComposerOverItsWindow) {
    const std::size_t requestsBefore = m_service.RequestCount();
    BrowserWindow* window = Open("compose.html", CallingPage("Olá, mãe! Jantar às 20h no Mar Azul?", ""));

    QWidget* composer = WaitForComposer();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->parentWidget() != nullptr ? composer->parentWidget()->window() : nullptr, window);
    auto* text = Child<QPlainTextEdit>(composer, "textEdit");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Olá, mãe! Jantar às 20h no Mar Azul?"));
    // SMS: no subject and no picture.
    EXPECT_FALSE(Child<QLineEdit>(composer, "subjectEdit")->isEnabled());
    EXPECT_FALSE(Child<QAbstractButton>(composer, "addPictureButton")->isEnabled());
    // The saved account was checked against the service on the way (its address book).
    EXPECT_GT(m_service.RequestCount(), requestsBefore);
    EXPECT_FALSE(window->AppletPermissionBar()->isVisible());
}

TEST_F(AppletToComposer, TheOperatorsPictureOpensTheMmsComposerWithThePictureDownloaded) {
    Open("picture.html", CallingPage("", m_service.FilesUrl("menu.jpg")));

    QWidget* composer = WaitForComposer();
    ASSERT_NE(composer, nullptr);
    EXPECT_TRUE(Child<QLineEdit>(composer, "subjectEdit")->isEnabled());
    auto* picture = Child<QLabel>(composer, "pictureBox");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !picture->pixmap().isNull() || picture->movie() != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return Child<QAbstractButton>(composer, "removePictureButton")->isEnabled(); }));
    EXPECT_TRUE(Child<QPlainTextEdit>(composer, "textEdit")->toPlainText().isEmpty());
}

// The page's text arrives whole wherever it goes: a dash, the euro sign, an emoji and
// Greek, from the page through the applet and the strip into the composer, and from the
// composer's Send to what the service stores (the SMS text goes as UTF-8).
TEST_F(AppletToComposer, ThePagesTextReachesTheComposerAndTheServiceUnchanged) {
    // Written as script escapes, so the page's own encoding plays no part.
    Open("unicode.html", CallingPage("Pre\\u00e7o \\u2014 5 \\u20ac \\ud83d\\ude00 \\u0393\\u03b5\\u03b9\\u03ac", ""));
    const QString expected = QString::fromStdU16String(u"Preço — 5 € \U0001F600 Γειά");

    QWidget* composer = WaitForComposer();
    ASSERT_NE(composer, nullptr);
    auto* text = Child<QPlainTextEdit>(composer, "textEdit");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), expected);

    auto* sendTo = Child<QLineEdit>(composer, "sendToEdit");
    ASSERT_NE(sendTo, nullptr);
    sendTo->setText(QStringLiteral("913000001;"));
    QTest::mouseClick(Child<QAbstractButton>(composer, "sendButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !m_service.Outbox().sms.empty(); }))
        << m_otherDialogs.Shown().join(QStringLiteral("; ")).toStdString();
    const auto outbox = m_service.Outbox().sms;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].text, expected.toStdString());
    EXPECT_EQ(outbox[0].recipients, "913000001;");
}

}  // namespace
