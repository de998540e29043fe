/*
 * Checks number rules that take their limits and country prefix from the text table's current
 * profile. They cover picking a number out of "name (number)", accepting a contact number, the
 * message and call length checks, and two ways of putting a login into international form.
 */
#include "contacts/number_rules.h"

#include <gtest/gtest.h>

#include "config/text_table.h"

namespace {

class NumberRules : public ::testing::Test {
protected:
    void SetUp() override { TextTable::Instance().ApplyProfile(1); }
    // The text table is one shared instance, so the profile is reset after each test too, keeping
    // profile 2 from reaching later tests.
    void TearDown() override { TextTable::Instance().ApplyProfile(1); }
};

}  // namespace

// Only the text inside the last pair of parentheses counts, spaces included; with no ')' after the
// last '(', or no parentheses at all, the token stays whole.
TEST_F(NumberRules, RecipientNumberOfTakesTheTextInTheLastParentheses) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"Ana (912)", u"912"}, {u"912", u"912"},       {u"a)b(c", u"a)b(c"},       {u"x (1) (2)", u"2"}, {u"(", u"("},
        {u"()", u""},           {u" ( 91 ) ", u" 91 "}, {u"Ana (912", u"Ana (912"}, {u"", u""},
    };
    for (const auto& [token, number] : cases) {
        EXPECT_EQ(RecipientNumberOf(token), number);
    }
}

// With profile 1 an empty field passes and one leading '+' is allowed; otherwise only ASCII digits
// pass, with 4 and 14 accepted and 3 and 15 rejected.
TEST_F(NumberRules, ContactNumberCheckWithTheFirstProfile) {
    const std::vector<std::pair<std::u16string, bool>> cases = {
        {u"", true},
        {u"+3519", true},
        {u"9+12", false},
        {u"12a4", false},
        {u"123", false},
        {u"1234", true},
        {u"12345678901234", true},
        {u"123456789012345", false},
        {u"+", false},
        {u"++123", false},
        {u" 1234", false},
        {u"１２３４", false},  // full-width digits are not digits here
    };
    for (const auto& [text, accepted] : cases) {
        EXPECT_EQ(ContactNumberCheck(text, TextTable::Instance()), accepted) << std::string(text.begin(), text.end());
    }
}

TEST_F(NumberRules, LimitsComeFromTheProfileInForce) {
    TextTable::Instance().ApplyProfile(2);  // limits 1 and 20
    EXPECT_TRUE(ContactNumberCheck(u"1", TextTable::Instance()));
    // With profile 2 a 19-digit number still passes and 20 fails.
    EXPECT_TRUE(ContactNumberCheck(u"1234567890123456789", TextTable::Instance()));
    EXPECT_FALSE(ContactNumberCheck(u"12345678901234567890", TextTable::Instance()));
    // At 20 digits the message check passes while the call check fails, the same split that 15
    // characters shows under profile 1.
    EXPECT_TRUE(MessageRecipientLengthOk(u"12345678901234567890", TextTable::Instance()));
    EXPECT_FALSE(CallRecipientLengthOk(u"12345678901234567890", TextTable::Instance()));
}

// Under profile 1 both checks accept empty and 4 to 14 characters and reject 3; at 15 only
// messages pass, at 16 neither.
TEST_F(NumberRules, MessageAndCallRecipientsDifferOnlyAtTheUpperLimit) {
    struct Case {
        std::u16string number;
        bool message;
        bool call;
    };
    const std::vector<Case> cases = {
        {u"", true, true},
        {u"123", false, false},
        {u"1234", true, true},
        {u"12345678901234", true, true},
        {u"123456789012345", true, false},
        {u"1234567890123456", false, false},
        {u"ab!?", true, true},  // the length rule alone; characters are checked elsewhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageRecipientLengthOk(c.number, TextTable::Instance()), c.message) << c.number.size();
        EXPECT_EQ(CallRecipientLengthOk(c.number, TextTable::Instance()), c.call) << c.number.size();
    }
}

// A leading "00" becomes "+", and a login starting with 351 only gains the '+'. Anything else,
// even empty or "0035", gets "+351" in front. A '+' that is not first leaves the login untouched.
TEST_F(NumberRules, InternationalLoginForm) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"00351912", u"+351912"}, {u"351912", u"+351912"}, {u"912", u"+351912"}, {u"+351912", u"+351912"},
        {u"12+351", u"12+351"},    {u"", u"+351"},          {u"00351", u"+351"},  {u"0035", u"+3510035"},
    };
    for (const auto& [login, normalised] : cases) {
        EXPECT_EQ(InternationalLoginForm(login, TextTable::Instance()), normalised);
    }
}

// Here "00" is not special and gets the prefix like any other start; a login holding a '+' is left
// as it is, and a domain after '@' is carried along.
TEST_F(NumberRules, CountryPrefixedLoginForm) {
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"912", u"+351912"},
        {u"00351912", u"+35100351912"},
        {u"+351912", u"+351912"},
        {u"12+351@d", u"12+351@d"},
        {u"912@sms.corvane.example", u"+351912@sms.corvane.example"},
    };
    for (const auto& [login, normalised] : cases) {
        EXPECT_EQ(CountryPrefixedLoginForm(login, TextTable::Instance()), normalised);
    }
}
