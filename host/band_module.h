#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "host/band_catalog.h"
#include "platform/com/unknown.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/module_entry_points.h"

// Band modules in this process: each loaded once (dlopen), asked for class factories,
// and unloaded at exit after it says it can be (dlclose, so its static clean-up runs).
namespace bandhost {

class BandModule {
public:
    // Nothing, with the reason in error, for a missing file, one that does not load or
    // one without DllGetClassObject and DllCanUnloadNow.
    static std::unique_ptr<BandModule> Load(const std::filesystem::path& path, std::string& error);
    ~BandModule();
    BandModule(const BandModule&) = delete;
    BandModule& operator=(const BandModule&) = delete;

    platform::com::HRESULT GetClassObject(const platform::com::CLSID& clsid, const platform::com::IID& iid,
                                          void** object) const;
    bool CanUnloadNow() const;
    // The module stays in the process when this object goes (its objects still run).
    void KeepLoaded() { m_handle = nullptr; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    BandModule() = default;

    std::filesystem::path m_path;
    void* m_handle = nullptr;
    platform::shell::DllGetClassObjectFunction m_getClassObject = nullptr;
    platform::shell::DllCanUnloadNowFunction m_canUnloadNow = nullptr;
};

class BandModules {
public:
    BandModules() = default;
    ~BandModules();
    BandModules(const BandModules&) = delete;
    BandModules& operator=(const BandModules&) = delete;

    // A new object of the entry's class (its IUnknown), or nothing with the reason in
    // error. A module that failed to load is not tried again in this process.
    platform::shell::ComPtr<platform::com::IUnknown> CreateBand(const BandEntry& entry, std::string& error);

    // Unloads every module that answers DllCanUnloadNow with S_OK. One that still has
    // objects alive stays loaded, since unloading would pull its code from under them;
    // returns how many stayed.
    int UnloadAll();

    bool IsLoaded(const std::filesystem::path& module) const;

private:
    struct Slot {
        std::unique_ptr<BandModule> module;
        std::string error;
    };
    std::map<std::filesystem::path, Slot> m_modules;
};

}  // namespace bandhost
