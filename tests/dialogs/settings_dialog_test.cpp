#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "clicktocall/softphone.h"
#include "config/registry_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "dialogs/settings_application_tab.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_proxy_tab.h"
#include "service/login_session.h"
#include "tests/config/settings_hive.h"
#include "tests/support/recording_ui.h"

namespace {

namespace registry = platform::registry;
using relaystrip::test::ScopedEnv;
using relaystrip::test::TempDir;

template <class Widget>
Widget& Child(QWidget& dialog, const char* name) {
    auto* child = dialog.findChild<Widget*>(QString::fromLatin1(name));
    if (child == nullptr) {
        ADD_FAILURE() << "no control " << name;
        std::abort();
    }
    return *child;
}

class SettingsDialog : public relaystrip::test::SettingsHive {
protected:
    void SetUp() override {
        CreateSettingsKey();
        texts.Set(u"Toolbar.talkwell.auth", u"true");  // no silent password rule in the way
    }

    // Loads the account as a new process would, from what the test has stored, and opens
    // the dialog on it.
    void Open() {
        dialog.reset();
        session.emplace(texts);
        settings.emplace(texts);
        settings->AttachLoginSession(&*session);
        dialog = std::make_unique<CSettingsDialog>(Account(), ui, runner, dispatcher, nullptr);
        dialog->show();
    }

    AccountContext Account() { return AccountContext{*session, *settings, texts}; }

    static void PutPassword(std::u16string_view name, std::u16string_view password) {
        RegistryKey key;
        ASSERT_TRUE(key.Open(kSettingsKeyPath, false));
        ASSERT_TRUE(key.WriteString(name, password));
    }

    static std::u16string StoredPassword(std::u16string_view name) {
        RegistryKey key;
        EXPECT_TRUE(key.Open(kSettingsKeyPath, false));
        return key.ReadString(name, u"<missing>");
    }

    // A softphone folder with the program in it (any readable file will do), or none.
    void RegisterSoftphone(bool installed) {
        const std::u16string keyPath(clicktocall::kSoftphoneKeyPath);
        if (!installed) {
            registry::DeleteKey(registry::Root::LocalMachine, keyPath);
            return;
        }
        std::ofstream(m_softphone.Path() / "Calloria.exe") << "#!/bin/sh\n";
        ASSERT_EQ(registry::CreateKey(registry::Root::LocalMachine, keyPath), registry::kSuccess);
        const std::string folder = m_softphone.Path().string() + "/";
        ASSERT_EQ(registry::SetValue(registry::Root::LocalMachine, keyPath, clicktocall::kSoftphonePathValue,
                                     registry::Value::String(QString::fromStdString(folder).toStdU16String())),
                  registry::kSuccess);
        ASSERT_TRUE(clicktocall::SoftphoneInstalledCheck());
    }

    // Every value of the settings key, as stored.
    static std::map<std::u16string, std::vector<std::uint8_t>> StoredValues() {
        std::vector<registry::NamedValue> values;
        EXPECT_EQ(registry::EnumValues(registry::Root::CurrentUser, kSettingsKeyPath, values), registry::kSuccess);
        std::map<std::u16string, std::vector<std::uint8_t>> stored;
        for (const auto& value : values) {
            stored[value.name] = value.value.data;
        }
        return stored;
    }

    // Makes the user hive refuse every write of one value, as a failing store would.
    static void RefuseWritesOf(const std::string& lowerCaseName) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(registry::HivePath(registry::Root::CurrentUser).c_str(), &db), SQLITE_OK);
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            const std::string row = std::string(event) == "DELETE" ? "OLD" : "NEW";
            const std::string sql = "CREATE TRIGGER refuse_" + std::string(event) + " BEFORE " + event +
                                    " ON reg_values WHEN " + row + ".lname = '" + lowerCaseName +
                                    "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
    }

    // OK, and the store's answer: the write runs on a worker.
    void ClickOk() {
        QTest::mouseClick(&Child<QPushButton>(*dialog, "settingsOkButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog->Saving(); }, 30000)) << "the store never answered";
    }
    void ClickCancel() { QTest::mouseClick(&Child<QPushButton>(*dialog, "settingsCancelButton"), Qt::LeftButton); }
    // On the indicator: the button's box may be wider than its text, and a click beside
    // the text does nothing.
    void Click(const char* name) {
        auto& button = Child<QAbstractButton>(*dialog, name);
        const bool before = button.isChecked();
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(6, button.height() / 2));
        const bool radio = qobject_cast<QRadioButton*>(&button) != nullptr;
        EXPECT_EQ(button.isChecked(), radio || !before) << name << " did not take the click";
    }
    QString Notes() { return Child<QLabel>(*dialog, "settingsApplicationNotes").text(); }

    TextTable texts;
    TempDir m_softphone;
    std::optional<LoginSession> session;  // declared first: the settings point at it
    std::optional<UserSettings> settings;
    platform::ui::RecordingUi ui;
    platform::tasks::TaskRunner runner;
    std::shared_ptr<platform::ui::UiDispatcher> dispatcher = std::make_shared<platform::ui::QtUiDispatcher>();
    std::unique_ptr<CSettingsDialog> dialog;  // after the runner: its answer finds no dialog
};

