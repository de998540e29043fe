#pragma once

#include <string_view>

// Debug output: one line to standard error, only when RELAYSTRIP_DEBUG is set.
// Never hand it a password or a credential token.
namespace platform::trace {

bool Enabled();
void Line(std::string_view text);
void Line(std::u16string_view text);

}  // namespace platform::trace
