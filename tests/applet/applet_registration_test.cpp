/*
 * Loads the built module with dlopen and calls its exported entry points through dlsym, the way a
 * host reaches them. ExpectedClassesRoot lists every key and value registration must leave under
 * the classes root; unregistration must remove all of them except the four top-level keys that
 * other registrations share, and a repeated unregistration must still succeed. The second test
 * checks that the module serves only the applet class and that DllCanUnloadNow answers S_FALSE
 * while a factory or an object it made is alive.
 */
#include "applet/applet_registration.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "applet/applet_ids.h"
#include "applet/corvane_toolbar_applet.h"
#include "platform/registry/registry.h"
#include "platform/shell/module_entry_points.h"
#include "tests/band/registry_dump.h"

namespace reg = platform::registry;
namespace com = platform::com;
namespace shell = platform::shell;
using bandtest::Dump;
using bandtest::KeyDump;

namespace {

constexpr char kClsid[] = "{AE6D587F-AA1D-462A-BB67-ADF36B479E84}";
constexpr char kLibid[] = "{1EE221BD-A327-4635-A182-936A1D43A836}";
constexpr char kIid[] = "{B18D0F01-F6F6-4988-B554-9594EEEE4615}";
constexpr char kEventsIid[] = "{202D99ED-D171-41B3-82F0-3C7F77FCC926}";
constexpr char kDualProxy[] = "{00020424-0000-0000-C000-000000000046}";
constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";
constexpr char kName[] = "CCorvaneToolbarApplet Object";
constexpr char kProgId[] = "FennickActiveX.CorvaneToolbarApplet.1";
constexpr char kIndependentProgId[] = "Relaystrip.CorvaneToolbar.ActiveX.CorvaneToolbarApplet";

// The module path fills InprocServer32 and the type library's win32 entry, with ", 1" appended for
// ToolboxBitmap32; HELPDIR is the module's folder, e.g. "/a/b/mod.so" gives "/a/b". An empty value
// map is a key that holds no values.
KeyDump ExpectedClassesRoot(const std::string& module) {
    const std::string clsid = std::string("CLSID\\") + kClsid;
    const std::string lib = std::string("TypeLib\\") + kLibid;
    const std::string iface = std::string("Interface\\") + kIid;
    const std::string events = std::string("Interface\\") + kEventsIid;
    const std::string folder = std::filesystem::path(module).parent_path().string();
    // Dump equality is exact, so any extra key or value written by registration fails the test as
    // surely as a missing one.
    return {
        {kProgId, {{"", kName}}},
        {std::string(kProgId) + "\\CLSID", {{"", kClsid}}},
        {kIndependentProgId, {{"", kName}}},
        {std::string(kIndependentProgId) + "\\CLSID", {{"", kClsid}}},
        {std::string(kIndependentProgId) + "\\CurVer", {{"", kProgId}}},
        {"CLSID", {}},
        {clsid, {{"", kName}, {"AppID", kLibid}}},
        {clsid + "\\ProgID", {{"", kProgId}}},
        {clsid + "\\VersionIndependentProgID", {{"", kIndependentProgId}}},
        {clsid + "\\InprocServer32", {{"", module}, {"ThreadingModel", "apartment"}}},
        {clsid + "\\Control", {}},
        {clsid + "\\ToolboxBitmap32", {{"", module + ", 1"}}},
        {clsid + "\\MiscStatus", {{"", "0"}}},
        {clsid + "\\MiscStatus\\1", {{"", "131473"}}},
        {clsid + "\\TypeLib", {{"", kLibid}}},
        {clsid + "\\Version", {{"", "1.0"}}},
        {"AppID", {}},
        {std::string("AppID\\") + kLibid, {{"", "FennickActiveX"}}},
        {"AppID\\FennickActiveX.DLL", {{"AppID", kLibid}}},
        {"TypeLib", {}},
        {lib, {}},
        {lib + "\\1.0", {{"", "FennickActiveX 1.0 Type Library"}}},
        {lib + "\\1.0\\0", {}},
        {lib + "\\1.0\\0\\win32", {{"", module}}},
        {lib + "\\1.0\\FLAGS", {{"", "0"}}},
        {lib + "\\1.0\\HELPDIR", {{"", folder}}},
        {"Interface", {}},
        {iface, {{"", "ICorvaneToolbarApplet Interface"}}},
        {iface + "\\ProxyStubClsid", {{"", kDualProxy}}},
        {iface + "\\ProxyStubClsid32", {{"", kDualProxy}}},
        {iface + "\\TypeLib", {{"", kLibid}, {"Version", "1.0"}}},
        {events, {{"", "_ICorvaneToolbarAppletEvents Interface"}}},
        {events + "\\ProxyStubClsid", {{"", kDispatchProxy}}},
        {events + "\\ProxyStubClsid32", {{"", kDispatchProxy}}},
        {events + "\\TypeLib", {{"", kLibid}, {"Version", "1.0"}}},
    };
}

// The built module, loaded as a host loads it.
class LoadedModule {
public:
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and dlerror explains
    // it; RTLD_LOCAL keeps the module's symbols out of the global lookup.
    LoadedModule() : m_handle(::dlopen(FENNICK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedModule() {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }
    template <class Function>
    Function Entry(const char* name) const {
        // Entry gives null both when the module did not load and when the symbol is absent, so
        // callers only check the result.
        return m_handle == nullptr ? nullptr : reinterpret_cast<Function>(::dlsym(m_handle, name));
    }
    bool Loaded() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

TEST(AppletRegistration, TheModuleWritesTheKeyTableAndRemovesAllButTheSharedRoots) {
    bandtest::ScopedHives hives;
    LoadedModule module;
    ASSERT_TRUE(module.Loaded()) << ::dlerror();
    const auto registerServer = module.Entry<shell::DllRegisterServerFunction>(shell::kDllRegisterServerName);
    const auto unregisterServer = module.Entry<shell::DllUnregisterServerFunction>(shell::kDllUnregisterServerName);
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);

    ASSERT_EQ(registerServer(), com::S_OK);
    EXPECT_EQ(Dump(reg::Root::ClassesRoot), ExpectedClassesRoot(FENNICK_MODULE_PATH));

    ASSERT_EQ(unregisterServer(), com::S_OK);
    // After unregistration only the shared roots remain, each without values.
    const KeyDump left = {{"CLSID", {}}, {"AppID", {}}, {"TypeLib", {}}, {"Interface", {}}};
    EXPECT_EQ(Dump(reg::Root::ClassesRoot), left);
    // A second unregistration finds nothing to remove and still succeeds.
    EXPECT_EQ(unregisterServer(), com::S_OK);
}

TEST(AppletRegistration, ServesOnlyTheAppletClassAndUnloadsWhenNothingLives) {
    LoadedModule module;
    ASSERT_TRUE(module.Loaded()) << ::dlerror();
    const auto getClassObject = module.Entry<shell::DllGetClassObjectFunction>(shell::kDllGetClassObjectName);
    const auto canUnload = module.Entry<shell::DllCanUnloadNowFunction>(shell::kDllCanUnloadNowName);
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);

    // {669695BC-A811-4A9D-8CDF-BA8C795F261C}: the band, which this module does not serve.
    const com::CLSID band = {0x669695BC, 0xA811, 0x4A9D, {0x8C, 0xDF, 0xBA, 0x8C, 0x79, 0x5F, 0x26, 0x1C}};
    void* object = nullptr;
    // For a class the module does not serve the call fails with CLASS_E_CLASSNOTAVAILABLE and
    // leaves the out pointer null.
    EXPECT_EQ(getClassObject(band, com::IID_IClassFactory, &object), com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(getClassObject(applet::CLSID_CorvaneToolbarApplet, com::IID_IClassFactory, &object), com::S_OK);
    auto* factory = static_cast<com::IClassFactory*>(object);
    // The module must stay loaded while the factory lives and, after the factory is released,
    // while the object it created lives; only when both are gone does canUnload answer S_OK.
    EXPECT_EQ(canUnload(), com::S_FALSE);
    void* created = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, applet::IID_ICorvaneToolbarApplet, &created), com::S_OK);
    factory->Release();
    EXPECT_EQ(canUnload(), com::S_FALSE);
    auto* control = static_cast<applet::ICorvaneToolbarApplet*>(created);
    std::vector<shell::DISPID> ids;
    // Resolving "SHOWBAR" through the created object shows the factory made the working applet and
    // that names match ignoring case.
    EXPECT_EQ(control->GetIDsOfNames({u"SHOWBAR"}, ids), com::S_OK);
    EXPECT_EQ(ids, std::vector<shell::DISPID>{applet::DISPID_ShowBar});
    control->Release();
    EXPECT_EQ(canUnload(), com::S_OK);
}

}  // namespace
