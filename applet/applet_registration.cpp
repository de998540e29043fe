#include "applet/applet_registration.h"

#include <utility>
#include <vector>

#include "applet/applet_ids.h"
#include "platform/codepage/codepage.h"
#include "platform/com/guid.h"
#include "platform/registrar/registrar.h"
#include "platform/registry/registry.h"

namespace applet {

namespace com = platform::com;
namespace reg = platform::registry;

// The text of resources/fennick.rgs, generated into the build at configure time.
extern const char* const kRegistrarScriptText;

namespace {

struct LibraryInterface {
    const com::IID& iid;
    const char16_t* help;
    const com::CLSID& proxy;
};

const LibraryInterface kInterfaces[] = {
    {IID_ICorvaneToolbarApplet, kInterfaceHelp, CLSID_PSOAInterface},
    {DIID__ICorvaneToolbarAppletEvents, kEventsHelp, CLSID_PSDispatch},
};

std::u16string LibraryKey() { return u"TypeLib\\" + com::GuidToU16String(LIBID_FennickActiveX); }
std::u16string LibraryVersionKey() { return LibraryKey() + u"\\" + kTypeLibraryVersion; }
std::u16string InterfaceKey(const com::IID& iid) { return u"Interface\\" + com::GuidToU16String(iid); }

std::u16string PathText(const std::filesystem::path& path) { return platform::codepage::Utf8ToUtf16(path.string()); }

reg::Status WriteKey(reg::Transaction& tx, std::u16string_view path, std::u16string_view text) {
    const reg::Status status = tx.CreateKey(reg::Root::ClassesRoot, path);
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
    const std::u16string libid = com::GuidToU16String(LIBID_FennickActiveX);
    const std::u16string version = LibraryVersionKey();
    std::vector<std::pair<std::u16string, std::u16string>> keys = {
        {version, kTypeLibraryHelp},
        {version + u"\\0\\win32", module},
        {version + u"\\FLAGS", u"0"},
        {version + u"\\HELPDIR", PathText(modulePath.parent_path())},
    };
    for (const LibraryInterface& each : kInterfaces) {
        const std::u16string iface = InterfaceKey(each.iid);
        const std::u16string proxy = com::GuidToU16String(each.proxy);
        keys.insert(keys.end(), {{iface, each.help},
                                 {iface + u"\\ProxyStubClsid", proxy},
                                 {iface + u"\\ProxyStubClsid32", proxy},
                                 {iface + u"\\TypeLib", libid}});
    }
    const reg::Status status = reg::RunTransaction([&](reg::Transaction& tx) {
        for (const auto& [path, text] : keys) {
            if (const reg::Status written = WriteKey(tx, path, text); written != reg::kSuccess) {
                return written;
            }
        }
        for (const LibraryInterface& each : kInterfaces) {
            const reg::Status written = tx.SetValue(reg::Root::ClassesRoot, InterfaceKey(each.iid) + u"\\TypeLib",
                                                    u"Version", reg::Value::String(kTypeLibraryVersion));
            if (written != reg::kSuccess) {
                return written;
            }
        }
        return reg::kSuccess;
    });
    return status == reg::kSuccess ? com::S_OK : com::SELFREG_E_TYPELIB;
}

com::HRESULT UnregisterTypeLibrary() {
    const reg::Status status = reg::RunTransaction([](reg::Transaction& tx) {
        std::vector<std::u16string> paths = {LibraryVersionKey()};
        for (const LibraryInterface& each : kInterfaces) {
            paths.push_back(InterfaceKey(each.iid));
        }
        for (const std::u16string& path : paths) {
            const reg::Status gone = tx.DeleteKey(reg::Root::ClassesRoot, path);
            if (gone != reg::kSuccess && gone != reg::kFileNotFound) {
                return gone;
            }
        }
        // The library's key goes with its last version; one of another build stays.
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
    platform::registrar::Registrar registrar;
    registrar.AddReplacement(u"MODULE", PathText(modulePath));
    const com::HRESULT scripted = registrar.StringUnregister(RegistrarScript());
    if (com::Failed(scripted)) {
        return scripted;
    }
    return UnregisterTypeLibrary();
}

}  // namespace applet
