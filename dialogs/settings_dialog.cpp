#include "dialogs/settings_dialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/registry_key.h"
#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "dialogs/settings_application_tab.h"
#include "dialogs/settings_login_tab.h"
#include "dialogs/settings_proxy_tab.h"
#include "platform/registry/registry.h"
#include "platform/tasks/task_runner.h"
#include "platform/trace/trace.h"
#include "service/login_session.h"

namespace {

namespace registry = platform::registry;

QString TextOf(TextTable& texts, std::u16string_view key) {
    return QString::fromStdU16String(texts.Get(key)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool Stored(WriteResult result) {
    return result == WriteResult::Written || result == WriteResult::Deleted || result == WriteResult::NoKey;
}

// SetLoginOption reports nothing, so its write is checked by reading it back.
bool LoginOptionStored(int option) {
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        return true;  // no key: nothing is written, and that is not an error
    }
    return key.ReadString(u"LoginOption", u"") == UserSettings::LoginOptionText(option);
}

// What the settings object and the session held before the save, to put back when the
// store refuses a write (the registry itself is rolled back by the transaction).
struct Before {
    int loginOption;
    bool appCompact;
    bool click2Call;
    std::u16string proxyUsername;
    std::u16string proxyPassword;
    std::u16string sessionPassword;
};

void PutBack(AccountContext account, const Before& before, bool loginOptionTouched) {
    UserSettings& settings = account.settings;
    settings.SetProxyUsername(before.proxyUsername);
    settings.SetProxyPassword(before.proxyPassword);
    settings.SetAppCompact(before.appCompact);
    settings.SetClick2Call(before.click2Call);
    if (loginOptionTouched) {
        // The option's rules may have forgotten the password; the session gets it back.
        // It stays logged out: the next command simply logs in again.
        settings.SetLoginOption(before.loginOption, before.loginOption);
        account.session.SetPassword(before.sessionPassword);
    }
}

}  // namespace

SettingsSaveResult SaveSettingsChoice(AccountContext account, int shownLoginOption, const SettingsChoice& choice) {
    if (choice.proxyUsername.size() > UserSettings::kMaxProxyTextCharacters) {
        return SettingsSaveResult::ProxyUsernameTooLong;
    }
    if (choice.proxyPassword.size() > UserSettings::kMaxProxyTextCharacters ||
        !RegistryKey::PasswordFits(choice.proxyPassword)) {
        return SettingsSaveResult::ProxyPasswordTooLong;
    }
    UserSettings& settings = account.settings;
    const Before before{settings.LoginOption(),   settings.AppCompact(),    settings.Click2Call(),
                        settings.ProxyUsername(), settings.ProxyPassword(), account.session.Password()};

    const registry::Status status = registry::RunTransaction([&](registry::Transaction& transaction) {
        // Touching the user hive first makes every write below part of this transaction.
        transaction.KeyExists(registry::Root::CurrentUser, kSettingsKeyPath);
        const bool written = Stored(settings.SetProxyUsername(choice.proxyUsername)) &&
                             Stored(settings.SetProxyPassword(choice.proxyPassword)) &&
                             Stored(settings.SetAppCompact(choice.appCompact)) &&
                             Stored(settings.SetClick2Call(choice.click2Call));
        bool optionWritten = true;
        if (written && choice.loginOption) {
            settings.SetLoginOption(*choice.loginOption, shownLoginOption);
            optionWritten = LoginOptionStored(*choice.loginOption);
        }
        if (written && optionWritten) {
            return registry::kSuccess;
        }
        // Inside the transaction, so these writes are rolled back with the others and
        // only the objects' fields change back.
        PutBack(account, before, written);
        return registry::kAccessDenied;
    });
    if (status != registry::kSuccess) {
        platform::trace::Line("settings dialog: the store refused a setting; nothing was changed");
        return SettingsSaveResult::NotStored;
    }
    return SettingsSaveResult::Saved;
}

CSettingsTab::CSettingsTab(TextTable& texts, QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("settingsTabs"));
    m_login = new CAuthenticationSettingsDialog(texts, this);
    m_application = new CApplicationSettingsDialog(texts, this);
    m_proxy = new CProxySettingsDialog(texts, this);
    addTab(m_login, TextOf(texts, u"settingsForm.logInOptions.groupBox"));
    addTab(m_application, TextOf(texts, u"settingsForm.appOptions.groupBox"));
    addTab(m_proxy, TextOf(texts, u"settingsForm.proxyOptions.groupBox"));
    setAccessibleName(TextOf(texts, u"settingsForm.window.title"));
}

