// The applet module's four entry points and its class factory. Nothing runs at load.
#include <filesystem>

#include "applet/applet_ids.h"
#include "applet/applet_registration.h"
#include "applet/corvane_toolbar_applet.h"
#include "platform/com/module_kit.h"
#include "platform/shell/module_entry_points.h"
#include "platform/tasks/task_runner.h"

namespace com = platform::com;

namespace {

std::filesystem::path ModulePath() { return com::ModuleFilePath(reinterpret_cast<const void*>(&ModulePath)); }

// Made after the task runner, so destroyed before it: the workers that still send a page
// message or ask for a window are stopped and joined before the module goes.
struct ModuleLifetime {
    ~ModuleLifetime() { platform::tasks::ModuleTaskRunner().Shutdown(); }
};

void StartLifetime() {
    platform::tasks::ModuleTaskRunner();
    static ModuleLifetime lifetime;
}

// Made after the lifetime, so closed before the runner shuts down.
platform::tasks::SerialQueue& PageMessages() {
    static platform::tasks::SerialQueue queue(platform::tasks::ModuleTaskRunner(), "page message");
    return queue;
}

}  // namespace

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    if (clsid == applet::CLSID_CorvaneToolbarApplet) {
        StartLifetime();
    }
    return com::ServeClassObject(clsid, applet::CLSID_CorvaneToolbarApplet, iid, object, applet::ModuleLocks(), [] {
        return new applet::CCorvaneToolbarApplet(platform::tasks::ModuleTaskRunner(), PageMessages());
    });
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllCanUnloadNow() {
    StartLifetime();
    const bool idle = applet::ModuleLocks().Count() == 0 && !platform::tasks::ModuleTaskRunner().Busy();
    return idle ? com::S_OK : com::S_FALSE;
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllRegisterServer() { return applet::RegisterModule(ModulePath()); }

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllUnregisterServer() { return applet::UnregisterModule(ModulePath()); }
