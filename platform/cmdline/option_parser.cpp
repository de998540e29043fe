/*
 * Sorts argument words into an Options value without throwing. ParseOptions walks args from first
 * and puts each word among the flags, the name/value pairs or the positionals, as the OptionNames
 * lists say. At the first bad word it stops and records both the error and the word. Value scans
 * the pairs from the back, and ValueOr builds on it.
 */
#include "platform/cmdline/option_parser.h"

#include <algorithm>

namespace platform::cmdline {

namespace {
bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

const std::string* Options::Value(std::string_view name) const {
    // Reverse scan, so "--port 1 --port 2" gives "2".
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (it->first == name) {
            return &it->second;
        }
    }
    return nullptr;
}

std::string Options::ValueOr(std::string_view name, std::string fallback) const {
    const std::string* value = Value(name);
    return value != nullptr ? *value : std::move(fallback);
}

bool Options::Flag(std::string_view name) const { return std::find(flags.begin(), flags.end(), name) != flags.end(); }

Options ParseOptions(const std::vector<std::string>& args, const OptionNames& names, std::size_t first) {
    Options options;
    // Returns a copy that keeps everything parsed before the bad word.
    auto fail = [&options](OptionError error, const std::string& word) {
        options.error = error;
        options.errorWord = word;
        return options;
    };
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "Starts with --"; a single-dash word such as "-x" is positional.
        if (arg.rfind("--", 0) != 0) {
            if (!names.positionalAllowed) {
                return fail(OptionError::UnexpectedWord, arg);
            }
            options.positional.push_back(arg);
            continue;
        }
        const std::string_view name = std::string_view(arg).substr(2);
        // A bare "--" yields an empty name and falls through to UnknownOption.
        if (!name.empty() && Contains(names.flags, name)) {
            options.flags.emplace_back(name);
        } else if (!name.empty() && Contains(names.values, name)) {
            if (i + 1 >= args.size()) {
                return fail(OptionError::MissingValue, arg);
            }
            // The next word is taken as the value even when it starts with "--": "--out --flag"
            // sets out to "--flag".
            options.values.emplace_back(std::string(name), args[++i]);
        } else {
            return fail(OptionError::UnknownOption, arg);
        }
    }
    return options;
}

}  // namespace platform::cmdline
