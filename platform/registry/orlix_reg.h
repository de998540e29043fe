#pragma once

#include <ostream>
#include <string>
#include <vector>

// orlix-reg: the registry store from a terminal, in the manner of the platform's reg tool.
//
//   orlix-reg query  KEY [/v NAME | /ve] [/s]
//   orlix-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   orlix-reg delete KEY [/v NAME | /ve | /va] [/f]
//   orlix-reg export KEY [FILE] [/y]
//
// KEY is ROOT\path with ROOT one of HKCR, HKCU, HKLM, HKU or their long names. Texts are
// UTF-8 on the command line and in the output.
namespace platform::orlixreg {

// Runs one command (arguments without the program name); 0 on success, 1 on failure.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace platform::orlixreg
