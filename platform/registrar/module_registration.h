#pragma once

#include <filesystem>
#include <string>

#include "platform/com/hresult.h"
#include "platform/registrar/type_library.h"

// A plugin module's own registration, as its DllRegisterServer/DllUnregisterServer do it:
// its registrar script with %MODULE% replaced by the module's path, then its type library.
namespace platform::registrar {

struct ModuleRegistration {
    const std::u16string& script;
    const TypeLibrary& typeLibrary;
};

// The script's keys, then the type library's; the first failure is returned.
com::HRESULT RegisterModule(const ModuleRegistration& registration, const std::filesystem::path& modulePath);
// The script's keys go, then the type library's; the first failure is returned.
com::HRESULT UnregisterModule(const ModuleRegistration& registration, const std::filesystem::path& modulePath);

}  // namespace platform::registrar
