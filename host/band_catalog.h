#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"

// Which bands a browser window shows, found in the registry as the original browser
// found them: the values under HKLM "Software\Microsoft\Internet Explorer\Toolbar" are
// named by band CLSIDs, and HKCR "CLSID\{...}\InprocServer32" names each band's module.
namespace bandhost {

inline constexpr std::u16string_view kToolbarKey = u"Software\\Microsoft\\Internet Explorer\\Toolbar";

struct BandEntry {
    platform::com::CLSID clsid;
    std::u16string title;          // for the Toolbars menu
    std::filesystem::path module;  // absolute; empty when no usable module is registered
    std::string problem;           // why the band cannot be loaded, for the trace
};

// In the order the values are stored; values whose name is not a CLSID are left out.
std::vector<BandEntry> ReadBandCatalog();

// The module registered for any class (the page applet's, say), found as a band's is.
BandEntry ReadClassEntry(const platform::com::CLSID& clsid);

// Whether the user left the band shown (the Toolbars menu), kept per user under HKCU
// kToolbarKey as a value named by the CLSID: 0 hidden, 1 shown. No value means shown;
// the band's unregistration deletes the value.
bool BandShownForUser(const platform::com::CLSID& clsid);
// False when the hive could not be written.
bool RememberBandShown(const platform::com::CLSID& clsid, bool shown);

}  // namespace bandhost
