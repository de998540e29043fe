// The applet module's four entry points and its class factory. Nothing runs at load.
#include <dlfcn.h>

#include <filesystem>

#include "applet/applet_ids.h"
#include "applet/applet_registration.h"
#include "applet/corvane_toolbar_applet.h"
#include "platform/shell/module_entry_points.h"
#include "platform/tasks/task_runner.h"

namespace com = platform::com;

namespace {

std::filesystem::path ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::filesystem::path(info.dli_fname) : path;
}

// Made after the task runner, so destroyed before it: the workers that still send a page
// message or ask for a window are stopped and joined before the module goes.
struct ModuleLifetime {
    ~ModuleLifetime() { platform::tasks::ModuleTaskRunner().Shutdown(); }
};

void StartLifetime() {
    platform::tasks::ModuleTaskRunner();
    static ModuleLifetime lifetime;
}

class CAppletClassFactory final : public com::Implements<com::IClassFactory> {
public:
    CAppletClassFactory() { applet::ModuleLocks().Lock(); }

    com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override {
        if (object == nullptr) {
            return com::E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return com::CLASS_E_NOAGGREGATION;
        }
        auto* control = new applet::CCorvaneToolbarApplet(platform::tasks::ModuleTaskRunner());
        const com::HRESULT hr = control->QueryInterface(iid, object);
        control->Release();
        return hr;
    }

    com::HRESULT LockServer(bool lock) override {
        lock ? applet::ModuleLocks().Lock() : applet::ModuleLocks().Unlock();
        return com::S_OK;
    }

private:
    ~CAppletClassFactory() override { applet::ModuleLocks().Unlock(); }
};

}  // namespace

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    if (object == nullptr) {
        return com::E_POINTER;
    }
    *object = nullptr;
    if (clsid != applet::CLSID_CorvaneToolbarApplet) {
        return com::CLASS_E_CLASSNOTAVAILABLE;
    }
    StartLifetime();
    auto* factory = new CAppletClassFactory;
    const com::HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllCanUnloadNow() {
    StartLifetime();
    const bool idle = applet::ModuleLocks().Count() == 0 && !platform::tasks::ModuleTaskRunner().Busy();
    return idle ? com::S_OK : com::S_FALSE;
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllRegisterServer() { return applet::RegisterModule(ModulePath()); }

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllUnregisterServer() { return applet::UnregisterModule(ModulePath()); }
