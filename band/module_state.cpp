/*
 * Holds the module's single lock count; unloading is allowed only when the count is zero and no
 * worker is running.
 */
#include "band/module_state.h"

#include "platform/tasks/task_runner.h"

namespace band {

platform::com::ModuleLockCount& ModuleLocks() {
    static platform::com::ModuleLockCount locks;
    return locks;
}

bool ModuleCanUnload() { return ModuleLocks().Count() == 0 && !platform::tasks::ModuleTaskRunner().Busy(); }

}  // namespace band
