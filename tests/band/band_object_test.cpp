/*
 * Tests the desk band object on its own and the real module's unload answer. NewBand builds a band
 * on a test module context and hands back only its IDeskBand pointer. The tests check which
 * interfaces it answers, its fixed answers before any site is set, and how GetBandInfo fills a
 * DESKBANDINFO from the compact setting and the mask. The module test, built only when a module
 * path is defined, loads the library and follows its unload answer through a factory and a band.
 */
#include "band/band.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "band/band_ids.h"
#include "config/registry_key.h"
#include "platform/registry/registry.h"
#include "platform/shell/module_entry_points.h"
#include "tests/band/band_test_module.h"
#include "tests/band/registry_dump.h"

namespace com = platform::com;
namespace shell = platform::shell;
namespace reg = platform::registry;

namespace {

// The band is queried for IDeskBand and the creating reference is then released, so the returned
// pointer holds the object alone; if the query failed the result is empty.
shell::ComPtr<shell::IDeskBand> NewBand(ModuleContext& module) {
    auto* band = new CKBBarBand(module);
    shell::ComPtr<shell::IDeskBand> deskBand;
    band->QueryInterface(shell::IID_IDeskBand, deskBand.PutVoid());
    band->Release();
    return deskBand;
}

// Each supported query is checked to succeed and its extra reference is released; each refused
// query must also clear the out pointer.
TEST(BandObject, AnswersExactlyItsFiveInterfacesAndIUnknown) {
    bandtest::BandTestModule module;
    auto band = NewBand(module.context);
    for (const com::IID& iid : {com::IID_IUnknown, shell::IID_IObjectWithSite, shell::IID_IInputObject,
                                shell::IID_IDeskBand, shell::IID_IOleWindow, shell::IID_IDockingWindow}) {
        void* object = nullptr;
        EXPECT_EQ(band->QueryInterface(iid, &object), com::S_OK) << com::GuidToString(iid);
        // Balances the reference QueryInterface added so the band can go when the test ends.
        static_cast<com::IUnknown*>(object)->Release();
    }
    for (const com::IID& iid : {shell::IID_IDispatch, band::IID_IKBBarBand, shell::DIID_DWebBrowserEvents2}) {
        // Preset to a non-null value so the test sees whether a refused query writes null back.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(band->QueryInterface(iid, &object), com::E_NOINTERFACE) << com::GuidToString(iid);
        EXPECT_EQ(object, nullptr);
    }
}

// Before any site or window exists, GetSite fails and nulls its output, while GetWindow succeeds
// and reports a null window.
TEST(BandObject, WithoutSiteOrWindowTheFixedAnswersHold) {
    bandtest::BandTestModule module;
    auto band = NewBand(module.context);
    auto withSite = band.As<shell::IObjectWithSite>();
    void* site = reinterpret_cast<void*>(1);
    EXPECT_EQ(withSite->GetSite(com::IID_IUnknown, &site), com::E_FAIL);
    EXPECT_EQ(site, nullptr);
    shell::HWND window = reinterpret_cast<shell::HWND>(1);
    EXPECT_EQ(band->GetWindow(&window), com::S_OK);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(band->ContextSensitiveHelp(true), com::E_NOTIMPL);
    EXPECT_EQ(band->ResizeBorderDW(nullptr, nullptr, false), com::E_NOTIMPL);
    EXPECT_EQ(band->ShowDW(true), com::S_OK);
    EXPECT_EQ(band->CloseDW(0), com::S_OK);
    EXPECT_EQ(band.As<shell::IInputObject>()->HasFocusIO(), com::S_FALSE);
    // A site that has no window cannot hold the band.
    EXPECT_EQ(withSite->SetSite(band.Get()), com::E_FAIL);
    // Clearing the site succeeds even when none was ever set.
    EXPECT_EQ(withSite->SetSite(nullptr), com::S_OK);
}

// One registry state for the compact setting, with the minimum width the band is expected to
// report for it.
struct CompactCase {
    const char* name;
    const char16_t* appCompact;  // none: no value
    bool settingsKey;
    std::int32_t minWidth;
};

TEST(BandObject, BandInfoFollowsTheCompactSettingAndTheMask) {
    // Only the text true, in any letter case, gives the narrow minimum of 25; "1", "false", a
    // missing value and a missing key all give 1600.
    const CompactCase cases[] = {
        {"true", u"true", true, 25},   {"TRUE", u"TRUE", true, 25},       {"1", u"1", true, 1600},
        {"false", u"false", true, 1600}, {"missing value", nullptr, true, 1600}, {"missing key", nullptr, false, 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry state is set up before the module and band exist, and each case gets its
        // own.
        bandtest::ScopedHives hives;
        const std::u16string key = u"SOFTWARE\\Orlix-Software\\Relaystrip";
        if (c.settingsKey) {
            ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, key), reg::kSuccess);
        }
        if (c.appCompact != nullptr) {
            ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, key, u"AppCompact", reg::Value::String(c.appCompact)),
                      reg::kSuccess);
        }
        bandtest::BandTestModule module;
    auto band = NewBand(module.context);
        shell::DESKBANDINFO info;
        // Asks for more bits than the band fills; the band must hand back a narrowed mask, and the
        // next test checks this bit by bit.
        info.dwMask = 0x7F;
        info.wszTitle = u"old";
        ASSERT_EQ(band->GetBandInfo(3, shell::DBIF_VIEWMODE_NORMAL, &info), com::S_OK);
        EXPECT_EQ(info.ptMinSize.x, c.minWidth);
        EXPECT_EQ(info.ptMinSize.y, 29);
        EXPECT_EQ(info.ptMaxSize.x, -1);
        EXPECT_EQ(info.ptMaxSize.y, 29);
        EXPECT_EQ(info.ptIntegral.x, 1);
        EXPECT_EQ(info.ptIntegral.y, 1);
        EXPECT_EQ(info.ptActual.x, 200);
        EXPECT_EQ(info.ptActual.y, 29);
        // The title given in is cleared, not kept.
        EXPECT_TRUE(info.wszTitle.empty());
        EXPECT_EQ(info.dwModeFlags, shell::DBIMF_VARIABLEHEIGHT);
        EXPECT_EQ(info.dwMask, 0x3Fu);
    }
}

