#include <gtest/gtest.h>

#include <sstream>

#include "cli/command.h"
#include "config/text_table.h"
#include "history/sent_log.h"

namespace {

std::string History(const std::vector<std::string>& args, int expectedCode = 0) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(relaystrip::cli::Run(args, in, out, err, false), expectedCode) << err.str();
    return out.str();
}

class CliHistory : public ::testing::Test {
protected:
    void SetUp() override {
        TextTable::Instance().ApplyProfile(1);
        TextTable::Instance().Set("HistoryManager.log.sent", "Enviada: ");
        TextTable::Instance().Set("HistoryManager.log.failed", "Falhou: ");
        SetSentLogClock([] { return std::string("09:15:00"); });
        SentLogDelete();
    }
    void TearDown() override {
        SetSentLogClock({});
        SentLogDelete();
    }
};

}  // namespace

TEST_F(CliHistory, OneRecordALineInUtf8) {
    EXPECT_EQ(History({"history"}), "");
    SentLogAppend(u"SMS", u"", u"Olá\r\nmundo", u"913000001;", u"", true);
    SentLogAppend(u"MMS", u"", u"x", u"913000002;", u"", false);
    EXPECT_EQ(History({"history"}),
              "09:15:00|||SMS|||Enviada: |||913000001;|||Olá<BR><BR><BR><BR>mundo\n"
              "09:15:00|||MMS|||Falhou: |||913000002;|||x||| |||\n");
}

TEST_F(CliHistory, JsonNamesTheFieldsByPosition) {
    EXPECT_EQ(History({"history", "--json"}), "[]\n");
    SentLogAppend(u"SMS", u"", u"a \"quoted\" \\ text\ttab", u"913000001;", u"", true);
    SentLogAppend(u"MMS", u"Subj", u"m", u"9;", u"/p/i.bak", true);
    EXPECT_EQ(
        History({"history", "--json"}),
        "[\n"
        "  {\"time\": \"09:15:00\", \"type\": \"SMS\", \"status\": \"Enviada: \", \"recipients\": \"913000001;\", "
        "\"message\": \"a \\\"quoted\\\" \\\\ text\\ttab\"},\n"
        "  {\"time\": \"09:15:00\", \"type\": \"MMS\", \"status\": \"Enviada: \", \"recipients\": \"9;\", "
        "\"message\": \"m\", \"subject\": \"Subj\", \"image\": \"/p/i.bak\"}\n"
        "]\n");
}

TEST_F(CliHistory, ExtraPiecesAndControlCharactersStayValidJson) {
    SentLogAppend(u"SMS", u"", u"a|b|c\x01", u"9;", u"", true);
    std::string json = History({"history", "--json"});
    EXPECT_NE(json.find("\"message\": \"a\", \"subject\": \"b\", \"image\": \"c\\u0001\""), std::string::npos) << json;
    SentLogAppend(u"MMS", u"s|t", u"m", u"9;", u"i", true);
    EXPECT_NE(History({"history", "--json"}).find("\"field8\": \"i\""), std::string::npos);
}

TEST_F(CliHistory, UnknownOptionsAreUsageErrors) {
    History({"history", "--xml"}, 2);
    History({"history", "all"}, 2);
}
