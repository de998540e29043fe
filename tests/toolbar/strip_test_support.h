#pragma once

// A strip on real widgets with everything around it that the tests observe: a band that
// records what the strip asks of it, dialogs that record which command reached them, the
// recording message boxes and prompts, and a runner of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "contacts/address_book.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "tests/support/recording_ui.h"
#include "service/login_session.h"
#include "toolbar/module_context.h"
#include "toolbar/strip_commands.h"
#include "toolbar/strip_dialogs.h"
#include "toolbar/toolbar_ctrl.h"

namespace relaystrip::test {

class RecordingBand : public BandAccess {
public:
    std::u16string CurrentAddress() override { return address; }
    void Navigate(const std::u16string& to) override { navigated.push_back(to); }
    void RefreshThen(std::function<void()> whenReady) override {
        ++refreshes;
        if (whenReady) {
            whenReady();  // the page is ready at once
        }
    }
    void FocusGained() override { ++focusNotices; }
    QWidget* PageView() override { return nullptr; }

    std::u16string address = u"http://example.test/page";
    std::vector<std::u16string> navigated;
    int refreshes = 0;
    int focusNotices = 0;
};

class RecordingDialogs : public StripDialogs {
public:
    void OpenContacts(BandAccess&) override { calls.push_back("contacts"); }
    void OpenHistory(BandAccess&) override { calls.push_back("history"); }
    void OpenSettings(BandAccess&, std::function<void()> closed) override {
        calls.push_back("settings");
        if (closed) {
            closed();
        }
    }
    void OpenHelp(BandAccess&) override { calls.push_back("help"); }
    void OpenComposer(BandAccess&, bool mms, const std::u16string& text, const std::u16string& recipients) override {
        calls.push_back(std::string(mms ? "composer mms" : "composer sms") +
                        " text=" + platform::codepage::Utf16ToUtf8(text) +
                        " recipients=" + platform::codepage::Utf16ToUtf8(recipients));
    }
    void OpenComposerWithPicture(BandAccess&, const std::u16string& address) override {
        calls.push_back("composer picture " + platform::codepage::Utf16ToUtf8(address));
    }
    void OpenSmsTextPopup(BandAccess&, const QRect& placement, const std::u16string& text) override {
        calls.push_back("sms text popup " + std::to_string(placement.width()) + "x" +
                        std::to_string(placement.height()) + " text=" + platform::codepage::Utf16ToUtf8(text));
        popupPlacement = placement;
    }
    QRect popupPlacement;
    std::vector<std::string> calls;
};

inline void WriteStripSetting(std::u16string_view name, std::u16string_view value) {
    WriteSetting(name, value);
}

inline void ResetStripSettings() {
    namespace registry = platform::registry;
    registry::DeleteKey(registry::Root::CurrentUser, kSettingsKeyPath);
    registry::CreateKey(registry::Root::CurrentUser, kSettingsKeyPath);
    TextTable::Instance().ApplyProfile(1);
}

// Settings and session of the test's own, loaded from what the test wrote before.
class StripAccount {
public:
    StripAccount() { Load(); }
    void Load() {
        settings = std::make_unique<UserSettings>(TextTable::Instance());
        session = std::make_unique<LoginSession>(TextTable::Instance());
        settings->AttachLoginSession(session.get());
    }
    AccountContext Context() const { return AccountContext{*session, *settings}; }
    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<LoginSession> session;
};

// The test's own module: the runner its strips' workers run on and the context its strips
// are made with. Declared after what the workers use, so it joins them first.
class StripModule {
public:
    explicit StripModule(ModuleContext::AccountSource account)
        : context(TextTable::Instance(), std::move(account), SharedAddressBook(), runner,
                  std::make_shared<platform::ui::QtUiDispatcher>()) {}
    explicit StripModule(const StripAccount& account) : StripModule([&account] { return account.Context(); }) {}
    ~StripModule() {
        Drain();
        runner.Shutdown();  // before the context goes: the workers work through it
    }
    // Lets the UI thread answer the workers until none runs, then runs what they queued.
    void Drain() {
        while (runner.Busy()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        QCoreApplication::processEvents();
    }
    platform::tasks::TaskRunner runner;
    ModuleContext context;
};

// A host window with one strip in it, built with the recorders in place.
struct HostedStrip {
    HostedStrip(ModuleContext& module, const std::shared_ptr<platform::ui::RecordingUi>& ui) {
        host = std::make_unique<QWidget>();
        host->resize(1600, 29);
        strip = new CKBToolBarCtrl(band, module);
        strip->SetDialogs(dialogs);
        strip->SetUi(ui, ui);
        built = strip->Build(QRect(0, 0, 1600, 29), host.get());
        host->show();
        // Focus only moves inside the active window, as a browser window the user works in.
        host->activateWindow();
        QApplication::setActiveWindow(host.get());
    }
    RecordingBand band;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    std::unique_ptr<QWidget> host;
    CKBToolBarCtrl* strip = nullptr;  // owned by the host window
    bool built = false;
};

inline std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace relaystrip::test