// Each field is preset to a marker value and a single mask bit is asked for; only the field for
// that bit may change.
TEST(BandObject, BandInfoFillsOnlyWhatTheMaskAsksFor) {
    bandtest::ScopedHives hives;
    bandtest::BandTestModule module;
    auto band = NewBand(module.context);
    const std::uint32_t bits[] = {shell::DBIM_MINSIZE, shell::DBIM_MAXSIZE,   shell::DBIM_INTEGRAL,
                                  shell::DBIM_ACTUAL,  shell::DBIM_TITLE,     shell::DBIM_MODEFLAGS,
                                  shell::DBIM_BKCOLOR};
    for (std::uint32_t bit : bits) {
        SCOPED_TRACE(bit);
        shell::DESKBANDINFO info;
        const shell::POINTL untouched{-7, -7};
        // The x of each point is the marker the checks below look for.
        info.ptMinSize = info.ptMaxSize = info.ptIntegral = info.ptActual = untouched;
        info.wszTitle = u"old";
        info.dwModeFlags = 0xFF;
        info.crBkgnd = 0x123456;
        info.dwMask = bit;
        ASSERT_EQ(band->GetBandInfo(0, 0, &info), com::S_OK);
        EXPECT_EQ(info.ptMinSize.x != -7, bit == shell::DBIM_MINSIZE);
        EXPECT_EQ(info.ptMaxSize.x != -7, bit == shell::DBIM_MAXSIZE);
        EXPECT_EQ(info.ptIntegral.x != -7, bit == shell::DBIM_INTEGRAL);
        EXPECT_EQ(info.ptActual.x != -7, bit == shell::DBIM_ACTUAL);
        EXPECT_EQ(info.wszTitle.empty(), bit == shell::DBIM_TITLE);
        EXPECT_EQ(info.dwModeFlags != 0xFF, bit == shell::DBIM_MODEFLAGS);
        // The background colour is never written, even when its bit is the one asked for.
        EXPECT_EQ(info.crBkgnd, 0x123456u);
        // The background-colour bit is cleared from the returned mask; any other single bit comes
        // back unchanged.
        EXPECT_EQ(info.dwMask, bit == shell::DBIM_BKCOLOR ? 0u : bit);
    }
    // A null info pointer is refused instead of being written through.
    EXPECT_EQ(band->GetBandInfo(0, 0, nullptr), com::E_INVALIDARG);
}

#ifdef RELAYSTRIP_MODULE_PATH
// A fresh module can unload; a live factory or a live band created by it holds the module, and
// only once both are released may it unload again.
TEST(BandModule, CanUnloadOnlyWhenNoBandOrFactoryLives) {
    bandtest::ScopedHives hives;
    void* module = ::dlopen(RELAYSTRIP_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // Both entry points are looked up by their exported names in the loaded library.
    auto getClass = reinterpret_cast<shell::DllGetClassObjectFunction>(::dlsym(module, shell::kDllGetClassObjectName));
    auto canUnload = reinterpret_cast<shell::DllCanUnloadNowFunction>(::dlsym(module, shell::kDllCanUnloadNowName));
    ASSERT_TRUE(getClass && canUnload);
    EXPECT_EQ(canUnload(), com::S_OK);

    void* object = nullptr;
    // An arbitrary class id, not the band's, which the module must refuse.
    const com::CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(getClass(other, com::IID_IClassFactory, &object), com::CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClass(band::CLSID_REVozBand, com::IID_IClassFactory, &object), com::S_OK);
    // Attach takes over the reference getClass returned without adding another.
    auto factory = shell::ComPtr<com::IClassFactory>::Attach(static_cast<com::IClassFactory*>(object));
    EXPECT_EQ(canUnload(), com::S_FALSE);
    shell::ComPtr<shell::IDeskBand> deskBand;
    ASSERT_EQ(factory->CreateInstance(nullptr, shell::IID_IDeskBand, deskBand.PutVoid()), com::S_OK);
    factory.Reset();
    // The factory is gone, but the band it made still keeps the module loaded.
    EXPECT_EQ(canUnload(), com::S_FALSE);
    deskBand.Reset();
    EXPECT_EQ(canUnload(), com::S_OK);
    ::dlclose(module);
}
#endif

}  // namespace
