#include "devservice/cli.h"

namespace devservice {

int RunCommandLine(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "not yet\n";
    return 2;
}

}  // namespace devservice