TEST_F(SettingsDialog, ShowsTheStoredSettingsOnThreePages) {
    Put(u"LoginOption", u"0");
    Put(u"Click2Call", u"false");
    Put(u"AppCompact", u"true");
    Put(u"ProxyUsername", u"proxy.user");
    PutPassword(u"ProxyPassword", u"proxy pw");
    RegisterSoftphone(true);
    ScopedEnv proxy("https_proxy", "http://joe:secret@proxy.example:3128/");
    Open();

    EXPECT_EQ(dialog->windowTitle().toStdU16String(), texts.Get(u"settingsForm.window.title"));
    CSettingsTab& tabs = dialog->Tabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.tabText(0).toStdU16String(), texts.Get(u"settingsForm.logInOptions.groupBox"));
    EXPECT_EQ(tabs.tabText(1).toStdU16String(), texts.Get(u"settingsForm.appOptions.groupBox"));
    EXPECT_EQ(tabs.tabText(2).toStdU16String(), texts.Get(u"settingsForm.proxyOptions.groupBox"));

    EXPECT_TRUE(Child<QRadioButton>(*dialog, "settingsLoginOnce").isChecked());
    EXPECT_FALSE(Child<QRadioButton>(*dialog, "settingsLoginEveryTime").isChecked());
    EXPECT_FALSE(Child<QRadioButton>(*dialog, "settingsLoginSaved").isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, "settingsCompact").isChecked());
    EXPECT_FALSE(Child<QCheckBox>(*dialog, "settingsClick2Call").isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, "settingsClick2Call").isEnabled());
    EXPECT_TRUE(Notes().isEmpty());

    EXPECT_EQ(Child<QLineEdit>(*dialog, "settingsProxyAddress").text(), QStringLiteral("http://proxy.example:3128/"))
        << "the proxy's own password is not shown";
    EXPECT_TRUE(Child<QLineEdit>(*dialog, "settingsProxyAddress").isReadOnly());
    EXPECT_EQ(Child<QLineEdit>(*dialog, "settingsProxyUserName").text(), QStringLiteral("proxy.user"));
    auto& password = Child<QLineEdit>(*dialog, "settingsProxyPassword");
    EXPECT_EQ(password.text(), QStringLiteral("proxy pw"));
    EXPECT_EQ(password.echoMode(), QLineEdit::Password);
}

TEST_F(SettingsDialog, OkStoresEveryPageAndANewProcessLoadsIt) {
    Put(u"LoginOption", u"2");
    PutPassword(u"Password", u"account pw");
    RegisterSoftphone(true);
    Open();
    QSignalSpy saved(dialog.get(), &CSettingsDialog::settingsSaved);

    Click("settingsLoginOnce");
    dialog->Tabs().setCurrentIndex(1);
    Click("settingsCompact");
    Click("settingsClick2Call");
    dialog->Tabs().setCurrentIndex(2);
    QTest::keyClicks(&Child<QLineEdit>(*dialog, "settingsProxyUserName"), QStringLiteral("joe"));
    auto& proxyPassword = Child<QLineEdit>(*dialog, "settingsProxyPassword");
    QTest::keyClicks(&proxyPassword, QStringLiteral("proxy "));
    proxyPassword.insert(QString(QChar(0x00E9)));  // the test's keyboard has no such key
    ClickOk();

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(Stored(u"LoginOption"), u"0");
    EXPECT_EQ(Stored(u"AppCompact"), u"true");
    EXPECT_EQ(Stored(u"Click2Call"), u"false");
    EXPECT_EQ(Stored(u"ProxyUsername"), u"joe");
    EXPECT_EQ(StoredPassword(u"ProxyPassword"), u"proxy \u00e9");
    EXPECT_EQ(Stored(u"Password"), u"<missing>") << "a changed option forgets the saved password";
    EXPECT_EQ(Stored(u"IsAuth"), u"0");
    EXPECT_TRUE(session->Password().empty());

    UserSettings next(texts);
    EXPECT_EQ(next.LoginOption(), 0);
    EXPECT_TRUE(next.AppCompact());
    EXPECT_FALSE(next.Click2Call());
    EXPECT_EQ(next.ProxyUsername(), u"joe");
    EXPECT_EQ(next.ProxyPassword(), u"proxy \u00e9");
}

