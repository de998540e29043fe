/*
 * Keeps the user's options in memory: the constructor loads them once from the settings key, and
 * each setter changes the field and writes it back through WriteSetting. Fields are read and
 * written under m_mutex, while registry writes and calls into the attached LoginSessionLink run
 * outside it. SetLoginOption decides from the previous option, the session and the text table
 * whether the stored password is forgotten.
 */
#include "config/user_settings.h"

#include "config/settings_key.h"
#include "config/text_table.h"
#include "platform/text/ascii_case.h"

namespace {

using platform::text::EqualsIgnoringAsciiCase;

// A stored proxy text of 101 characters or more loads as the empty text instead of being cut.
std::u16string LimitedProxyText(std::u16string text) {
    return text.size() > UserSettings::kMaxProxyTextCharacters ? std::u16string() : text;
}

}  // namespace

UserSettings& UserSettings::Instance() {
    // A function-local static: built once even when several threads make the first call, bound to
    // the shared TextTable, and loaded from the registry during that first call.
    static UserSettings settings(TextTable::Instance());
    return settings;
}

UserSettings::UserSettings(TextTable& table) : m_table(table) { Load(); }

UserSettings::UserSettings() : UserSettings(TextTable::Instance()) {}

// Only the four exact texts are recognised; "", " 1" or "3" all read as 2. LoginOptionText has no
// text for -1, so writing -1 stores "2" and the next load reads 2.
int UserSettings::ParseLoginOption(std::u16string_view text) {
    if (text == u"1") {
        return 1;
    }
    if (text == u"0") {
        return 0;
    }
    if (text == u"-1") {
        return -1;
    }
    return 2;
}

std::u16string_view UserSettings::LoginOptionText(int option) {
    switch (option) {
        case 0:
            return u"0";
        case 1:
            return u"1";
        default:
            return u"2";
    }
}

// The second argument of each read is the text used when the value is absent. Click2Call is on
// only for exactly "true", while AppCompact is on for anything but exactly "false", so a stored
// "FALSE" turns it on.
void UserSettings::Load() {
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        return;  // every field keeps its empty or zero value
    }
    std::lock_guard lock(m_mutex);
    m_loginOption = ParseLoginOption(key.ReadString(u"LoginOption", u"2"));
    m_click2Call = key.ReadString(u"Click2Call", u"true") == u"true";
    m_appCompact = key.ReadString(u"AppCompact", u"false") != u"false";
    m_proxyUsername = LimitedProxyText(key.ReadString(u"ProxyUsername", u""));
    m_proxyPassword = LimitedProxyText(key.ReadString(u"ProxyPassword", u""));
    m_updateNotification = key.ReadString(u"UpdateNotification", u"");
    m_splitterLocation = key.ReadString(u"SplitterLocation", u"-1");
    m_splitterLocation2 = key.ReadString(u"SplitterLocation2", u"-1");
    m_installPath = key.ReadString(u"Path", u"");
}

int UserSettings::LoginOption() const {
    std::lock_guard lock(m_mutex);
    return m_loginOption;
}

// Test and set happen under one lock, so when two windows ask at once only one gets true; later
// calls stay false even while the option is still -1.
bool UserSettings::TakeFirstRunQuestion() {
    std::lock_guard lock(m_mutex);
    if (m_loginOption != -1 || m_firstRunAsked) {
        return false;
    }
    m_firstRunAsked = true;
    return true;
}

bool UserSettings::Click2Call() const {
    std::lock_guard lock(m_mutex);
    return m_click2Call;
}

bool UserSettings::AppCompact() const {
    std::lock_guard lock(m_mutex);
    return m_appCompact;
}

std::u16string UserSettings::UpdateNotification() const {
    std::lock_guard lock(m_mutex);
    return m_updateNotification;
}

std::u16string UserSettings::ProxyUsername() const {
    std::lock_guard lock(m_mutex);
    return m_proxyUsername;
}

std::u16string UserSettings::ProxyPassword() const {
    std::lock_guard lock(m_mutex);
    return m_proxyPassword;
}

std::u16string UserSettings::InstallPath() const {
    std::lock_guard lock(m_mutex);
    return m_installPath;
}

