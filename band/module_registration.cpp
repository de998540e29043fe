#include "band/module_registration.h"

#include <vector>

#include "band/band_ids.h"
#include "platform/codepage/codepage.h"
#include "platform/com/guid.h"
#include "platform/registrar/registrar.h"
#include "platform/registrar/type_library.h"
#include "platform/registry/registry.h"

namespace band {

namespace com = platform::com;
namespace reg = platform::registry;

// The text of resources/relaystrip.rgs, generated into the build at configure time.
extern const char* const kRegistrarScriptText;

namespace {

constexpr std::u16string_view kUserToolbarKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";

std::u16string PathText(const std::filesystem::path& path) { return platform::codepage::Utf8ToUtf16(path.string()); }

const platform::registrar::TypeLibraryInterface kInterfaces[] = {
    {IID_IKBBarBand, kInterfaceHelp, CLSID_PSOAInterface},
};
const platform::registrar::TypeLibrary kTypeLibrary{LIBID_REVozLib, kTypeLibraryVersion, kTypeLibraryHelp, kInterfaces};

}  // namespace

const std::u16string& RegistrarScript() {
    static const std::u16string script = platform::codepage::Utf8ToUtf16(kRegistrarScriptText);
    return script;
}

com::HRESULT RegisterTypeLibrary(const std::filesystem::path& modulePath) {
    return platform::registrar::RegisterTypeLibrary(kTypeLibrary, modulePath);
}

com::HRESULT UnregisterTypeLibrary() { return platform::registrar::UnregisterTypeLibrary(kTypeLibrary); }

com::HRESULT RegisterModule(const std::filesystem::path& modulePath) {
    platform::registrar::Registrar registrar;
    registrar.AddReplacement(u"MODULE", PathText(modulePath));
    const com::HRESULT scripted = registrar.StringRegister(RegistrarScript());
    if (com::Failed(scripted)) {
        return scripted;
    }
    return RegisterTypeLibrary(modulePath);
}

com::HRESULT UnregisterModule(const std::filesystem::path& modulePath) {
    // Whether the key or the value was there does not matter.
    reg::DeleteValue(reg::Root::CurrentUser, kUserToolbarKey, com::GuidToU16String(CLSID_REVozBand));
    platform::registrar::Registrar registrar;
    registrar.AddReplacement(u"MODULE", PathText(modulePath));
    const com::HRESULT scripted = registrar.StringUnregister(RegistrarScript());
    if (com::Failed(scripted)) {
        return scripted;
    }
    return UnregisterTypeLibrary();
}

}  // namespace band
