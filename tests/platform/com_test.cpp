/*
 * Exercises the COM-style layer: GUID parsing and printing, HRESULT helpers and their system
 * texts, reference-counted objects handed out by a class factory, and the module lock count under
 * concurrent use. ICounter and Counter form a minimal interface and implementation, and
 * CounterFactory creates Counters on request. Every Counter bumps a caller-owned int when
 * destroyed, so the tests can see exactly which Release frees an object and can confirm that a
 * failed creation leaves nothing alive.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/message_text.h"
#include "platform/com/unknown.h"

namespace com = platform::com;

namespace {

// {9A3F1C22-5B7E-4D08-A1C3-6E2F0B9D4C17}
constexpr com::IID kIidCounter = {0x9A3F1C22, 0x5B7E, 0x4D08, {0xA1, 0xC3, 0x6E, 0x2F, 0x0B, 0x9D, 0x4C, 0x17}};

// A one-method interface whose kIid ties it to the GUID that the tests query for.
class ICounter : public com::IUnknown {
public:
    static constexpr const com::IID& kIid = kIidCounter;
    virtual int Next() = 0;

protected:
    // Protected and non-virtual, so nothing can delete an object through an ICounter pointer;
    // lifetime goes through Release.
    ~ICounter() = default;
};

class Counter final : public com::Implements<ICounter> {
public:
    // m_destroyed is held by reference, so the int must outlive every Counter made with it.
    explicit Counter(int& destroyed) : m_destroyed(destroyed) {}
    ~Counter() override { ++m_destroyed; }
    // Pre-increment, so the first call returns 1.
    int Next() override { return ++m_value; }

private:
    int& m_destroyed;
    int m_value = 0;
};

class CounterFactory final : public com::Implements<com::IClassFactory> {
public:
    CounterFactory(com::ModuleLockCount& locks, int& destroyed) : m_locks(locks), m_destroyed(destroyed) {}
    // The factory's own reference is dropped right after the query, so a successful query leaves
    // the caller with the only reference, and a failed one destroys the new Counter, as the
    // failing call in the test shows by raising destroyed to 1.
    com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override {
        if (outer != nullptr) {
            return com::CLASS_E_NOAGGREGATION;
        }
        auto* counter = new Counter(m_destroyed);
        com::HRESULT hr = counter->QueryInterface(iid, object);
        counter->Release();
        return hr;
    }
    // Only forwards to the shared lock count; the factory keeps no count of its own.
    com::HRESULT LockServer(bool lock) override {
        lock ? m_locks.Lock() : m_locks.Unlock();
        return com::S_OK;
    }

private:
    com::ModuleLockCount& m_locks;
    int& m_destroyed;
};

}  // namespace

// Parsing accepts either letter case but needs braces, hyphens in place, exact group lengths, hex
// digits only and nothing after the closing brace; each bad string breaks one of these.
TEST(Guid, ParsesEitherCaseAndPrintsUpperCaseInBraces) {
    auto guid = com::ParseGuid("{9a3f1c22-5b7e-4d08-a1c3-6e2f0b9d4c17}");
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(*guid, kIidCounter);
    EXPECT_EQ(com::GuidToString(*guid), "{9A3F1C22-5B7E-4D08-A1C3-6E2F0B9D4C17}");
    EXPECT_EQ(com::GuidToU16String(com::IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(com::ParseGuid(u"{00000000-0000-0000-C000-000000000046}"), com::IID_IUnknown);

    for (const char* bad : {"", "9A3F1C22-5B7E-4D08-A1C3-6E2F0B9D4C17", "{9A3F1C22-5B7E-4D08-A1C3-6E2F0B9D4C1}",
                            "{9A3F1C22-5B7E-4D08-A1C3-6E2F0B9D4C17", "{9A3F1C22-5B7E-4D08-A1C36E2F0B9D4C17X}",
                            "{9A3F1C2G-5B7E-4D08-A1C3-6E2F0B9D4C17}", "{9A3F1C22-5B7E-4D08-A1C3-6E2F0B9D4C17}x"}) {
        EXPECT_EQ(com::ParseGuid(bad), std::nullopt) << bad;
    }
}

// S_FALSE counts as success although it is not S_OK; Win32 code 5 maps to E_ACCESSDENIED and code
// 0 to S_OK.
TEST(Hresult, CodesAndTheirTexts) {
    EXPECT_TRUE(com::Succeeded(com::S_FALSE));
    EXPECT_TRUE(com::Failed(com::E_FAIL));
    EXPECT_EQ(static_cast<std::uint32_t>(com::DISP_E_EXCEPTION), 0x80020009u);
    EXPECT_EQ(com::HresultFromWin32(5), com::E_ACCESSDENIED);
    EXPECT_EQ(com::HresultFromWin32(0), com::S_OK);
    EXPECT_EQ(com::SystemMessageText(com::E_INVALIDARG), u"The parameter is incorrect.");
    // A code with no system text gives an empty string rather than an error.
    EXPECT_EQ(com::SystemMessageText(com::MakeHresult(0x80001234u)), u"");
}

TEST(ComObject, FactoryMakesObjectsFoundByInterfaceAndFreedAtLastRelease) {
    com::ModuleLockCount locks;
    int destroyed = 0;
    auto* factory = new CounterFactory(locks, destroyed);

    void* object = nullptr;
    // Any non-null outer object is refused, here the factory itself.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<com::IUnknown*>(factory), kIidCounter, &object),
              com::CLASS_E_NOAGGREGATION);
    // Counter does not offer IClassFactory, so the query fails, the out pointer stays null and the
    // temporary Counter is freed.
    EXPECT_EQ(factory->CreateInstance(nullptr, com::IID_IClassFactory, &object), com::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(destroyed, 1);

    ASSERT_EQ(factory->CreateInstance(nullptr, kIidCounter, &object), com::S_OK);
    auto* counter = static_cast<ICounter*>(object);
    EXPECT_EQ(counter->Next(), 1);
    void* unknown = nullptr;
    // Querying for IUnknown adds a second reference, so its Release returns 1 and the Counter's
    // own Release then reaches 0 and destroys it.
    ASSERT_EQ(counter->QueryInterface(com::IID_IUnknown, &unknown), com::S_OK);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(counter->QueryInterface(kIidCounter, nullptr), com::E_POINTER);
    EXPECT_EQ(static_cast<com::IUnknown*>(unknown)->Release(), 1u);
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(destroyed, 2);

    EXPECT_EQ(factory->LockServer(true), com::S_OK);
    EXPECT_EQ(locks.Count(), 1);
    EXPECT_EQ(factory->LockServer(false), com::S_OK);
    EXPECT_EQ(locks.Count(), 0);
    factory->Release();
}

// Each iteration leaves one net lock, so 4 threads times 10000 give exactly 40000; any lost update
// from unsynchronised counting would show a smaller number.
TEST(ModuleLockCount, CountsExactlyFromManyThreads) {
    com::ModuleLockCount locks;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                locks.Lock();
                locks.Unlock();
                locks.Lock();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(locks.Count(), 40000);
}
