// The module's four entry points, its class factory and what runs when it is unloaded.
// Nothing runs at load: no setting, file or configuration is read before an entry point
// is called.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "band/band.h"
#include "band/band_dialogs.h"
#include "band/band_ids.h"
#include "band/module_cleanup.h"
#include "band/module_registration.h"
#include "band/module_state.h"
#include "config/text_table.h"
#include "contacts/address_book.h"
#include "platform/com/module_kit.h"
#include "platform/paths/paths.h"
#include "platform/shell/module_entry_points.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"
#include "service/account_context.h"
#include "toolbar/module_context.h"

namespace com = platform::com;

namespace {

std::filesystem::path ModulePath() { return com::ModuleFilePath(reinterpret_cast<const void*>(&ModulePath)); }

// Once loaded, the module stays until the process ends. Each thread that reads the
// registry through it keeps a connection whose destructor is code of the module: a
// module unmapped while such a thread lives leaves that destructor behind, and a
// clean-up run inside dlclose could not start a thread (the loader's lock is held).
// Nothing is read here: the loader is only told not to unmap the module.
struct StayLoaded {
    StayLoaded() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) != 0 && info.dli_fname != nullptr) {
            static_cast<void>(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
        }
    }
} g_stayLoaded;

// At process exit, on a thread of its own: the calling thread's registry connection is
// already destroyed by the time static objects go. This thread's ends with the thread.
void UnloadCleanup(TextTable& table) {
    band::UnloadCleanupContext context;
    context.appDataFolder = platform::paths::AppDataFolder();
    context.appDataDir = table.Get(u"Toolbar.appdata.dir");
    std::thread([&context] { band::RunUnloadCleanup(context); }).join();
}

std::atomic<bool> g_lifetimeStarted{false};

// Made at the first entry-point call, after the task runner and the text table, so it is
// destroyed before them: the workers are stopped and the clean-up still reads the table.
// The module context goes after the workers are stopped, since they work through it.
struct ModuleLifetime {
    ~ModuleLifetime() {
        platform::tasks::ModuleTaskRunner().Shutdown();
        UnloadCleanup(TextTable::Instance());
    }
    std::once_flag contextMade;
    std::unique_ptr<ModuleContext> context;
};

ModuleLifetime& StartLifetime() {
    platform::tasks::ModuleTaskRunner();
    TextTable::Instance();
    static ModuleLifetime lifetime;
    g_lifetimeStarted = true;
    return lifetime;
}

// What the module's bands share, made when the first band is asked for: a registration
// run needs none of it.
ModuleContext& BandModule() {
    ModuleLifetime& lifetime = StartLifetime();
    std::call_once(lifetime.contextMade, [&lifetime] {
        lifetime.context = std::make_unique<ModuleContext>(
            TextTable::Instance(), [] { return AccountContext::Process(); }, SharedAddressBook(),
            platform::tasks::ModuleTaskRunner(), std::make_shared<platform::ui::QtUiDispatcher>());
        ProvideModuleWindows(*lifetime.context);
    });
    return *lifetime.context;
}

// A module loaded and unloaded without any call still cleans up, with the built-in
// configuration, since nothing else was made.
struct UnloadWithoutCalls {
    ~UnloadWithoutCalls() {
        if (!g_lifetimeStarted) {
            TextTable builtIn;
            UnloadCleanup(builtIn);
        }
    }
} g_unloadWithoutCalls;

}  // namespace

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    // Only a request for the band makes the module's context; the factory is made for none other.
    ModuleContext* module = clsid == band::CLSID_REVozBand ? &BandModule() : nullptr;
    return com::ServeClassObject(clsid, band::CLSID_REVozBand, iid, object, band::ModuleLocks(),
                                 [module] { return new CKBBarBand(*module); });
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllCanUnloadNow() {
    StartLifetime();
    return band::ModuleCanUnload() ? com::S_OK : com::S_FALSE;
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllRegisterServer() {
    StartLifetime();
    return band::RegisterModule(ModulePath());
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllUnregisterServer() {
    StartLifetime();
    return band::UnregisterModule(ModulePath());
}
