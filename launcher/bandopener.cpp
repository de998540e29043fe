/*
 * Turns the bandopener command line into one request to open a window with band::CLSID_REVozBand.
 * It converts ADDRESS to UTF-16, connects an automation client and asks it for the window. Each
 * failure writes its reason to err and returns kNotOpened.
 */
#include "launcher/bandopener.h"

#include "band/band_ids.h"
#include "platform/automation/automation_client.h"
#include "platform/codepage/codepage.h"

namespace launcher {

int Run(const std::vector<std::string>& arguments, std::ostream& /*out*/, std::ostream& err) {
    // The program's name comes first, so three elements means two arguments; arguments[1] has to
    // be present but is never read.
    if (arguments.size() < 3) {
        err << "Usage: bandopener ARG ADDRESS\n"
               "Opens a bandhost window on ADDRESS with the toolbar shown (ARG is not read).\n";
        return kNotOpened;
    }
    const std::u16string address = platform::codepage::Utf8ToUtf16(arguments[2]);
    platform::automation::AutomationClient client;
    if (!client.Connect()) {
        err << "bandopener: " << client.ErrorText() << "\n";
        return kNotOpened;
    }
    std::string error;
    if (!platform::automation::OpenWindowWithBand(client, address, band::CLSID_REVozBand, error)) {
        err << "bandopener: " << error << "\n";
        return kNotOpened;
    }
    return kOpened;
}

}  // namespace launcher
