#pragma once

#include <ostream>
#include <string>
#include <vector>

// orlix-regmodule: registers or unregisters a plugin module the way the platform's
// registration program does, by loading it and calling its DllRegisterServer or
// DllUnregisterServer.
namespace regtool {

// Exit codes of RunRegModule.
inline constexpr int kRegModuleSucceeded = 0;
inline constexpr int kRegModuleUsage = 1;
inline constexpr int kRegModuleNotLoaded = 2;     // missing file, not a library, no entry point
inline constexpr int kRegModuleEntryFailed = 3;   // the entry point returned a failure

// arguments without the program name: [/u] MODULE.
int RunRegModule(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace regtool
