#pragma once

#include <string>
#include <string_view>

#include "service/protocol.h"  // kAnswerUnreadable

class TextTable;

// The pure rules of the SMS dispatch, shared by the quick send of the strip and the
// composer's send.

// The most recipients one SMS may carry. The quick send also counts the empty token
// after the list's final ";", so 24 are usable there.
inline constexpr int kMaxSmsRecipients = 25;

enum class RecipientFallback {
    None,       // the composer keeps an empty result
    WholeText,  // the quick send takes the whole text as one token when nothing resolved
};

// Each non-empty ";"-separated token's number (RecipientNumberOf) followed by ";".
// A text without any ";" has no token (the tokenizer's rule); with the whole-text
// fallback it then resolves to the number of the whole text, without a ";".
std::u16string ResolveRecipients(std::u16string_view text, RecipientFallback fallback);

// Only "0"-"9", "+" and ";".
bool HasOnlyRecipientCharacters(std::u16string_view list);

// The message box's placeholder ("CorvaneToolbar.text.inputbox") counts as no message.
bool IsMessagePlaceholder(std::u16string_view message, TextTable& texts);

// What the number rules say about a resolved list: each token (the final empty one
// included) must be empty or obey the message length rule; tokens counts them all.
struct RecipientListCheck {
    bool lengthsOk = true;
    int tokens = 0;
};
// The list is checked with ";" appended when it holds none.
RecipientListCheck CheckRecipientList(std::u16string_view list, TextTable& texts);

// 1 sent, 0 refused (root attribute failed="true", exactly), -1 empty body, and
// kAnswerUnreadable for a body that is not a whole XML document: the message may or
// may not have gone, so it is neither reported nor logged as sent.
int SmsAnswerOutcome(std::string_view body);

// The piece of a refusal that names the recipients: from the blank after the first
// " to " up to and including the body's last "." (the rest of the body when no "."
// follows); "." when the body has no " to ".
std::string FailureTail(std::string_view body);
