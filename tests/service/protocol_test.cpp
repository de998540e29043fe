/*
 * Pins the protocol helpers: the service base taken from a Server value, Base64 encoding and
 * tolerant decoding, UTF-8 truncation in B64, XML escaping, the outcome read from an answer, and
 * the request documents. The table-driven cases stream the input into each failure message so the
 * failing row is visible. The document tests compare whole strings, so any change to CRLF
 * placement, spaces or attribute order in a builder breaks them.
 */
#include "service/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Prefix of every Base64 and SMS document; VersionInfo has none.
constexpr const char* kDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

TEST(ServiceBaseAddress, CutsAfterTheFirstSlashFromIndexEight) {
    struct Case {
        std::u16string server;
        std::string base;
    };
    const Case cases[] = {
        {u"https://host.example/mcg/mcg", "https://host.example/"},
        {u"http://10.0.0.1:8080/x/y", "http://10.0.0.1:8080/"},
        {u"https://h/", "https://h/"},
        {u"https://host", ""},
        {u"http://a/", "http://a/"},
        {u"http://ab", ""},
        {u"", ""},
    };
    for (const Case& c : cases) {
        // The message narrows each UTF-16 unit to a char, which reads correctly only for ASCII
        // servers like these.
        EXPECT_EQ(ServiceBaseAddress(c.server), c.base) << std::string(c.server.begin(), c.server.end());
    }
}

TEST(Base64, EncodesWithPaddingAndDecodesToTheFirstStranger) {
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
    // Decoding stops at the first character outside the alphabet: "YWJj=ZZ" keeps "abc"; in "YW*j"
    // only "YW" is used, whose 12 bits hold one whole byte; a lone "Y" has 6 bits and yields
    // nothing.
    EXPECT_EQ(Base64Decode("YWJj=ZZ"), "abc");
    EXPECT_EQ(Base64Decode("YW*j"), "a");
    EXPECT_EQ(Base64Decode("YWI="), "ab");
    EXPECT_EQ(Base64Decode("+/8A"), std::string("\xFB\xFF\x00", 3));
    EXPECT_EQ(Base64Decode(""), "");
    EXPECT_EQ(Base64Decode("Y"), "");
    for (const std::string sample : {"", "x", "xy", "xyz", "\x01\x02\x03\x04\xFF"}) {
        EXPECT_EQ(Base64Decode(Base64Encode(sample)), sample);
    }
}

// B64 converts to UTF-8 and cuts at 255 bytes without splitting a character: 127 two-byte
// characters make 254 bytes, and a 128th would reach 256.
TEST(B64, CutsUtf8AtTwoHundredFiftyFiveBytesOnACharacterBoundary) {
    EXPECT_EQ(B64(u"abc"), "YWJj");
    EXPECT_EQ(B64(u"\u00e9"), "w6k=");
    const std::u16string longAscii(300, u'a');
    EXPECT_EQ(Base64Decode(B64(longAscii)), std::string(255, 'a'));
    const std::u16string longAccents(200, u'\u00e9');  // two bytes each: 254 fit, 256 would not
    EXPECT_EQ(Base64Decode(B64(longAccents)).size(), 254u);
}

// Ampersand goes first so the entities produced for the other four are not escaped again; "&lt;"
// therefore becomes "&amp;lt;", and CR and LF pass through untouched.
TEST(XmlEscapeText, EscapesTheFiveCharactersAmpersandFirst) {
    EXPECT_EQ(XmlEscapeText(u"a<b & \"c\""), u"a&lt;b &amp; &quot;c&quot;");
    EXPECT_EQ(XmlEscapeText(u"&lt;"), u"&amp;lt;");
    EXPECT_EQ(XmlEscapeText(u"a<b & 'c'"), u"a&lt;b &amp; &apos;c&apos;");
    EXPECT_EQ(XmlEscapeText(u"line\r\nbreak >"), u"line\r\nbreak &gt;");
}

