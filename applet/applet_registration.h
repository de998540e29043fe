#pragma once

#include <filesystem>
#include <string>

#include "platform/com/hresult.h"

// What the applet module's DllRegisterServer and DllUnregisterServer do, for a module at
// a given path, so that tests reach it without loading the module.
namespace applet {

// resources/fennick.rgs, built into the module.
const std::u16string& RegistrarScript();

// The script with %MODULE% = modulePath, then the type library: the first failing
// result, S_OK otherwise.
platform::com::HRESULT RegisterModule(const std::filesystem::path& modulePath);
// The script in unregister mode, then the type library's keys.
platform::com::HRESULT UnregisterModule(const std::filesystem::path& modulePath);

// HKCR TypeLib\{LIBID}\1.0 and Interface\{IID} of both interfaces, in one transaction.
platform::com::HRESULT RegisterTypeLibrary(const std::filesystem::path& modulePath);
platform::com::HRESULT UnregisterTypeLibrary();

}  // namespace applet
