#pragma once

#include <span>
#include <string_view>

class TextTable;

// One compiled-in text: its key and its text in UTF-8 (stored in the table in the 8-bit
// code page). Texts may carry "\n" and "\r" written as two characters.
struct BuiltInText {
    std::string_view key;
    std::string_view textUtf8;
};

std::span<const BuiltInText> PortugueseBuiltInTexts();
std::span<const BuiltInText> EnglishBuiltInTexts();

// The set that a profile's default language ("PT", "EN", "ES") selects: Portuguese for
// "PT", English for "EN" and "ES", none for anything else.
std::span<const BuiltInText> BuiltInTextsForLanguage(std::string_view defaultLanguage);

// Writes the built-in set chosen by the default language of the start-up profile into a
// new table (the language file and the profile override it later).
void FillBuiltInTexts(TextTable& table);
