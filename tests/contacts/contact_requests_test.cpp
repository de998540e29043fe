/*
 * Checks the contact request layer against the dev service held by the ServiceAccount fixture. It
 * covers turning the form's six fields into an information line of save problems, reading the
 * service's answer to an add, update or delete, and building the list's Contact record from
 * fields. Fixture tests start from a running service, saved credentials and a loaded account. One
 * test puts an AnswerRelay between client and service to rewrite answers on their way back, so
 * declarations and unreadable XML go through the real reading path.
 */
#include "contacts/contact_requests.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "tests/login/service_account.h"
#include "tests/service/answer_relay.h"

namespace {

using namespace relaystrip::test;

// Reads a key from the shared text table, so the text follows whichever profile was applied last.
std::u16string Text(std::u16string_view key) { return TextTable::Instance().Get(key); }

class ContactRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no request test runs against a
        // service that did not start; Error() says why.
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveCredentials(kUser16, kPassword16);
        // Load comes after the credentials are written; the relay test likewise calls Load again
        // after changing the server setting.
        s.Load();
    }
    ServiceAccount s;
};

}  // namespace

// ContactFields are given as nick, given, family, mobile, home, work. Profile 1 is applied so the
// checks use its number rules, where "+1" is too short and "12ab" holds letters.
TEST(ContactSaveProblems, TheInformationLine) {
    TextTable::Instance().ApplyProfile(1);
    const std::u16string nick = Text(u"contactsForm.informationLabel.nick.mandatory");
    const std::u16string number = Text(u"contactsForm.informationLabel.msidn.mandatory");
    const std::u16string mobile = Text(u"contactsForm.informationLabel.invalidNumber.mobile");
    const std::u16string home = Text(u"contactsForm.informationLabel.invalidNumber.home");
    const std::u16string work = Text(u"contactsForm.informationLabel.invalidNumber.work");
    struct Case {
        ContactFields fields;
        std::u16string line;
    };
    // An all-space nick counts as missing. A number is needed in at least one of mobile, home and
    // work, and home alone is enough. Several problems join with a newline, mobile before work. An
    // empty line means nothing stops the save.
    const std::vector<Case> cases = {
        {{u"", u"", u"", u"912345678", u"", u""}, nick},
        {{u"   ", u"", u"", u"912345678", u"", u""}, nick},
        {{u"Ana", u"", u"", u"", u"", u""}, number},
        {{u"Ana", u"", u"", u"12ab", u"", u"+1"}, mobile + u"\n" + work},
        {{u"Ana", u"", u"", u"", u"1", u"2"}, home + u"\n" + work},
        {{u"Ana", u"", u"", u"912345678", u"", u""}, u""},
        {{u"Ana", u"", u"", u"", u"+351211000000", u""}, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContactSaveProblems(c.fields, TextTable::Instance()), c.line);
    }
}

// The flag asks for the new contact's id, as after an add. With it, Done needs failed="false" and
// an id that is positive and fits in 32 bits; anything else is Failed. Without it, an empty answer
// is Done. Malformed XML or plain text is Unreadable. A declaration, comment or processing
// instruction before the root is skipped.
TEST(ContactRequestAnswer, ReadsFailedTheNewIdAndUnreadableAnswers) {
    using enum ContactRequestStatus;
    struct Case {
        std::string answer;
        bool wantId;
        ContactRequestStatus status;
        std::int32_t id;  // what *id holds afterwards (0 when left alone)
    };
    const std::vector<Case> cases = {
        {R"(<r failed="false"><contact><id>57</id></contact></r>)", true, Done, 57},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r failed=\"false\"><contact><id>57</id></contact></r>", true,
         Done, 57},
        {"\xEF\xBB\xBF<!-- c --><?pi x?><r failed=\"false\"><contact><id>58</id></contact></r>", true, Done, 58},
        {R"(<r failed="true"><contact><id>57</id></contact></r>)", true, Failed, 0},
        {R"(<r failed="false"><contact><id>0</id></contact></r>)", true, Failed, 0},
        {R"(<r failed="false"><contact><id>-3</id></contact></r>)", true, Failed, 0},
        {R"(<r failed="false"><contact/></r>)", true, Failed, 0},
        {R"(<r failed="false"><contact><id>99999999999</id></contact></r>)", true, Failed, 0},
        {R"(<r failed="false"/>)", true, Failed, 0},
        {R"(<r failed="false"><contact><id>57</id></contact></x>)", true, Unreadable, 0},
        {R"(<r failed="false"/>)", false, Done, 0},
        {"", false, Done, 0},
        {R"(<r failed="true"/>)", false, Failed, 0},
        {"<?xml version=\"1.0\"?>\n<r failed=\"true\"/>", false, Failed, 0},
        {R"(<r failed="false" note="a & b"/>)", false, Unreadable, 0},
        {"done", false, Unreadable, 0},
    };
    for (const Case& c : cases) {
        // Starts at 0 so each case shows whether the call wrote the id; only Done with a wanted id
        // changes it.
        std::int32_t id = 0;
        EXPECT_EQ(ContactRequestAnswer(c.answer, c.wantId, &id), c.status) << c.answer;
        EXPECT_EQ(id, c.id) << c.answer;
    }
}

