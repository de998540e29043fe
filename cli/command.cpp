#include "cli/command.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace relaystrip::cli {

namespace {
std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

void PrintUsage(std::ostream& out) {
    out << "Usage: relaystrip-cli COMMAND [ARGS]\n\nCommands:\n";
    std::vector<Command> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& command : sorted) {
        out << "  " << command.usage << '\n';
    }
}
}  // namespace

CommandRegistration::CommandRegistration(Command command) { Registry().push_back(command); }

const std::vector<Command>& RegisteredCommands() { return Registry(); }

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        bool interactive) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    for (const Command& command : Registry()) {
        if (command.name == args[0]) {
            Context context{std::vector<std::string>(args.begin() + 1, args.end()), in, out, err, interactive};
            return command.run(context);
        }
    }
    err << "relaystrip-cli: unknown command '" << args[0] << "'\n";
    PrintUsage(err);
    return 2;
}

}  // namespace relaystrip::cli
