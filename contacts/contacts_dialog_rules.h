#pragma once

#include <string>
#include <string_view>

#include "contacts/contact.h"
#include "contacts/contact_list.h"
#include "contacts/contact_requests.h"

// The contacts dialog's decisions, kept out of its widgets: which controls each mode
// enables, the search rule, and what the dialog shows and hands over for a contact.

enum class ContactsDialogMode {
    Busy = 0,           // a request is on its way
    NothingSelected = 1,
    ContactShown = 2,
    Changing = 3,       // a field of the shown contact was edited
    NewContact = 4,
    DeletePending = 5,  // Delete pressed once; a second press deletes
    ErrorOnly = 6,      // only closing is possible
};

struct ContactsDialogControls {
    enum class Edits { Keep, On, Off };

    bool list = false;
    bool search = false;
    bool add = false;
    bool save = false;
    bool remove = false;
    bool cancel = false;
    bool close = false;
    Edits edits = Edits::Keep;
};

ContactsDialogControls ControlsForMode(ContactsDialogMode mode);

// Whether leaving the dialog in this mode would lose typed changes (the confirmation
// box is asked first).
bool ModeHoldsUnsavedChanges(ContactsDialogMode mode);

// A text as the search compares it: accents folded, then upper-cased.
std::u16string SearchFold(std::u16string_view text);

// The search rule on folded texts: an empty search keeps every contact; otherwise the
// contact stays when the search text starts a word (the start of the text or after a
// blank) in its nickname, else in its given name, else in its family name.
bool SearchKeeps(std::u16string_view foldedSearch, std::u16string_view foldedNick, std::u16string_view foldedGiven,
                 std::u16string_view foldedFamily);

// The six fields as the dialog shows a contact: the mobile number is im up to its last
// "@" (all of im when there is none or it comes first), home and work the numbers of the
// "home:fixed" and "work:fixed" entries. Texts are cut to 127 characters, the mobile
// number to 63.
ContactFields ShownContactFields(const Contact& contact);

// The number the dialog calls and hands to the composer: the mobile number, else the
// home, else the work fixed number; empty when the contact has none.
std::u16string ContactMainNumber(const Contact& contact);

// The recipient the composer gets for a contact, as the recipient box writes a chosen
// contact: "nick (number);". Empty when the contact has no number.
std::u16string ContactRecipientText(const Contact& contact);

// A change the service has confirmed, as the dialog applies it to a contact list: the
// new contact under the id the service gave it; the shown contact replaced by one made
// from the fields (its entries of other types, which the update sent again, kept); the
// shown contact removed.
enum class ContactChange { Add, Update, Delete };
void ApplyContactChange(ContactList& list, ContactChange change, std::int32_t newId, const Contact* shown,
                        const ContactFields& fields, std::u16string_view defaultDomain);
