#include "regtool/tool_message.h"

namespace regtool {

// Built without Qt: there is no box to show, so the text goes to standard error.
bool ShowDesktopMessageBox(const std::u16string&, const std::u16string&) { return false; }

}  // namespace regtool
