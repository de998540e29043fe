#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class TextTable;

// The five languages the toolbar knows, by display name and file code.
struct LanguageName {
    std::u16string_view displayName;  // "Português (PT)"
    std::string_view fileCode;        // "pt_PT"
};
inline constexpr LanguageName kLanguages[] = {
    {u"English (US)", "en_US"}, {u"English (UK)", "en_UK"}, {u"Português (PT)", "pt_PT"},
    {u"Spanish (ES)", "es_ES"}, {u"Deutsch (DE)", "de_DE"},
};

// The file code of a display name (compared exactly); nullopt for any other name.
std::optional<std::string_view> LanguageFileCode(std::u16string_view displayName);

// The display name for a "DefaultLanguage" preference: the first of the prefixes
// "English", "German", "Português" or "Portuguese", "Spanish" that the value begins with
// (case-sensitive); "English (UK)" when none does. "English (US)" is never chosen here.
std::u16string LanguageDisplayName(std::u16string_view preference);

// installPath "\languages\" code ".lang", with "\" taken as a folder separator.
std::filesystem::path LanguageFilePath(std::u16string_view installPath, std::string_view fileCode);

// The language choice made while a toolbar strip is created: reads "DefaultLanguage"
// (empty when the settings key cannot be opened), turns it into a display name and
// loads that language into the table (which then applies profile 1).
void ChooseLanguage(TextTable& table);
