/*
 * Describes the applet's type library as two interfaces under one LIBID and version, and holds the
 * registrar script, which is converted from its built-in UTF-8 text to UTF-16. Registering and
 * unregistering pass the script and the type library together to the platform registrar for a
 * given module path.
 */
#include "applet/applet_registration.h"


#include "applet/applet_ids.h"
#include "platform/codepage/codepage.h"
#include "platform/com/module_kit.h"
#include "platform/registrar/module_registration.h"
#include "platform/registrar/type_library.h"

namespace applet {

namespace com = platform::com;

// The text of resources/fennick.rgs, generated into the build at configure time.
extern const char* const kRegistrarScriptText;

namespace {

// The dual interface is marshalled through CLSID_PSOAInterface and the events dispinterface
// through CLSID_PSDispatch.
const platform::registrar::TypeLibraryInterface kInterfaces[] = {
    {IID_ICorvaneToolbarApplet, kInterfaceHelp, com::CLSID_PSOAInterface},
    {DIID__ICorvaneToolbarAppletEvents, kEventsHelp, com::CLSID_PSDispatch},
};
const platform::registrar::TypeLibrary kTypeLibrary{LIBID_FennickActiveX, kTypeLibraryVersion, kTypeLibraryHelp,
                                                     kInterfaces};

}  // namespace

const std::u16string& RegistrarScript() {
    // A function-local static, so the conversion runs once, on the first call, and every later
    // call returns the same string.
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
    return platform::registrar::UnregisterModule({RegistrarScript(), kTypeLibrary}, modulePath);
}

}  // namespace applet