std::u16string UserSettings::SplitterLocation() {
    std::u16string value = ReadSetting(u"SplitterLocation", u"-1");
    std::lock_guard lock(m_mutex);
    m_splitterLocation = value;
    return value;
}

std::u16string UserSettings::SplitterLocation2() {
    std::u16string value = ReadSetting(u"SplitterLocation2", u"-1");
    std::lock_guard lock(m_mutex);
    m_splitterLocation2 = value;
    return value;
}

void UserSettings::AttachLoginSession(LoginSessionLink* session) {
    std::lock_guard lock(m_mutex);
    m_session = session;
}

// The session pointer is copied under the lock and used after the lock is released, so the
// session's methods run without m_mutex held.
void UserSettings::ForgetPassword(bool logOut) {
    LoginSessionLink* session = nullptr;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
    }
    WriteSetting(u"Password", u"");
    if (session != nullptr) {
        session->ClearPassword();
        if (logOut) {
            session->SetLoggedOut();
        }
    } else if (logOut) {
        WriteSetting(u"IsAuth", u"0");  // what the session would write when logged out
    }
}

// The option is stored and written before anything else, so it changes even when the key then
// cannot be opened; in that case the password is left alone.
void UserSettings::SetLoginOption(int newOption, int previousOption) {
    {
        std::lock_guard lock(m_mutex);
        m_loginOption = newOption;
    }
    WriteSetting(u"LoginOption", LoginOptionText(newOption));

    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        return;
    }
    if (newOption != previousOption || newOption == 1) {
        ForgetPassword(true);
        return;
    }
    LoginSessionLink* session = nullptr;
    {
        std::lock_guard lock(m_mutex);
        session = m_session;
    }
    // When the option stays the same and is not 1, the password is forgotten, without logging out,
    // only while not logged in and "Toolbar.talkwell.auth" reads "false" in any case, e.g.
    // "FALSE"; a missing key reads empty and keeps the password.
    bool loggedIn = session != nullptr && session->IsLoggedIn();
    if (!loggedIn && EqualsIgnoringAsciiCase(m_table.Get(u"Toolbar.talkwell.auth"), u"false")) {
        ForgetPassword(false);
    }
}

WriteResult UserSettings::StoreText(std::u16string& field, std::u16string_view name, std::u16string_view text) {
    // A text the registry would refuse leaves the option as it was, so what the process
    // shows never differs from what the next start will load.
    if (text.size() > RegistryKey::kMaxValueCharacters) {
        return WriteResult::TooLong;
    }
    {
        std::lock_guard lock(m_mutex);
        field = text;
    }
    return WriteSetting(name, text);
}

WriteResult UserSettings::SetClick2Call(bool on) {
    {
        std::lock_guard lock(m_mutex);
        m_click2Call = on;
    }
    return WriteSetting(u"Click2Call", on ? u"true" : u"false");
}

WriteResult UserSettings::SetAppCompact(bool on) {
    {
        std::lock_guard lock(m_mutex);
        m_appCompact = on;
    }
    return WriteSetting(u"AppCompact", on ? u"true" : u"false");
}

WriteResult UserSettings::SetProxyUsername(std::u16string_view text) {
    if (text.size() > kMaxProxyTextCharacters) {
        return WriteResult::TooLong;
    }
    return StoreText(m_proxyUsername, u"ProxyUsername", text);
}

WriteResult UserSettings::SetProxyPassword(std::u16string_view text) {
    if (text.size() > kMaxProxyTextCharacters || !RegistryKey::PasswordFits(text)) {
        return WriteResult::TooLong;
    }
    return StoreText(m_proxyPassword, u"ProxyPassword", text);
}

// No proxy cap applies here: only the registry limit checked in StoreText.
WriteResult UserSettings::SetUpdateNotification(std::u16string_view text) {
    return StoreText(m_updateNotification, u"UpdateNotification", text);
}

WriteResult UserSettings::SetSplitterLocation(std::u16string_view text) {
    return StoreText(m_splitterLocation, u"SplitterLocation", text);
}

WriteResult UserSettings::SetSplitterLocation2(std::u16string_view text) {
    return StoreText(m_splitterLocation2, u"SplitterLocation2", text);
}
