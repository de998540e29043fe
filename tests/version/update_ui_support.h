#pragma once

// The version check run as the toolbar runs it, for the Qt tests: on a worker of the
// test's own runner, reaching the real update dialog through UpdatePresenterProxy and the
// recording message boxes through MessageBoxesProxy, against the dev service on loopback.
// The desktop's opener is a stand-in "xdg-open" script first on PATH.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "dialogs/update_dialog.h"
#include "dialogs/update_presenter.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "platform/ui/view_proxies.h"
#include "service/login_session.h"
#include "service/version_check.h"
#include "tests/support/recording_ui.h"
#include "tests/version/update_test_support.h"

namespace relaystrip::test {

// Answers each update dialog as it is shown, from a queue (Close when it runs dry), and
// writes "dialog mandatory: LABEL" or "dialog optional: LABEL" to the transcript. The
// dialog runs its own modal loop, so the answer is clicked from that loop.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(std::shared_ptr<platform::ui::Transcript> log) : m_log(std::move(log)) {
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

    void Queue(UpdateChoice choice) { m_answers.push_back(choice); }
    int Shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<UpdateDialog*>(watched);
        if (dialog == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        ++m_shown;
        m_log->Add(std::string(dialog->Mandatory() ? "dialog mandatory: " : "dialog optional: ") +
                   dialog->Label()->text().toStdString());
        const UpdateChoice answer = m_answers.empty() ? UpdateChoice::Close : m_answers.front();
        if (!m_answers.empty()) {
            m_answers.pop_front();
        }
        QPointer<UpdateDialog> target(dialog);
        QTimer::singleShot(0, dialog, [target, answer] {
            if (target) {
                QTest::mouseClick(answer == UpdateChoice::Install ? target->InstallButton() : target->CancelButton(),
                                  Qt::LeftButton);
            }
        });
        return false;
    }

private:
    std::shared_ptr<platform::ui::Transcript> m_log;
    std::deque<UpdateChoice> m_answers;
    int m_shown = 0;
};

// A stand-in for the desktop's opener: "xdg-open" that appends its argument to a file.
class StandInOpener {
public:
    StandInOpener()
        : m_path("PATH", (m_bin.Path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))) {
        const auto script = m_bin / "xdg-open";
        WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Record().string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::filesystem::path Record() const { return m_bin / "opened"; }
    std::string Opened() const {
        std::error_code error;
        return std::filesystem::exists(Record(), error) ? ReadFileBytes(Record()) : std::string();
    }

private:
    TempDir m_bin;
    ScopedEnv m_path;
};

// Settings, session, service and UI of one check.
class UpdateCheckFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Started()) << service.Error();
        namespace registry = platform::registry;
        registry::DeleteKey(registry::Root::CurrentUser, kSettingsKeyPath);
        registry::CreateKey(registry::Root::CurrentUser, kSettingsKeyPath);
        TextTable::Instance().ApplyProfile(1);
        ASSERT_EQ(WriteSetting(u"Server", service.BaseUrl16()), WriteResult::Written);
        SetMachineUpdateKey(VersionDataBytes("test_ed25519_public.pem"));
    }
    void TearDown() override { SetMachineUpdateKey(""); }

    // A fresh process's view: settings and session loaded from the registry now.
    void Load() {
        settings = std::make_unique<UserSettings>(TextTable::Instance());
        session = std::make_unique<LoginSession>(TextTable::Instance());
    }

    void ServeVersion(const std::string& current, const std::string& minimum, const std::string& url = {}) {
        service.SetVersionInfo({current, minimum, url, "1700000000"});
    }

    // Runs the check as the first strip starts it and lets the UI thread answer it until
    // it ends; returns what VersionCheck returned.
    int RunCheck(UpdateOffer& offer) {
        if (!settings) {
            Load();
        }
        std::atomic<int> result{2};
        std::weak_ptr<UpdatePresenter> presenterRef = presenter;
        std::weak_ptr<platform::ui::MessageBoxes> boxesRef = ui;
        AccountContext account{*session, *settings};
        auto dispatcher = uiDispatcher;
        const bool started = runner.Start("version check", [&, dispatcher, presenterRef, boxesRef, account](std::stop_token) {
            result = RunVersionCheck(account, dispatcher, platform::ui::ViewRef<UpdatePresenter>(presenterRef),
                                     platform::ui::ViewRef<platform::ui::MessageBoxes>(boxesRef), offer);
        });
        EXPECT_TRUE(started);
        while (runner.Busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        QCoreApplication::processEvents();
        return result;
    }

    std::u16string StoredNotification() {
        UserSettings reloaded(TextTable::Instance());
        return reloaded.UpdateNotification();
    }

    std::filesystem::path PackageFolder() { return UpdateFolder(TextTable::Instance()); }

    std::string Label(std::u16string_view key) {
        return platform::codepage::Utf16ToUtf8(UpdateText(TextTable::Instance(), key));
    }

    StandInOpener opener;  // first: PATH is set before any thread starts
    TempDir files;
    devservice::DevServiceFixture service{FilesOptions(files.Path())};
    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<LoginSession> session;
    std::shared_ptr<platform::ui::RecordingUi> ui = std::make_shared<platform::ui::RecordingUi>();
    std::shared_ptr<platform::ui::UiDispatcher> uiDispatcher = std::make_shared<platform::ui::QtUiDispatcher>();
    DialogAnswerer answerer{ui->Log()};
    std::function<void()> lockStrips = [log = ui->Log()] { log->Add("lock strips"); };
    std::shared_ptr<UpdatePresenter> presenter =
        std::make_shared<QtUpdatePresenter>([this] { lockStrips(); });
    platform::tasks::TaskRunner runner;  // last: joined before everything it uses goes
};

}  // namespace relaystrip::test
