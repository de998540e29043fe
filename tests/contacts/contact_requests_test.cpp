#include "contacts/contact_requests.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "tests/login/service_account.h"

namespace {

using namespace relaystrip::test;

std::u16string Text(std::u16string_view key) { return TextTable::Instance().Get(key); }

class ContactRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.service.Started()) << s.service.Error();
        s.SaveCredentials(kUser16, kPassword16);
        s.Load();
    }
    ServiceAccount s;
};

}  // namespace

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
        EXPECT_EQ(ContactSaveProblems(c.fields), c.line);
    }
}

TEST(ContactRequestAnswer, FailedOrWithoutAPositiveIdFails) {
    std::int32_t id = 0;
    EXPECT_TRUE(ContactRequestAnswer(R"(<r failed="false"><contact><id>57</id></contact></r>)", true, &id));
    EXPECT_EQ(id, 57);
    const std::vector<std::string> failing = {
        R"(<r failed="true"><contact><id>57</id></contact></r>)",
        R"(<r failed="false"><contact><id>0</id></contact></r>)",
        R"(<r failed="false"><contact><id>-3</id></contact></r>)",
        R"(<r failed="false"><contact/></r>)",
        R"(<r failed="false"><contact><id>99999999999</id></contact></r>)",
        R"(<r failed="false"/>)",
    };
    for (const std::string& answer : failing) {
        EXPECT_FALSE(ContactRequestAnswer(answer, true, &id)) << answer;
    }
    EXPECT_TRUE(ContactRequestAnswer(R"(<r failed="false"/>)", false));
    EXPECT_TRUE(ContactRequestAnswer("", false));
    EXPECT_FALSE(ContactRequestAnswer(R"(<r failed="true"/>)", false));
}

TEST(ContactFromFields, BuildsTheRecordTheListKeeps) {
    Contact contact = ContactFromFields(7, {u"Zé", u"José", u"Silva", u"912", u"211", u""}, u"d.example");
    EXPECT_EQ(contact.id, 7);
    EXPECT_EQ(contact.nick, "Z\xC3\xA9");
    EXPECT_EQ(contact.im, "912@d.example");
    ASSERT_EQ(contact.phones.size(), 2u);
    EXPECT_EQ(contact.phones[0].type, "home:fixed");
    EXPECT_EQ(contact.phones[0].number, "211");
    EXPECT_EQ(contact.phones[1].type, "work:fixed");
    EXPECT_EQ(ContactFromFields(1, {u"A", u"", u"", u"", u"211", u""}, u"d").im, "");
}

TEST_F(ContactRequests, UpdateSendsTheOtherPhoneEntriesAgain) {
    auto ids = s.service.ImportContacts(
        kAccountLogin,
        {devservice::ContactRecord{
            -1, 1, "Ana", "912@sms.corvane.example", "", "", 0, {{-1, "home:fixed", "211"}, {-1, "work:fax", "219"}}}});
    Contact shown;
    shown.id = static_cast<std::int32_t>(ids.at(0));
    shown.phones = {ContactPhone{-1, "home:fixed", "211"}, ContactPhone{-1, "work:fax", "219"}};
    ContactRequestResult result =
        UpdateContactRequest(*s.session, shown, {u"Ana", u"", u"Costa", u"912", u"211", u"212"});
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

TEST_F(ContactRequests, OutcomesOfARequest) {
    EXPECT_EQ(DeleteContactRequest(*s.session, 4242).status, ContactRequestStatus::Failed);
    EXPECT_FALSE(s.session->IsLoggedIn());
    s.service.SetGlobalFault(devservice::Fault::Status500);
    EXPECT_EQ(AddContactRequest(*s.session, {u"A", u"", u"", u"912", u"", u""}).status, ContactRequestStatus::NotSent);
    s.service.SetGlobalFault(devservice::Fault::None);
    ContactRequestResult added = AddContactRequest(*s.session, {u"A", u"", u"", u"912", u"", u""});
    EXPECT_EQ(added.status, ContactRequestStatus::Done);
    EXPECT_GT(added.id, 0);
    s.service.Stop();
    EXPECT_EQ(DeleteContactRequest(*s.session, added.id).status, ContactRequestStatus::NotSent);
}
