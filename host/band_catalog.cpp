/*
 * Reads band entries from the registry. The machine hive's toolbar key lists class ids, and each
 * is resolved through the classes root to a title and an absolute module path. The per-user
 * toolbar key records whether each band is shown. An entry is returned even when no module is
 * usable, with the reason in problem and an empty module.
 */
#include "host/band_catalog.h"

#include <optional>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"

namespace bandhost {

namespace reg = platform::registry;
namespace com = platform::com;

namespace {

// Nothing when the value is missing or is not a string.
std::optional<std::u16string> StringValue(reg::Root root, std::u16string_view key, std::u16string_view name) {
    reg::Value value;
    if (reg::GetValue(root, key, name, value) != reg::kSuccess) {
        return std::nullopt;
    }
    return value.AsString();
}

// The module registered for a class, or the reason there is none.
void FindModule(BandEntry& entry) {
    const std::u16string clsidKey = u"CLSID\\" + com::GuidToU16String(entry.clsid);
    const std::string clsidText = com::GuidToString(entry.clsid);
    const auto path = StringValue(reg::Root::ClassesRoot, clsidKey + u"\\InprocServer32", u"");
    // A missing default value and an empty one both count as no module.
    if (!path || path->empty()) {
        entry.problem =
            "class " + clsidText + ": no module registered under HKCR\\CLSID\\" + clsidText + "\\InprocServer32";
        return;
    }
    std::filesystem::path module(platform::codepage::Utf16ToUtf8(*path));
    // A bare name would be looked up in the library search path and the current
    // folder; only a module named by its full path is loaded.
    if (!module.is_absolute()) {
        entry.problem = "class " + clsidText + ": module path is not absolute: " + module.string();
        return;
    }
    entry.module = std::move(module);
}

}  // namespace

// A toolbar key that cannot be enumerated gives an empty list. The title falls back from the
// toolbar value's own string, to the class key's default value, to the CLSID's text. Values not
// named by a CLSID are skipped.
std::vector<BandEntry> ReadBandCatalog() {
    std::vector<reg::NamedValue> values;
    std::vector<BandEntry> entries;
    if (reg::EnumValues(reg::Root::LocalMachine, kToolbarKey, values) != reg::kSuccess) {
        return entries;
    }
    for (const reg::NamedValue& value : values) {
        const auto clsid = com::ParseGuid(value.name);
        if (!clsid) {
            continue;
        }
        BandEntry entry;
        entry.clsid = *clsid;
        entry.title = value.value.AsString().value_or(std::u16string());
        if (entry.title.empty()) {
            entry.title = StringValue(reg::Root::ClassesRoot, u"CLSID\\" + com::GuidToU16String(*clsid), u"")
                              .value_or(std::u16string());
        }
        if (entry.title.empty()) {
            entry.title = com::GuidToU16String(*clsid);
        }
        FindModule(entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Unlike a catalog entry, the title stays empty when the class key has no default value.
BandEntry ReadClassEntry(const com::CLSID& clsid) {
    BandEntry entry;
    entry.clsid = clsid;
    entry.title = StringValue(reg::Root::ClassesRoot, u"CLSID\\" + com::GuidToU16String(clsid), u"")
                      .value_or(std::u16string());
    FindModule(entry);
    return entry;
}

// A missing value or failed read counts as shown. A value that is not a DWORD also counts as
// shown, and any nonzero DWORD is shown.
bool BandShownForUser(const com::CLSID& clsid) {
    reg::Value value;
    if (reg::GetValue(reg::Root::CurrentUser, kToolbarKey, com::GuidToU16String(clsid), value) != reg::kSuccess) {
        return true;
    }
    return value.AsDword().value_or(1) != 0;
}

// Creates the per-user toolbar key if needed, then writes 1 or 0; returns false if either step
// fails.
bool RememberBandShown(const com::CLSID& clsid, bool shown) {
    return reg::CreateKey(reg::Root::CurrentUser, kToolbarKey) == reg::kSuccess &&
           reg::SetValue(reg::Root::CurrentUser, kToolbarKey, com::GuidToU16String(clsid),
                         reg::Value::Dword(shown ? 1 : 0)) == reg::kSuccess;
}

}  // namespace bandhost
