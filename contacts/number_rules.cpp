/*
 * Number and login rules driven by the text table. It covers the contact-field check with its own
 * limits, and recipient length checks against the message limits. It also takes the number out of
 * a "nick (number)" token and places the country code in front of a login. Limits are read from
 * the table on every call.
 */
#include "contacts/number_rules.h"

#include "config/text_table.h"

namespace {

struct Limits {
    long min;
    long max;
};

Limits ReadLimits(TextTable& table, std::u16string_view minKey, std::u16string_view maxKey) {
    return Limits{table.GetNumber(minKey), table.GetNumber(maxKey)};
}

Limits MessageLimits(TextTable& table) {
    return ReadLimits(table, u"Toolbar.msisdn.limit.min", u"Toolbar.msisdn.limit.max");
}

}  // namespace

std::u16string RecipientNumberOf(std::u16string_view token) {
    // The last parentheses are used: "Ann (x) (+36)" gives "+36". A token without both brackets,
    // or with ")" before "(", comes back whole.
    std::size_t open = token.rfind(u'(');
    std::size_t close = token.rfind(u')');
    if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) {
        return std::u16string(token);
    }
    return std::u16string(token.substr(open + 1, close - open - 1));
}

bool ContactNumberCheck(std::u16string_view text, TextTable& table) {
    if (text.empty()) {
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool digit = c >= u'0' && c <= u'9';
        // Only digits pass, plus one leading "+": "+3670" passes, while "36+70" and "36 70" fail.
        if (!digit && !(i == 0 && c == u'+')) {
            return false;
        }
    }
    Limits limits = ReadLimits(table, u"Toolbar.msisdnContact.limit.min", u"Toolbar.msisdnContact.limit.max");
    long length = static_cast<long>(text.size());
    // The maximum is excluded: with min 9 and max 12, lengths 9 to 11 pass, and a "+" counts
    // toward the length.
    return limits.min <= length && length < limits.max;
}

bool MessageRecipientLengthOk(std::u16string_view number, TextTable& table) {
    if (number.empty()) {
        return true;
    }
    Limits limits = MessageLimits(table);
    long length = static_cast<long>(number.size());
    // Unlike the contact and call checks, a length equal to max is allowed here.
    return limits.min <= length && length <= limits.max;
}

bool CallRecipientLengthOk(std::u16string_view number, TextTable& table) {
    if (number.empty()) {
        return true;
    }
    Limits limits = MessageLimits(table);
    long length = static_cast<long>(number.size());
    // Same table limits as messages, but max itself fails.
    return limits.min <= length && length < limits.max;
}

std::u16string InternationalLoginForm(std::u16string_view login, TextTable& table) {
    std::u16string code = table.Get(u"Toolbar.countryCode");
    std::u16string digits;  // P: the code without "+"
    std::u16string zeros;   // Z: the code with "+" written as "00"
    for (char16_t c : code) {
        if (c == u'+') {
            zeros += u"00";
        } else {
            digits += c;
            zeros += c;
        }
    }
    // With code "+36", "0036301234567" becomes "+36301234567" and "36301234567" becomes
    // "+36301234567". Any other login containing "+36" anywhere is kept, and the rest get "+36" in
    // front.
    if (login.starts_with(zeros)) {
        return code + std::u16string(login.substr(zeros.size()));
    }
    if (login.starts_with(digits)) {
        std::u16string prefixed(u"+");
        prefixed += login;
        return prefixed;
    }
    if (login.find(code) != std::u16string_view::npos) {
        return std::u16string(login);
    }
    return code + std::u16string(login);
}

std::u16string CountryPrefixedLoginForm(std::u16string_view login, TextTable& table) {
    std::u16string code = table.Get(u"Toolbar.countryCode");
    // Only the containment test is made: with code "+36", "36301234567" becomes "+3636301234567".
    if (login.find(code) != std::u16string_view::npos) {
        return std::u16string(login);
    }
    return code + std::u16string(login);
}
