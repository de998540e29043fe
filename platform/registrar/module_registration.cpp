/*
 * Registers or unregisters a plugin module in two steps. A Registrar whose %MODULE% is the
 * module's path runs the module's script first, and the type library is handled after it; a
 * failing script stops the run before the type library is touched.
 */
#include "platform/registrar/module_registration.h"

#include "platform/codepage/codepage.h"
#include "platform/registrar/registrar.h"

namespace platform::registrar {

namespace {

Registrar ForModule(const std::filesystem::path& modulePath) {
    Registrar registrar;
    // The path is converted from UTF-8 to UTF-16, and the name matches %MODULE% in any ASCII case.
    registrar.AddReplacement(u"MODULE", codepage::Utf8ToUtf16(modulePath.string()));
    return registrar;
}

}  // namespace

com::HRESULT RegisterModule(const ModuleRegistration& registration, const std::filesystem::path& modulePath) {
    const com::HRESULT scripted = ForModule(modulePath).StringRegister(registration.script);
    if (com::Failed(scripted)) {
        return scripted;
    }
    return RegisterTypeLibrary(registration.typeLibrary, modulePath);
}

com::HRESULT UnregisterModule(const ModuleRegistration& registration, const std::filesystem::path& modulePath) {
    const com::HRESULT scripted = ForModule(modulePath).StringUnregister(registration.script);
    if (com::Failed(scripted)) {
        return scripted;
    }
    return UnregisterTypeLibrary(registration.typeLibrary);
}

}  // namespace platform::registrar
