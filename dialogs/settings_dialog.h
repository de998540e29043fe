#pragma once

#include <QDialog>
#include <QTabWidget>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/message_box.h"
#include "platform/ui/ui_dispatcher.h"
#include "service/account_context.h"

class QPushButton;
namespace platform::tasks {
class TaskRunner;
}
class CApplicationSettingsDialog;
class CAuthenticationSettingsDialog;
class CProxySettingsDialog;

// What the settings dialog's pages hold when OK is pressed.
struct SettingsChoice {
    std::optional<int> loginOption;  // none: no log-in option selected, the stored one stays
    bool appCompact = false;
    bool click2Call = false;
    std::u16string proxyUsername;
    std::u16string proxyPassword;
};

enum class SettingsSaveResult {
    Saved,
    ProxyUsernameTooLong,  // nothing was written
    ProxyPasswordTooLong,  // nothing was written
    NotStored,             // the store refused a write; everything was put back as it was
};

// Writes a choice through the account's UserSettings, all of it or nothing: the texts
// the store would refuse are found before anything is written, and the writes run in one
// registry transaction, so a write the store refuses undoes the others, in the registry
// and in the settings object alike. The log-in option comes last, with its password
// rules (UserSettings::SetLoginOption with the option shown when the dialog opened).
SettingsSaveResult SaveSettingsChoice(AccountContext account, int shownLoginOption, const SettingsChoice& choice);

// The tab control of the settings dialog: owns the three pages, in this order.
class CSettingsTab : public QTabWidget {
    Q_OBJECT

public:
    CSettingsTab(TextTable& texts, QWidget* parent);

    CAuthenticationSettingsDialog& LoginPage() const { return *m_login; }
    CApplicationSettingsDialog& ApplicationPage() const { return *m_application; }
    CProxySettingsDialog& ProxyPage() const { return *m_proxy; }

private:
    CAuthenticationSettingsDialog* m_login = nullptr;
    CApplicationSettingsDialog* m_application = nullptr;
    CProxySettingsDialog* m_proxy = nullptr;
};

// The modal settings dialog. It shows the account's settings as they are when it opens;
// OK writes every page back (SaveSettingsChoice), Cancel writes nothing. When a setting
// cannot be stored, a box says so, nothing is changed and the dialog stays open with
// what the user chose. UI thread only.
//
// What applies when: Click2Call at the next page load, the compact layout and the
// language when a toolbar window is next created (the page's note says so); the caller
// re-reads the Call button's state after exec() (Settings emits settingsSaved too).
class CSettingsDialog : public QDialog {
    Q_OBJECT

public:
    // OK stores the choice on a worker of runner: a hive another process holds freezes
    // no window. The outcome comes back through ui.
    CSettingsDialog(AccountContext account, platform::ui::MessageBoxes& boxes, platform::tasks::TaskRunner& runner,
                    std::shared_ptr<platform::ui::UiDispatcher> ui, QWidget* parent);

    CSettingsTab& Tabs() const { return *m_tabs; }
    // True from OK until the store has answered; OK waits meanwhile.
    bool Saving() const { return m_saving; }

signals:
    // After OK has stored everything, before the dialog closes.
    void settingsSaved();

private:
    void Load();
    void OnOk();
    void Saved(SettingsSaveResult result);

    AccountContext m_account;
    platform::ui::MessageBoxes& m_boxes;
    platform::tasks::TaskRunner& m_runner;
    std::shared_ptr<platform::ui::UiDispatcher> m_ui;
    QPushButton* m_ok = nullptr;
    bool m_saving = false;
    CSettingsTab* m_tabs = nullptr;
    int m_shownLoginOption = 0;
};

// The toolbar's icon for the dialogs' windows (the strip's logo); the application's
// icon when the toolbar's resources are not linked in.
QIcon ToolbarWindowIcon();