CSettingsDialog::CSettingsDialog(AccountContext account, platform::ui::MessageBoxes& boxes,
                                 platform::tasks::TaskRunner& runner, std::shared_ptr<platform::ui::UiDispatcher> ui,
                                 QWidget* parent)
    : QDialog(parent), m_account(account), m_boxes(boxes), m_runner(runner), m_ui(std::move(ui)) {
    setObjectName(QStringLiteral("settingsDialog"));
    TextTable& texts = account.texts;
    setWindowTitle(TextOf(texts, u"settingsForm.window.title"));
    setWindowIcon(ToolbarWindowIcon());

    auto* layout = new QVBoxLayout(this);
    m_tabs = new CSettingsTab(texts, this);
    layout->addWidget(m_tabs);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(TextOf(texts, u"settingsForm.ok.button"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("settingsOkButton"));
    ok->setDefault(true);
    m_ok = ok;
    QPushButton* cancel =
        buttons->addButton(TextOf(texts, u"settingsForm.cancelDialog.button"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("settingsCancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    Load();
    m_tabs->setCurrentIndex(0);
}

void CSettingsDialog::Load() {
    UserSettings& settings = m_account.settings;
    m_shownLoginOption = settings.LoginOption();
    m_tabs->LoginPage().Load(m_shownLoginOption);
    m_tabs->ApplicationPage().Load(settings.AppCompact(), settings.Click2Call());
    m_tabs->ProxyPage().Load(SystemProxyAddress(), settings.ProxyUsername(), settings.ProxyPassword());
}

void CSettingsDialog::OnOk() {
    SettingsChoice choice;
    choice.loginOption = m_tabs->LoginPage().ChosenOption();
    choice.appCompact = m_tabs->ApplicationPage().AppCompact();
    choice.click2Call = m_tabs->ApplicationPage().Click2Call();
    choice.proxyUsername = m_tabs->ProxyPage().UserName();
    choice.proxyPassword = m_tabs->ProxyPage().Password();

    // The dialog stays as it is, OK waiting, until the store has answered; the settings
    // everyone else reads keep their old values until then.
    m_saving = true;
    m_ok->setEnabled(false);
    const bool started = m_runner.Start(
        "settings save", [account = m_account, shown = m_shownLoginOption, choice = std::move(choice),
                          ui = m_ui, self = QPointer<CSettingsDialog>(this)](std::stop_token) {
            const SettingsSaveResult result = SaveSettingsChoice(account, shown, choice);
            ui->Post([self, result] {
                if (self) {
                    self->Saved(result);
                }
            });
        });
    if (!started) {
        Saved(SettingsSaveResult::NotStored);  // the module is closing: nothing was written
    }
}

void CSettingsDialog::Saved(SettingsSaveResult result) {
    m_saving = false;
    m_ok->setEnabled(true);
    TextTable& texts = m_account.texts;
    platform::ui::MessageBox box;
    box.caption = texts.Get(u"application.name");
    switch (result) {
        case SettingsSaveResult::Saved:
            emit settingsSaved();
            accept();
            return;
        case SettingsSaveResult::ProxyPasswordTooLong:
            // The edits hold at most what the store takes in characters; a password of
            // many non-ASCII letters can still be too long once protected.
            box.text = texts.Get(u"loginform.error.passwordTooLong");
            box.icon = platform::ui::Icon::Warning;
            m_tabs->setCurrentWidget(&m_tabs->ProxyPage());
            break;
        case SettingsSaveResult::ProxyUsernameTooLong:  // the edit's limit keeps this from the user
        case SettingsSaveResult::NotStored:
            box.text = texts.Get(u"settingsForm.error.notStored");
            if (box.text.empty()) {
                box.text = u"The settings could not be saved, so none of them was changed.";
            }
            box.icon = platform::ui::Icon::Error;
            break;
    }
    m_boxes.Show(box);
}

QIcon ToolbarWindowIcon() {
    const QString logo = QStringLiteral(":/toolbar/logo.svg");
    return QFile::exists(logo) ? QIcon(logo) : QGuiApplication::windowIcon();
}
