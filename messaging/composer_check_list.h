#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContactList;

// The composer's address-book list: an entry per contact label and per fixed-line
// number, each checked or not, kept in step with the "Send to" text. Plain data, so the
// list's model and the tests share every decision.
class ComposerCheckList {
public:
    struct Entry {
        std::u16string label;   // 'Ana (912345678)'
        std::u16string number;  // RecipientNumberOf(label)
        bool checked = false;
    };

    // Refills from the contacts in display order: the contact's label when it has a
    // messaging address, and "nick (number)" for each "home:fixed" and "work:fixed"
    // phone with a number. A label is skipped when an entry already begins with it
    // (ignoring case); an entry is checked when sendTo contains its label. With a search
    // text, every unchecked entry that does not begin with it (upper-cased and
    // accent-folded on both sides) is dropped afterwards.
    void Fill(const ContactList* contacts, std::u16string_view sendTo, std::u16string_view search);

    // After "Send to" changed: without a ";" an entry is checked exactly when its number
    // is the whole text's number; with one, exactly when its number is that of one of
    // the typed recipients.
    void CheckFromRecipients(std::u16string_view sendTo);

    // A click that asks to check (or uncheck) entry `index`. Checking beyond the cap of
    // 25 checked entries is refused (nothing changes). Otherwise the entry changes and
    // the new "Send to" text is returned: a checked label appended with its ";", an
    // unchecked one removed with its ";".
    std::optional<std::u16string> SetChecked(std::size_t index, bool checked, std::u16string_view sendTo);

    const std::vector<Entry>& Entries() const { return m_entries; }
    std::size_t CheckedCount() const;

private:
    bool HasEntryBeginningWith(std::u16string_view label) const;

    std::vector<Entry> m_entries;
};

// What the search compares: the text upper-cased and with its accents folded.
std::u16string SearchKey(std::u16string_view text);
