#pragma once

#include <string>
#include <string_view>

class TextTable;

// Telephone-number and login-name rules shared by the senders, the contacts dialog and
// the call command. Limits and the country code are read from the caller's text table
// at every use.

// The number inside a recipient token: the text between the last "(" and the last ")",
// or the whole token when either is missing or ")" comes first. No trimming.
std::u16string RecipientNumberOf(std::u16string_view token);

// A number typed for a contact: empty, or digits with an optional leading "+", of a
// length with min <= length < max (Toolbar.msisdnContact.limit.min/max).
bool ContactNumberCheck(std::u16string_view text, TextTable& table);

// A message recipient's number: empty, or min <= length <= max
// (Toolbar.msisdn.limit.min/max).
bool MessageRecipientLengthOk(std::u16string_view number, TextTable& table);

// The number a call goes to: empty, or min <= length < max (the same two keys).
bool CallRecipientLengthOk(std::u16string_view number, TextTable& table);

// The login identity as the address-book requests carry it (country code C, for
// example "+351"): "00351..." becomes "+351...", "351..." becomes "+351...", a text
// holding C anywhere stays, anything else gets C in front.
std::u16string InternationalLoginForm(std::u16string_view login, TextTable& table);

// The login identity as the SMS and MMS sends carry it: unchanged when it holds the
// country code anywhere, otherwise the country code in front.
std::u16string CountryPrefixedLoginForm(std::u16string_view login, TextTable& table);
