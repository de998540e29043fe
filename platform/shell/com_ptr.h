#pragma once

#include <cstddef>
#include <utility>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace platform::shell {

// Holds one reference to a COM-style object and gives it back when it goes. Interfaces
// name their id as kIid, so As<T>() can ask for another interface of the same object.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own; the caller keeps its one.
    explicit ComPtr(T* object) : m_object(object) {
        if (m_object != nullptr) {
            m_object->AddRef();
        }
    }
    // Takes over a reference the caller already holds (one that QueryInterface or a
    // factory handed out).
    static ComPtr Attach(T* object) {
        ComPtr result;
        result.m_object = object;
        return result;
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() {
        if (T* object = std::exchange(m_object, nullptr)) {
            object->Release();
        }
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const ComPtr& other) const { return m_object == other.m_object; }

    // For the out-parameter of QueryInterface and factories: releases what is held first.
    void** PutVoid() {
        Reset();
        return reinterpret_cast<void**>(&m_object);
    }

    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> result;
        if (m_object != nullptr) {
            m_object->QueryInterface(U::kIid, result.PutVoid());
        }
        return result;
    }

    // Copies the reference into an out-parameter of the platform's form (void**).
    com::HRESULT CopyTo(void** out) const {
        if (out == nullptr) {
            return com::E_POINTER;
        }
        *out = m_object;
        if (m_object == nullptr) {
            return com::E_FAIL;
        }
        m_object->AddRef();
        return com::S_OK;
    }

private:
    T* m_object = nullptr;
};

}  // namespace platform::shell
