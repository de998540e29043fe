/*
 * Tests ServiceLogic directly, with no network, over a Store in a temporary folder. It covers
 * LoginKey's folding of login forms, ToUtf8's fallback for invalid UTF-8, and HandleDocument and
 * HandleMms. Requests come from the protocol builders and answers are read back with XmlParse;
 * Failed and Succeeded look at the failed attribute. A strict expat parse checks that refusals
 * quoting the request are well-formed. Faults and MMS answer settings are set on the store between
 * calls to show how they replace or divert the normal answer.
 */
#include "devservice/service_logic.h"

#include <expat.h>
#include <gtest/gtest.h>

#include "service/protocol.h"
#include "service/xml_reader.h"
#include "tests/devservice/mms_samples.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace devservice;

TEST(LoginKey, EveryFormTheToolbarSendsMeetsTheSameAccount) {
    // What a user may type, and what the two normalisations make of it.
    struct Case {
        const char* sent;
        const char* key;
    };
    // Only a leading prefix is stripped, plus a 00351 or 351 directly after it. The domain is
    // lower-cased, a login without @ gets one appended, and a +351 in the middle stays.
    const Case cases[] = {
        {"+351912@D.example", "912@d.example"},      // international form of 912, 00351912 or 351912
        {"+35100351912@d.example", "912@d.example"},  // country-prefixed form of 00351912
        {"+351351912@d.example", "912@d.example"},    // country-prefixed form of 351912
        {"912@d.example", "912@d.example"},           // as the admin types it
        {"00351912@d.example", "912@d.example"},
        {"+351john@d.example", "john@d.example"},
        {"12+351@d.example", "12+351@d.example"},
        {"nodomain", "nodomain@"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginKey(c.sent, "+351"), c.key) << c.sent;
    // The prefix is a parameter, so another country's prefix folds the same way.
    EXPECT_EQ(LoginKey("+34612@d", "+34"), "612@d");
}

TEST(ToUtf8, TakesInvalidUtf8AsTheEightBitCodePage) {
    EXPECT_EQ(ToUtf8("abc"), "abc");
    EXPECT_EQ(ToUtf8("\xC3\xA9"), "\xC3\xA9");
    // A lone 0xE9 is not valid UTF-8, so it is taken as a code-page byte and becomes the two-byte
    // UTF-8 form.
    EXPECT_EQ(ToUtf8("\xE9"), "\xC3\xA9");
    EXPECT_EQ(ToUtf8("\x80"), "\xE2\x82\xAC");
    // The three bytes are rejected as UTF-8 together, so each is converted on its own, giving
    // three characters.
    EXPECT_EQ(ToUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // a UTF-8 surrogate is not UTF-8
}

class ServiceLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_store = Store::Open(m_dir / "s.db", nullptr);
        ASSERT_TRUE(m_store);
        // The account is stored under the folded key, with the UTF-8 password "pw" plus e-acute.
        ASSERT_TRUE(m_store->AddAccount(LoginKey("912345678@sms.example", "+351"), "pw\xC3\xA9", 1000));
        // The same prefix as the key above, so logins sent with +351 reach this account.
        m_logic = std::make_unique<ServiceLogic>(*m_store, "+351");
    }

    // Failed looks only at the attribute; Succeeded also requires status 200.
    static bool Failed(const Answer& a) { return XmlParse(a.body).Attribute("failed") == "true"; }
    static bool Succeeded(const Answer& a) { return a.status == 200 && XmlParse(a.body).Attribute("failed") == "false"; }

    std::u16string m_intl = u"+351912345678@sms.example";
    // The same password as stored, in UTF-16, as the builders take it.
    std::u16string m_password = u"pw\u00e9";
    relaystrip::test::TempDir m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<ServiceLogic> m_logic;
};

