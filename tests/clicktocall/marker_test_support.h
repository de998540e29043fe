/*
 * Helpers shared by the marker tests. SetParsingKeys fills the three parsing keys of a TextTable.
 * Utf8 turns UTF-16 text into readable failure messages. Link builds the exact anchor that the
 * marker is expected to insert around a number.
 */
#pragma once

#include <string>
#include <string_view>

#include "config/text_table.h"
#include "platform/codepage/codepage.h"

namespace relaystrip::test {

// These are comma-separated keyword lists, used whenever a test passes only a rule type.
inline constexpr std::u16string_view kDefaultWhitelist = u"tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono";
inline constexpr std::u16string_view kDefaultBlacklist = u"fax,fac-simile";

// A table holding only the three parsing keys, so each test says what it marks with.
inline void SetParsingKeys(TextTable& table, std::u16string_view type, std::u16string_view whitelist = kDefaultWhitelist,
                           std::u16string_view blacklist = kDefaultBlacklist) {
    table.Set(u"Toolbar.parsing.type", type);
    table.Set(u"Toolbar.parsing.whitelist", whitelist);
    table.Set(u"Toolbar.parsing.blacklist", blacklist);
}

inline std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

// Callers pass the dialled digits and the shown text separately, because the marker drops spaces
// from the href but keeps them in the anchor text. For example, digits 211234567 go with the shown
// text 21 123 4567.
inline std::u16string Link(std::u16string_view digits, std::u16string_view shown) {
    return u"<a title='Ligar via corvane' href='tel://" + std::u16string(digits) + u"'>" + std::u16string(shown) + u"</a>";
}

}  // namespace relaystrip::test
