// The recipient box's entries, their completion, and its own address-book fetch against
// the dev service on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/recipient_entries.h"
#include "contacts/recipient_fetch.h"
#include "platform/codepage/codepage.h"
#include "tests/login/service_account.h"

namespace {

using relaystrip::test::kAccountLogin;
using relaystrip::test::kPassword16;
using relaystrip::test::kUser16;
using relaystrip::test::ServiceAccount;
using Labels = std::vector<std::u16string>;

// Builds a Contact from its id, nick, IM address and phones; the phones default to none.
Contact MakeContact(std::int32_t id, std::string nick, std::string im, std::vector<ContactPhone> phones = {}) {
    Contact contact;
    contact.id = id;
    contact.nick = std::move(nick);
    contact.im = std::move(im);
    contact.phones = std::move(phones);
    return contact;
}

// Fax numbers and empty numbers give no label. Rui's 913000002 is both his IM number and a mobile,
// yet appears once. The order ignores case: "ana" sorts before "Rui" although 'a' follows 'R' in
// code units.
TEST(RecipientEntries, FillerTakesLabelsAndFixedNumbersInSortedOrder) {
    ContactList list;
    list.Insert(MakeContact(1, "Rui", "913000002@sms.corvane.example",
                            {{1, "home:fixed", "213000001"}, {2, "work:fixed", "213000002"}, {3, "work:fax", "213000003"},
                             {4, "home:mobile", "913000002"}, {5, "work:fixed", ""}}));
    list.Insert(MakeContact(2, "ana", "913000001@sms.corvane.example"));
    list.Insert(MakeContact(3, "Zé", "", {{6, "home:fixed", "219999999"}}));  // no IM: only its fixed number
    const RecipientEntries entries = RecipientEntries::FromContacts(list);
    EXPECT_EQ(entries.Labels(), (Labels{u"ana (913000001)", u"Rui (213000001)", u"Rui (213000002)",
                                        u"Rui (913000002)", u"Zé (219999999)"}));
}

TEST(RecipientEntries, ALabelThatAnEntryAlreadyBeginsWithIsLeftOut) {
    // The comparison ignores case, so the all-capitals copy counts as the same beginning as the
    // first label.
    const RecipientEntries entries = RecipientEntries::FromLabels(
        {u"Ana Silva (913)", u"ANA SILVA (913)", u"ana", u"Ana Silva (913) x", u"Rui"});
    // "ANA SILVA (913)" and "ana" begin an entry already taken; the longer label does not.
    EXPECT_EQ(entries.Labels(), (Labels{u"Ana Silva (913)", u"Ana Silva (913) x", u"Rui"}));
}

TEST(RecipientEntries, MatchesByPrefixInCapitals) {
    const RecipientEntries entries = RecipientEntries::FromLabels(
        {u"Ana (913000001)", u"Anabela (913000003)", u"Élia (913000004)", u"Rui (913000002)", u"andré (911)"});
    struct Case {
        const char* name;
        std::u16string typed;
        Labels expected;
    };
    // "An" also matches "andré" while "ana" does not; "éL" matches "Élia" only because capitals
    // are taken of accented letters too. Text inside a label, an empty entry and text longer than
    // every label all give no matches.
    const Case cases[] = {
        {"first letters", u"An", {u"Ana (913000001)", u"Anabela (913000003)", u"andré (911)"}},
        {"lower case", u"ana", {u"Ana (913000001)", u"Anabela (913000003)"}},
        {"upper case", u"RUI", {u"Rui (913000002)"}},
        {"accented capital", u"éL", {u"Élia (913000004)"}},
        {"middle letters", u"bela", {}},
        {"a number inside the label", u"913", {}},
        {"nothing typed", u"", {}},
        {"longer than every entry", u"Ana (913000001) and more", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entries.Matches(c.typed), c.expected) << c.name;
        // The sorted search and RecipientMatchesByRescan must agree on every case.
        EXPECT_EQ(RecipientMatchesByRescan(entries.Labels(), c.typed), c.expected) << c.name;
    }
}

TEST(RecipientEntries, SortedSearchAgreesWithTheRescanOnAGeneratedBook) {
    Labels labels;
    for (int i = 0; i < 2000; ++i) {
        // The first letter cycles A to G; the second is 'á' when i is a multiple of 3 and
        // otherwise cycles a to e, so i=3 gives "Dá 3" and i=1 gives "Bb 1".
        const char16_t first = static_cast<char16_t>(u'A' + i % 7);
        const char16_t second = static_cast<char16_t>(i % 3 == 0 ? u'á' : u'a' + i % 5);
        labels.push_back(std::u16string{first, second} + u" " + platform::codepage::Utf8ToUtf16(std::to_string(i)));
    }
    const RecipientEntries entries = RecipientEntries::FromLabels(labels);
    int withMatches = 0;
    int without = 0;
    // The queries mix cases, accented letters, spaces and digits; "z" and "g" fall outside the
    // first letters A to F used with most second letters, which helps produce the cases with no
    // matches.
    for (const std::u16string typed : {u"a", u"B", u"bá", u"CE", u"ca 1", u"g", u"z", u"Á", u"da 10", u"e", u"ea 99"}) {
        const Labels expected = RecipientMatchesByRescan(entries.Labels(), typed);
        EXPECT_EQ(entries.Matches(typed), expected) << platform::codepage::Utf16ToUtf8(typed);
        (expected.empty() ? without : withMatches) += 1;
    }
    EXPECT_GT(withMatches, 3);  // both outcomes occur: the comparison is not vacuous
    EXPECT_GT(without, 1);
}

// What the fetch did to the strip, in order.
class RecordingFetchView : public RecipientFetchView {
public:
    // Text is stored as UTF-8 so the tests can compare the lines with plain strings.
    void ShowFetchText(const std::u16string& text) override { lines.push_back("text " + platform::codepage::Utf16ToUtf8(text)); }
    void IgnoreNextEnter() override { lines.push_back("ignore next enter"); }
    std::vector<std::string> lines;
};

class RecipientFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        // Both contacts belong to the test login's account; Rui has a fixed number besides his IM
        // number, and Ana has only her IM number.
        s.service.ImportContacts(
            kAccountLogin, {devservice::ContactRecord{-1, 1, "Rui", "913000002@sms.corvane.example", "", "", 0,
                                                      {{-1, "home:fixed", "213000002"}}},
                            devservice::ContactRecord{-1, 1, "Ana", "913000001@sms.corvane.example", "", "", 0, {}}});
        s.SaveCredentials(kUser16, kPassword16);
    }
    // Saves the login option, reloads the settings and runs the fetch; the tests read 1 as
    // success, -1 as refused or failed, and 0 as no connection. Per the test names, "2" uses saved
    // credentials and "1" prompts at every use.
    int Fetch(std::u16string_view option) {
        s.SaveLoginOption(option);
        s.Load();
        return RecipientBoxContactsFetch(view, s.ui, s.ui, s.Account());
    }
    // The text the fetch shows on the strip while it runs; it is looked up from the same text
    // table the fetch uses.
    const std::string wait = platform::codepage::Utf16ToUtf8(TextTable::Instance().Get(u"contactsForm.search.wait"));
    ServiceAccount s;
    RecordingFetchView view;
};

