#pragma once

#include "platform/com/module_kit.h"

// The module's count of live objects (band objects, class factories) and server locks.
namespace band {

platform::com::ModuleLockCount& ModuleLocks();

// DllCanUnloadNow's answer: no band object, class factory or server lock lives, and no
// worker of the module's task runner is still running.
bool ModuleCanUnload();

// Holds one module lock for as long as it lives.
class ModuleLock : public platform::com::ModuleLock {
public:
    ModuleLock() : platform::com::ModuleLock(ModuleLocks()) {}
};

}  // namespace band
