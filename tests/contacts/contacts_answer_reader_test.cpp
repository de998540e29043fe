/*
 * Checks how ContactsAnswerReader turns an XML contacts answer into a ContactList. Numbers are
 * read from element text, and text fields are base64. The optional AnswerKind out-parameter
 * reports Accepted, Refused, Unreadable or Empty. A list comes back for Accepted and Empty
 * answers, and a null pointer otherwise. Small helpers build the answer, so each case only states
 * its contacts and the failed attribute.
 */
#include "contacts/contacts_answer_reader.h"

#include <gtest/gtest.h>

#include "service/protocol.h"
#include "tests/support/corpus_replay.h"
#include "tests/support/temp_dir.h"

namespace {

// Text fields travel base64-encoded in the answer, so fixtures encode them here.
std::string B(std::string_view text) { return Base64Encode(text); }

std::string ContactXml(const std::string& inner) { return "<contact>" + inner + "</contact>"; }

// Wraps the contacts in the answer root; failed defaults to "false".
std::string Answer(const std::string& contacts, const std::string& failed = "false") {
    return "<answer failed=\"" + failed + "\"><contacts>" + contacts + "</contacts></answer>";
}

}  // namespace

// A tel without an id gets -1, and tel entries keep their order from the answer.
TEST(ContactsAnswerReader, ReadsEveryFieldOfAContact) {
    std::string answer =
        Answer(ContactXml("<id>12</id><sync>3</sync><nick>" + B("Jo\xC3\xA3o") + "</nick><im>" + B("912@sms.example") +
                          "</im><presence status=\"2\"/><n><given>" + B("Jo\xC3\xA3o") + "</given><family>" +
                          B("Silva") + "</family></n><tel><id>40</id><type>home:fixed</type><number>" + B("211") +
                          "</number></tel><tel><id>41</id><type>work:fixed</type><number>" + B("212") +
                          "</number></tel><tel><type>work:fax</type><number>" + B("213") + "</number></tel>"));
    auto list = ContactsAnswerReader(answer);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 1u);
    const Contact& c = *list->Find(12);
    EXPECT_EQ(c.sync, 3);
    EXPECT_EQ(c.nick, "Jo\xC3\xA3o");
    EXPECT_EQ(c.im, "912@sms.example");
    EXPECT_EQ(c.presenceStatus, 2);
    EXPECT_EQ(c.given, "Jo\xC3\xA3o");
    EXPECT_EQ(c.family, "Silva");
    ASSERT_EQ(c.phones.size(), 3u);
    EXPECT_EQ(c.phones[0].id, 40);
    EXPECT_EQ(c.phones[0].type, "home:fixed");
    EXPECT_EQ(c.phones[0].number, "211");
    EXPECT_EQ(c.phones[1].type, "work:fixed");
    EXPECT_EQ(c.phones[2].type, "work:fax");
    EXPECT_EQ(c.phones[2].id, -1);
    EXPECT_EQ(c.phones[2].number, "213");
}

