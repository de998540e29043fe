/*
 * Checks the parsing of sent-log lines, whose fields are split by |||: turning a line into the
 * five grid cells, into what Show hands the composer, and finding which stored line a given record
 * came from.
 */
#include "history/history_rows.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"

namespace {
std::string Utf8(const std::u16string& text) { return platform::codepage::Utf16ToUtf8(text); }
}  // namespace

TEST(HistoryCells, PiecesFromTheLeftWithTagsAndSemicolonsAsBlanks) {
    struct Case {
        std::string line;
        std::vector<std::string> cells;
    };
    // In the MMS case only the first five pieces become cells, so its subject and picture never
    // show; a run of <BR> collapses to one blank and each semicolon becomes a blank.
    const Case cases[] = {
        {"10:00:00|||SMS|||Sent: |||912;913;|||Hello<BR><BR><BR><BR>World",
         {"10:00:00", "SMS", "Sent: ", "912 913 ", "Hello World"}},
        {"10:00:01|||MMS|||Failed: |||914;||| |||F\xE9rias|||/p.jpg", {"10:00:01", "MMS", "Failed: ", "914 ", " "}},
        // An empty recipients field yields one piece less: the message moves left.
        {"10:00:02|||SMS|||Sent: |||||||text", {"10:00:02", "SMS", "Sent: ", "text", ""}},
        {"Ol\xE1 a&#124;b", {"Ol\xC3\xA1 a|b", "", "", "", ""}},  // Windows-1252, references undone
        {"", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        const HistoryCells cells = HistoryCellsOfLine(c.line);
        std::vector<std::string> got;
        for (const std::u16string& cell : cells) {
            got.push_back(Utf8(cell));
        }
        EXPECT_EQ(got, c.cells) << c.line;
    }
}

TEST(HistoryResend, WhatShowHandsToTheComposer) {
    auto sms = HistoryResendOfLine("10:00:00|||SMS|||Sent: |||912;913;|||Hello<BR><BR><BR><BR>World");
    ASSERT_TRUE(sms);
    EXPECT_FALSE(sms->mms);
    EXPECT_EQ(Utf8(sms->recipients), "912;913;");
    EXPECT_EQ(Utf8(sms->text), "Hello World");
    EXPECT_TRUE(sms->picturePaths.empty());

    auto mms = HistoryResendOfLine("10:00:01|||MMS|||Sent: |||914;||| |||F\xE9rias|||/home/u/f\xE9rias.jpg");
    ASSERT_TRUE(mms);
    EXPECT_TRUE(mms->mms);
    EXPECT_EQ(Utf8(mms->text), "");  // the writer's blank for an empty message
    EXPECT_EQ(Utf8(mms->subject), "F\xC3\xA9rias");
    EXPECT_EQ(mms->picturePaths, (std::vector<std::string>{"/home/u/f\xC3\xA9rias.jpg"}));

    auto noPicture = HistoryResendOfLine("10:00:02|||MMS|||Sent: |||914;|||Oi|||Assunto|||");
    ASSERT_TRUE(noPicture);
    EXPECT_EQ(Utf8(noPicture->subject), "Assunto");
    EXPECT_TRUE(noPicture->picturePaths.empty());

    // No resend data comes back when the recipients hold no number, when the type is neither SMS
    // nor MMS, or when the line has too few pieces.
    EXPECT_FALSE(HistoryResendOfLine("10:00:03|||SMS|||Sent: |||;|||text"));  // recipients just ";"
    EXPECT_FALSE(HistoryResendOfLine("10:00:04|||FAX|||Sent: |||912;|||text"));
    EXPECT_FALSE(HistoryResendOfLine("garbage"));
    EXPECT_FALSE(HistoryResendOfLine(""));
}

// Matching uses all five fields, not the time alone: the 10:00:00 MMS maps to index 1 past the SMS
// of the same second, the repeated "first" maps to index 2 by its later time, and no match gives
// nullopt.
TEST(FindLoggedLine, FindsTheRecordItselfAmongRecordsOfTheSameSecond) {
    const std::vector<std::string> lines = {
        "10:00:00|||SMS|||Sent: |||912;|||first",
        "10:00:00|||MMS|||Sent: |||913;|||second|||Subject|||/p.jpg",
        "10:00:01|||SMS|||Sent: |||912;|||first",
    };
    const SentLogEntry mms{u"10:00:00", u"MMS", u"Sent: ", u"913;", u"second"};
    EXPECT_EQ(FindLoggedLine(lines, mms), std::optional<std::size_t>(1));
    const SentLogEntry repeated{u"10:00:01", u"SMS", u"Sent: ", u"912;", u"first"};
    EXPECT_EQ(FindLoggedLine(lines, repeated), std::optional<std::size_t>(2));
    const SentLogEntry missing{u"11:00:00", u"MMS", u"Sent: ", u"913;", u"second"};
    EXPECT_EQ(FindLoggedLine(lines, missing), std::nullopt);
}