// Only failed="true", compared case-sensitively, gives 0; anything else, including a missing
// attribute, gives 1. With wantId the contact id replaces 1, and an id of zero or below, or one
// beyond int range such as 2147483649, gives 0. Empty, blank or BOM-only text gives -1 when
// emptyMeans is set and 1 otherwise; text that is not exactly one well-formed document gives
// kAnswerUnreadable.
TEST(AnswerOutcome, ReadsFailedAndTheNewId) {
    struct Case {
        const char* answer;
        bool wantId;
        bool emptyMeans;
        int outcome;
    };
    const Case cases[] = {
        {R"(<answer failed="true"/>)", false, false, 0},
        {R"(<answer failed="false"/>)", false, false, 1},
        {R"(<answer failed="TRUE"/>)", false, false, 1},
        {R"(<answer/>)", false, false, 1},
        {R"(<answer failed="false"><contact><id>57</id></contact></answer>)", true, false, 57},
        {R"(<answer failed="true"><contact><id>57</id></contact></answer>)", true, false, 0},
        {R"(<answer failed="false"><contact><id>-2</id></contact></answer>)", true, false, 0},
        {R"(<answer failed="false"><contact><id>2147483649</id></contact></answer>)", true, false, 0},
        {"", false, true, -1},
        {"", false, false, 1},
        {" \r\n", false, true, -1},  // blanks alone are no answer either
        {"\xEF\xBB\xBF", false, true, -1},
        // Whatever comes before the root element, the root is read.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<answer failed=\"true\"/>", false, false, 0},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?>\n <answer failed=\"true\"/>", false, false, 0},
        {"<?xml version=\"1.0\"?>\n<answer failed=\"false\"><contact><id>57</id></contact></answer>", true, false, 57},
        {"<!DOCTYPE answer>\n<answer failed=\"true\"/>", false, true, 0},
        // Text that is not one whole document says nothing about the request.
        {"not xml at all &", false, false, kAnswerUnreadable},
        {"OK", false, true, kAnswerUnreadable},
        {R"(<answer failed="false"></result>)", false, true, kAnswerUnreadable},
        {R"(<answer failed="false">fish & chips</answer>)", false, true, kAnswerUnreadable},
        {R"(<answer failed="false"><contact><id>57</id>)", true, false, kAnswerUnreadable},  // cut short
        {R"(<answer failed="false"/><answer failed="true"/>)", false, true, kAnswerUnreadable},
        {R"(<answer failed="false"/> trailing)", false, true, kAnswerUnreadable},
        {R"(<?xml version="1.0"?>)", false, true, kAnswerUnreadable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerOutcome(c.answer, c.wantId, c.emptyMeans), c.outcome) << c.answer;
    }
}

// Credentials are Base64 of their UTF-8 bytes by default; with CredentialBytes::Ansi the accented
// letter is one 8-bit byte, so its Base64 is "6Q==" rather than the "w6k=" the UTF-8 form gives.
TEST(Documents, ListContactsPhonesCarriesBase64Credentials) {
    EXPECT_EQ(BuildListContactsPhones(u"+351912", u"pw"),
              std::string(kDecl) + R"( <request type="ListContactsPhones" encoding="Base64">)"
                                   R"(<authentication login="KzM1MTkxMg==" password="cHc="/></request>)");
    // The recipient box's own fetch encodes the 8-bit form before Base64.
    EXPECT_EQ(BuildListContactsPhones(u"\u00e9", u"\u00e9", CredentialBytes::Ansi),
              std::string(kDecl) + R"( <request type="ListContactsPhones" encoding="Base64">)"
                                   R"(<authentication login="6Q==" password="6Q=="/></request>)");
}

// The empty workNumber is still written, as an empty work:fixed tel element.
ContactDocumentFields SampleContact() {
    ContactDocumentFields c;
    c.id = 57;
    c.nick = u"Ana";
    c.im = u"912@x";
    c.family = u"Silva";
    c.given = u"Maria";
    c.homeNumber = u"912";
    c.workNumber = u"";
    return c;
}

// Unlike UpdateContact, AddContact puts CRLF after the authentication element and ends with
// "</request> " and a trailing space; in both, the work:fixed tel is written on one line with no
// CRLF.
TEST(Documents, AddContactMatchesByteForByte) {
    const std::string expected = std::string(kDecl) +
                                 "\r\n"
                                 R"(<request type="AddContact" encoding="Base64">)"
                                 "\r\n"
                                 R"(<authentication login="KzM1MTkxMg==" password="cHc="/>)"
                                 "\r\n<contact>\r\n"
                                 "<nick>QW5h</nick>\r\n"
                                 "<im>OTEyQHg=</im>\r\n"
                                 "<n>\r\n<family>U2lsdmE=</family>\r\n<given>TWFyaWE=</given>\r\n</n>\r\n"
                                 "<tel>\r\n<type>home:fixed</type>\r\n<number>OTEy</number>\r\n</tel>\r\n"
                                 "<tel><type>work:fixed</type><number></number></tel>"
                                 "</contact>\r\n"
                                 "</request> ";
    EXPECT_EQ(BuildAddContact(u"+351912", u"pw", SampleContact()), expected);
    // The line keeps a space before its CRLF.
    EXPECT_EQ(kAddContactContentType, "Content-Type: text/xml \r\n");
}

