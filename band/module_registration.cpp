#include "band/module_registration.h"

#include <vector>

#include "band/band_ids.h"
#include "platform/codepage/codepage.h"
#include "platform/com/guid.h"
#include "platform/registrar/registrar.h"
#include "platform/registry/registry.h"

namespace band {

namespace com = platform::com;
namespace reg = platform::registry;

// The text of resources/relaystrip.rgs, generated into the build at configure time.
extern const char* const kRegistrarScriptText;

namespace {

constexpr std::u16string_view kUserToolbarKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";

std::u16string LibraryKey() { return u"TypeLib\\" + com::GuidToU16String(LIBID_REVozLib); }
std::u16string LibraryVersionKey() { return LibraryKey() + u"\\" + kTypeLibraryVersion; }
std::u16string InterfaceKey() { return u"Interface\\" + com::GuidToU16String(IID_IKBBarBand); }

std::u16string PathText(const std::filesystem::path& path) { return platform::codepage::Utf8ToUtf16(path.string()); }

// One key with its default value, made with its parents.
reg::Status WriteKey(reg::Transaction& tx, std::u16string_view path, std::u16string_view text) {
    reg::Status status = tx.CreateKey(reg::Root::ClassesRoot, path);
    if (status != reg::kSuccess) {
        return status;
    }
    return tx.SetValue(reg::Root::ClassesRoot, path, u"", reg::Value::String(text));
}

}  // namespace

const std::u16string& RegistrarScript() {
    static const std::u16string script = platform::codepage::Utf8ToUtf16(kRegistrarScriptText);
    return script;
}

com::HRESULT RegisterTypeLibrary(const std::filesystem::path& modulePath) {
    const std::u16string module = PathText(modulePath);
    const std::u16string folder = PathText(modulePath.parent_path());
    const std::u16string libid = com::GuidToU16String(LIBID_REVozLib);
    const std::u16string proxy = com::GuidToU16String(CLSID_PSOAInterface);
    const std::u16string version = LibraryVersionKey();
    const std::u16string iface = InterfaceKey();
    const reg::Status status = reg::RunTransaction([&](reg::Transaction& tx) {
        const std::vector<std::pair<std::u16string, std::u16string>> keys = {
            {version, kTypeLibraryHelp},
            {version + u"\\0\\win32", module},
            {version + u"\\FLAGS", u"0"},
            {version + u"\\HELPDIR", folder},
            {iface, kInterfaceHelp},
            {iface + u"\\ProxyStubClsid", proxy},
            {iface + u"\\ProxyStubClsid32", proxy},
            {iface + u"\\TypeLib", libid},
        };
        for (const auto& [path, text] : keys) {
            if (reg::Status written = WriteKey(tx, path, text); written != reg::kSuccess) {
                return written;
            }
        }
        return tx.SetValue(reg::Root::ClassesRoot, iface + u"\\TypeLib", u"Version",
                           reg::Value::String(kTypeLibraryVersion));
    });
    return status == reg::kSuccess ? com::S_OK : com::SELFREG_E_TYPELIB;
}

com::HRESULT UnregisterTypeLibrary() {
    const reg::Status status = reg::RunTransaction([](reg::Transaction& tx) {
        for (const std::u16string& path : {LibraryVersionKey(), InterfaceKey()}) {
            const reg::Status gone = tx.DeleteKey(reg::Root::ClassesRoot, path);
            if (gone != reg::kSuccess && gone != reg::kFileNotFound) {
                return gone;
            }
        }
        // The library's key goes with its last version; a version registered by
        // another build stays.
        std::vector<std::u16string> versions;
        if (tx.EnumSubKeys(reg::Root::ClassesRoot, LibraryKey(), versions) == reg::kSuccess && versions.empty()) {
            return tx.DeleteKey(reg::Root::ClassesRoot, LibraryKey());
        }
        return reg::kSuccess;
    });
    return status == reg::kSuccess ? com::S_OK : com::SELFREG_E_TYPELIB;
}

com::HRESULT RegisterModule(const std::filesystem::path& modulePath) {
    platform::registrar::Registrar registrar;
    registrar.AddReplacement(u"MODULE", PathText(modulePath));
    const com::HRESULT scripted = registrar.StringRegister(RegistrarScript());
    if (com::Failed(scripted)) {
        return scripted;
    }
    return RegisterTypeLibrary(modulePath);
}

com::HRESULT UnregisterModule(const std::filesystem::path& modulePath) {
    // Whether the key or the value was there does not matter.
    reg::DeleteValue(reg::Root::CurrentUser, kUserToolbarKey, com::GuidToU16String(CLSID_REVozBand));
    platform::registrar::Registrar registrar;
    registrar.AddReplacement(u"MODULE", PathText(modulePath));
    const com::HRESULT scripted = registrar.StringUnregister(RegistrarScript());
    if (com::Failed(scripted)) {
        return scripted;
    }
    return UnregisterTypeLibrary();
}

}  // namespace band
