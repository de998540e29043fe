/*
 * Checks the dialog's rules that need no window. They cover which controls each mode enables, how
 * the search filter matches and which fields a shown contact fills. They also cover the text
 * handed to the composer and how an add, update or delete is applied to a ContactList.
 */
#include "contacts/contacts_dialog_rules.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"

namespace {

Contact MakeContact(std::int32_t id, std::string nick, std::string im, std::vector<ContactPhone> phones = {}) {
    Contact contact;
    contact.id = id;
    contact.nick = std::move(nick);
    contact.im = std::move(im);
    contact.phones = std::move(phones);
    return contact;
}

}  // namespace

// Busy turns every button off but leaves the edit fields as they were; only Changing and
// NewContact hold unsaved changes.
TEST(ContactsDialogMode, EachModeEnablesItsControls) {
    using enum ContactsDialogMode;
    using Edits = ContactsDialogControls::Edits;
    struct Row {
        ContactsDialogMode mode;
        // list, search, add, save, delete, cancel, close
        std::array<bool, 7> on;
        Edits edits;
    };
    const Row rows[] = {
        {Busy, {0, 0, 0, 0, 0, 0, 0}, Edits::Keep},
        {NothingSelected, {1, 1, 1, 0, 0, 0, 1}, Edits::On},
        {ContactShown, {1, 1, 1, 0, 1, 0, 1}, Edits::On},
        {Changing, {1, 1, 0, 1, 0, 1, 0}, Edits::Keep},
        {NewContact, {0, 0, 0, 1, 0, 1, 0}, Edits::Keep},
        {DeletePending, {0, 0, 0, 0, 1, 1, 0}, Edits::Off},
        {ErrorOnly, {0, 0, 0, 0, 0, 0, 1}, Edits::Off},
    };
    for (const Row& row : rows) {
        const ContactsDialogControls c = ControlsForMode(row.mode);
        // Gathered in the same order as the row comment, so the two arrays compare directly.
        const std::array<bool, 7> on = {c.list, c.search, c.add, c.save, c.remove, c.cancel, c.close};
        EXPECT_EQ(on, row.on) << static_cast<int>(row.mode);
        EXPECT_EQ(c.edits, row.edits) << static_cast<int>(row.mode);
        EXPECT_EQ(ModeHoldsUnsavedChanges(row.mode), row.mode == Changing || row.mode == NewContact);
    }
}

// A contact stays when the folded search text starts a word of its nick, given or family name.
TEST(ContactSearch, KeepsContactsWhereTheTextStartsAWord) {
    struct Case {
        std::u16string search;
        std::u16string nick, given, family;
        bool kept;
    };
    const Case cases[] = {
        {u"ana", u"Ana Rita", u"", u"", true},
        {u"ana", u"Rui", u"Ana", u"", true},
        {u"ana", u"Mariana", u"", u"", false},       // "ANA" follows "I"
        {u"ana", u"Mariana Ana", u"", u"", true},    // a later word counts too
        {u"rita", u"Ana Rita", u"", u"", true},
        {u"silva", u"Zé", u"José", u"Silva", true},  // the family name
        {u"jose", u"José", u"", u"", true},          // accents folded on both sides
        {u"JOÃO", u"joao", u"", u"", true},
        {u"goncalo", u"Gonçalo", u"", u"", false},   // "ç" is not folded
        {u"ÇA", u"çarol", u"", u"", true},           // upper-casing reaches Latin-1 letters
        {u"", u"", u"", u"", true},                  // an empty search keeps every contact
        {u"x", u"", u"", u"", false},
    };
    for (const Case& c : cases) {
        // The search and each name go through SearchFold alike, so case and folded accents match
        // on both sides.
        EXPECT_EQ(SearchKeeps(SearchFold(c.search), SearchFold(c.nick), SearchFold(c.given), SearchFold(c.family)),
                  c.kept)
            << platform::codepage::Utf16ToUtf8(c.search) << " in " << platform::codepage::Utf16ToUtf8(c.nick);
    }
}

