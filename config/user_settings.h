#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "config/registry_key.h"

class TextTable;

// What the log-in option rules need of the login session, which lives in the service
// layer above this one. The session attaches itself when it is created; with none
// attached the rules act on the stored values alone (a session not yet created holds
// nothing and is not logged in).
class LoginSessionLink {
public:
    virtual ~LoginSessionLink() = default;
    virtual bool IsLoggedIn() const = 0;
    virtual void ClearPassword() = 0;  // clears the field and deletes the stored value
    virtual void SetLoggedOut() = 0;   // clears the flag and writes IsAuth "0"
};

// The user's options, loaded once from the settings key and written through on every
// change (see WriteSetting: no key, no write, no error; an empty text deletes).
class UserSettings {
public:
    // Proxy texts longer than this load as empty, so the setters refuse them rather
    // than store something the next start would lose.
    static constexpr std::size_t kMaxProxyTextCharacters = 100;

    // Created on first call and loaded from the registry.
    static UserSettings& Instance();

    // Loads from the settings key now (tests make their own fresh instances).
    explicit UserSettings(TextTable& table);
    UserSettings();

    int LoginOption() const;
    // True once for these settings while no log-in option has been chosen (-1): the
    // first-run question is put to the user in one window per browser run, and nothing
    // is chosen for them.
    bool TakeFirstRunQuestion();
    bool Click2Call() const;
    bool AppCompact() const;
    std::u16string UpdateNotification() const;
    std::u16string ProxyUsername() const;
    std::u16string ProxyPassword() const;
    std::u16string InstallPath() const;
    // Read afresh from the registry on every call (default "-1"); the field follows.
    std::u16string SplitterLocation();
    std::u16string SplitterLocation2();

    // The new option and the one shown when the settings dialog opened; a change (or
    // option 1) forgets the password and logs the session out.
    void SetLoginOption(int newOption, int previousOption);
    WriteResult SetClick2Call(bool on);
    WriteResult SetAppCompact(bool on);
    // TooLong (nothing changed) beyond kMaxProxyTextCharacters, or for the password
    // when its protected form does not fit.
    WriteResult SetProxyUsername(std::u16string_view text);
    WriteResult SetProxyPassword(std::u16string_view text);
    WriteResult SetUpdateNotification(std::u16string_view text);
    WriteResult SetSplitterLocation(std::u16string_view text);
    WriteResult SetSplitterLocation2(std::u16string_view text);

    void AttachLoginSession(LoginSessionLink* session);

    // The text LoginOption is written as: "0", "1", and "2" for anything else.
    static std::u16string_view LoginOptionText(int option);
    // The stored text read back: "1", "0", "2", "-1", anything else 2.
    static int ParseLoginOption(std::u16string_view text);

private:
    void Load();
    void ForgetPassword(bool logOut);
    WriteResult StoreText(std::u16string& field, std::u16string_view name, std::u16string_view text);

    TextTable& m_table;
    mutable std::mutex m_mutex;
    LoginSessionLink* m_session = nullptr;
    int m_loginOption = 0;
    bool m_firstRunAsked = false;
    bool m_click2Call = false;
    bool m_appCompact = false;
    std::u16string m_updateNotification;
    std::u16string m_proxyUsername;
    std::u16string m_proxyPassword;
    std::u16string m_splitterLocation;
    std::u16string m_splitterLocation2;
    std::u16string m_installPath;
};
