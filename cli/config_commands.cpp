// relaystrip-cli text KEY, settings, settings set NAME VALUE.
#include <istream>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "config/language.h"
#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/codepage/codepage.h"
#include "service/login_session.h"

namespace relaystrip::cli {
namespace {

using platform::codepage::Utf16ToUtf8;
using platform::codepage::Utf8ToUtf16;

constexpr std::string_view kMaskedPassword = "********";
constexpr std::string_view kSettingsKeyName = "HKCU\\SOFTWARE\\Orlix-Software\\Relaystrip";

// The table as a toolbar strip has it once it is built: built-in texts, the language
// file of the current settings, then the profile.
TextTable& PreparedTable() {
    TextTable& table = TextTable::Instance();
    ChooseLanguage(table);
    return table;
}

std::string Masked(const std::u16string& password) { return password.empty() ? "" : std::string(kMaskedPassword); }

int RunText(Context& context) {
    if (context.args.size() != 1) {
        context.err << "usage: relaystrip-cli text KEY\n";
        return 2;
    }
    context.out << Utf16ToUtf8(PreparedTable().Get(Utf8ToUtf16(context.args[0]))) << '\n';
    return 0;
}

int ShowSettings(Context& context) {
    PreparedTable();
    RegistryKey key;
    if (!OpenSettingsKey(key)) {
        context.err << "relaystrip-cli: the settings key " << kSettingsKeyName
                    << " does not exist; nothing is stored and nothing can be changed\n";
    }
    UserSettings& settings = UserSettings::Instance();
    LoginSession& session = LoginSession::Instance();
    const std::pair<std::string_view, std::string> rows[] = {
        {"Username", Utf16ToUtf8(session.UserName())},
        {"Password", Masked(session.Password())},
        {"DefaultDomain", Utf16ToUtf8(session.DefaultDomain())},
        {"Server", Utf16ToUtf8(session.Server())},
        {"LoginOption", std::to_string(settings.LoginOption())},
        {"Click2Call", settings.Click2Call() ? "true" : "false"},
        {"AppCompact", settings.AppCompact() ? "true" : "false"},
        {"ProxyUsername", Utf16ToUtf8(settings.ProxyUsername())},
        {"ProxyPassword", Masked(settings.ProxyPassword())},
        {"UpdateNotification", Utf16ToUtf8(settings.UpdateNotification())},
        {"SplitterLocation", Utf16ToUtf8(settings.SplitterLocation())},
        {"SplitterLocation2", Utf16ToUtf8(settings.SplitterLocation2())},
        {"Path", Utf16ToUtf8(settings.InstallPath())},
        {"DefaultLanguage", Utf16ToUtf8(ReadSetting(u"DefaultLanguage"))},
    };
    for (const auto& [name, value] : rows) {
        context.out << name << '=' << value << '\n';
    }
    return 0;
}

int Report(Context& context, std::string_view name, WriteResult result) {
    switch (result) {
        case WriteResult::Written:
        case WriteResult::Deleted:
            return 0;
        case WriteResult::NoKey:
            context.err << "relaystrip-cli: " << name << " not stored: the settings key " << kSettingsKeyName
                        << " does not exist\n";
            return 1;
        case WriteResult::TooLong:
            context.err << "relaystrip-cli: " << name << " not stored: the value is too long to be kept\n";
            return 1;
        case WriteResult::Failed:
            break;
    }
    context.err << "relaystrip-cli: " << name << " not stored: the registry could not be written\n";
    return 1;
}

// Passwords never come from the command line (other users can read it): "-" takes one
// line from standard input.
bool PasswordFromInput(Context& context, std::string_view name, const std::string& value, std::u16string& password) {
    if (value != "-") {
        context.err << "relaystrip-cli: give " << name << " as '-' and type it on standard input\n";
        return false;
    }
    std::string line;
    std::getline(context.in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    password = Utf8ToUtf16(line);
    return true;
}

bool ParseSwitch(const std::string& value, bool& on) {
    if (value == "true" || value == "false") {
        on = value == "true";
        return true;
    }
    return false;
}

int SetSetting(Context& context) {
    if (context.args.size() != 3) {
        context.err << "usage: relaystrip-cli settings set NAME VALUE\n";
        return 2;
    }
    const std::string& name = context.args[1];
    const std::string& value = context.args[2];
    PreparedTable();
    RegistryKey key;
    bool keyExists = OpenSettingsKey(key);
    UserSettings& settings = UserSettings::Instance();
    LoginSession& session = LoginSession::Instance();

    if (name == "LoginOption") {
        if (value != "-1" && value != "0" && value != "1" && value != "2") {
            context.err << "relaystrip-cli: LoginOption is -1, 0, 1 or 2\n";
            return 2;
        }
        settings.SetLoginOption(std::stoi(value), settings.LoginOption());
        return Report(context, name, keyExists ? WriteResult::Written : WriteResult::NoKey);
    }
    if (name == "Click2Call" || name == "AppCompact") {
        bool on = false;
        if (!ParseSwitch(value, on)) {
            context.err << "relaystrip-cli: " << name << " is true or false\n";
            return 2;
        }
        return Report(context, name, name == "Click2Call" ? settings.SetClick2Call(on) : settings.SetAppCompact(on));
    }
    if (name == "Password" || name == "ProxyPassword") {
        std::u16string password;
        if (!PasswordFromInput(context, name, value, password)) {
            return 2;
        }
        return Report(context, name,
                      name == "Password" ? session.SetPassword(password) : settings.SetProxyPassword(password));
    }
    std::u16string text = Utf8ToUtf16(value);
    if (name == "Username") {
        return Report(context, name, session.SetUserName(text));
    }
    if (name == "ProxyUsername") {
        return Report(context, name, settings.SetProxyUsername(text));
    }
    if (name == "UpdateNotification") {
        return Report(context, name, settings.SetUpdateNotification(text));
    }
    if (name == "SplitterLocation") {
        return Report(context, name, settings.SetSplitterLocation(text));
    }
    if (name == "SplitterLocation2") {
        return Report(context, name, settings.SetSplitterLocation2(text));
    }
    context.err << "relaystrip-cli: '" << name
                << "' cannot be set (Username, Password, LoginOption, Click2Call, AppCompact, ProxyUsername, "
                   "ProxyPassword, UpdateNotification, SplitterLocation, SplitterLocation2)\n";
    return 2;
}

int RunSettings(Context& context) {
    if (context.args.empty()) {
        return ShowSettings(context);
    }
    if (context.args[0] == "set") {
        return SetSetting(context);
    }
    context.err << "usage: relaystrip-cli settings [set NAME VALUE]\n";
    return 2;
}

CommandRegistration textCommand({"text", "text KEY - the text the toolbar shows for a language or configuration key",
                                 &RunText});
CommandRegistration settingsCommand(
    {"settings", "settings [set NAME VALUE] - show the user settings, or change one ('-' reads a password from stdin)",
     &RunSettings});

}  // namespace
}  // namespace relaystrip::cli
