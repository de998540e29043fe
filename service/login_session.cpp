/*
 * Keeps the toolbar user's account fields in memory behind one mutex, loaded from the settings key
 * at construction and written through on each change. SetLoggedIn hands over to a credential
 * publisher installed from outside. Instance ties the process-wide session to the user settings.
 */
#include "service/login_session.h"

#include "config/settings_key.h"
#include "config/text_table.h"

LoginSession& LoginSession::Instance() {
    // The inner lambda runs once per process under the language's rule for static initialization.
    // The session is therefore attached to the settings exactly once, even when the first calls
    // come concurrently.
    static LoginSession& session = []() -> LoginSession& {
        static LoginSession instance;
        UserSettings::Instance().AttachLoginSession(&instance);
        return instance;
    }();
    return session;
}

LoginSession::LoginSession() : LoginSession(TextTable::Instance()) {}

LoginSession::LoginSession(TextTable& table) {
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        return;  // every text stays empty
    }
    m_userName = key.ReadString(u"Username", u"");
    m_password = key.ReadString(u"Password", u"");
    // The stored value wins; the table's text is only the default when the key lacks the value.
    m_defaultDomain = key.ReadString(u"DefaultDomain", table.Get(u"Toolbar.defaultDomain"));
    m_server = key.ReadString(u"Server", table.Get(u"Toolbar.server"));
}

std::u16string LoginSession::LoginIdentity() const {
    std::lock_guard lock(m_mutex);
    return m_userName + u"@" + m_defaultDomain;
}

std::u16string LoginSession::UserName() const {
    std::lock_guard lock(m_mutex);
    return m_userName;
}

std::u16string LoginSession::Password() const {
    std::lock_guard lock(m_mutex);
    return m_password;
}

std::u16string LoginSession::DefaultDomain() const {
    std::lock_guard lock(m_mutex);
    return m_defaultDomain;
}

std::u16string LoginSession::Server() const {
    std::lock_guard lock(m_mutex);
    return m_server;
}

WriteResult LoginSession::SetUserName(std::u16string_view userName) {
    // The length check comes before the store, so a name that is too long leaves both memory and
    // the key unchanged.
    if (userName.size() > RegistryKey::kMaxValueCharacters) {
        return WriteResult::TooLong;
    }
    {
        std::lock_guard lock(m_mutex);
        m_userName = userName;
    }
    return WriteSetting(u"Username", userName);
}

WriteResult LoginSession::SetPassword(std::u16string_view password) {
    if (!RegistryKey::PasswordFits(password)) {
        return WriteResult::TooLong;
    }
    {
        std::lock_guard lock(m_mutex);
        m_password = password;
    }
    return WriteSetting(u"Password", password);
}

bool LoginSession::IsLoggedIn() const {
    std::lock_guard lock(m_mutex);
    return m_loggedIn == 1;
}

bool LoginSession::SetLoggedIn(bool loggedIn) {
    CredentialPublisher publisher;
    {
        std::lock_guard lock(m_mutex);
        m_loggedIn = loggedIn ? 1 : 0;
        // The publisher is copied under the lock and called after the lock is released, because
        // the publisher reads the session's getters, which take the same mutex.
        publisher = m_publisher;
    }
    // The write result is ignored; the flag in memory is what IsLoggedIn reports.
    WriteSetting(u"IsAuth", loggedIn ? u"1" : u"0");
    if (!loggedIn || !publisher) {
        return false;
    }
    return publisher(*this);
}

void LoginSession::SetCredentialPublisher(CredentialPublisher publisher) {
    std::lock_guard lock(m_mutex);
    m_publisher = std::move(publisher);
}