// The same credentials must work whether the document encodes them the default way or with
// CredentialBytes::Ansi, and from the +35100351 login form.
TEST_F(ServiceLogicTest, CredentialsAreDecodedAsEachDocumentSendsThem) {
    EXPECT_TRUE(Succeeded(m_logic->HandleDocument(BuildListContactsPhones(m_intl, m_password))));
    EXPECT_TRUE(Succeeded(
        m_logic->HandleDocument(BuildListContactsPhones(m_intl, m_password, CredentialBytes::Ansi))));
    EXPECT_TRUE(Succeeded(m_logic->HandleDocument(BuildSendSms(u"+35100351912345678@sms.example", m_password,
                                                               u"913;", u"x"))));
    // A wrong password is still HTTP 200; the refusal lives in the failed attribute.
    const Answer wrong = m_logic->HandleDocument(BuildListContactsPhones(m_intl, u"pw"));
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(Failed(wrong));
    EXPECT_TRUE(Failed(m_logic->HandleDocument(BuildListContactsPhones(u"+351999@sms.example", m_password))));
}

TEST_F(ServiceLogicTest, ContactOperationsRoundTrip) {
    ContactDocumentFields fields;
    fields.nick = u"Ana \u00c1";
    fields.im = u"913@sms.example";
    fields.given = u"Maria";
    fields.family = u"Silva";
    fields.homeNumber = u"213";
    const Answer added = m_logic->HandleDocument(BuildAddContact(m_intl, m_password, fields));
    // A positive result is taken as the new contact's id.
    const int id = AnswerOutcome(added.body, true, false);
    ASSERT_GT(id, 0) << added.body;

    // Setting the id makes the update target the contact just added.
    fields.id = id;
    fields.nick = u"Ana B";
    fields.workNumber = u"214";
    fields.otherPhones = {{"work:fax", u"215"}};
    EXPECT_TRUE(Succeeded(m_logic->HandleDocument(BuildUpdateContact(m_intl, m_password, fields))));

    const XmlElement list = XmlParse(m_logic->HandleDocument(BuildListContactsPhones(m_intl, m_password)).body);
    const XmlElement contact = list.Child("contacts").Child("contact");
    EXPECT_EQ(contact.Child("id").Text(0), std::to_string(id));
    EXPECT_EQ(Base64Decode(*contact.Child("nick").Text(0)), "Ana B");
    EXPECT_EQ(Base64Decode(*contact.Child("n").Child("given").Text(0)), "Maria");
    std::vector<std::string> phones;
    int position = 0;
    // Child with a position steps through the tel elements in order until it returns an empty
    // element.
    for (XmlElement tel; !(tel = contact.Child("tel", &position)).IsEmpty();) {
        phones.push_back(*tel.Child("type").Text(0) + "=" + Base64Decode(tel.Child("number").Text(0).value_or("")));
    }
    // homeNumber and workNumber are listed as home:fixed and work:fixed, and otherPhones keep
    // their given type, in that order.
    EXPECT_EQ(phones, (std::vector<std::string>{"home:fixed=213", "work:fixed=214", "work:fax=215"}));

    EXPECT_TRUE(Succeeded(m_logic->HandleDocument(BuildDeleteContact(m_intl, m_password, id))));
    // A deleted contact can be neither deleted again nor updated.
    EXPECT_TRUE(Failed(m_logic->HandleDocument(BuildDeleteContact(m_intl, m_password, id))));
    EXPECT_TRUE(Failed(m_logic->HandleDocument(BuildUpdateContact(m_intl, m_password, fields))));
}

TEST_F(ServiceLogicTest, SmsIsStoredOrRefusedNamingTheRecipients) {
    EXPECT_TRUE(Succeeded(m_logic->HandleDocument(BuildSendSms(m_intl, m_password, u"913;914;", u"a<b & \"c\""))));
    ASSERT_EQ(m_store->SmsOutbox().size(), 1u);
    // The markup characters are stored as plain text, unescaped.
    EXPECT_EQ(m_store->SmsOutbox()[0].text, "a<b & \"c\"");

    // Cases: no recipients, a space inside a number, letters, and only separators. Each refusal
    // must quote the recipients between " to " and ".".
    for (const char16_t* recipients : {u"", u"91 3;", u"abc;", u";;"}) {
        const Answer refused = m_logic->HandleDocument(BuildSendSms(m_intl, m_password, recipients, u"x"));
        EXPECT_TRUE(Failed(refused));
        std::string expected = " to ";
        // Narrowing char16_t to char is exact here because every case is ASCII.
        for (const char16_t* p = recipients; *p; ++p) expected += static_cast<char>(*p);
        EXPECT_NE(refused.body.find(expected + "."), std::string::npos) << refused.body;
    }
    // None of the refused messages was stored.
    EXPECT_EQ(m_store->SmsOutbox().size(), 1u);
}

