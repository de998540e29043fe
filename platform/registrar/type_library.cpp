/*
 * Turns a type library description into HKCR key paths, each paired with its default text, and
 * writes them all inside one registry transaction. Unregistering deletes the version key and each
 * interface key in a transaction, then the library key once no version is left under it. Any
 * failing registry status from either function is reported as SELFREG_E_TYPELIB.
 */
#include "platform/registrar/type_library.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"

namespace platform::registrar {

namespace reg = platform::registry;

namespace {

std::u16string LibraryKey(const TypeLibrary& library) { return u"TypeLib\\" + com::GuidToU16String(library.libid); }
// For example, version "1.0" gives TypeLib\{LIBID}\1.0.
std::u16string LibraryVersionKey(const TypeLibrary& library) {
    return LibraryKey(library) + u"\\" + library.version;
}
std::u16string InterfaceKey(const com::IID& iid) { return u"Interface\\" + com::GuidToU16String(iid); }

// The path's narrow string is taken as UTF-8.
std::u16string PathText(const std::filesystem::path& path) { return codepage::Utf8ToUtf16(path.string()); }

// One key with its default value, made with its parents.
reg::Status WriteKey(reg::Transaction& tx, std::u16string_view path, std::u16string_view text) {
    const reg::Status status = tx.CreateKey(reg::Root::ClassesRoot, path);
    if (status != reg::kSuccess) {
        return status;
    }
    return tx.SetValue(reg::Root::ClassesRoot, path, u"", reg::Value::String(text));
}

}  // namespace

com::HRESULT RegisterTypeLibrary(const TypeLibrary& library, const std::filesystem::path& modulePath) {
    const std::u16string libid = com::GuidToU16String(library.libid);
    const std::u16string version = LibraryVersionKey(library);
    // Every entry becomes a key whose default value is the paired text; FLAGS is always "0".
    std::vector<std::pair<std::u16string, std::u16string>> keys = {
        {version, library.help},
        {version + u"\\0\\win32", PathText(modulePath)},
        {version + u"\\FLAGS", u"0"},
        {version + u"\\HELPDIR", PathText(modulePath.parent_path())},
    };
    for (const TypeLibraryInterface& each : library.interfaces) {
        const std::u16string iface = InterfaceKey(each.iid);
        const std::u16string proxy = com::GuidToU16String(each.proxyStub);
        // Each interface adds four keys. ProxyStubClsid and ProxyStubClsid32 get the same GUID,
        // and TypeLib holds the LIBID as its default value.
        keys.insert(keys.end(), {{iface, each.help},
                                 {iface + u"\\ProxyStubClsid", proxy},
                                 {iface + u"\\ProxyStubClsid32", proxy},
                                 {iface + u"\\TypeLib", libid}});
    }
    const reg::Status status = reg::RunTransaction([&](reg::Transaction& tx) {
        for (const auto& [path, text] : keys) {
            // The first key that fails ends the transaction with its status, and later keys are
            // not written.
            if (const reg::Status written = WriteKey(tx, path, text); written != reg::kSuccess) {
                return written;
            }
        }
        // Runs after the first loop has created each Interface\{IID}\TypeLib key, then adds its
        // named Version value.
        for (const TypeLibraryInterface& each : library.interfaces) {
            const reg::Status written = tx.SetValue(reg::Root::ClassesRoot, InterfaceKey(each.iid) + u"\\TypeLib",
                                                    u"Version", reg::Value::String(library.version));
            if (written != reg::kSuccess) {
                return written;
            }
        }
        return reg::kSuccess;
    });
    return status == reg::kSuccess ? com::S_OK : com::SELFREG_E_TYPELIB;
}

com::HRESULT UnregisterTypeLibrary(const TypeLibrary& library) {
    const reg::Status status = reg::RunTransaction([&](reg::Transaction& tx) {
        // Only this version's key is deleted here; TypeLib\{LIBID} itself is handled below.
        std::vector<std::u16string> paths = {LibraryVersionKey(library)};
        for (const TypeLibraryInterface& each : library.interfaces) {
            paths.push_back(InterfaceKey(each.iid));
        }
        for (const std::u16string& path : paths) {
            const reg::Status gone = tx.DeleteKey(reg::Root::ClassesRoot, path);
            // A key that is already missing counts as removed, so unregistering twice still
            // succeeds.
            if (gone != reg::kSuccess && gone != reg::kFileNotFound) {
                return gone;
            }
        }
        // The library's key goes with its last version; a version registered by another
        // build stays.
        std::vector<std::u16string> versions;
        // If the enumeration fails, the library key stays and the call still succeeds. Removing
        // 1.0 while 2.0 remains finds one subkey and keeps the key.
        if (tx.EnumSubKeys(reg::Root::ClassesRoot, LibraryKey(library), versions) == reg::kSuccess &&
            versions.empty()) {
            return tx.DeleteKey(reg::Root::ClassesRoot, LibraryKey(library));
        }
        return reg::kSuccess;
    });
    return status == reg::kSuccess ? com::S_OK : com::SELFREG_E_TYPELIB;
}

}  // namespace platform::registrar
