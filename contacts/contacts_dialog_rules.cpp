/*
 * Holds the contacts dialog's decisions: the controls each mode enables, the folded search match,
 * and the six fields shown for a stored contact. The main number and the recipient text are
 * derived from those shown fields. Confirmed changes are applied to a list through
 * ContactFromFields. None of it touches widgets or the service.
 */
#include "contacts/contacts_dialog_rules.h"

#include "contacts/contact_list.h"
#include "platform/codepage/codepage.h"
#include "platform/text/accent_fold.h"

namespace {

// Counted in UTF-16 units after conversion from UTF-8.
constexpr std::size_t kShownTextLimit = 127;
constexpr std::size_t kShownMobileLimit = 63;

std::u16string Shown(std::string_view utf8, std::size_t limit) {
    std::u16string text = platform::codepage::Utf8ToUtf16(utf8);
    if (text.size() > limit) {
        // Never leave half of a surrogate pair at the end.
        std::size_t cut = limit;
        // With limit 127, when the 127th unit is a high surrogate the text is cut to 126 units and
        // the whole pair is dropped.
        if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) {
            --cut;
        }
        text.resize(cut);
    }
    return text;
}

std::string FixedNumber(const Contact& contact, std::string_view type) {
    for (const ContactPhone& phone : contact.phones) {
        // Exact, case-sensitive type match; the first entry of that type wins.
        if (phone.type == type) {
            return phone.number;
        }
    }
    return {};
}

bool StartsAWord(std::u16string_view text, std::u16string_view search) {
    // Every occurrence is tried. Searching "ANN" in "JOANN ANNA" fails at 2, after "O", and
    // succeeds at 6, after a blank. Only a blank starts a word; tabs and hyphens do not.
    for (std::size_t at = text.find(search); at != std::u16string_view::npos; at = text.find(search, at + 1)) {
        if (at == 0 || text[at - 1] == u' ') {
            return true;
        }
    }
    return false;
}

}  // namespace

ContactsDialogControls ControlsForMode(ContactsDialogMode mode) {
    using Edits = ContactsDialogControls::Edits;
    switch (mode) {
        case ContactsDialogMode::Busy:
            // Values follow the field order list, search, add, save, remove, cancel, close, edits.
            // For example, DeletePending enables only remove and cancel.
            return {false, false, false, false, false, false, false, Edits::Keep};
        case ContactsDialogMode::NothingSelected:
            return {true, true, true, false, false, false, true, Edits::On};
        case ContactsDialogMode::ContactShown:
            return {true, true, true, false, true, false, true, Edits::On};
        case ContactsDialogMode::Changing:
            return {true, true, false, true, false, true, false, Edits::Keep};
        case ContactsDialogMode::NewContact:
            return {false, false, false, true, false, true, false, Edits::Keep};
        case ContactsDialogMode::DeletePending:
            return {false, false, false, false, true, true, false, Edits::Off};
        case ContactsDialogMode::ErrorOnly:
            return {false, false, false, false, false, false, true, Edits::Off};
    }
    // Reached only for a value outside the enum: everything disabled, edits Keep.
    return {};
}

bool ModeHoldsUnsavedChanges(ContactsDialogMode mode) {
    return mode == ContactsDialogMode::Changing || mode == ContactsDialogMode::NewContact;
}

// Accents are folded first, then the result is upper-cased.
std::u16string SearchFold(std::u16string_view text) { return UpperCaseForSort(platform::text::AccentFold(text)); }

bool SearchKeeps(std::u16string_view foldedSearch, std::u16string_view foldedNick, std::u16string_view foldedGiven,
                 std::u16string_view foldedFamily) {
    if (foldedSearch.empty()) {
        return true;
    }
    return StartsAWord(foldedNick, foldedSearch) || StartsAWord(foldedGiven, foldedSearch) ||
           StartsAWord(foldedFamily, foldedSearch);
}

ContactFields ShownContactFields(const Contact& contact) {
    ContactFields fields;
    fields.nick = Shown(contact.nick, kShownTextLimit);
    fields.given = Shown(contact.given, kShownTextLimit);
    fields.family = Shown(contact.family, kShownTextLimit);
    // The last "@" counts: "123@a@b" shows "123@a". "@host" has at == 0, so all of it is shown.
    const std::size_t at = contact.im.rfind('@');
    const bool hasUserPart = at != std::string::npos && at > 0;
    fields.mobile = Shown(hasUserPart ? std::string_view(contact.im).substr(0, at) : std::string_view(contact.im),
                          kShownMobileLimit);
    fields.home = Shown(FixedNumber(contact, "home:fixed"), kShownTextLimit);
    fields.work = Shown(FixedNumber(contact, "work:fixed"), kShownTextLimit);
    return fields;
}

std::u16string ContactMainNumber(const Contact& contact) {
    const ContactFields fields = ShownContactFields(contact);
    // Tried in the order mobile, home, work on the shown texts, so the result is already cut to 63
    // or 127 units.
    for (const std::u16string* number : {&fields.mobile, &fields.home, &fields.work}) {
        if (!number->empty()) {
            return *number;
        }
    }
    return {};
}

std::u16string ContactRecipientText(const Contact& contact) {
    const std::u16string number = ContactMainNumber(contact);
    if (number.empty()) {
        return {};
    }
    // The nick is converted whole, not cut to 127 units like the shown fields.
    return platform::codepage::Utf8ToUtf16(contact.nick) + u" (" + number + u");";
}

void ApplyContactChange(ContactList& list, ContactChange change, std::int32_t newId, const Contact* shown,
                        const ContactFields& fields, std::u16string_view defaultDomain) {
    switch (change) {
        case ContactChange::Add:
            list.Insert(ContactFromFields(newId, fields, defaultDomain));
            return;
        case ContactChange::Update: {
            // Update and Delete do nothing without a shown contact.
            if (shown == nullptr) {
                return;
            }
            Contact changed = ContactFromFields(shown->id, fields, defaultDomain);
            // Entries of other types are appended after the ones ContactFromFields made, which
            // matches what the update request sent again.
            for (const ContactPhone& phone : shown->phones) {
                if (phone.type != "home:fixed" && phone.type != "work:fixed") {
                    changed.phones.push_back(phone);
                }
            }
            list.Insert(std::move(changed));  // replaces the contact under that id
            return;
        }
        case ContactChange::Delete:
            if (shown != nullptr) {
                list.Remove(shown->id);
            }
            return;
    }
}
