#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_list.h"

// The entries of the strip's recipient box: the labels offered for completion, kept in
// the box's sorted order. Immutable once built, so the UI thread and a worker may share
// one through a shared_ptr<const RecipientEntries>.
//
// Completion compares the typed text in capitals with the beginning of each entry in
// capitals. The entries are sorted by their capitals, so every entry that begins with a
// text lies in one run: a key press costs a binary search plus the matches, not a scan
// of the whole book.
class RecipientEntries {
public:
    // The half-open run [first, last) of entries that match.
    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
        std::size_t Size() const { return last - first; }
        bool Empty() const { return first == last; }
    };

    RecipientEntries() = default;

    // The drop-down list of the address book: for each contact in display order, its
    // label (nick and user part) when it has an IM address, then "nick (number)" for
    // each of its home and work fixed numbers. A label that an entry already taken
    // begins with, ignoring case, is left out.
    static RecipientEntries FromContacts(const ContactList& contacts);
    // The same rule over labels given in order.
    static RecipientEntries FromLabels(const std::vector<std::u16string>& labels);

    // The entries in the box's order.
    const std::vector<std::u16string>& Labels() const { return m_labels; }
    const std::u16string& At(std::size_t index) const { return m_labels[index]; }
    std::size_t Size() const { return m_labels.size(); }
    bool Empty() const { return m_labels.empty(); }

    // The entries that begin with text, compared in capitals; none for an empty text.
    Range Match(std::u16string_view text) const;
    std::vector<std::u16string> Matches(std::u16string_view text) const;

private:
    class Builder;

    std::vector<std::u16string> m_labels;
    std::vector<std::u16string> m_keys;  // the labels in capitals, ascending
};

// What the box's own rule does on every key: compare the text with every entry in turn.
// Kept as the reference the sorted search must agree with (tests, benchmark).
std::vector<std::u16string> RecipientMatchesByRescan(const std::vector<std::u16string>& entries,
                                                     std::u16string_view text);

// The capitals the comparison uses (the address book's upper-casing).
inline std::u16string RecipientKey(std::u16string_view text) { return UpperCaseForSort(text); }
