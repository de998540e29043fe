#pragma once

#include <ostream>
#include <string>
#include <vector>

// The dev service's command line, callable in-process:
//   serve --db FILE --listen 127.0.0.1:PORT [--tls-cert F --tls-key F] [--files DIR]
//         [--country-code +351]
//   add-account --db FILE --login LOGIN --password PASSWORD
//   import-contacts --db FILE --login LOGIN --file BOOK   (lines: nick;im;given;family;home;work)
//   set-version --db FILE --current V --minimum V --url URL [--timestamp T]
//   set-fault --db FILE [--login LOGIN] --fault none|refuse|500|empty|stall|close|trickle
//   set-mms-answer --db FILE --login LOGIN --answer accept|refuse-200|refuse-500 [--reason R]
//   outbox --db FILE
//   make-certificate --cert F --key F
// Returns the exit code.
namespace devservice {

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace devservice
