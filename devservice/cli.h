#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The dev service's command line, callable in-process. Every command takes
// --db FILE; logins are given as the user types them ("912345678@domain").
//   serve --db FILE --listen 127.0.0.1:PORT [--tls-cert F --tls-key F] [--files DIR]
//         [--country-code +351] [--public]        PORT 0 picks a free port; the chosen
//                                                 address is printed first. Only
//                                                 loopback unless --public is given.
//   add-account --login LOGIN [--password P]      without --password: first line of input
//   import-contacts --login LOGIN --file BOOK     lines "nick;im;given;family;home;work"
//   set-version --current V --minimum V --url URL [--timestamp T]
//   set-fault [--login LOGIN] --fault none|refuse|500|empty|stall|close|trickle
//   set-mms-answer --login LOGIN --answer accept|refuse-200|refuse-500 [--reason R]
//   outbox                                        the stored SMS and MMS
//   make-certificate --cert F --key F             a throwaway self-signed pair
// Returns the exit code: 0 done, 1 failed, 2 wrong command line.
namespace devservice {

int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace devservice
