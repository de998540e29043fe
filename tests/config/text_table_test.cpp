/*
 * Tests a table that stores 8-bit text under keys and returns it as UTF-16 display text, and the
 * two built-in profiles that fill it. Get turns backslash escapes into line breaks and maps
 * Windows-1252 bytes to UTF-16. It cuts the result to kMaxTextCharacters and records an empty
 * entry for a key it does not find. GetNumber and the two switch getters read the same stored
 * text. ApplyProfile writes its rows only for profile 1 or 2 and leaves the table as it is for any
 * other number. The last test runs Get's inserting lookups and ApplyProfile from several threads
 * at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "config/profiles.h"
#include "config/text_table.h"
#include "platform/codepage/codepage.h"

namespace {

using platform::codepage::Utf16ToUtf8;

// Every case goes through one table and one key, so Set must replace the earlier value rather than
// keep the first.
TEST(TextTable, GetConvertsStoredBytesForDisplay) {
    struct Case {
        const char* name;
        std::string stored;
        std::u16string shown;
    };
    // In "a\\\\nb" the stored bytes are a, backslash, backslash, n, b. The first backslash stays
    // as a character and the second one, with the n, becomes a line feed. A backslash before any
    // other character, or at the very end, is kept as it is.
    const Case cases[] = {
        {"backslash n is a line feed", "a\\nb", u"a\nb"},
        {"backslash r is a carriage return", "a\\rb", u"a\rb"},
        {"CR LF written out", "Linha1\\r\\nLinha2", u"Linha1\r\nLinha2"},
        {"a doubled backslash still breaks the line", "a\\\\nb", u"a\\\nb"},
        {"a lone backslash stays", "a\\b\\", u"a\\b\\"},
        {"Windows-1252 letters", "Configura\xE7\xF5" "es", u"Configurações"},
        {"Windows-1252 euro sign", "\x80", u"€"},
        {"empty", "", u""},
    };
    TextTable table;
    for (const Case& c : cases) {
        table.Set("test.key", c.stored);
        EXPECT_EQ(table.Get(u"test.key"), c.shown) << c.name;
    }
}

// The table stores 2000 bytes but Get returns only kMaxTextCharacters of them.
TEST(TextTable, GetShowsAtMost1023Characters) {
    TextTable table;
    table.Set("test.long", std::string(2000, 'x'));
    EXPECT_EQ(table.Get(u"test.long"), std::u16string(TextTable::kMaxTextCharacters, u'x'));
}

// Applying profile 1 first shows the key is not a profile row. Contains is checked before and
// after Get to prove that looking up a missing key inserts an empty entry, which the second Get
// then returns.
TEST(TextTable, MissingKeyIsEmptyAndRecordedEmpty) {
    TextTable table;
    table.ApplyProfile(1);
    ASSERT_FALSE(table.Contains("Toolbar.parsing.whitecodes"));
    EXPECT_EQ(table.Get(u"Toolbar.parsing.whitecodes"), u"");
    EXPECT_TRUE(table.Contains("Toolbar.parsing.whitecodes"));
    EXPECT_EQ(table.Get(u"Toolbar.parsing.whitecodes"), u"");
}

// GetNumber reads leading digits and stops at the first other character, so "12ab34" gives 12,
// "5000L" gives 5000, and text that does not start with a digit gives 0. GetSwitch is true only
// for exactly "true", and GetSwitchIgnoringCase also accepts "TRUE". A trailing blank makes both
// false.
TEST(TextTable, NumbersAndSwitchesAreReadFromTheText) {
    struct Case {
        std::string stored;
        long number;
        bool exactSwitch;
        bool caseFreeSwitch;
    };
    const Case cases[] = {
        {"5000L", 5000, false, false}, {"480", 480, false, false},  {"abc", 0, false, false},
        {"", 0, false, false},         {"true", 0, true, true},     {"TRUE", 0, false, true},
        {"true ", 0, false, false},    {"12ab34", 12, false, false},
    };
    TextTable table;
    for (const Case& c : cases) {
        table.Set("test.value", c.stored);
        EXPECT_EQ(table.GetNumber(u"test.value"), c.number) << c.stored;
        EXPECT_EQ(table.GetSwitch(u"test.value"), c.exactSwitch) << c.stored;
        EXPECT_EQ(table.GetSwitchIgnoringCase(u"test.value"), c.caseFreeSwitch) << c.stored;
    }
}

// The fixed values of both profiles; the endpoint rows are checked for their form below.
struct ProfileRow {
    const char* key;
    const char* profile1;
    const char* profile2;
};
// Values are compared as UTF-8 after a round trip through UTF-16. The single backslashes in the
// appdata row are not followed by n or r, so Get keeps them, including the one at the end.
constexpr ProfileRow kFixedRows[] = {
    {"Toolbar.capability.mms", "true", "false"},
    {"Toolbar.countryCode", "+351", "+34"},
    {"Toolbar.defaultLanguage", "PT", "ES"},
    {"Toolbar.timeout", "5000L", "5000L"},
    {"Toolbar.talkwell.auth", "false", "true"},
    {"Toolbar.talkwell.authMethod", "base64", "base64"},
    {"Toolbar.messageCloseOnFail", "true", "false"},
    {"Toolbar.msisdn.limit.min", "4", "1"},
    {"Toolbar.msisdn.limit.max", "15", "20"},
    {"Toolbar.msisdnContact.limit.min", "4", "1"},
    {"Toolbar.msisdnContact.limit.max", "15", "20"},
    {"Toolbar.sms.limit.text", "480", "4800"},
    {"Toolbar.sms.horizontalScroll", "true", "false"},
    {"Toolbar.appdata.dir", "\\Corvane\\Corvane Toolbar\\", "\\Corvane\\Corvane Toolbar\\"},
    {"Toolbar.parsing.type", "black", "black"},
    {"Toolbar.parsing.whitelist", "tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono",
     "tlm,tlf,telefone,telephone,mobile,mob,cellular,phone,telefono"},
    {"Toolbar.parsing.blacklist", "fax,fac-simile", "fax,fac-simile"},
    {"Toolbar.video.send", "false", "false"},
};

// The whole vector is compared, so adding, dropping or moving any key fails here, the endpoint
// keys included.
TEST(TextTableProfiles, WriteEveryKeyInTableOrder) {
    const std::vector<std::string_view> expectedOrder = {
        "Toolbar.capability.mms",        "CorvaneToolbar.login.url",     "Toolbar.countryCode",
        "Toolbar.defaultDomain",         "Toolbar.server",               "Toolbar.msdn.url",
        "Toolbar.orlix.url",             "Toolbar.account.url",          "Toolbar.defaultLanguage",
        "Toolbar.timeout",               "Toolbar.talkwell.auth",        "Toolbar.talkwell.authMethod",
        "Toolbar.messageCloseOnFail",    "Toolbar.msisdn.limit.min",     "Toolbar.msisdn.limit.max",
        "Toolbar.msisdnContact.limit.min", "Toolbar.msisdnContact.limit.max", "Toolbar.sms.limit.text",
        "Toolbar.sms.horizontalScroll",  "Toolbar.appdata.dir",          "Toolbar.parsing.type",
        "Toolbar.parsing.whitelist",     "Toolbar.parsing.blacklist",    "Toolbar.help.url",
        "Toolbar.video.send",            "Toolbar.video.site0.word",     "Toolbar.video.site1.word",
        "Toolbar.video.site2.host",      "Toolbar.video.site2.domain",   "Toolbar.video.relay",
    };
    EXPECT_EQ(ProfileKeys(), expectedOrder);
}

// For each of the two profiles a fresh table is filled, and every fixed row is compared with that
// profile's column.
TEST(TextTableProfiles, FixedValuesOfBothProfiles) {
    for (int profile : {1, 2}) {
        TextTable table;
        table.ApplyProfile(profile);
        for (const ProfileRow& row : kFixedRows) {
            EXPECT_EQ(Utf16ToUtf8(table.Get(platform::codepage::Utf8ToUtf16(row.key))),
                      profile == 1 ? row.profile1 : row.profile2)
                << row.key << " in profile " << profile;
        }
    }
}

TEST(TextTableProfiles, EndpointsHaveTheirDescribedForm) {
    auto value = [](int profile, std::string_view key) { return std::string(ProfileValue(profile, key)); };
    // The URL must begin with the scheme followed by "://". The host is the text after that
    // prefix, up to the next slash. Either the bare deployment domain or any subdomain of it
    // passes.
    auto underDeployment = [](const std::string& url, std::string_view scheme) {
        std::string prefix = std::string(scheme) + "://";
        if (url.rfind(prefix, 0) != 0) {
            return false;
        }
        // When there is no slash, find returns npos. Subtracting the prefix size still leaves a
        // count past the end of the string, so substr takes the rest.
        std::string host = url.substr(prefix.size(), url.find('/', prefix.size()) - prefix.size());
        return host == "corvane.example" || host.ends_with(".corvane.example");
    };
    EXPECT_TRUE(underDeployment(value(1, "CorvaneToolbar.login.url"), "https"));
    EXPECT_TRUE(underDeployment(value(2, "CorvaneToolbar.login.url"), "http"));
    EXPECT_TRUE(underDeployment(value(1, "Toolbar.server"), "https"));
    EXPECT_TRUE(value(1, "Toolbar.server").ends_with("/mcg/mcg"));
    EXPECT_TRUE(value(2, "Toolbar.server").starts_with("http://192.0.2."));
    EXPECT_TRUE(value(2, "Toolbar.server").ends_with("/mcg/mcg"));
    for (int profile : {1, 2}) {
        std::string domain = value(profile, "Toolbar.defaultDomain");
        // The default domain must be a bare host name, with no path after it.
        EXPECT_TRUE(domain.ends_with(".corvane.example") && domain.find('/') == std::string::npos) << domain;
        EXPECT_TRUE(underDeployment(value(profile, "Toolbar.msdn.url"), "http"));
        EXPECT_TRUE(underDeployment(value(profile, "Toolbar.orlix.url"), "http"));
    }
    EXPECT_EQ(value(1, "Toolbar.orlix.url"), value(2, "Toolbar.orlix.url"));
    EXPECT_NE(value(1, "Toolbar.defaultDomain"), value(2, "Toolbar.defaultDomain"));
    EXPECT_EQ(value(1, "Toolbar.account.url"), value(1, "CorvaneToolbar.login.url"));
    EXPECT_TRUE(underDeployment(value(2, "Toolbar.account.url"), "https"));
    EXPECT_NE(value(2, "Toolbar.account.url").find('?'), std::string::npos);
    EXPECT_TRUE(underDeployment(value(1, "Toolbar.help.url"), "http"));
    EXPECT_TRUE(underDeployment(value(2, "Toolbar.help.url"), "https"));
}

// Profiles 0, 3 and -1 must keep the value set earlier and must add no profile key. Profile 2 and
// then profile 1 each overwrite countryCode, while the key outside the profile keeps its value.
TEST(TextTableProfiles, ProfileReplacesEarlierValuesAndOtherNumbersChangeNothing) {
    TextTable table;
    table.Set("Toolbar.countryCode", "+44");
    table.Set("unrelated.key", "kept");
    for (int profile : {0, 3, -1}) {
        table.ApplyProfile(profile);
        EXPECT_EQ(table.Get(u"Toolbar.countryCode"), u"+44") << profile;
        EXPECT_FALSE(table.Contains("Toolbar.timeout")) << profile;
    }
    table.ApplyProfile(2);
    EXPECT_EQ(table.Get(u"Toolbar.countryCode"), u"+34");
    table.ApplyProfile(1);
    EXPECT_EQ(table.Get(u"Toolbar.countryCode"), u"+351");
    EXPECT_EQ(table.Get(u"Toolbar.timeout"), u"5000L");
    EXPECT_EQ(table.GetNumber(u"Toolbar.timeout"), 5000);
    EXPECT_EQ(table.Get(u"unrelated.key"), u"kept");
}

// Four threads each look up 50 missing keys, ten times apiece. On every seventh pass each thread
// applies profile 1 or 2, chosen by its parity.
TEST(TextTable, LookupsThatInsertAreSafeFromSeveralThreads) {
    TextTable table;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&table, t] {
            for (int i = 0; i < 500; ++i) {
                std::u16string key = u"missing." + platform::codepage::Utf8ToUtf16(std::to_string(i % 50));
                table.Get(key);
                if (i % 7 == 0) {
                    table.ApplyProfile(1 + t % 2);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every missing key must have been recorded despite the profile writes in between. Both
    // profiles store "5000L" for timeout, so the final check does not depend on which profile was
    // applied last.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(table.Contains("missing." + std::to_string(i)));
    }
    EXPECT_EQ(table.Get(u"Toolbar.timeout"), u"5000L");
}

}  // namespace