TEST_F(SettingsDialog, LogInOptionRulesOnOk) {
    struct Case {
        const char* what;
        std::u16string_view stored;
        bool loggedIn;
        std::u16string_view expectedOption;
        std::u16string_view expectedPassword;
    };
    const Case cases[] = {
        {"-1 shows no choice and OK leaves it", u"-1", false, u"-1", u"account pw"},
        {"every time clears the password even when kept", u"1", true, u"1", u"<missing>"},
        {"saved password kept while logged in", u"2", true, u"2", u"account pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(u"LoginOption", c.stored);
        PutPassword(u"Password", u"account pw");
        Open();
        session->SetLoggedIn(c.loggedIn);
        if (c.stored == u"-1") {
            for (const char* radio : {"settingsLoginOnce", "settingsLoginEveryTime", "settingsLoginSaved"}) {
                EXPECT_FALSE(Child<QRadioButton>(*dialog, radio).isChecked()) << radio;
            }
        }
        ClickOk();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Stored(u"LoginOption"), c.expectedOption);
        EXPECT_EQ(StoredPassword(u"Password"), c.expectedPassword);
    }
}

TEST_F(SettingsDialog, WithoutTheSoftphoneClickToCallIsLockedAndExplained) {
    Put(u"Click2Call", u"true");
    RegisterSoftphone(false);
    Open();
    auto& click2Call = Child<QCheckBox>(*dialog, "settingsClick2Call");
    EXPECT_FALSE(click2Call.isEnabled());
    EXPECT_TRUE(click2Call.isChecked());
    EXPECT_EQ(click2Call.text().toStdU16String(), texts.Get(u"settingsForm.click2call.checkbox") + u"(*) ");
    EXPECT_EQ(Notes().toStdU16String(), u"(*) " + texts.Get(u"settingsForm.click2call.dpNotFound") + u"\n\n");

    ClickOk();
    EXPECT_EQ(Stored(u"Click2Call"), u"true");
    EXPECT_TRUE(settings->Click2Call());
}

TEST_F(SettingsDialog, CompactClickedTwiceAddsTheRestartNoteOnce) {
    RegisterSoftphone(false);
    Open();
    dialog->Tabs().setCurrentIndex(1);
    Click("settingsCompact");
    Click("settingsCompact");
    const QString note = QString::fromStdU16String(texts.Get(u"settingsForm.applicationpane.message"))
                             .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ASSERT_FALSE(note.isEmpty());
    EXPECT_EQ(Notes().count(note), 1);
    EXPECT_TRUE(Notes().startsWith(QStringLiteral("(*) "))) << "after the softphone note";
}

TEST_F(SettingsDialog, CancelAfterChangesStoresNothing) {
    Put(u"LoginOption", u"2");
    Put(u"AppCompact", u"false");
    Put(u"ProxyUsername", u"proxy.user");
    PutPassword(u"Password", u"account pw");
    RegisterSoftphone(true);
    Open();
    const auto before = StoredValues();

    Click("settingsLoginEveryTime");
    Click("settingsCompact");
    Click("settingsClick2Call");
    Child<QLineEdit>(*dialog, "settingsProxyUserName").setText(QStringLiteral("someone else"));
    ClickCancel();

    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(StoredValues(), before);
    EXPECT_EQ(settings->LoginOption(), 2);
    EXPECT_FALSE(settings->AppCompact());
    EXPECT_EQ(settings->ProxyUsername(), u"proxy.user");
    EXPECT_EQ(session->Password(), u"account pw");
}

