#pragma once

#include <functional>
#include <string>
#include <vector>

// HiveLoad: applies a registrar script to the registry, registering or unregistering,
// with %NAME% values given on the command line.
namespace regtool {

// Where a message goes: with console set, standard output; otherwise a message box
// captioned "HIVELOAD" (see ShowToolMessage in tool_message.h).
using ToolMessageSink = std::function<void(const std::u16string& text, bool console)>;

// Runs the tool on its arguments (without the program name); returns the exit code:
// 0 after success, 1 after the usage text, 2 after a registrar failure.
int RunHiveLoad(const std::vector<std::string>& arguments, const ToolMessageSink& show);

extern const char16_t* const kUsageText;
extern const char16_t* const kExceptionExplanation;

}  // namespace regtool
