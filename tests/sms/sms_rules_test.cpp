/*
 * Drives the SMS rule functions through tables of inputs and expected results. It covers recipient
 * resolution under both fallbacks, the allowed recipient characters, the length and token check of
 * a recipient list, the outcome and failure tail read from a service answer, and the placeholder
 * test. The fixture applies text profile 1 of the TextTable singleton before each test, because
 * the list check and the placeholder test read their limits and texts from it.
 */
#include "messaging/sms_rules.h"

#include <gtest/gtest.h>

#include "config/text_table.h"

namespace {

// Each entry is "91200000" plus the digit i mod 10 and a ";", so 10 characters; the digits repeat
// after ten entries, and Numbers(24) is 240 characters long.
std::u16string Numbers(int count) {
    std::u16string list;
    for (int i = 0; i < count; ++i) {
        list += u"91200000" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u";";
    }
    return list;
}

class SmsRules : public ::testing::Test {
protected:
    void SetUp() override { TextTable::Instance().ApplyProfile(1); }
};

}  // namespace

// Each row gives the WholeText result (quick send) and the None result (composer). In these rows
// they differ only where None yields empty, as for "912345678" or ";;". The last row expects the
// last parenthesized number to win: "x (1) (2)" gives "2".
TEST_F(SmsRules, ResolveRecipients) {
    struct Case {
        std::u16string text;
        std::u16string quickSend;
        std::u16string composer;
    };
    const std::vector<Case> cases = {
        {u"Ana (912345678); 913000000", u"912345678; 913000000;", u"912345678; 913000000;"},
        {u"Ana (912345678); 913000000;", u"912345678; 913000000;", u"912345678; 913000000;"},
        {u";;", u";;", u""},
        {u"912345678", u"912345678", u""},
        {u"Ana (912345678)", u"912345678", u""},
        {u"a;b;", u"a;b;", u"a;b;"},
        {u"", u"", u""},
        {u"x (1) (2);y;", u"2;y;", u"2;y;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveRecipients(c.text, RecipientFallback::WholeText), c.quickSend);
        EXPECT_EQ(ResolveRecipients(c.text, RecipientFallback::None), c.composer);
    }
}

TEST_F(SmsRules, OnlyDigitsPlusAndSemicolonAreRecipientCharacters) {
    EXPECT_TRUE(HasOnlyRecipientCharacters(u"+351912;913;"));
    EXPECT_TRUE(HasOnlyRecipientCharacters(u""));
    EXPECT_TRUE(HasOnlyRecipientCharacters(u";;"));
    EXPECT_FALSE(HasOnlyRecipientCharacters(u"912; 913;"));
    EXPECT_FALSE(HasOnlyRecipientCharacters(u"Ana;"));
    EXPECT_FALSE(HasOnlyRecipientCharacters(u"٩١٢"));  // other scripts' digits
}

// A list without a final ";" gets one first, and the empty token after the last ";" is counted, so
// "912345678" gives 2 tokens. Under profile 1, 3 digits fail and 15 pass but 16 fail, while 25
// numbers still pass.
TEST_F(SmsRules, RecipientListCheckCountsTheFinalEmptyToken) {
    struct Case {
        std::u16string list;
        bool lengthsOk;
        int tokens;
    };
    const std::vector<Case> cases = {
        {u"912345678;", true, 2},
        {u"912345678", true, 2},  // ";" appended first
        {u";;", true, 3},
        {u"123;", false, 0},
        {u"123456789012345;", true, 2},
        {u"1234567890123456;", false, 0},
        {u"912345678;123;", false, 1},
        {Numbers(24), true, 25},
        {Numbers(25), true, 26},
    };
    for (const Case& c : cases) {
        RecipientListCheck check = CheckRecipientList(c.list, TextTable::Instance());
        EXPECT_EQ(check.lengthsOk, c.lengthsOk) << c.list.size();
        // Token counts are compared only when the lengths pass, so the tokens column of the other
        // rows is never checked.
        if (c.lengthsOk) {
            EXPECT_EQ(check.tokens, c.tokens) << c.list.size();
        }
    }
}

// The rows expect -1 for an empty or line-break-only body and 0 only for failed="true" in that
// exact case. Other values and a missing attribute give 1, and a declaration, BOM or comment
// before the element is allowed. Malformed XML gives kAnswerUnreadable.
TEST_F(SmsRules, AnswerOutcome) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", -1},
        {R"(<response failed="true"/>)", 0},
        {R"(<response failed="TRUE"/>)", 1},
        {R"(<response failed="false"/>)", 1},
        {R"(<response/>)", 1},
        {"\r\n", -1},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<response failed=\"true\"/>", 0},
        {"\xEF\xBB\xBF<!-- c --><response failed=\"false\"/>", 1},
        {"not xml at all", kAnswerUnreadable},
        {R"(<response failed="false"></answer>)", kAnswerUnreadable},
        {R"(<response failed="true">to 912 & 913.</response>)", kAnswerUnreadable},
    };
    for (const auto& [body, outcome] : cases) {
        EXPECT_EQ(SmsAnswerOutcome(body), outcome) << body;
    }
}

// The rows expect the text after the first "to" up to and including the last ".", so "x to y. z to
// w. end" gives " y. z to w.". Without a "." the rest is kept, and without a "to" the result is
// ".".
TEST_F(SmsRules, FailureTail) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"failed to 912345678.", " 912345678."},
        {R"(<r failed="true">Message not sent to 1;2;.</r>)", " 1;2;."},
        {"no recipients named", "."},
        {"sent to 912345678", " 912345678"},
        {"a. b to c", " c"},
        {"x to y. z to w. end", " y. z to w."},
        {"", "."},
    };
    for (const auto& [body, tail] : cases) {
        EXPECT_EQ(FailureTail(body), tail) << body;
    }
}

// The match is case-sensitive, and empty text is not the placeholder.
TEST_F(SmsRules, ThePlaceholderCountsAsNoMessage) {
    EXPECT_TRUE(IsMessagePlaceholder(u"Inserir texto", TextTable::Instance()));
    EXPECT_FALSE(IsMessagePlaceholder(u"inserir texto", TextTable::Instance()));
    EXPECT_FALSE(IsMessagePlaceholder(u"", TextTable::Instance()));
}
