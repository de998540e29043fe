/*
 * Builds the video prompt's recipient entries from the contacts in sorted order. It skips any
 * label that an entry already kept begins with, comparing upper-cased forms.
 */
#include "messaging/video_recipients.h"

#include <algorithm>

#include "contacts/contact_list.h"
#include "platform/codepage/codepage.h"

namespace {

// The type must be exactly "work:fixed" or "home:fixed", and the number must be non-empty.
bool IsFixedNumber(const ContactPhone& phone) {
    return (phone.type == "work:fixed" || phone.type == "home:fixed") && !phone.number.empty();
}

// Entries and their upper-cased forms, for the combo box's case-free prefix search.
class EntryList {
public:
    void AddUnlessCovered(std::u16string label) {
        std::u16string folded = UpperCaseForSort(label);
        // "Ana Silva" kept first hides a later "ana", but "Ana" kept first does not hide a later
        // "Ana Silva".
        const bool covered = std::any_of(m_folded.begin(), m_folded.end(),
                                         [&](const std::u16string& entry) { return entry.starts_with(folded); });
        if (!covered) {
            m_entries.push_back(std::move(label));
            m_folded.push_back(std::move(folded));
        }
    }
    std::vector<std::u16string> Take() { return std::move(m_entries); }

private:
    std::vector<std::u16string> m_entries;
    std::vector<std::u16string> m_folded;
};

}  // namespace

std::vector<std::u16string> VideoRecipientEntries(const ContactList& contacts) {
    EntryList list;
    // Sorted order decides which spelling of a shared prefix survives.
    for (const Contact* contact : contacts.SortedView()) {
        if (!contact->im.empty()) {
            list.AddUnlessCovered(contact->DisplayLabel());
        }
        for (const ContactPhone& phone : contact->phones) {
            if (IsFixedNumber(phone)) {
                list.AddUnlessCovered(platform::codepage::Utf8ToUtf16(contact->nick + " (" + phone.number + ")"));
            }
        }
    }
    // Called once, after the last add.
    return list.Take();
}
