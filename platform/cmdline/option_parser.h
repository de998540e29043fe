#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The "--name value" command lines of relaystrip-cli and corvane-devservice. A word
// starting with "--" is an option: a flag when its name is among the flags, else an
// option taking the next word as its value when its name is among the value names;
// any other word is positional. Problems come back as a value; each program words its
// own message.
namespace platform::cmdline {

struct OptionNames {
    std::vector<std::string_view> values;  // "--name VALUE"
    std::vector<std::string_view> flags;   // bare "--name"
    bool positionalAllowed = true;         // false: a word that is not an option is an error
};

enum class OptionError {
    None,
    UnknownOption,   // "--name" that is neither a flag nor a value name (or a bare "--")
    MissingValue,    // a value option as the last word
    UnexpectedWord,  // a positional word where none is allowed
};

struct Options {
    std::vector<std::pair<std::string, std::string>> values;  // in the order given
    std::vector<std::string> flags;
    std::vector<std::string> positional;
    OptionError error = OptionError::None;
    std::string errorWord;  // the word at fault, as given ("--name" or the positional word)

    bool Ok() const { return error == OptionError::None; }
    // The value given for the option; the last one when it was given more than once.
    const std::string* Value(std::string_view name) const;
    std::string ValueOr(std::string_view name, std::string fallback) const;
    bool Flag(std::string_view name) const;
};

// Parses args[first..]. Stops at the first problem, which is recorded in the result.
Options ParseOptions(const std::vector<std::string>& args, const OptionNames& names, std::size_t first = 0);

}  // namespace platform::cmdline
