#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// The four entry points a plugin module (a band, the page applet) exports with C
// linkage, as the host finds them with dlsym. A module defines them with these exact
// signatures and RELAYSTRIP_MODULE_EXPORT, so that a build with hidden symbols still
// exports them:
//
//   RELAYSTRIP_MODULE_EXPORT platform::com::HRESULT DllCanUnloadNow() { ... }
//
// DllGetClassObject hands out the class factory of a CLSID the module serves
// (CLASS_E_CLASSNOTAVAILABLE for others); DllCanUnloadNow answers S_OK only when no
// object of the module lives and no lock is held, else S_FALSE. The host asks it before
// unloading the module at exit; the module's static clean-up runs when it is unloaded.
//
// dlclose unloads a module only when nothing pins it in the process, and two things do:
// an exported STB_GNU_UNIQUE symbol (the inline statics of headers: compile the module
// with -fno-gnu-unique and link its static libraries with -Wl,--exclude-libs,ALL), and
// a thread_local with a destructor that the module set on a thread still running (the
// registry's per-thread connection cache, used on the UI thread, is one). A pinned
// module's static clean-up runs at process exit instead.
#define RELAYSTRIP_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
platform::com::HRESULT DllGetClassObject(const platform::com::CLSID& clsid, const platform::com::IID& iid,
                                         void** object);
platform::com::HRESULT DllCanUnloadNow();
platform::com::HRESULT DllRegisterServer();
platform::com::HRESULT DllUnregisterServer();
}

namespace platform::shell {

using DllGetClassObjectFunction = decltype(&::DllGetClassObject);
using DllCanUnloadNowFunction = decltype(&::DllCanUnloadNow);
using DllRegisterServerFunction = decltype(&::DllRegisterServer);
using DllUnregisterServerFunction = decltype(&::DllUnregisterServer);

inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNowName = "DllCanUnloadNow";
inline constexpr const char* kDllRegisterServerName = "DllRegisterServer";
inline constexpr const char* kDllUnregisterServerName = "DllUnregisterServer";

}  // namespace platform::shell
