/*
 * Copies the compiled-in texts chosen by the start-up profile's default language into the table,
 * converting each one from UTF-8 through UTF-16 to the 8-bit code page.
 */
#include "config/builtin_texts.h"

#include "config/profiles.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"

std::span<const BuiltInText> BuiltInTextsForLanguage(std::string_view defaultLanguage) {
    if (defaultLanguage == "PT") {
        return PortugueseBuiltInTexts();
    }
    if (defaultLanguage == "EN" || defaultLanguage == "ES") {
        return EnglishBuiltInTexts();
    }
    // Any other code, including an empty value, gives an empty span.
    return {};
}

void FillBuiltInTexts(TextTable& table) {
    const auto texts = BuiltInTextsForLanguage(ProfileValue(kStartupProfile, "Toolbar.defaultLanguage"));
    for (const BuiltInText& text : texts) {
        // The table holds code-page bytes, like the language files.
        table.Set(text.key, platform::codepage::Utf16ToAnsi(platform::codepage::Utf8ToUtf16(text.textUtf8)));
    }
}
