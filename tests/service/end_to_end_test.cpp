// The whole road of a service request: the dev service on a free port, an account with
// an address book, the documents built by the protocol builders and carried by W3Client,
// and the message read back from the service's outbox.
#include <gtest/gtest.h>

#include "devservice/testing/dev_service_fixture.h"
#include "service/protocol.h"
#include "service/w3client.h"
#include "service/xml_reader.h"
#include "tests/service/service_exchange.h"

namespace {

TEST(ServiceEndToEnd, FetchesTheAddressBookAndSendsAnSms) {
    devservice::DevServiceFixture service;
    ASSERT_TRUE(service.Started()) << service.Error();
    ASSERT_TRUE(service.AddAccount("912345678@sms.corvane.example", "s3cret"));
    service.ImportContacts("912345678@sms.corvane.example",
                           {{-1, 1, "Ana", "913000000@sms.corvane.example", "Maria", "Silva", 0,
                             {{-1, "home:fixed", "213000000"}, {-1, "work:fixed", ""}}},
                            {-1, 1, "Bruno", "914000000@sms.corvane.example", "", "", 0, {}}});

    relaystrip::test::ExchangeRequest request;
    request.base = ServiceBaseAddress(service.BaseUrl16());
    ASSERT_EQ(request.base, service.ServiceBase());

    // The address book, with the login in its international form.
    request.formArgument = BuildListContactsPhones(u"+351912345678@sms.corvane.example", u"s3cret");
    const auto list = relaystrip::test::Exchange(request);
    ASSERT_TRUE(list.sent);
    ASSERT_EQ(list.status, 2);
    const XmlElement root = XmlParse(list.body);
    ASSERT_EQ(root.Attribute("failed"), "false");
    std::vector<std::string> nicks;
    int position = 0;
    for (XmlElement c; !(c = root.Child("contacts").Child("contact", &position)).IsEmpty();) {
        nicks.push_back(Base64Decode(c.Child("nick").Text(0).value_or("")));
    }
    EXPECT_EQ(nicks, (std::vector<std::string>{"Ana", "Bruno"}));

    // The SMS, with the login in its country-prefixed form and text that needs escaping.
    request.formArgument =
        BuildSendSms(u"+351912345678@sms.corvane.example", u"s3cret", u"913000000;", u"Ol\u00e1 <Ana> & 'co'");
    const auto sent = relaystrip::test::Exchange(request);
    ASSERT_TRUE(sent.sent);
    ASSERT_EQ(sent.status, 2);
    EXPECT_EQ(AnswerOutcome(sent.body, false, true), 1);

    const auto outbox = service.Outbox();
    ASSERT_EQ(outbox.sms.size(), 1u);
    EXPECT_EQ(outbox.sms[0].account, service.AccountKey("912345678@sms.corvane.example"));
    EXPECT_EQ(outbox.sms[0].recipients, "913000000;");
    EXPECT_EQ(outbox.sms[0].text, "Ol\xC3\xA1 <Ana> & 'co'");
    EXPECT_GT(outbox.sms[0].time, 0);
}

TEST(ServiceEndToEnd, WrongPasswordIsRefusedWithoutStoringAnything) {
    devservice::DevServiceFixture service;
    ASSERT_TRUE(service.Started()) << service.Error();
    ASSERT_TRUE(service.AddAccount("912345678@sms.corvane.example", "s3cret"));
    relaystrip::test::ExchangeRequest request;
    request.base = service.ServiceBase();
    request.formArgument = BuildSendSms(u"+351912345678@sms.corvane.example", u"wrong", u"913000000;", u"hi");
    const auto sent = relaystrip::test::Exchange(request);
    ASSERT_EQ(sent.status, 2);
    EXPECT_EQ(AnswerOutcome(sent.body, false, true), 0);
    EXPECT_NE(sent.body.find(" to 913000000;."), std::string::npos) << sent.body;
    EXPECT_TRUE(service.Outbox().sms.empty());
}

}  // namespace
