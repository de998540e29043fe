/*
 * Builds the composer's checkable recipient list and keeps it in step with the "Send to" text.
 * Fill rebuilds the entries from a ContactList and narrows them by a search text.
 * CheckFromRecipients recomputes the checks after the user types, and SetChecked turns a click
 * into new "Send to" text. Entries are matched to typed recipients through the number
 * RecipientNumberOf gives, to each other by upper-cased prefix, and to the search through
 * SearchKey.
 */
#include "messaging/composer_check_list.h"

#include <algorithm>

#include "config/token.h"
#include "contacts/contact_list.h"
#include "contacts/number_rules.h"
#include "messaging/composer_rules.h"
#include "platform/codepage/codepage.h"
#include "platform/text/accent_fold.h"

namespace {

// Only these two exact type strings count, and only with a number; any other type, or an empty
// number, adds no entry.
bool IsFixedLine(const ContactPhone& phone) {
    return (phone.type == "home:fixed" || phone.type == "work:fixed") && !phone.number.empty();
}

}  // namespace

std::u16string SearchKey(std::u16string_view text) { return UpperCaseForSort(platform::text::AccentFold(text)); }

bool ComposerCheckList::HasEntryBeginningWith(std::u16string_view label) const {
    // Only upper-cased, not accent-folded, and a prefix test: with an entry 'Ana' present, both
    // 'ana' and 'An' count as already there.
    const std::u16string key = UpperCaseForSort(label);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&key](const Entry& entry) { return UpperCaseForSort(entry.label).starts_with(key); });
}

void ComposerCheckList::Fill(const ContactList* contacts, std::u16string_view sendTo, std::u16string_view search) {
    // Entries from an earlier fill are dropped first, so with null contacts the list ends empty,
    // whatever the search.
    m_entries.clear();
    if (contacts != nullptr) {
        // The checked test is a substring search, so a label that occurs inside a longer recipient
        // text is checked as well.
        auto add = [&](std::u16string label) {
            if (HasEntryBeginningWith(label)) return;
            const bool checked = sendTo.find(label) != std::u16string_view::npos;
            std::u16string number = RecipientNumberOf(label);
            m_entries.push_back({std::move(label), std::move(number), checked});
        };
        // The first label added blocks later ones that it begins with, so SortedView order decides
        // which of two clashing labels survives.
        for (const Contact* contact : contacts->SortedView()) {
            if (!contact->im.empty()) add(contact->DisplayLabel());
            const std::u16string nick = platform::codepage::Utf8ToUtf16(contact->nick);
            for (const ContactPhone& phone : contact->phones) {
                if (IsFixedLine(phone)) add(nick + u" (" + platform::codepage::Utf8ToUtf16(phone.number) + u")");
            }
        }
    }
    // With an empty search every entry is kept.
    if (search.empty()) return;
    const std::u16string wanted = SearchKey(search);
    // Checked entries are never dropped, so a search never hides a recipient already in "Send to".
    std::erase_if(m_entries,
                  [&wanted](const Entry& entry) { return !entry.checked && !SearchKey(entry.label).starts_with(wanted); });
}

void ComposerCheckList::CheckFromRecipients(std::u16string_view sendTo) {
    // A single recipient is compared as the whole text, with no splitting.
    if (sendTo.find(u';') == std::u16string_view::npos) {
        const std::u16string number = RecipientNumberOf(sendTo);
        for (Entry& entry : m_entries) entry.checked = entry.number == number;
        return;
    }
    std::vector<std::u16string> numbers;
    CToken tokens{std::u16string(sendTo)};
    tokens.SetDelimiter(u";");
    while (tokens.HasMoreTokens()) {
        const std::u16string token = tokens.NextToken();
        // Empty tokens add nothing, so doubled or trailing separators do not produce an empty
        // number.
        if (!token.empty()) numbers.push_back(RecipientNumberOf(token));
    }
    for (Entry& entry : m_entries) {
        entry.checked = std::find(numbers.begin(), numbers.end(), entry.number) != numbers.end();
    }
}

std::size_t ComposerCheckList::CheckedCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.checked; }));
}

std::optional<std::u16string> ComposerCheckList::SetChecked(std::size_t index, bool checked,
                                                            std::u16string_view sendTo) {
    // An index past the end, or a click that would not change the entry, returns nullopt and the
    // caller keeps its text.
    if (index >= m_entries.size() || m_entries[index].checked == checked) return std::nullopt;
    // The count is taken before the change, so with 25 entries checked a 26th is refused;
    // unchecking is never refused.
    if (checked && CheckedCount() >= static_cast<std::size_t>(kMaxCheckedRecipients)) return std::nullopt;
    Entry& entry = m_entries[index];
    entry.checked = checked;
    std::u16string text(sendTo);
    if (checked) {
        // No leading ";" in an empty box: it would only show up as an empty recipient.
        if (!text.empty() && !text.ends_with(u';')) text += u';';
        // For example, sendTo 'Ana' and label 'Bo (1)' give 'Ana;Bo (1);'.
        text += entry.label + u";";
        return text;
    }
    // The first 'label;' is removed, otherwise the first bare label; if neither is found the text
    // comes back unchanged while the entry is still unchecked.
    const std::u16string withSeparator = entry.label + u";";
    std::size_t at = text.find(withSeparator);
    if (at != std::u16string::npos) {
        text.erase(at, withSeparator.size());
    } else if ((at = text.find(entry.label)) != std::u16string::npos) {
        text.erase(at, entry.label.size());
    }
    return text;
}
