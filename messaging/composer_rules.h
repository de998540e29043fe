#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TextTable;

// The message composer's decisions as plain functions: the counter, the text limits,
// what an opener hands over escaped, and whether closing would lose anything.

enum class ComposerMode { Sms, Mms };

inline constexpr std::size_t kMmsTextLimit = 102400;
inline constexpr int kMaxCheckedRecipients = 25;

// The SMS counter for a text of `length` characters: the position in the current part,
// "/160", and the number of parts in brackets ('150/160(1)', '1/160(2)').
std::u16string ComposerCounterText(std::size_t length);

// Toolbar.sms.limit.text read as a decimal number (its leading digits).
std::size_t SmsTextLimit(TextTable& texts);

// The text box's limit in a mode.
std::size_t ComposerTextLimit(ComposerMode mode, TextTable& texts);

// The text as some openers hand it over, XML-escaped, turned back into characters:
// "&amp;" first, then "&lt;", "&gt;", "&quot;", "&apos;".
std::u16string UnescapeComposerText(std::u16string_view text);

// "Send to" as it is shown: every ";;" becomes ";".
std::u16string CollapseRecipientSeparators(std::u16string_view recipients);

// What the closing rule looks at.
struct ComposerContent {
    ComposerMode mode = ComposerMode::Sms;
    bool textEmpty = true;
    bool subjectEmpty = true;
    bool hasPicture = false;
};

// True when closing would lose nothing: an empty text in SMS mode; an empty text, an
// empty subject and no picture in MMS mode.
bool ComposerHoldsNothing(const ComposerContent& content);

// Toolbar.capability.mms: only the exact text "false" hides the switch button.
bool ComposerCanSwitchMode(TextTable& texts);
