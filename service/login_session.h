#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "config/registry_key.h"
#include "config/user_settings.h"

class TextTable;

// The account of the toolbar's user and whether this process has logged in. Loaded once
// from the settings key; every change is written through (the password protected; an
// empty text deletes the value; no key, no write). A new process always starts logged out.
class LoginSession : public LoginSessionLink {
public:
    // What runs when the user becomes logged in (the credentials hand-off to the
    // softphone); its result is SetLoggedIn(true)'s result.
    using CredentialPublisher = std::function<bool(LoginSession& session)>;

    // Created on first call, loaded, and attached to UserSettings::Instance() so the
    // log-in option rules reach it.
    static LoginSession& Instance();

    // Loads from the settings key now; defaults of DefaultDomain and Server come from
    // the table's Toolbar.defaultDomain and Toolbar.server. Tests make their own.
    explicit LoginSession(TextTable& table);
    LoginSession();

    // userName "@" defaultDomain
    std::u16string LoginIdentity() const;
    std::u16string UserName() const;
    std::u16string Password() const;
    std::u16string DefaultDomain() const;
    std::u16string Server() const;

    // Store the field and write it through. A password whose protected form cannot be
    // kept is refused: TooLong, nothing changed (show "loginform.error.passwordTooLong").
    WriteResult SetUserName(std::u16string_view userName);
    WriteResult SetPassword(std::u16string_view password);

    bool IsLoggedIn() const override;
    // Stores the flag and writes IsAuth "1" or "0". For true, then runs the credential
    // publisher and returns its result (false when none is set); for false, returns false.
    bool SetLoggedIn(bool loggedIn);

    // The seam for the credentials hand-off: set once by whoever owns it.
    void SetCredentialPublisher(CredentialPublisher publisher);

private:
    void ClearPassword() override { SetPassword(u""); }
    void SetLoggedOut() override { SetLoggedIn(false); }

    mutable std::mutex m_mutex;
    std::u16string m_userName;
    std::u16string m_password;
    int m_loggedIn = 0;
    std::u16string m_defaultDomain;
    std::u16string m_server;
    CredentialPublisher m_publisher;
};