TEST(ContactsAnswerReader, ShapesOfTheAnswer) {
    using enum AnswerKind;
    struct Case {
        const char* name;
        std::string answer;
        AnswerKind kind;
        bool hasList;
        std::vector<std::int32_t> ids;
    };
    // Dropping its last 10 characters removes "</answer>" and the ">" before it, which gives the
    // cut-short case.
    const std::string one = Answer(ContactXml("<id>1</id><sync>1</sync>"));
    // The cases set these rules. Only the lower-case value "true" refuses, and attribute and
    // element names ignore case. A later contact with the same id replaces the earlier one. A
    // contact with no sync text or empty sync text is dropped, while sync 0 is kept. A missing id
    // becomes -1, a non-numeric id 0, and one past 32 bits the largest int32.
    const std::vector<Case> cases = {
        {"failed answer gives no list", Answer(ContactXml("<id>1</id><sync>1</sync>"), "true"), Refused, false, {}},
        {"failed in capitals is not failed",
         Answer(ContactXml("<id>1</id><sync>1</sync>"), "TRUE"),
         Accepted,
         true,
         {1}},
        {"attribute name ignores case", "<answer FAILED=\"true\"/>", Refused, false, {}},
        {"later duplicate id replaces",
         Answer(ContactXml("<id>4</id><sync>1</sync><nick>" + B("a") + "</nick>") +
                ContactXml("<id>4</id><sync>2</sync><nick>" + B("b") + "</nick>")),
         Accepted,
         true,
         {4}},
        {"contact without sync text is dropped",
         Answer(ContactXml("<id>1</id>") + ContactXml("<id>2</id><sync></sync>") +
                ContactXml("<id>3</id><sync>0</sync>")),
         Accepted,
         true,
         {3}},
        {"contact without id sits under -1", Answer(ContactXml("<sync>1</sync>")), Accepted, true, {-1}},
        {"contacts without children is an empty list", Answer(""), Accepted, true, {}},
        {"root without failed and without contacts", "<answer/>", Accepted, true, {}},
        {"element names ignore case",
         "<A><CONTACTS><Contact><ID>5</ID><SYNC>1</SYNC></Contact></CONTACTS></A>",
         Accepted,
         true,
         {5}},
        {"declaration before the root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + one, Accepted, true, {1}},
        {"byte-order mark, comment and instruction before the root",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- list -->\n<?pi x?>\n" + one,
         Accepted,
         true,
         {1}},
        {"failed answer after a declaration",
         "<?xml version=\"1.0\"?>\n" + Answer(ContactXml("<id>1</id><sync>1</sync>"), "true"),
         Refused,
         false,
         {}},
        {"unmatched end tag gives no list", "<answer><contacts></answer>", Unreadable, false, {}},
        {"bare ampersand gives no list",
         Answer(ContactXml("<id>1</id><sync>1</sync><nick>a & b</nick>")),
         Unreadable,
         false,
         {}},
        {"answer cut short gives no list", one.substr(0, one.size() - 10), Unreadable, false, {}},
        {"empty answer reads as empty", "", Empty, true, {}},
        {"non-numeric id reads as 0", Answer(ContactXml("<id>x1</id><sync>1</sync>")), Accepted, true, {0}},
        {"huge id saturates", Answer(ContactXml("<id>99999999999</id><sync>1</sync>")), Accepted, true, {2147483647}},
    };
    for (const Case& c : cases) {
        AnswerKind kind = Empty;
        auto list = ContactsAnswerReader(c.answer, &kind);
        EXPECT_EQ(kind, c.kind) << c.name;
        // A fatal failure here ends the whole test at the first case whose list presence is wrong.
        ASSERT_EQ(list != nullptr, c.hasList) << c.name;
        if (!list) {
            continue;
        }
        std::vector<std::int32_t> ids;
        // Ids come in the list's iteration order; each case holds at most one id, so that order
        // never matters here.
        for (const Contact& contact : *list) {
            ids.push_back(contact.id);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(ContactsAnswerReader, LaterDuplicateKeepsItsOwnFields) {
    // The later entry replaces the earlier one whole: nick and sync both come from it.
    auto list = ContactsAnswerReader(Answer(ContactXml("<id>4</id><sync>1</sync><nick>" + B("a") + "</nick>") +
                                            ContactXml("<id>4</id><sync>2</sync><nick>" + B("b") + "</nick>")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Find(4)->nick, "b");
    EXPECT_EQ(list->Find(4)->sync, 2);
}

TEST(ContactsAnswerReader, BrokenBase64YieldsWhatDecodedBeforeTheFault) {
    // '*' is not a base64 character; the nick keeps only what was decoded before it.
    auto list = ContactsAnswerReader(Answer(ContactXml("<id>1</id><sync>1</sync><nick>YW*j</nick>")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Find(1)->nick, "a");
}

// Hostile and broken answers from the XML reader's corpus: reading them into a list and
// ordering it must end normally whatever they hold.
TEST(ContactsAnswerReader, SurvivesTheXmlCorpus) {
    // Each corpus file is fed to the reader, the callback returns 0 for every input, and the count
    // of files replayed comes back.
    std::size_t replayed = relaystrip::test::ReplayCorpus(
        relaystrip::test::SourceDir() / "tests" / "data" / "corpus" / "xml",
        [](const std::uint8_t* data, std::size_t size) {
            auto list = ContactsAnswerReader(std::string_view(reinterpret_cast<const char*>(data), size));
            if (list) {
                for (const Contact* contact : list->SortedView()) {
                    // The label is built only to exercise it; its value is not checked.
                    contact->DisplayLabel();
                }
            }
            return 0;
        });
    // At least one file must be replayed, so a missing corpus folder fails instead of passing
    // unnoticed.
    EXPECT_GT(replayed, 0u);
}
