#include "band/module_state.h"

namespace band {

platform::com::ModuleLockCount& ModuleLocks() {
    static platform::com::ModuleLockCount locks;
    return locks;
}

}  // namespace band
