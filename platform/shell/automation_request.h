#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"

// bandhost's automation, as the launcher and the page applet ask for a browser window
// with a band shown: requests travel on bandhost's local endpoint (platform/ipc, endpoint
// name kAutomationEndpointName), one request per connection, in the frame of the
// page-to-strip message. The answer is a number: for NewWindow the new window's number
// (0 when refused), for the others 1 when done and 0 when refused.
//
// Request texts, fields separated by "\n":
//   "NewWindow\n" ADDRESS      a new, hidden window loading ADDRESS (empty: none)
//   "Visible\n" WINDOW         shows the window and brings it forward
//   "ShowBand\n" WINDOW "\n" {CLSID}   shows the band of that class in the window
namespace platform::shell {

inline constexpr std::string_view kAutomationEndpointName = "bandhost";
inline constexpr std::size_t kMaxAutomationAddressLength = 8192;

struct AutomationRequest {
    enum class Kind { NewWindow, Visible, ShowBand };
    Kind kind = Kind::NewWindow;
    std::u16string address;    // NewWindow
    std::uint32_t window = 0;  // Visible, ShowBand
    com::CLSID band{};         // ShowBand
};

std::u16string FormatAutomationRequest(const AutomationRequest& request);

// Nothing for any text that is not exactly one of the forms above: an unknown or
// differently spelt command, a missing or extra field, a window number that is not
// decimal digits (or 0, or over 32 bits), a CLSID that does not parse, an address
// that is too long or holds control characters or spaces.
std::optional<AutomationRequest> ParseAutomationRequest(std::u16string_view text);

}  // namespace platform::shell
