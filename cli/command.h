#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace relaystrip::cli {

// What a command gets: its arguments (without the command name) and the three streams.
struct Context {
    std::vector<std::string> args;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool interactive = false;  // standard input is a terminal
};

using CommandFunction = int (*)(Context& context);

struct Command {
    std::string_view name;
    std::string_view usage;  // one line: "NAME ARGS - what it does"
    CommandFunction run;
};

// Each command file registers its commands with a static CommandRegistration; the cli
// objects are linked whole, so every registration runs before main.
class CommandRegistration {
public:
    explicit CommandRegistration(Command command);
};

const std::vector<Command>& RegisteredCommands();

// The whole program: dispatches args[0] to its command. Exit codes: the command's own,
// 2 for an unknown command or bad usage.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        bool interactive = false);

}  // namespace relaystrip::cli