TEST_F(SettingsDialog, AWriteTheStoreRefusesShowsABoxAndChangesNothing) {
    for (const std::string refused : {"appcompact", "loginoption"}) {
        SCOPED_TRACE(refused);
        TempDir hiveFolder;
        ScopedEnv hive("ORLIX_USER_HIVE", (hiveFolder.Path() / "user.db").string());
        CreateSettingsKey();
        Put(u"LoginOption", u"2");
        Put(u"AppCompact", u"false");
        Put(u"ProxyUsername", u"proxy.user");
        PutPassword(u"Password", u"account pw");
        RegisterSoftphone(true);
        RefuseWritesOf(refused);
        ASSERT_EQ(WriteSetting(QString::fromStdString(refused).toStdU16String(), u"1"), WriteResult::Failed)
            << "the hive must really refuse the write";
        Open();
        session->SetLoggedIn(true);
        const auto before = StoredValues();
        const std::size_t boxesBefore = ui.Boxes().size();

        Click("settingsLoginEveryTime");
        Click("settingsCompact");
        Click("settingsClick2Call");
        Child<QLineEdit>(*dialog, "settingsProxyUserName").setText(QStringLiteral("someone else"));
        ClickOk();

        ASSERT_EQ(ui.Boxes().size(), boxesBefore + 1);
        EXPECT_EQ(ui.Boxes().back().icon, platform::ui::Icon::Error);
        EXPECT_FALSE(ui.Boxes().back().text.empty());
        EXPECT_TRUE(dialog->isVisible()) << "what the user chose is still there to try again";
        EXPECT_TRUE(Child<QRadioButton>(*dialog, "settingsLoginEveryTime").isChecked());
        EXPECT_EQ(StoredValues(), before);
        EXPECT_EQ(settings->LoginOption(), 2);
        EXPECT_FALSE(settings->AppCompact());
        EXPECT_TRUE(settings->Click2Call());
        EXPECT_EQ(settings->ProxyUsername(), u"proxy.user");
        EXPECT_EQ(session->Password(), u"account pw");

        dialog.reset();
    }
}

// Another process holds the hive: OK returns at once and the dialog waits, OK disabled,
// with the old values stored, until the hive is free; then the choice lands.
TEST_F(SettingsDialog, OkWhileAnotherProcessHoldsTheHiveWaitsWithoutFreezingTheWindow) {
    Put(u"AppCompact", u"false");
    RegisterSoftphone(true);
    Open();
    dialog->Tabs().setCurrentIndex(1);
    Click("settingsCompact");

    // The other process: the sqlite3 shell, holding the hive's write lock until told.
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {QString::fromStdString(registry::HivePath(registry::Root::CurrentUser).string())});
    ASSERT_TRUE(other.waitForStarted());
    other.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("held"); }, 30000));

    QTest::mouseClick(&Child<QPushButton>(*dialog, "settingsOkButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog->Saving());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(Child<QPushButton>(*dialog, "settingsOkButton").isEnabled());
    EXPECT_FALSE(settings->AppCompact());

    other.write("COMMIT;\n.quit\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->Saving(); }, 30000));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(Stored(u"AppCompact"), u"true");
    EXPECT_TRUE(settings->AppCompact());
}

TEST_F(SettingsDialog, AProxyPasswordTooLongToProtectIsRefusedBeforeAnythingIsWritten) {
    RegisterSoftphone(true);
    Open();
    const auto before = StoredValues();
    Click("settingsCompact");
    // 60 two-byte letters: within the edit's 100 characters, beyond the protected form.
    Child<QLineEdit>(*dialog, "settingsProxyPassword").setText(QString(60, QChar(0x00E9)));
    ClickOk();

    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, texts.Get(u"loginform.error.passwordTooLong"));
    EXPECT_EQ(ui.Boxes()[0].icon, platform::ui::Icon::Warning);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Tabs().currentIndex(), 2);
    EXPECT_EQ(StoredValues(), before);
}

TEST(ProxyAddress, LeavesOutTheUserAndPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://proxy.example:3128/", "http://proxy.example:3128/"},
        {"http://joe:secret@proxy.example:3128/", "http://proxy.example:3128/"},
        {"joe:p@ss@proxy.example:8080", "proxy.example:8080"},
        {"proxy.example:8080/a@b", "proxy.example:8080/a@b"},
        {"", ""},
    };
    for (const auto& [given, shown] : cases) {
        EXPECT_EQ(WithoutUserInfo(given), shown) << given;
    }
}

}  // namespace
