#pragma once

#include <filesystem>
#include <string>

#include "platform/com/hresult.h"

// What DllRegisterServer and DllUnregisterServer do, for a module at a given path, so
// that tests reach it without loading the module. Qt-free.
namespace band {

// The registrar script of the module (resources/relaystrip.rgs, built into the module).
const std::u16string& RegistrarScript();

// Runs the registrar script with %MODULE% = modulePath, then registers the type library:
// the first failing result, S_OK otherwise.
platform::com::HRESULT RegisterModule(const std::filesystem::path& modulePath);

// Deletes this user's toolbar value of the band (never a failure), runs the script in
// unregister mode, then removes the type library's keys.
platform::com::HRESULT UnregisterModule(const std::filesystem::path& modulePath);

// The type-library keys as the platform writes them: HKCR TypeLib\{LIBID}\1.0 and
// Interface\{IID}. Each is one registry transaction.
platform::com::HRESULT RegisterTypeLibrary(const std::filesystem::path& modulePath);
platform::com::HRESULT UnregisterTypeLibrary();

}  // namespace band
