#pragma once

#include <filesystem>
#include <span>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// The keys that register a module's type library, written as the platform writes them:
// HKCR TypeLib\{LIBID}\VERSION (help string, 0\win32 = the module, FLAGS, HELPDIR) and
// Interface\{IID} for each interface (help string, proxy/stub class, TypeLib with its
// Version). Used by every module that serves a type library.
namespace platform::registrar {

struct TypeLibraryInterface {
    const com::IID& iid;
    const char16_t* help;
    const com::CLSID& proxyStub;
};

struct TypeLibrary {
    const com::GUID& libid;
    const char16_t* version;  // "1.0"
    const char16_t* help;
    std::span<const TypeLibraryInterface> interfaces;
};

// One transaction; SELFREG_E_TYPELIB when a key could not be written.
com::HRESULT RegisterTypeLibrary(const TypeLibrary& library, const std::filesystem::path& modulePath);
// Removes this version's keys and the interfaces' keys; the library's own key goes with
// its last version. SELFREG_E_TYPELIB when a key could not be removed.
com::HRESULT UnregisterTypeLibrary(const TypeLibrary& library);

}  // namespace platform::registrar
