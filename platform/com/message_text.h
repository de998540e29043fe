#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace platform::com {

// The system's text for a result code, as its message table words it; empty for a code
// the system has no text for.
std::u16string SystemMessageText(HRESULT code);

}  // namespace platform::com