// Held to a strict reader: what any XML reader would accept.
bool WellFormed(const std::string& xml) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    // The final flag of 1 tells expat this is the whole document, so an unclosed element fails
    // too.
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// Each request has no authentication and is refused. The recipients are echoed back in the
// refusal, which must stay parseable. Characters XML cannot carry become U+FFFD; a code-page byte
// reference becomes its UTF-8 character; a carriage return stays a reference; markup stays
// escaped.
TEST_F(ServiceLogicTest, RefusalThatRepeatsTheRequestIsWellFormed) {
    struct Case {
        const char* name;
        std::string to;
        std::string shown;  // how the recipients appear in the refusal
    };
    const Case cases[] = {
        {"control character reference", "&#1;", "\xEF\xBF\xBD"},
        {"reference past the last character", "&#x110000;", "\xEF\xBF\xBD"},
        {"reference to NUL", "9&#0;1", "9\xEF\xBF\xBD" "1"},
        {"raw control characters", "\x01\x1F", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"non-character", "\xEF\xBF\xBE", "\xEF\xBF\xBD"},
        {"8-bit code page byte", "&#233;", "\xC3\xA9"},
        {"carriage return", "9&#13;1", "9&#13;1"},
        {"markup", "&lt;x&gt;&amp;", "&lt;x&gt;&amp;"},
    };
    for (const Case& c : cases) {
        const Answer answer =
            m_logic->HandleDocument(R"(<request type="SendSMS"><to>)" + c.to + "</to><text>x</text></request>");
        EXPECT_TRUE(Failed(answer)) << c.name;
        EXPECT_TRUE(WellFormed(answer.body)) << c.name << ": " << answer.body;
        EXPECT_NE(answer.body.find(" to " + c.shown + "."), std::string::npos) << c.name << ": " << answer.body;
    }
}

// Input that is not a usable request gets 400. A request without authentication is parsed fine, so
// it gets 200 with failed set. Either way nothing may be stored.
TEST_F(ServiceLogicTest, BadRequestsAreAnsweredAndNothingChanges) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"empty", "", 400},
        {"not xml", "<request type=", 400},
        {"unknown entity", R"(<request type="SendSMS">&bogus;</request>)", 400},
        {"other root", R"(<answer type="SendSMS"/>)", 400},
        {"unknown type", R"(<request type="FormatDisk"/>)", 400},
        {"no type", R"(<request/>)", 400},
        {"no authentication", R"(<request type="ListContactsPhones" encoding="Base64"/>)", 200},
        {"add without contact",
         R"(<request type="AddContact" encoding="Base64"><authentication login="KzM1MTkxMjM0NTY3OEBzbXMuZXhhbXBsZQ==" password="cHfDqQ=="/></request>)",
         400},
    };
    for (const Case& c : cases) {
        const Answer answer = m_logic->HandleDocument(c.body);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_TRUE(Failed(answer)) << c.name;
    }
    EXPECT_TRUE(m_store->Contacts(LoginKey("912345678@sms.example", "+351")).empty());
}

TEST_F(ServiceLogicTest, VersionInfoNeedsNoAccount) {
    // The url is the only field answered Base64-encoded; the others come back as plain text.
    m_store->SetVersionInfo({"2.0.47", "1.9.9", "http://host.example/dl/Setup_2_1.exe", "1700000000"});
    const XmlElement root = XmlParse(m_logic->HandleDocument(BuildVersionInfo()).body);
    const XmlElement version = root.Child("version");
    EXPECT_EQ(version.Child("curversion").Text(0), "2.0.47");
    EXPECT_EQ(version.Child("minversion").Text(0), "1.9.9");
    EXPECT_EQ(Base64Decode(*version.Child("url").Text(0)), "http://host.example/dl/Setup_2_1.exe");
    EXPECT_EQ(version.Child("timestamp").Text(0), "1700000000");
}

