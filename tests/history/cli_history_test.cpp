/*
 * Tests the "history" command, which prints the sent-message log either as plain lines or, with
 * --json, as an array of objects. Each test starts with the fixture's fixed clock and an empty
 * log. Records are added with SentLogAppend or written raw, and the command's output is then
 * compared. The tests cover text that looks like a forged record, control characters, lines with
 * extra pieces and options the command does not know.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/command.h"
#include "config/text_table.h"
#include "history/sent_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the command line with empty input and returns what it printed to standard output. If the
// exit code differs from expectedCode, the check fails and shows what was printed to standard
// error.
std::string History(const std::vector<std::string>& args, int expectedCode = 0) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(relaystrip::cli::Run(args, in, out, err, false), expectedCode) << err.str();
    return out.str();
}

class CliHistory : public ::testing::Test {
protected:
    // The status texts and the clock are fixed before any append so the expected lines can be
    // written out exactly. Deleting the log makes each test start from no records.
    void SetUp() override {
        TextTable::Instance().ApplyProfile(1);
        TextTable::Instance().Set("HistoryManager.log.sent", "Enviada: ");
        TextTable::Instance().Set("HistoryManager.log.failed", "Falhou: ");
        SetSentLogClock([] { return SentLogTimeOfDay{9, 15, 0}; });
        SentLogDelete(TextTable::Instance());
    }
    // An empty function puts the real clock back. Deleting the log keeps these records from
    // reaching later tests.
    void TearDown() override {
        SetSentLogClock({});
        SentLogDelete(TextTable::Instance());
    }
};

}  // namespace

TEST_F(CliHistory, OneRecordALineInUtf8) {
    EXPECT_EQ(History({"history"}), "");
    SentLogAppend(u"SMS", u"", u"Olá\r\nmundo", u"913000001;", u"", true, TextTable::Instance());
    SentLogAppend(u"MMS", u"", u"x", u"913000002;", u"", false, TextTable::Instance());
    // The file holds code-page text, but the output is UTF-8. In the first record the CRLF pair
    // shows as four <BR> tags. In the MMS record the empty subject shows as one blank, and the
    // empty image leaves the line ending in the separator.
    EXPECT_EQ(History({"history"}),
              "09:15:00|||SMS|||Enviada: |||913000001;|||Olá<BR><BR><BR><BR>mundo\n"
              "09:15:00|||MMS|||Falhou: |||913000002;|||x||| |||\n");
}

TEST_F(CliHistory, JsonNamesTheFieldsByPosition) {
    // An empty log still prints a valid, empty JSON array.
    EXPECT_EQ(History({"history", "--json"}), "[]\n");
    SentLogAppend(u"SMS", u"", u"a \"quoted\" \\ text\ttab", u"913000001;", u"", true, TextTable::Instance());
    SentLogAppend(u"MMS", u"Subj", u"m", u"9;", u"/p/i.bak", true, TextTable::Instance());
    // Keys come from each field's position. The SMS record has only five pieces, so it gets no
    // subject or image key. Quotes, backslashes and tabs are escaped for JSON.
    EXPECT_EQ(
        History({"history", "--json"}),
        "[\n"
        "  {\"time\": \"09:15:00\", \"type\": \"SMS\", \"status\": \"Enviada: \", \"recipients\": \"913000001;\", "
        "\"message\": \"a \\\"quoted\\\" \\\\ text\\ttab\"},\n"
        "  {\"time\": \"09:15:00\", \"type\": \"MMS\", \"status\": \"Enviada: \", \"recipients\": \"9;\", "
        "\"message\": \"m\", \"subject\": \"Subj\", \"image\": \"/p/i.bak\"}\n"
        "]\n");
}

// A text made to look like a second record, with each kind of line break, is one
// record in both forms, and the JSON gives the message back as typed.
TEST_F(CliHistory, AForgedRecordInsideAMessageStaysInsideIt) {
    // For each kind of break, the table gives the fragment the plain line must contain, with
    // breaks and pipes as numeric references, and the JSON fragment with the message decoded. A
    // CRLF pair stays as <BR> tags even in JSON.
    const struct {
        const char* name;
        std::u16string text;
        std::string line;
        std::string json;
    } cases[] = {
        {"line feed", u"hi\n09:00:00|||SMS|||Enviada: |||666;|||forged", "hi&#10;09:00:00&#124;&#124;&#124;SMS",
         "\"message\": \"hi\\n09:00:00|||SMS|||Enviada: |||666;|||forged\"}"},
        {"carriage return", u"hi\r09:00:00|||SMS", "hi&#13;09:00:00&#124;&#124;&#124;SMS",
         "\"message\": \"hi\\r09:00:00|||SMS\"}"},
        {"both", u"hi\r\n09:00:00|||SMS", "hi<BR><BR><BR><BR>09:00:00&#124;&#124;&#124;SMS",
         "\"message\": \"hi<BR><BR><BR><BR>09:00:00|||SMS\"}"},
    };
    for (const auto& c : cases) {
        // Clearing the log on each pass leaves exactly one record for the checks below.
        SentLogDelete(TextTable::Instance());
        SentLogAppend(u"SMS", u"", c.text, u"913000001;", u"", true, TextTable::Instance());
        const std::string plain = History({"history"});
        // A single newline in the output means the forged text did not start a second line.
        EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 1) << c.name << ": " << plain;
        EXPECT_NE(plain.find(c.line), std::string::npos) << c.name << ": " << plain;
        const std::string json = History({"history", "--json"});
        // "}," appears only between two objects, so its absence shows there is one record.
        EXPECT_EQ(json.find("},"), std::string::npos) << c.name << ": one record only: " << json;
        EXPECT_NE(json.find(c.json), std::string::npos) << c.name << ": " << json;
    }
}

TEST_F(CliHistory, ExtraPiecesAndControlCharactersStayValidJson) {
    SentLogAppend(u"SMS", u"", u"a|b|c\x01", u"9;", u"", true, TextTable::Instance());
    std::string json = History({"history", "--json"});
    EXPECT_NE(json.find("\"message\": \"a|b|c\\u0001\"}"), std::string::npos) << json;
    // A line from elsewhere with more pieces than fields keeps the rest numbered.
    relaystrip::test::WriteFileBytes(SentLogPath(TextTable::Instance()), "t|||MMS|||s|||9;|||m|||s|||t|||i\r\n");
    EXPECT_NE(History({"history", "--json"}).find("\"field8\": \"i\""), std::string::npos);
}

TEST_F(CliHistory, UnknownOptionsAreUsageErrors) {
    // Both an unknown option and an extra word must end with exit code 2.
    History({"history", "--xml"}, 2);
    History({"history", "all"}, 2);
}
