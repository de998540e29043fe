/*
 * Checks the registry entries that registering the band module writes and that unregistering
 * removes. The tests compare whole-hive dumps from Dump against tables of expected keys, so any
 * extra or missing key or value fails. Machine-hive dumps drop everything under Software\Classes,
 * because the classes root is stored there and is checked on its own. Unregistering must leave the
 * shared parent keys, clear the user's toolbar value, and keep any other version of the type
 * library.
 */
#include "band/module_registration.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/band/registry_dump.h"

namespace reg = platform::registry;
namespace com = platform::com;
using bandtest::Dump;
using bandtest::KeyDump;

namespace {

// The library path is written as the in-process server and as the type-library file, and its
// folder becomes HELPDIR.
constexpr char kModule[] = "/opt/relaystrip/lib/librelaystrip.so";
constexpr char kClsid[] = "{669695BC-A811-4A9D-8CDF-BA8C795F261C}";
constexpr char kLibid[] = "{3277CD27-4001-4EF8-9D96-C6CA745AC2F9}";
constexpr char kIid[] = "{38493F7F-2922-4C6C-9A9A-8DA2C940D0EE}";
constexpr char kDualProxy[] = "{00020424-0000-0000-C000-000000000046}";

// Joins up to three C strings, for building key paths.
std::string S(const char* a, const char* b = "", const char* c = "") { return std::string(a) + b + c; }

// An empty value name stands for the key's default value. CLSID, TypeLib and Interface appear with
// no values because a dump lists every key along each path.
KeyDump ExpectedClassesRoot() {
    const std::string clsid = S("CLSID\\", kClsid);
    const std::string lib = S("TypeLib\\", kLibid);
    const std::string iface = S("Interface\\", kIid);
    return {
        {"REVoz.REVozBand.1", {{"", "REVozBand"}}},
        {"REVoz.REVozBand.1\\CLSID", {{"", kClsid}}},
        {"REVoz.REVozBand", {{"", "REVozBand"}}},
        {"REVoz.REVozBand\\CLSID", {{"", kClsid}}},
        {"REVoz.REVozBand\\CurVer", {{"", "REVoz.REVozBand.1"}}},
        {"CLSID", {}},
        {clsid, {{"", "Corvane Toolbar"}}},
        {clsid + "\\ProgID", {{"", "REVoz.REVozBand.1"}}},
        {clsid + "\\VersionIndependentProgID", {{"", "REVoz.REVozBand"}}},
        {clsid + "\\InprocServer32", {{"", kModule}, {"ThreadingModel", "Apartment"}}},
        {clsid + "\\TypeLib", {{"", kLibid}}},
        {"TypeLib", {}},
        {lib, {}},
        {lib + "\\1.0", {{"", "revoz 1.0 Type Library"}}},
        {lib + "\\1.0\\0", {}},
        {lib + "\\1.0\\0\\win32", {{"", kModule}}},
        {lib + "\\1.0\\FLAGS", {{"", "0"}}},
        {lib + "\\1.0\\HELPDIR", {{"", "/opt/relaystrip/lib"}}},
        {"Interface", {}},
        {iface, {{"", "IkbbarBand Interface"}}},
        {iface + "\\ProxyStubClsid", {{"", kDualProxy}}},
        {iface + "\\ProxyStubClsid32", {{"", kDualProxy}}},
        {iface + "\\TypeLib", {{"", kLibid}, {"Version", "1.0"}}},
    };
}

// These are the parent keys of the browser's Toolbar key, none of them holding values; registering
// adds one value to the last key, and unregistering must leave the whole chain.
const KeyDump kToolbarChain = {
    {"Software", {}},
    {"Software\\Microsoft", {}},
    {"Software\\Microsoft\\Internet Explorer", {}},
    {"Software\\Microsoft\\Internet Explorer\\Toolbar", {}},
};

TEST(ModuleRegistration, WritesTheClassTheToolbarValueAndTheTypeLibrary) {
    bandtest::ScopedHives hives;
    ASSERT_EQ(band::RegisterModule(kModule), com::S_OK);
    EXPECT_EQ(Dump(reg::Root::ClassesRoot), ExpectedClassesRoot());
    KeyDump machine = kToolbarChain;
    // The value is named by the class ID and holds the band's display name.
    machine["Software\\Microsoft\\Internet Explorer\\Toolbar"] = {{kClsid, "Corvane Toolbar"}};
    // HKCR shares the machine hive; its keys sit under Software\Classes there.
    KeyDump machineOwn = Dump(reg::Root::LocalMachine);
    // Removing the classes subtree from the map leaves only the machine hive's own keys for the
    // comparison.
    std::erase_if(machineOwn, [](const auto& entry) { return entry.first.starts_with("Software\\Classes"); });
    EXPECT_EQ(machineOwn, machine);
}

TEST(ModuleRegistration, UnregisteringLeavesOnlyTheKeysMarkedToStay) {
    bandtest::ScopedHives hives;
    ASSERT_EQ(band::RegisterModule(kModule), com::S_OK);
    // The per-user toolbar value that the browser writes when the user shows the band.
    const std::u16string toolbarKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
    // Registering never writes this user-hive value, yet unregistering must remove it.
    ASSERT_EQ(reg::CreateKey(reg::Root::CurrentUser, toolbarKey), reg::kSuccess);
    ASSERT_EQ(reg::SetValue(reg::Root::CurrentUser, toolbarKey, u"{669695BC-A811-4A9D-8CDF-BA8C795F261C}",
                            reg::Value::Binary({1, 2})),
              reg::kSuccess);

    ASSERT_EQ(band::UnregisterModule(kModule), com::S_OK);
    // The three top-level keys survive emptied; only the module's own subkeys go.
    const KeyDump leftInRoot = {{"CLSID", {}}, {"TypeLib", {}}, {"Interface", {}}};
    EXPECT_EQ(Dump(reg::Root::ClassesRoot), leftInRoot);
    KeyDump machineOwn = Dump(reg::Root::LocalMachine);
    std::erase_if(machineOwn, [](const auto& entry) { return entry.first.starts_with("Software\\Classes"); });
    EXPECT_EQ(machineOwn, kToolbarChain);
    std::vector<reg::NamedValue> userValues;
    // An empty list means the class-ID value is gone from the user's Toolbar key.
    reg::EnumValues(reg::Root::CurrentUser, toolbarKey, userValues);
    EXPECT_TRUE(userValues.empty());
}

TEST(ModuleRegistration, UnregisteringWithoutThePerUserKeyOrAnyRegistrationSucceeds) {
    bandtest::ScopedHives hives;
    // Unregistering with nothing registered must still return S_OK, and so must a later
    // register-then-unregister round.
    EXPECT_EQ(band::UnregisterModule(kModule), com::S_OK);
    ASSERT_EQ(band::RegisterModule(kModule), com::S_OK);
    EXPECT_EQ(band::UnregisterModule(kModule), com::S_OK);
}

TEST(ModuleRegistration, TypeLibraryOfAnotherVersionStaysWhenOursGoes) {
    bandtest::ScopedHives hives;
    // Version 2.0 of the same library ID as kLibid must survive, while only the 1.0 key is
    // removed.
    const std::u16string other = u"TypeLib\\{3277CD27-4001-4EF8-9D96-C6CA745AC2F9}\\2.0";
    ASSERT_EQ(reg::CreateKey(reg::Root::ClassesRoot, other), reg::kSuccess);
    ASSERT_EQ(band::RegisterTypeLibrary(kModule), com::S_OK);
    ASSERT_EQ(band::UnregisterTypeLibrary(), com::S_OK);
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, other), reg::kSuccess);
    EXPECT_EQ(reg::KeyExists(reg::Root::ClassesRoot, u"TypeLib\\{3277CD27-4001-4EF8-9D96-C6CA745AC2F9}\\1.0"),
              reg::kFileNotFound);
}

}  // namespace
