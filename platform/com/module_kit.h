#pragma once

#include <filesystem>
#include <utility>

#include "platform/com/unknown.h"

// What every plugin module of the system (the band, the page applet) needs for its entry
// points: where its file is, a class factory that counts as a module lock, and the body of
// DllGetClassObject for a module that serves one class.
namespace platform::com {

// {00020424-0000-0000-C000-000000000046}: the proxy the platform names for every dual
// interface of a registered type library.
inline constexpr CLSID CLSID_PSOAInterface = {
    0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020420-0000-0000-C000-000000000046}: the proxy it names for dispatch-only interfaces.
inline constexpr CLSID CLSID_PSDispatch = {
    0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The absolute path of the loaded file that holds `addressInModule` (a function of the
// module); empty when the loader does not know it.
std::filesystem::path ModuleFilePath(const void* addressInModule);

// Holds one module lock for as long as it lives.
class ModuleLock {
public:
    explicit ModuleLock(ModuleLockCount& locks) : m_locks(locks) { m_locks.Lock(); }
    ~ModuleLock() { m_locks.Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;

private:
    ModuleLockCount& m_locks;
};

// A module's class factory. While it lives the module may not unload; `make` returns a
// new object holding one reference, which CreateInstance hands over as the asked
// interface.
template <class Make>
class ClassFactory final : public Implements<IClassFactory> {
public:
    ClassFactory(ModuleLockCount& locks, Make make) : m_locks(locks), m_lock(locks), m_make(std::move(make)) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto* made = m_make();
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }

    HRESULT LockServer(bool lock) override {
        lock ? m_locks.Lock() : m_locks.Unlock();
        return S_OK;
    }

private:
    ~ClassFactory() override = default;

    ModuleLockCount& m_locks;
    ModuleLock m_lock;
    Make m_make;
};

// DllGetClassObject of a module serving the one class `served`: its factory for that
// class, CLASS_E_CLASSNOTAVAILABLE for any other.
template <class Make>
HRESULT ServeClassObject(const CLSID& asked, const CLSID& served, const IID& iid, void** object,
                         ModuleLockCount& locks, Make make) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (asked != served) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new ClassFactory<Make>(locks, std::move(make));
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

}  // namespace platform::com