// Mobile is im up to its last '@'. Home and work are found by entry type whatever their order, and
// the fax entry fills no field.
TEST(ShownContactFields, MobileFromImAndTheTwoFixedEntries) {
    const Contact full = MakeContact(1, "Ana", "912@a@sms.example",
                                     {{-1, "work:fax", "219"}, {-1, "work:fixed", "212"}, {-1, "home:fixed", "211"}});
    const ContactFields fields = ShownContactFields(full);
    EXPECT_EQ(fields.nick, u"Ana");
    EXPECT_EQ(fields.mobile, u"912@a");  // up to the last "@"
    EXPECT_EQ(fields.home, u"211");
    EXPECT_EQ(fields.work, u"212");

    EXPECT_EQ(ShownContactFields(MakeContact(2, "B", "913")).mobile, u"913");
    EXPECT_EQ(ShownContactFields(MakeContact(3, "C", "@x")).mobile, u"@x");  // "@" first: all of im
    // A 200-character nick is cut to 127, and a 100-character im with no '@' to 63.
    const ContactFields longOnes = ShownContactFields(MakeContact(4, std::string(200, 'n'), std::string(100, '9')));
    EXPECT_EQ(longOnes.nick.size(), 127u);
    EXPECT_EQ(longOnes.mobile.size(), 63u);
}

// Recipient text is "nick (number);" using the mobile from im, else a fixed entry. Eva has both
// fixed entries, and her main number is the home one, listed first. A contact with only a fax
// gives empty text.
TEST(ContactHandOff, MainNumberAndRecipientText) {
    EXPECT_EQ(ContactRecipientText(MakeContact(1, "Ana", "912@x", {{-1, "home:fixed", "211"}})), u"Ana (912);");
    EXPECT_EQ(ContactRecipientText(MakeContact(2, "Rui", "", {{-1, "work:fixed", "212"}})), u"Rui (212);");
    EXPECT_EQ(ContactMainNumber(MakeContact(3, "Eva", "", {{-1, "home:fixed", "211"}, {-1, "work:fixed", "212"}})),
              u"211");
    EXPECT_EQ(ContactRecipientText(MakeContact(4, "Nobody", "", {{-1, "work:fax", "219"}})), u"");
}

// Add builds the contact from fields under the given id and domain. Update and Delete work on the
// shown contact, with -1 passed as id.
TEST(ApplyContactChange, AddUpdateAndDeleteOnTheList) {
    ContactList list;
    list.Insert(MakeContact(5, "Ana", "912@d", {{-1, "home:fixed", "211"}, {7, "work:fax", "219"}}));
    ApplyContactChange(list, ContactChange::Add, 9, nullptr, {u"Rui", u"", u"", u"913", u"", u""}, u"d");
    ASSERT_NE(list.Find(9), nullptr);
    EXPECT_EQ(list.Find(9)->im, "913@d");

    // A copy is passed as shown because Update rewrites the list entry that a pointer from Find
    // would point at.
    const Contact shown = *list.Find(5);
    ApplyContactChange(list, ContactChange::Update, -1, &shown, {u"Ana", u"Maria", u"Costa", u"", u"211", u"212"}, u"d");
    const Contact* updated = list.Find(5);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->family, "Costa");
    // An empty mobile clears im.
    EXPECT_EQ(updated->im, "");
    std::vector<std::string> phones;
    for (const ContactPhone& phone : updated->phones) {
        phones.push_back(phone.type + "=" + phone.number);
    }
    // The fax entry went to the service with the update, so the list keeps it too.
    EXPECT_EQ(phones, (std::vector<std::string>{"home:fixed=211", "work:fixed=212", "work:fax=219"}));

    ApplyContactChange(list, ContactChange::Delete, -1, updated, {}, u"d");
    EXPECT_EQ(list.Find(5), nullptr);
    // Only the contact added under id 9 is left.
    EXPECT_EQ(list.Size(), 1u);
}
