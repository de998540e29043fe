/*
 * Implements the pure SMS rules shared by the quick send and the composer. It turns a
 * ";"-separated recipient text into a ";"-ended list of numbers, then checks the list's characters
 * and token lengths. It also recognises the placeholder message and reads a refusal's wording.
 */
#include "messaging/sms_rules.h"

#include "config/text_table.h"
#include "config/token.h"
#include "contacts/number_rules.h"
#include "service/protocol.h"

std::u16string ResolveRecipients(std::u16string_view text, RecipientFallback fallback) {
    std::u16string resolved;
    CToken tokens(text);
    tokens.SetDelimiter(u";");
    while (tokens.HasMoreTokens()) {
        std::u16string token = tokens.NextToken();
        if (!token.empty()) {
            // Only non-empty tokens count, so "Ana;;912" yields two entries, each ended with ";".
            resolved += RecipientNumberOf(token);
            resolved += u';';
        }
    }
    // The fallback applies only when no token resolved, and its result carries no ";".
    if (resolved.empty() && fallback == RecipientFallback::WholeText) {
        resolved = RecipientNumberOf(text);
    }
    return resolved;
}

bool HasOnlyRecipientCharacters(std::u16string_view list) {
    for (char16_t c : list) {
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u';')) {
            return false;
        }
    }
    return true;
}

bool IsMessagePlaceholder(std::u16string_view message, TextTable& texts) {
    return message == texts.Get(u"CorvaneToolbar.text.inputbox");
}

RecipientListCheck CheckRecipientList(std::u16string_view list, TextTable& texts) {
    std::u16string text(list);
    // A single number without ";" would form no token, so one is appended before splitting.
    if (text.find(u';') == std::u16string::npos) {
        text += u';';
    }
    RecipientListCheck check;
    CToken tokens(text);
    tokens.SetDelimiter(u";");
    while (tokens.HasMoreTokens()) {
        std::u16string token = tokens.NextToken();
        // The first token that fails stops the check, and tokens then counts only the tokens
        // before it.
        if (!MessageRecipientLengthOk(token, texts)) {
            check.lengthsOk = false;
            return check;
        }
        ++check.tokens;
    }
    return check;
}

int SmsAnswerOutcome(std::string_view body) { return AnswerOutcome(body, false, true); }

std::string FailureTail(std::string_view body) {
    std::size_t at = body.find(" to ");
    if (at == std::string_view::npos) {
        return ".";
    }
    // For "Not sent to 912;913. Retry." start is the blank after "to", and the last "." is the
    // final one, giving " 912;913. Retry."
    std::size_t start = at + 3;
    std::size_t lastDot = body.rfind('.');
    if (lastDot == std::string_view::npos || lastDot < start) {
        return std::string(body.substr(start));
    }
    return std::string(body.substr(start, lastDot - start + 1));
}
