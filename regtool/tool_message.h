#pragma once

#include <cstdio>
#include <string>

namespace regtool {

// The tool's messages: with console set, the text and a line feed on standard output.
// Otherwise a desktop message box captioned "HIVELOAD" with an OK button when a display
// is there; with none (or when the box cannot be shown) the text goes to standard error.
void ShowToolMessage(const std::u16string& text, bool console);

// The pieces of it, for tests.
bool DisplayAvailable();
void WriteLine(std::FILE* stream, const std::u16string& text);

// Shows a modal box and returns once it is closed; false when it could not be shown.
// Implemented with Qt in the hiveload program, and as "never" where Qt is missing.
bool ShowDesktopMessageBox(const std::u16string& text, const std::u16string& caption);

}  // namespace regtool