TEST(ContactFromFields, BuildsTheRecordTheListKeeps) {
    // The id is kept, the UTF-16 nick is stored as UTF-8, and im is the mobile number joined to
    // the domain with '@'.
    Contact contact = ContactFromFields(7, {u"Zé", u"José", u"Silva", u"912", u"211", u""}, u"d.example");
    EXPECT_EQ(contact.id, 7);
    EXPECT_EQ(contact.nick, "Z\xC3\xA9");
    EXPECT_EQ(contact.im, "912@d.example");
    ASSERT_EQ(contact.phones.size(), 2u);
    EXPECT_EQ(contact.phones[0].type, "home:fixed");
    EXPECT_EQ(contact.phones[0].number, "211");
    EXPECT_EQ(contact.phones[1].type, "work:fixed");
    // With no mobile the im stays empty instead of becoming just the domain.
    EXPECT_EQ(ContactFromFields(1, {u"A", u"", u"", u"", u"211", u""}, u"d").im, "");
}

// The service starts with a home entry and a fax entry, and the form only edits home and work. The
// expected result keeps the fax entry after them, so the update resends the shown contact's other
// entries rather than dropping them.
TEST_F(ContactRequests, UpdateSendsTheOtherPhoneEntriesAgain) {
    auto ids = s.service.ImportContacts(
        kAccountLogin,
        {devservice::ContactRecord{
            -1, 1, "Ana", "912@sms.corvane.example", "", "", 0, {{-1, "home:fixed", "211"}, {-1, "work:fax", "219"}}}});
    Contact shown;
    // ImportContacts returns the service's ids; the shown contact takes the first, narrowed to the
    // list's 32-bit id type.
    shown.id = static_cast<std::int32_t>(ids.at(0));
    shown.phones = {ContactPhone{-1, "home:fixed", "211"}, ContactPhone{-1, "work:fax", "219"}};
    ContactRequestResult result =
        UpdateContactRequest(s.Account(), shown, {u"Ana", u"", u"Costa", u"912", u"211", u"212"});
    EXPECT_EQ(result.status, ContactRequestStatus::Done);
    EXPECT_TRUE(s.session->IsLoggedIn());
    auto contacts = s.service.Contacts(kAccountLogin);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].family, "Costa");
    std::vector<std::string> types;
    for (const auto& phone : contacts[0].phones) {
        types.push_back(phone.type + "=" + phone.number);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"home:fixed=211", "work:fixed=212", "work:fax=219"}));
}

// The service's answers with a declaration in front, and answers that cannot be read:
// the dev service does the work, the relay changes the answer on its way back.
TEST_F(ContactRequests, AnswersAfterADeclarationAndUnreadableAnswers) {
    // The client only reaches the relay once the Server setting names it and the account is loaded
    // again.
    AnswerRelay relay(s.service);
    ASSERT_TRUE(relay.Started());
    WriteToolbarSetting(u"Server", relay.ServerValue());
    s.Load();
    // Every answer from here on carries a declaration in front until the rewrite is changed.
    relay.SetRewrite(WithProlog);

    // The new contact's id is read: no error, so nobody adds it a second time.
    ContactRequestResult added = AddContactRequest(s.Account(), {u"Ana", u"", u"", u"912", u"", u""});
    EXPECT_EQ(added.status, ContactRequestStatus::Done);
    ASSERT_EQ(s.service.Contacts(kAccountLogin).size(), 1u);
    EXPECT_EQ(added.id, s.service.Contacts(kAccountLogin)[0].id);
    EXPECT_TRUE(s.session->IsLoggedIn());

    // A refusal is a refusal, not "done".
    EXPECT_EQ(DeleteContactRequest(s.Account(), 4242).status, ContactRequestStatus::Failed);
    Contact shown;
    shown.id = 4242;
    EXPECT_EQ(UpdateContactRequest(s.Account(), shown, {u"Rui", u"", u"", u"913", u"", u""}).status,
              ContactRequestStatus::Failed);
    EXPECT_FALSE(s.session->IsLoggedIn());

    relay.SetRewrite(WithUnmatchedEndTag);
    // An answer with an unmatched end tag can't be read, and the session is left logged out.
    EXPECT_EQ(DeleteContactRequest(s.Account(), added.id).status, ContactRequestStatus::Unreadable);
    EXPECT_FALSE(s.session->IsLoggedIn());
    relay.SetRewrite(WithBareAmpersand);
    ContactRequestResult unreadableAdd = AddContactRequest(s.Account(), {u"Rui", u"", u"", u"913", u"", u""});
    EXPECT_EQ(unreadableAdd.status, ContactRequestStatus::Unreadable);
    // With no id read, the result keeps -1 as its id.
    EXPECT_EQ(unreadableAdd.id, -1);
}

// Deleting an id with no contact behind it is Failed and logs out. A status 500 answer or a
// stopped service gives NotSent, and a healthy add gives Done with a positive id.
TEST_F(ContactRequests, OutcomesOfARequest) {
    EXPECT_EQ(DeleteContactRequest(s.Account(), 4242).status, ContactRequestStatus::Failed);
    EXPECT_FALSE(s.session->IsLoggedIn());
    // The fault stays set until it is cleared, so only the first add meets it.
    s.service.SetGlobalFault(devservice::Fault::Status500);
    EXPECT_EQ(AddContactRequest(s.Account(), {u"A", u"", u"", u"912", u"", u""}).status, ContactRequestStatus::NotSent);
    s.service.SetGlobalFault(devservice::Fault::None);
    ContactRequestResult added = AddContactRequest(s.Account(), {u"A", u"", u"", u"912", u"", u""});
    EXPECT_EQ(added.status, ContactRequestStatus::Done);
    EXPECT_GT(added.id, 0);
    // With the service stopped the delete can't connect, which is reported as NotSent like the
    // 500.
    s.service.Stop();
    EXPECT_EQ(DeleteContactRequest(s.Account(), added.id).status, ContactRequestStatus::NotSent);
}
