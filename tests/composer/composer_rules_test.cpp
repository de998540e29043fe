// The composer's decisions without widgets: the counter, what openers hand over, the
// closing rule's test, and the address-book list with its checks, cap and search.
#include <gtest/gtest.h>

#include "config/text_table.h"
#include "contacts/contact_list.h"
#include "messaging/composer_check_list.h"
#include "messaging/composer_rules.h"
#include "platform/codepage/codepage.h"

namespace {

// Converts to UTF-8 so that a failure prints readable text.
std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

TEST(ComposerRules, CounterShowsPositionAndParts) {
    // Each part holds 160 characters and the position is the length less 160 for each earlier
    // part: 200 is 40 into part 2, 321 is 1 into part 3, and 0 still counts as one part.
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "0/160(1)"},   {150, "150/160(1)"}, {160, "160/160(1)"}, {161, "1/160(2)"},
        {200, "40/160(2)"}, {320, "160/160(2)"}, {321, "1/160(3)"},  {480, "160/160(3)"},
    };
    for (const auto& [length, counter] : cases) EXPECT_EQ(Utf8(ComposerCounterText(length)), counter) << length;
}

TEST(ComposerRules, EscapedTextAndDoubledSeparatorsAreUndone) {
    EXPECT_EQ(UnescapeComposerText(u"a &amp; b"), u"a & b");
    EXPECT_EQ(UnescapeComposerText(u"a&lt;b &amp; &apos;c&apos; &quot;d&quot; e&gt;"), u"a<b & 'c' \"d\" e>");
    // "&amp;" goes first, so an escaped entity ends as its character.
    EXPECT_EQ(UnescapeComposerText(u"&amp;lt;"), u"<");
    // Only the doubled separator goes; the trailing single one stays.
    EXPECT_EQ(CollapseRecipientSeparators(u"913;;914;"), u"913;914;");
}

TEST(ComposerRules, TextLimitFollowsModeAndProfile) {
    TextTable& texts = TextTable::Instance();
    texts.ApplyProfile(1);
    // Profile 1 allows 480 SMS characters, three 160-character parts, and 102400 for MMS; profile
    // 2 raises SMS to 4800.
    EXPECT_EQ(ComposerTextLimit(ComposerMode::Sms, texts), 480u);
    EXPECT_EQ(ComposerTextLimit(ComposerMode::Mms, texts), 102400u);
    texts.ApplyProfile(2);
    EXPECT_EQ(ComposerTextLimit(ComposerMode::Sms, texts), 4800u);
    // Under profile 2 the mode switch is hidden.
    EXPECT_FALSE(ComposerCanSwitchMode(texts));
    texts.Set(u"Toolbar.capability.mms", u"FALSE");  // only the exact text hides the switch
    EXPECT_TRUE(ComposerCanSwitchMode(texts));
    texts.ApplyProfile(1);
}

TEST(ComposerRules, NothingToLoseDependsOnTheMode) {
    // The flags after the mode are positional: for SMS only the first decides, while for MMS the
    // first two must be true and the third false.
    EXPECT_TRUE(ComposerHoldsNothing({ComposerMode::Sms, true, false, true}));  // SMS looks at the text only
    EXPECT_FALSE(ComposerHoldsNothing({ComposerMode::Sms, false, true, false}));
    EXPECT_TRUE(ComposerHoldsNothing({ComposerMode::Mms, true, true, false}));
    EXPECT_FALSE(ComposerHoldsNothing({ComposerMode::Mms, true, false, false}));
    EXPECT_FALSE(ComposerHoldsNothing({ComposerMode::Mms, true, true, true}));
}

// The number is stored inside an address under the SMS domain, and the list shows it as the
// label's number; an empty number leaves the address unset, so a contact like "Fax only" gets no
// entry.
Contact MakeContact(std::int32_t id, std::string nick, std::string number, std::vector<ContactPhone> phones = {}) {
    Contact contact;
    contact.id = id;
    contact.nick = std::move(nick);
    if (!number.empty()) contact.im = number + "@sms.corvane.example";
    contact.phones = std::move(phones);
    return contact;
}

// Collects the labels in list order, or only the checked ones.
std::vector<std::string> Labels(const ComposerCheckList& list, bool checkedOnly = false) {
    std::vector<std::string> labels;
    for (const auto& entry : list.Entries()) {
        if (!checkedOnly || entry.checked) labels.push_back(Utf8(entry.label));
    }
    return labels;
}

class CheckListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ana has a fixed line with a number, a mobile line and a fixed line with no number; only
        // the first of these is expected in the list.
        contacts.Insert(MakeContact(1, "Ana", "912000001",
                                    {{1, "home:fixed", "213000001"}, {2, "home:mobile", "912999999"},
                                     {3, "work:fixed", ""}}));
        contacts.Insert(MakeContact(2, "\xC3\x81lvaro", "912000002"));  // Álvaro
        contacts.Insert(MakeContact(3, "Bruno", "912000003", {{4, "work:fixed", "213000003"}}));
        contacts.Insert(MakeContact(4, "Ana", "912000001"));  // the same label again
        contacts.Insert(MakeContact(5, "Fax only", ""));
    }
    ContactList contacts;
    ComposerCheckList list;
};

TEST_F(CheckListTest, FillListsLabelsAndFixedLinesOnceAndChecksWhatSendToHolds) {
    list.Fill(&contacts, u"Bruno (912000003);", u"");
    // Each label appears once even though Ana is inserted twice; the mobile line, the empty fixed
    // line and the contact with no number are left out, and Álvaro comes after Bruno though
    // inserted second.
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"Ana (912000001)", "Ana (213000001)", "Bruno (912000003)",
                                                      "Bruno (213000003)", "\xC3\x81lvaro (912000002)"}));
    EXPECT_EQ(Labels(list, true), (std::vector<std::string>{"Bruno (912000003)"}));
    // A null contact list empties the list.
    list.Fill(nullptr, u"", u"");
    EXPECT_TRUE(list.Entries().empty());
}

TEST_F(CheckListTest, SearchIgnoresCaseAndAccentsAndKeepsCheckedEntries) {
    list.Fill(&contacts, u"Bruno (912000003);", u"ana");
    // Bruno does not match "ana" but stays because Send to checks him.
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"Ana (912000001)", "Ana (213000001)", "Bruno (912000003)"}));
    list.Fill(&contacts, u"", u"alv");
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"\xC3\x81lvaro (912000002)"}));
    // Upper case with an accent finds the same single entry.
    list.Fill(&contacts, u"", u"\u00C1LV");
    EXPECT_EQ(Labels(list).size(), 1u);
}

TEST_F(CheckListTest, TypedRecipientsCheckEntriesByNumber) {
    list.Fill(&contacts, u"", u"");
    list.CheckFromRecipients(u"912000001");  // no ";": the whole text is one number
    EXPECT_EQ(Labels(list, true), (std::vector<std::string>{"Ana (912000001)"}));
    // A number in parentheses matches whatever name comes before it, and a bare number matches
    // too; the earlier check of 912000001 is dropped because the text no longer holds that number.
    list.CheckFromRecipients(u"x (213000001);912000003;");
    EXPECT_EQ(Labels(list, true), (std::vector<std::string>{"Ana (213000001)", "Bruno (912000003)"}));
    // An empty text unchecks everything.
    list.CheckFromRecipients(u"");
    EXPECT_TRUE(Labels(list, true).empty());
}

TEST_F(CheckListTest, ClicksEditSendToAndTheTwentySixthCheckIsRefused) {
    ContactList many;
    // 26 contacts, C100 to C125, one more than the list lets be checked.
    for (int i = 0; i < 26; ++i) many.Insert(MakeContact(i + 1, "C" + std::to_string(100 + i), std::to_string(913000000 + i)));
    list.Fill(&many, u"", u"");
    std::u16string sendTo = u"913999999";
    for (std::size_t i = 0; i < 25; ++i) {
        // Each check returns the new Send to text, which the next call is given.
        const auto changed = list.SetChecked(i, true, sendTo);
        ASSERT_TRUE(changed) << i;
        sendTo = *changed;
    }
    // Checked labels are appended after what was typed, each followed by a separator.
    EXPECT_TRUE(sendTo.starts_with(u"913999999;C100 (913000000);C101 (913000001);"));
    // The 26th check returns no text, leaves the entry unchecked and keeps the count at 25.
    EXPECT_FALSE(list.SetChecked(25, true, sendTo));
    EXPECT_FALSE(list.Entries()[25].checked);
    EXPECT_EQ(list.CheckedCount(), 25u);

    const auto unchecked = list.SetChecked(1, false, sendTo);
    ASSERT_TRUE(unchecked);
    // Unchecking removes that label and its separator, so its neighbours become adjacent.
    EXPECT_EQ(unchecked->find(u"C101"), std::u16string::npos);
    EXPECT_NE(unchecked->find(u"C100 (913000000);C102 (913000002);"), std::u16string::npos);
    EXPECT_TRUE(list.SetChecked(25, true, *unchecked));  // room again
    // An empty box gets no leading separator.
    ComposerCheckList fresh;
    fresh.Fill(&many, u"", u"");
    EXPECT_EQ(fresh.SetChecked(0, true, u""), std::u16string(u"C100 (913000000);"));
}

}  // namespace
