#pragma once

#include <atomic>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// The least of COM that plugins and host share: reference-counted interfaces found by
// interface id, and class factories. Interfaces are abstract classes with the same
// layout on both sides of a plugin boundary (one compiler, one ABI).
namespace platform::com {

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
public:
    static constexpr const IID& kIid = IID_IUnknown;
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects go through Release, never delete
};

class IClassFactory : public IUnknown {
public:
    static constexpr const IID& kIid = IID_IClassFactory;
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// A module's count of live objects and server locks; the module may unload at zero.
// The only value the system changes from several threads without a lock.
class ModuleLockCount {
public:
    long Lock() { return ++m_count; }
    long Unlock() { return --m_count; }
    long Count() const { return m_count.load(); }

private:
    std::atomic<long> m_count{0};
};

// Reference counting and QueryInterface for a class implementing the given interfaces
// (each derived from IUnknown and naming its id as kIid). An object starts with one
// reference, held by whoever created it, and deletes itself at the last Release.
template <class First, class... Rest>
class Implements : public First, public Rest... {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            Find<First, Rest...>(iid, object);
        }
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_references; }

    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    Implements() = default;
    virtual ~Implements() = default;

private:
    template <class Interface, class... More>
    void Find(const IID& iid, void** object) {
        if (iid == Interface::kIid) {
            *object = static_cast<Interface*>(this);
            return;
        }
        if constexpr (sizeof...(More) > 0) {
            Find<More...>(iid, object);
        }
    }

    std::atomic<ULONG> m_references{1};
};

}  // namespace platform::com
