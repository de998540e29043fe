/*
 * Checks the command-line option parser, which takes argument words, the names that take values,
 * the names that are flags and the index of the first word to read. It fills values, flags and
 * positional words, or stops at the first problem with an error kind and the offending word.
 * Describe flattens either outcome to one line, so each case compares a single string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmdline/option_parser.h"

namespace cmd = platform::cmdline;

namespace {
// The parse written back as one line: "v:NAME=VALUE f:NAME p:WORD", or "error KIND WORD".
std::string Describe(const cmd::Options& options) {
    // Any error replaces the whole line; otherwise values, then flags, then positional words
    // follow, each in the order its container holds them.
    switch (options.error) {
        case cmd::OptionError::None:
            break;
        case cmd::OptionError::UnknownOption:
            return "error unknown " + options.errorWord;
        case cmd::OptionError::MissingValue:
            return "error missing-value " + options.errorWord;
        case cmd::OptionError::UnexpectedWord:
            return "error unexpected " + options.errorWord;
    }
    std::string line;
    // Puts a space only between parts, so an empty parse yields "".
    auto add = [&line](const std::string& part) { line += (line.empty() ? "" : " ") + part; };
    for (const auto& [name, value] : options.values) add("v:" + name + "=" + value);
    for (const std::string& flag : options.flags) add("f:" + flag);
    for (const std::string& word : options.positional) add("p:" + word);
    return line;
}
}  // namespace

TEST(OptionParser, ParsesValuesFlagsAndWords) {
    // The first list names options with values and the second names flags; a false third member,
    // as in noWords, makes any positional word an error.
    const cmd::OptionNames names{{"to", "text"}, {"json", "open"}};
    const cmd::OptionNames noWords{{"db"}, {"public"}, false};
    struct Case {
        std::vector<std::string> args;
        const cmd::OptionNames& names;
        std::size_t first;
        std::string expected;
    } cases[] = {
        {{}, names, 0, ""},
        {{"--to", "912", "--text", "hi there"}, names, 0, "v:to=912 v:text=hi there"},
        {{"--json", "list", "--open"}, names, 0, "f:json f:open p:list"},
        {{"--to", "--json"}, names, 0, "v:to=--json"},  // a value may itself start with "--"
        {{"--to", ""}, names, 0, "v:to="},
        {{"--to"}, names, 0, "error missing-value --to"},
        {{"--video"}, names, 0, "error unknown --video"},
        {{"--"}, names, 0, "error unknown --"},
        {{"-to", "x"}, names, 0, "p:-to p:x"},
        {{"--json=1"}, names, 0, "error unknown --json=1"},
        {{"serve", "--db", "a.db", "--public"}, noWords, 1, "v:db=a.db f:public"},
        {{"serve", "--db", "a.db", "extra"}, noWords, 1, "error unexpected extra"},
        {{"serve", "--db"}, noWords, 1, "error missing-value --db"},
        {{"serve"}, noWords, 1, ""},
        {{"serve"}, noWords, 0, "error unexpected serve"},
    };
    // The first word is printed with a failure so the case can be found, or a marker when there
    // are no words.
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(cmd::ParseOptions(c.args, c.names, c.first)), c.expected)
            << (c.args.empty() ? std::string("(no words)") : c.args[0]);
    }
}

// A repeated value option keeps its last value; Value is null for an option never given, ValueOr
// then returns the fallback, and Flag is false for a name that takes a value.
TEST(OptionParser, LastValueWinsAndMissingOnesFallBack) {
    const cmd::Options options = cmd::ParseOptions({"--to", "1", "--to", "2", "--json"}, {{"to", "text"}, {"json"}});
    ASSERT_TRUE(options.Ok());
    ASSERT_NE(options.Value("to"), nullptr);
    EXPECT_EQ(*options.Value("to"), "2");
    EXPECT_EQ(options.Value("text"), nullptr);
    EXPECT_EQ(options.ValueOr("text", "none"), "none");
    EXPECT_EQ(options.ValueOr("to", "none"), "2");
    EXPECT_TRUE(options.Flag("json"));
    EXPECT_FALSE(options.Flag("to"));
}