TEST_F(RecipientFetch, SavedCredentialsFillTheListWithoutAPrompt) {
    EXPECT_EQ(Fetch(u"2"), 1);
    EXPECT_TRUE(s.ui.LoginRequests().empty());
    EXPECT_TRUE(s.ui.Boxes().empty());
    EXPECT_TRUE(s.session->IsLoggedIn());
    EXPECT_EQ(view.lines, (std::vector<std::string>{"text " + wait}));
    ASSERT_NE(SharedContactList(), nullptr);
    // Rui gives two labels, one for his fixed number and one for his IM number; Ana gives one.
    EXPECT_EQ(SharedRecipientEntries()->Labels(), (Labels{u"Ana (913000001)", u"Rui (213000002)", u"Rui (913000002)"}));
    // The request carried the credentials in the 8-bit code page, as Base64.
    EXPECT_NE(s.service.LastRequest().find(Base64Encode("s3cret")), std::string::npos);
}

TEST_F(RecipientFetch, PromptAtEveryUseAsksEachTime) {
    for (int round = 0; round < 2; ++round) {
        // One login answer is queued per round, because with this option each fetch opens the
        // dialog.
        s.ui.QueueLogin(kUser16, kPassword16);
        EXPECT_EQ(Fetch(u"1"), 1) << round;
    }
    EXPECT_EQ(s.ui.LoginRequests().size(), 2u);
    // After each prompted fetch the strip ignores the next Enter, which is the Enter that
    // confirmed the dialog.
    EXPECT_EQ(view.lines, (std::vector<std::string>{"text " + wait, "ignore next enter", "text " + wait,
                                                    "ignore next enter"}));
}

TEST_F(RecipientFetch, WrongPasswordAsksAgainAndACancelEndsIt) {
    // The saved password is refused by the service, so the dialog opens with showError set and the
    // queued cancel ends the fetch.
    s.SaveCredentials(kUser16, u"wrong");
    s.ui.QueueLoginCancel();
    EXPECT_EQ(Fetch(u"2"), -1);  // refused once, then the dialog, cancelled
    EXPECT_EQ(s.ui.LoginRequests().size(), 1u);
    EXPECT_TRUE(s.ui.LoginRequests()[0].showError);
    EXPECT_EQ(view.lines.back(), "ignore next enter");  // the Enter that cancelled the dialog sends nothing
    EXPECT_EQ(SharedContactList(), nullptr);
    EXPECT_FALSE(s.session->IsLoggedIn());
}

TEST_F(RecipientFetch, ServiceOutOfReachIsReportedOnceAndEnds) {
    // Points the Server setting at an address on loopback where the fetch cannot connect, so it
    // reports one error box and returns 0.
    relaystrip::test::WriteToolbarSetting(u"Server", u"http://127.0.0.1:9/");
    EXPECT_EQ(Fetch(u"-1"), 0);
    ASSERT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_EQ(s.ui.Boxes()[0].icon, platform::ui::Icon::Error);
    EXPECT_EQ(s.ui.Boxes()[0].text, TextTable::Instance().Get(u"CorvaneToolbar.sendSMS.connectionError.caption"));
}

TEST_F(RecipientFetch, AStatusOtherThanSuccessIsReportedAndGivesMinusOne) {
    // Every request to the dev service now fails with status 500: the fetch shows one box, returns
    // -1 and leaves the shared list unset.
    s.service.SetGlobalFault(devservice::Fault::Status500);
    EXPECT_EQ(Fetch(u"2"), -1);
    EXPECT_EQ(s.ui.Boxes().size(), 1u);
    EXPECT_EQ(SharedContactList(), nullptr);
}

}  // namespace
