#pragma once

// A composer opened as the strip opens it (through QtComposerLauncher) against an
// account on the dev service, with the recording message boxes and prompts, a runner
// and dispatcher of the test's own, and helpers to reach its controls by name.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "messaging/qt_composer_launcher.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "tests/login/service_account.h"
#include "tests/sms/sms_test_support.h"

namespace relaystrip::test {

inline QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
inline std::string Utf8(const QString& text) { return text.toStdString(); }

class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveLoginOption(u"2");
        s.SaveCredentials(kUser16, kPassword16);
        s.Load();
        launcher = std::make_unique<QtComposerLauncher>(
            ComposerServices{s.Account(), &runner, ui, s.uiShared, s.uiShared});
        host.resize(800, 600);
        host.show();
    }
    void TearDown() override {
        Drain();
        TextTable::Instance().ApplyProfile(1);
    }

    CSendMessageDialog* Open(const ComposerOpening& opening) {
        launcher->OpenComposer(opening, &host);
        CSendMessageDialog* dialog = launcher->OpenedComposer();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // Lets the UI thread answer the workers until none runs, then runs what they queued.
    void Drain() {
        while (runner.Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
    }

    template <class Widget>
    static Widget* Find(QWidget* dialog, const char* name) {
        auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QPlainTextEdit* TextEdit(QWidget* d) { return Find<QPlainTextEdit>(d, "textEdit"); }
    static QLineEdit* SendTo(QWidget* d) { return Find<QLineEdit>(d, "sendToEdit"); }
    static QLineEdit* SubjectEdit(QWidget* d) { return Find<QLineEdit>(d, "subjectEdit"); }
    static QLineEdit* Search(QWidget* d) { return Find<QLineEdit>(d, "searchEdit"); }
    static QLabel* Counter(QWidget* d) { return Find<QLabel>(d, "counterLabel"); }
    static QLabel* Status(QWidget* d) { return Find<QLabel>(d, "statusLine"); }
    static QPushButton* Button(QWidget* d, const char* name) { return Find<QPushButton>(d, name); }

    std::vector<std::string> Transcript() const { return s.ui.Log()->Lines(); }

    ServiceAccount s;
    std::shared_ptr<platform::ui::QtUiDispatcher> ui = std::make_shared<platform::ui::QtUiDispatcher>();
    QWidget host;
    std::unique_ptr<QtComposerLauncher> launcher;
    // Last, so that its workers are joined before anything they use goes.
    platform::tasks::TaskRunner runner;
};

}  // namespace relaystrip::test
