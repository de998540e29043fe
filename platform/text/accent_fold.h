#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The accented vowels of Portuguese and Spanish replaced by the plain letter with its
// case (à á ã â -> a, Ì Í Î -> I, ...); every other character ("ç" too) stays. The MMS
// text is sent folded, and the address-book searches compare folded texts.
std::u16string AccentFold(std::u16string_view text);

}  // namespace platform::text
