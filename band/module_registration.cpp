/*
 * Describes the band's one interface and its type library, then hands that description and the
 * registrar script to the platform registrar for both directions. The script's UTF-8 text is
 * converted to UTF-16 once and reused. Before its scripted steps, unregistration deletes this
 * user's toolbar value, which is named by the band's class id in text form.
 */
#include "band/module_registration.h"


#include "band/band_ids.h"
#include "platform/codepage/codepage.h"
#include "platform/com/guid.h"
#include "platform/com/module_kit.h"
#include "platform/registrar/module_registration.h"
#include "platform/registrar/type_library.h"
#include "platform/registry/registry.h"

namespace band {

namespace com = platform::com;
namespace reg = platform::registry;

// The text of resources/relaystrip.rgs, generated into the build at configure time.
extern const char* const kRegistrarScriptText;

namespace {

// Per-user key; UnregisterModule deletes the value named after the band's class id here, and
// registration itself never writes it.
constexpr std::u16string_view kUserToolbarKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";

// Each entry pairs an interface id and help text with the class id passed for it to the registrar.
const platform::registrar::TypeLibraryInterface kInterfaces[] = {
    {IID_IKBBarBand, kInterfaceHelp, com::CLSID_PSOAInterface},
};
const platform::registrar::TypeLibrary kTypeLibrary{LIBID_REVozLib, kTypeLibraryVersion, kTypeLibraryHelp, kInterfaces};

}  // namespace

const std::u16string& RegistrarScript() {
    // A function-local static, so the conversion runs on the first call only and later calls
    // return the same string.
    static const std::u16string script = platform::codepage::Utf8ToUtf16(kRegistrarScriptText);
    return script;
}

com::HRESULT RegisterTypeLibrary(const std::filesystem::path& modulePath) {
    return platform::registrar::RegisterTypeLibrary(kTypeLibrary, modulePath);
}

com::HRESULT UnregisterTypeLibrary() { return platform::registrar::UnregisterTypeLibrary(kTypeLibrary); }

com::HRESULT RegisterModule(const std::filesystem::path& modulePath) {
    return platform::registrar::RegisterModule({RegistrarScript(), kTypeLibrary}, modulePath);
}

com::HRESULT UnregisterModule(const std::filesystem::path& modulePath) {
    // Whether the key or the value was there does not matter.
    reg::DeleteValue(reg::Root::CurrentUser, kUserToolbarKey, com::GuidToU16String(CLSID_REVozBand));
    // The result of the value deletion above is ignored; only the registrar's result is returned.
    return platform::registrar::UnregisterModule({RegistrarScript(), kTypeLibrary}, modulePath);
}

}  // namespace band
