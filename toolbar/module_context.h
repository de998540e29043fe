#pragma once

#include <QPointer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/tasks/serial_queue.h"
#include "platform/ui/ui_dispatcher.h"
#include "platform/ui/view_ref.h"
#include "service/account_context.h"

class CKBToolBarCtrl;
class StripDialogs;

// After an address-book fetch started by typing has failed, typing starts no other one
// for a while: with the service out of reach every key would otherwise bring another
// request and another box. One per module, as the service is; UI thread only.
class RecipientFetchPause {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kLength{60};

    // The clock the pause is measured with (none: the steady clock). Ends a pause under way.
    void SetClock(Clock clock);
    // A fetch started by typing failed: the pause starts now.
    void Start();
    // A log-in succeeded or a fetch got the list: typing may fetch again at once.
    void Lift() { m_since.reset(); }
    bool TypingMayFetch();

private:
    std::chrono::steady_clock::time_point Now() const;

    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_since;
};

// What the strips of one module share: the account (session, settings, texts), the
// address book the log-in step fills, the task runner the flows run on, the dispatcher
// that brings their results to the UI thread, the open strips, the dialogs behind the
// commands and the version check of the first strip. The module's first entry point makes
// one (a test makes its own) and hands it down band → strip → commands → dialogs.
//
// It outlives every band, strip and worker of its module: the task runner is joined
// before the context goes. The account, address book, runner and dispatcher may be read
// on any thread; the rest belongs to the UI thread.
class ModuleContext {
public:
    // The account is asked for at each use rather than at construction: the process's
    // session takes its default domain and server from the text table when it is made,
    // which must wait until the first strip has applied the language and operator profile.
    using AccountSource = std::function<AccountContext()>;
    using VersionCheck = std::function<void(platform::ui::ViewRef<CKBToolBarCtrl> strip)>;

    ModuleContext(TextTable& texts, AccountSource account, AddressBookCheck& addressBook,
                  platform::tasks::TaskRunner& runner, std::shared_ptr<platform::ui::UiDispatcher> ui);
    ~ModuleContext();
    ModuleContext(const ModuleContext&) = delete;
    ModuleContext& operator=(const ModuleContext&) = delete;

    // Any thread.
    TextTable& Texts() const { return m_texts; }
    AccountContext Account() const { return m_account(); }
    AddressBookCheck& AddressBook() const { return m_addressBook; }
    platform::tasks::TaskRunner& Runner() const { return m_runner; }
    const std::shared_ptr<platform::ui::UiDispatcher>& Ui() const { return m_ui; }
    // The strips' own setting writes (splitter positions), in order and off the UI thread:
    // a hive another process holds must not freeze the windows.
    platform::tasks::SerialQueue& SettingWrites() { return m_settingWrites; }
    // Set once a mandatory update was found: every strip is then disabled and every logo
    // leads to the update page, strips made later included.
    bool UpdateLocked() const { return m_updateLocked.load(); }
    void SetUpdateLocked() { m_updateLocked.store(true); }

    // UI thread only from here on.
    // A strip joins the module when it is made; true for the module's first strip, which
    // starts the version check. The list forgets strips that are gone.
    bool AddStrip(CKBToolBarCtrl* strip);
    // The strips that have a window (built and not destroyed), oldest first.
    std::vector<CKBToolBarCtrl*> LiveStrips() const;
    // The strips' dialogs (none set: a stand-in that shows nothing and traces each call).
    std::shared_ptr<StripDialogs> Dialogs() const;
    void SetDialogs(std::shared_ptr<StripDialogs> dialogs);
    // Run on a worker for the module's first strip (none set: no version check).
    const VersionCheck& VersionCheckOfFirstStrip() const { return m_versionCheck; }
    void SetVersionCheck(VersionCheck check) { m_versionCheck = std::move(check); }
    RecipientFetchPause& FetchPause() { return m_fetchPause; }

private:
    TextTable& m_texts;
    AccountSource m_account;
    AddressBookCheck& m_addressBook;
    platform::tasks::TaskRunner& m_runner;
    std::shared_ptr<platform::ui::UiDispatcher> m_ui;
    platform::tasks::SerialQueue m_settingWrites;
    std::atomic<bool> m_updateLocked{false};
    bool m_hadStrip = false;
    std::vector<QPointer<CKBToolBarCtrl>> m_strips;
    std::shared_ptr<StripDialogs> m_dialogs;
    VersionCheck m_versionCheck;
    RecipientFetchPause m_fetchPause;
};
