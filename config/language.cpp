/*
 * Converts between language display names, file codes and language-file paths, and loads the
 * user's preferred language into a text table.
 */
#include "config/language.h"

#include "config/settings_key.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"

std::optional<std::string_view> LanguageFileCode(std::u16string_view displayName) {
    for (const LanguageName& language : kLanguages) {
        // The match is exact, so "English (US)" gives "en_US" but "english (us)" gives nullopt.
        if (language.displayName == displayName) {
            return language.fileCode;
        }
    }
    return std::nullopt;
}

std::u16string LanguageDisplayName(std::u16string_view preference) {
    struct PrefixRule {
        std::u16string_view prefix;
        std::u16string_view displayName;
    };
    constexpr PrefixRule kRules[] = {
        {u"English", u"English (UK)"},     {u"German", u"Deutsch (DE)"},  {u"Português", u"Português (PT)"},
        {u"Portuguese", u"Português (PT)"}, {u"Spanish", u"Spanish (ES)"},
    };
    for (const PrefixRule& rule : kRules) {
        // The first rule that matches wins: "Portuguese (BR)" gives "Português (PT)", and an empty
        // preference matches no rule.
        if (preference.starts_with(rule.prefix)) {
            return std::u16string(rule.displayName);
        }
    }
    return u"English (UK)";
}

std::filesystem::path LanguageFilePath(std::u16string_view installPath, std::string_view fileCode) {
    std::string folder = platform::codepage::Utf16ToUtf8(installPath);
    // With backslashes turned into slashes, "C:\Tool" and "pt_PT" give
    // "C:/Tool/languages/pt_PT.lang".
    for (char& c : folder) {
        if (c == '\\') {
            c = '/';
        }
    }
    return std::filesystem::path(folder) / "languages" / (std::string(fileCode) + ".lang");
}

void ChooseLanguage(TextTable& table) { table.LoadLanguage(LanguageDisplayName(ReadSetting(u"DefaultLanguage"))); }
