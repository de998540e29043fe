/*
 * Loads band modules with dlopen and creates band objects through each module's exported class
 * factory. BandModules keeps one slot per module path, holding either the loaded module or the
 * error from its load attempt. UnloadAll erases the slots whose module can unload. The destructor
 * marks the rest KeepLoaded so their handles are not closed under objects that may still run.
 */
#include "host/band_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "platform/trace/trace.h"

namespace bandhost {

namespace com = platform::com;
namespace shell = platform::shell;

namespace {

// "0x" plus eight hex digits fits the 16-byte buffer with room for the terminator; for example, 1
// gives "0x00000001".
std::string HresultText(com::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// dlerror gives null when no error is pending.
std::string DlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

std::unique_ptr<BandModule> BandModule::Load(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    // Checked first so a missing file gets a plain message instead of the loader's text.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "module file is missing: " + path.string();
        return nullptr;
    }
    std::unique_ptr<BandModule> module(new BandModule);
    module->m_path = path;
    // Clears any pending error so that DlError reports this dlopen's failure.
    dlerror();
    // RTLD_NOW resolves every symbol at load, so unresolved imports fail here and not on a later
    // call. RTLD_LOCAL keeps the module's symbols from resolving other modules' references.
    module->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->m_handle == nullptr) {
        error = "module did not load: " + DlError();
        return nullptr;
    }
    module->m_getClassObject =
        reinterpret_cast<shell::DllGetClassObjectFunction>(dlsym(module->m_handle, shell::kDllGetClassObjectName));
    module->m_canUnloadNow =
        reinterpret_cast<shell::DllCanUnloadNowFunction>(dlsym(module->m_handle, shell::kDllCanUnloadNowName));
    // Both entry points are required, because GetClassObject and CanUnloadNow call them without a
    // null check.
    if (module->m_getClassObject == nullptr || module->m_canUnloadNow == nullptr) {
        error = std::string("module lacks the entry point ") +
                (module->m_getClassObject == nullptr ? shell::kDllGetClassObjectName : shell::kDllCanUnloadNowName) +
                ": " + path.string();
        return nullptr;  // the destructor unloads it again
    }
    return module;
}

BandModule::~BandModule() {
    if (m_handle != nullptr) {
        dlclose(m_handle);
    }
}

com::HRESULT BandModule::GetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) const {
    return m_getClassObject(clsid, iid, object);
}

bool BandModule::CanUnloadNow() const { return m_canUnloadNow() == com::S_OK; }

// Slots left after UnloadAll hold modules that refused to unload. KeepLoaded clears their handles,
// so the map's destruction does not dlclose them.
BandModules::~BandModules() {
    UnloadAll();
    for (auto& [path, slot] : m_modules) {
        if (slot.module) {
            slot.module->KeepLoaded();
        }
    }
}

shell::ComPtr<com::IUnknown> BandModules::CreateBand(const BandEntry& entry, std::string& error) {
    if (entry.module.empty()) {
        error = entry.problem;
        return nullptr;
    }
    // try_emplace adds a slot only the first time a path is seen, so Load runs once per path. A
    // failed load leaves its error in the slot, and later calls repeat it without retrying until
    // UnloadAll erases that slot.
    auto [at, inserted] = m_modules.try_emplace(entry.module);
    Slot& slot = at->second;
    if (inserted) {
        slot.module = BandModule::Load(entry.module, slot.error);
    }
    if (!slot.module) {
        error = "band " + com::GuidToString(entry.clsid) + ": " + slot.error;
        return nullptr;
    }
    shell::ComPtr<com::IClassFactory> factory;
    // A failed HRESULT and a success with no factory are both treated as failure.
    com::HRESULT hr = slot.module->GetClassObject(entry.clsid, com::IID_IClassFactory, factory.PutVoid());
    if (com::Failed(hr) || !factory) {
        error = "band " + com::GuidToString(entry.clsid) + ": DllGetClassObject failed with " + HresultText(hr);
        return nullptr;
    }
    shell::ComPtr<com::IUnknown> band;
    // No outer object is passed, so the band is created unaggregated and asked for its IUnknown.
    hr = factory->CreateInstance(nullptr, com::IID_IUnknown, band.PutVoid());
    if (com::Failed(hr) || !band) {
        error = "band " + com::GuidToString(entry.clsid) + ": CreateInstance failed with " + HresultText(hr);
        return nullptr;
    }
    return band;
}

int BandModules::UnloadAll() {
    int kept = 0;
    // Walks with the iterator erase returns, so removal does not break the loop. Slots whose load
    // failed have no module and are erased too, so a later CreateBand tries them again.
    for (auto at = m_modules.begin(); at != m_modules.end();) {
        BandModule* module = at->second.module.get();
        if (module != nullptr && !module->CanUnloadNow()) {
            platform::trace::Line("bandhost: module still in use, left loaded: " + module->Path().string());
            ++kept;
            ++at;
            continue;
        }
        at = m_modules.erase(at);
    }
    return kept;
}

// A path whose load failed has a slot but no module, and counts as not loaded.
bool BandModules::IsLoaded(const std::filesystem::path& module) const {
    auto at = m_modules.find(module);
    return at != m_modules.end() && at->second.module != nullptr;
}

}  // namespace bandhost