TEST(Documents, UpdateContactAddsIdAndOtherPhones) {
    ContactDocumentFields c = SampleContact();
    // The expected document carries work:fax and home:mobile but not the home:fixed entry, which
    // the builder leaves out because the home number already fills that type.
    c.otherPhones = {{"work:fax", u"213"}, {"home:fixed", u"999"}, {"home:mobile", u"9"}};
    const std::string expected = std::string(kDecl) +
                                 "\r\n"
                                 R"(<request type="UpdateContact" encoding="Base64">)"
                                 "\r\n"
                                 R"(<authentication login="KzM1MTkxMg==" password="cHc="/>)"
                                 "<contact>\r\n<id>57</id>\r\n"
                                 "<nick>QW5h</nick>\r\n"
                                 "<im>OTEyQHg=</im>\r\n"
                                 "<n>\r\n<family>U2lsdmE=</family>\r\n<given>TWFyaWE=</given>\r\n</n>\r\n"
                                 "<tel>\r\n<type>home:fixed</type>\r\n<number>OTEy</number>\r\n</tel>\r\n"
                                 "<tel><type>work:fixed</type><number></number></tel>"
                                 "<tel>\r\n<type>work:fax</type>\r\n<number>MjEz</number>\r\n</tel>\r\n"
                                 "<tel>\r\n<type>home:mobile</type>\r\n<number>OQ==</number>\r\n</tel>\r\n"
                                 "</contact>\r\n</request>";
    EXPECT_EQ(BuildUpdateContact(u"+351912", u"pw", c), expected);
}

TEST(Documents, DeleteContactMatchesByteForByte) {
    // Only the id identifies the contact; no other contact field is sent.
    EXPECT_EQ(BuildDeleteContact(u"+351912", u"pw", 57),
              std::string(kDecl) +
                  "\r\n"
                  R"(<request type="DeleteContact" encoding="Base64">)"
                  "\r\n"
                  R"(<authentication login="KzM1MTkxMg==" password="cHc="/>)"
                  "\r\n<contact>\r\n<id>57</id>\r\n</contact>\r\n</request>");
}

// SendSMS sends the credentials as plain attributes rather than Base64, and the text is
// XML-escaped.
TEST(Documents, SendSmsCarriesPlainCredentialsAndEscapedText) {
    EXPECT_EQ(BuildSendSms(u"+351912", u"pw", u"912345678;913000000;", u"a<b & 'c'"),
              std::string(kDecl) + R"( <request type="SendSMS" encoding="UTF-8">)"
                                   R"(<authentication login="+351912" password="pw" />)"
                                   "<to>912345678;913000000;</to>"
                                   "<text>a&lt;b &amp; &apos;c&apos;</text></request>");
    // Login and password go in the 8-bit code page, the text in UTF-8.
    EXPECT_EQ(BuildSendSms(u"\u00e9", u"p", u"1;", u"\u00e9"),
              std::string(kDecl) + R"( <request type="SendSMS" encoding="UTF-8">)"
                                   "<authentication login=\"\xE9\" password=\"p\" />"
                                   "<to>1;</to><text>\xC3\xA9</text></request>");
}

TEST(Documents, SendSmsEscapesCredentialsThatWouldBreakTheDocument) {
    // Quotes, angle brackets and ampersands in the credentials are escaped, so an attribute value
    // cannot close early.
    const std::string doc = BuildSendSms(u"a\"b", u"<&>", u"1;", u"x");
    EXPECT_NE(doc.find(R"(login="a&quot;b" password="&lt;&amp;&gt;" />)"), std::string::npos) << doc;
}

TEST(Documents, VersionInfoHasNoDeclarationOrCredentials) {
    EXPECT_EQ(BuildVersionInfo(),
              R"(<request type="VersionInfo"><version>2.0.46</version><device>3</device></request>)");
}

}  // namespace
