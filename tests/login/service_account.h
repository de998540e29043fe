#pragma once

// An account on a dev service running on a free loopback port, and a toolbar side
// configured for it: the settings key with the service address, a login session and
// user settings of the test's own, the recording UI, an empty sent log and a clean
// sharing key. Shared by the log-in, SMS and relaystrip-cli tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "contacts/address_book.h"
#include "contacts/contact_list.h"
#include "devservice/testing/dev_service_fixture.h"
#include "history/sent_log.h"
#include "platform/registry/registry.h"
#include "tests/support/recording_ui.h"
#include "service/login_session.h"
#include "service/credential_hand_off.h"
#include "service/login_step.h"

namespace relaystrip::test {

inline constexpr char kUser[] = "912345678";
inline constexpr char16_t kUser16[] = u"912345678";
inline constexpr char kPassword[] = "s3cret";
inline constexpr char16_t kPassword16[] = u"s3cret";
inline constexpr char kAccountLogin[] = "912345678@sms.corvane.example";

inline void ResetToolbarHives() {
    namespace registry = platform::registry;
    registry::DeleteKey(registry::Root::CurrentUser, kSettingsKeyPath);
    registry::DeleteKey(registry::Root::LocalMachine, kCommonKeyPath);
    registry::CreateKey(registry::Root::CurrentUser, kSettingsKeyPath);
}

inline void WriteToolbarSetting(std::u16string_view name, std::u16string_view value) {
    ASSERT_EQ(WriteSetting(name, value), value.empty() ? WriteResult::Deleted : WriteResult::Written);
}

// Everything set up in the constructor; the session and settings are made by Load()
// after the test has written the values it wants them to start from.
class ServiceAccount {
public:
    ServiceAccount() {
        TextTable::Instance().ApplyProfile(1);
        ResetToolbarHives();
        ReplaceSharedContactList(nullptr);
        SetSentLogClock([] { return SentLogTimeOfDay{10, 0, 0}; });
        SentLogDelete(TextTable::Instance());
        if (service.Started()) {
            service.AddAccount(kAccountLogin, kPassword);
            WriteToolbarSetting(u"Server", service.BaseUrl16());
        }
    }
    ~ServiceAccount() {
        SetSentLogClock({});
        SentLogDelete(TextTable::Instance());
        ReplaceSharedContactList(nullptr);
    }

    // Saved user name and password, and the log-in option, as the registry holds them.
    void SaveCredentials(std::u16string_view user, std::u16string_view password) {
        WriteToolbarSetting(u"Username", user);
        WriteToolbarSetting(u"Password", password);
    }
    void SaveLoginOption(std::u16string_view option) { WriteToolbarSetting(u"LoginOption", option); }

    // A fresh process's view of the account.
    void Load() {
        settings = std::make_unique<UserSettings>(TextTable::Instance());
        session = std::make_unique<LoginSession>(TextTable::Instance());
        settings->AttachLoginSession(session.get());
    }
    AccountContext Account() { return AccountContext{*session, *settings}; }

    devservice::DevServiceFixture service;
    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<LoginSession> session;
    // Shared, as flows hold their views; the references keep the tests' spelling.
    std::shared_ptr<platform::ui::RecordingUi> uiShared = std::make_shared<platform::ui::RecordingUi>();
    std::shared_ptr<platform::ui::RecordingStripView> stripShared =
        std::make_shared<platform::ui::RecordingStripView>(uiShared->Log());
    platform::ui::RecordingUi& ui = *uiShared;
    platform::ui::RecordingStripView& strip = *stripShared;
};

}  // namespace relaystrip::test