// Each fault set on the account key changes what the same request gets back. Stall and
// CloseConnection are reported in transportFault for the server to act on, rather than in the
// body.
TEST_F(ServiceLogicTest, FaultsReplaceTheAnswer) {
    const std::string key = LoginKey("912345678@sms.example", "+351");
    const std::string list = BuildListContactsPhones(m_intl, m_password);
    m_store->SetFault(key, Fault::Refuse);
    EXPECT_TRUE(Failed(m_logic->HandleDocument(list)));
    m_store->SetFault(key, Fault::Status500);
    EXPECT_EQ(m_logic->HandleDocument(list).status, 500);
    m_store->SetFault(key, Fault::EmptyOk);
    EXPECT_TRUE(m_logic->HandleDocument(list).body.empty());
    m_store->SetFault(key, Fault::Stall);
    EXPECT_EQ(m_logic->HandleDocument(list).transportFault, Fault::Stall);
    // Set again before the SendSms call, which checks that the stalled request is not carried out.
    m_store->SetFault(key, Fault::Stall);
    EXPECT_EQ(m_logic->HandleDocument(BuildSendSms(m_intl, m_password, u"913;", u"x")).transportFault, Fault::Stall);
    EXPECT_TRUE(m_store->SmsOutbox().empty());  // a stalled request is not carried out
    m_store->SetFault(key, Fault::None);
    // A global fault applies even to VersionInfo, which needs no account.
    m_store->SetGlobalFault(Fault::CloseConnection);
    EXPECT_EQ(m_logic->HandleDocument(BuildVersionInfo()).transportFault, Fault::CloseConnection);
}

TEST_F(ServiceLogicTest, MmsIsStoredOrRefusedPerAccountSetting) {
    const std::string key = LoginKey("912345678@sms.example", "+351");
    const std::string message = devservice::test::SendRequest(
        "100", "+351912345678@sms.example/TYPE=EMAIL", {"+351913@sms.example/TYPE=EMAIL"}, "hello",
        {{"text/plain", 3, "A0.txt", "hi"}});
    const std::string login = "+351912345678@sms.example";
    const std::string password = "pw\xE9";  // header values come in the 8-bit code page

    // An accepted MMS is 200 with no extra headers.
    const Answer accepted = m_logic->HandleMms(login, password, message);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_TRUE(accepted.headers.empty());
    ASSERT_EQ(m_store->MmsOutbox().size(), 1u);
    EXPECT_EQ(m_store->MmsOutbox()[0].subject, "hello");
    EXPECT_EQ(m_store->MmsOutbox()[0].account, key);

    struct Case {
        MmsAnswer answer;
        int status;
    };
    // Refuse200 and Refuse500 give those statuses with exactly one header, X-Failed, carrying the
    // configured value.
    for (const Case c : {Case{MmsAnswer::Refuse200, 200}, Case{MmsAnswer::Refuse500, 500}}) {
        m_store->SetMmsAnswer(key, c.answer, "9");
        const Answer refused = m_logic->HandleMms(login, password, message);
        EXPECT_EQ(refused.status, c.status);
        ASSERT_EQ(refused.headers.size(), 1u);
        EXPECT_EQ(refused.headers[0], (std::pair<std::string, std::string>{"X-Failed", "9"}));
    }
    // Neither refusal was stored.
    EXPECT_EQ(m_store->MmsOutbox().size(), 1u);

    const Answer wrongPassword = m_logic->HandleMms(login, "pw", message);
    ASSERT_EQ(wrongPassword.headers.size(), 1u);
    EXPECT_EQ(wrongPassword.headers[0].first, "X-Failed");
    // Resets to Accept so that the 400 below can only come from the undecodable message, not from
    // a refusal.
    m_store->SetMmsAnswer(key, MmsAnswer::Accept, "1");
    const Answer broken = m_logic->HandleMms(login, password, "\x8C\x80garbage");
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(m_store->MmsOutbox().size(), 1u);
}

}  // namespace
