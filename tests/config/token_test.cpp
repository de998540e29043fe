/*
 * Tests the CToken splitter the way its callers drive it: set a delimiter, then call NextToken
 * while HasMoreTokens is true. Text with no delimiter at all gives no token. Once a delimiter is
 * present, a trailing delimiter yields a final empty token and adjacent delimiters yield empty
 * tokens between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/token.h"

namespace {

struct TokenCase {
    const char* name;
    std::u16string text;
    std::u16string delimiter;
    std::vector<std::u16string> tokens;
};

// Drives the splitter exactly like the callers' loop. The cap of 100 tokens ends the loop if
// HasMoreTokens never turns false.
std::vector<std::u16string> Tokens(const TokenCase& c) {
    CToken token(c.text);
    token.SetDelimiter(c.delimiter);
    std::vector<std::u16string> out;
    while (token.HasMoreTokens() && out.size() < 100) {
        out.push_back(token.NextToken());
    }
    return out;
}

TEST(CToken, CallersLoopYieldsTheseTokens) {
    const TokenCase cases[] = {
        {"three words", u"a,b,c", u",", {u"a", u"b", u"c"}},
        {"two words", u"tlm,tlf", u",", {u"tlm", u"tlf"}},
        {"no delimiter gives no token", u"fax", u",", {}},
        {"empty text gives no token", u"", u",", {}},
        {"final empty token", u"912;913;", u";", {u"912", u"913", u""}},
        {"only a delimiter", u";", u";", {u"", u""}},
        {"empty tokens in the middle", u"a;;b", u";", {u"a", u"", u"b"}},
        {"blank is the default", u"one two", u" ", {u"one", u"two"}},
        // Only the first character of a longer delimiter is dropped after a token.
        {"two-character delimiter", u"a, b, c", u", ", {u"a", u" b", u" c"}},
        {"empty delimiter is never found", u"abc", u"", {}},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(Tokens(c), c.tokens) << c.name;
    }
}

TEST(CToken, DefaultDelimiterIsTheBlank) {
    CToken token(u"x y");
    ASSERT_TRUE(token.HasMoreTokens());
    EXPECT_EQ(token.NextToken(), u"x");
    ASSERT_TRUE(token.HasMoreTokens());
    EXPECT_EQ(token.NextToken(), u"y");
    EXPECT_FALSE(token.HasMoreTokens());
}

TEST(CToken, NextTokenWithoutDelimiterIsEmptyAndThenHandsOutTheRest) {
    // A caller that ignores HasMoreTokens gets the empty token, then the whole text.
    CToken token(u"fax");
    token.SetDelimiter(u",");
    // The first token is empty because no delimiter is found. After that, HasMoreTokens is true
    // until the whole text has been handed out.
    EXPECT_EQ(token.NextToken(), u"");
    EXPECT_TRUE(token.HasMoreTokens());
    EXPECT_EQ(token.NextToken(), u"fax");
    EXPECT_FALSE(token.HasMoreTokens());
}

}  // namespace
