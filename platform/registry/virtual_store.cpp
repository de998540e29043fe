/*
 * Routes each registry operation to the hive that holds its root and implements the per-user
 * virtual store for HKLM. Route begins the root's hive in the caller's HiveWork and, only for HKLM
 * on a read-only machine hive, also begins the user hive. Each Routed function then either calls
 * the matching Store function on that one hive or combines the machine hive with the copy kept in
 * the user hive under VirtualStorePath. In that second case writes and deletes act only on the
 * copy, lookups try the copy before the machine hive, and enumerations merge the two, the copy
 * winning on names that compare alike.
 */
#include "platform/registry/virtual_store.h"

#include <map>
#include <set>

#include "platform/registry/hive_store.h"

namespace platform::registry::detail {

namespace {

constexpr std::u16string_view kVirtualStoreKey = u"Software\\Classes\\VirtualStore\\MACHINE";
constexpr Root kUser = Root::CurrentUser;

// Begins the root's hive for the call. user is set (and the user hive begun as well) when
// the call must go through the virtual store: HKLM on a machine hive this user may only read.
Status Route(HiveWork& work, Root root, bool write, HiveConnection*& hive, HiveConnection*& user) {
    // Cleared first so every caller can test user == nullptr after a successful Route to choose
    // the direct path.
    user = nullptr;
    if (Status status = work.Hive(root, write, hive); status != kSuccess) {
        return status;
    }
    // Any other root, or an HKLM connection that is writable, uses only its own hive; otherwise
    // the user hive is begun too with the same write flag, and a failure opening it fails the
    // whole call.
    if (root != Root::LocalMachine || !hive->ReadOnly()) {
        return kSuccess;
    }
    return work.Hive(kUser, write, user);
}

bool Found(Status status) { return status == kSuccess; }
bool FoundOrMissing(Status status) { return status == kSuccess || status == kFileNotFound; }

}  // namespace

// Example: "SOFTWARE\X" becomes "Software\Classes\VirtualStore\MACHINE\SOFTWARE\X"; an empty path
// leaves a trailing backslash, which the store ignores, so it names the MACHINE key itself.
std::u16string VirtualStorePath(std::u16string_view machinePath) {
    std::u16string path(kVirtualStoreKey);
    path += u'\\';
    path += machinePath;
    return path;
}

Status RoutedCreateKey(HiveWork& work, Root root, std::u16string_view path) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    if (Status status = Route(work, root, true, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreCreateKey(*hive, root, path);
    }
    // A key the machine hive has already is there to be opened; nothing needs writing.
    Status inMachine = StoreKeyExists(*hive, root, path);
    // Any status other than kFileNotFound, success or a hive error alike, ends the call here; only
    // a key missing from the machine hive is created in the copy.
    if (inMachine != kFileNotFound) {
        return inMachine;
    }
    return StoreCreateKey(*user, kUser, VirtualStorePath(path));
}

Status RoutedKeyExists(HiveWork& work, Root root, std::u16string_view path) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    if (Status status = Route(work, root, false, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreKeyExists(*hive, root, path);
    }
    // The copy answers first and only its kFileNotFound falls through to the machine hive, so an
    // error reading the user hive is returned, not hidden.
    Status inCopy = StoreKeyExists(*user, kUser, VirtualStorePath(path));
    return inCopy == kFileNotFound ? StoreKeyExists(*hive, root, path) : inCopy;
}

Status RoutedDeleteKey(HiveWork& work, Root root, std::u16string_view path) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    if (Status status = Route(work, root, true, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreDeleteKey(*hive, root, path);
    }
    std::vector<std::u16string_view> segments;
    if (Status status = SplitPath(path, segments); status != kSuccess) {
        return status;
    }
    // An empty path (no segments after splitting) would otherwise map to the MACHINE key under
    // VirtualStore, and deleting that would remove every virtualized key at once.
    if (segments.empty()) {
        return kAccessDenied;  // the root key itself, as in the machine hive
    }
    // An existing copy is deleted with its subtree and that result returned; a machine key of the
    // same path, if any, stays and is seen again by later reads.
    Status inCopy = StoreDeleteKey(*user, kUser, VirtualStorePath(path));
    if (inCopy != kFileNotFound) {
        return inCopy;
    }
    // With no copy, a key the machine hive has cannot be removed, giving kAccessDenied; a key in
    // neither hive gives the machine hive's kFileNotFound.
    Status inMachine = StoreKeyExists(*hive, root, path);
    return Found(inMachine) ? kAccessDenied : inMachine;
}

Status RoutedEnumSubKeys(HiveWork& work, Root root, std::u16string_view path, std::vector<std::u16string>& names) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    // Cleared before routing so a failed call leaves the caller an empty list.
    names.clear();
    if (Status status = Route(work, root, false, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreEnumSubKeys(*hive, root, path, names);
    }
    std::vector<std::u16string> inCopy;
    std::vector<std::u16string> inMachine;
    Status copyStatus = StoreEnumSubKeys(*user, kUser, VirtualStorePath(path), inCopy);
    // A key missing on one side is allowed; any other failure is returned at once.
    if (!FoundOrMissing(copyStatus)) {
        return copyStatus;
    }
    Status machineStatus = StoreEnumSubKeys(*hive, root, path, inMachine);
    if (!FoundOrMissing(machineStatus)) {
        return machineStatus;
    }
    // kFileNotFound only when the key exists in neither hive.
    if (!Found(copyStatus) && !Found(machineStatus)) {
        return kFileNotFound;
    }
    // In the order the store lists keys (by folded name), each name once.
    std::map<std::u16string, std::u16string> merged;
    // The copy is listed first and emplace keeps the first entry for a folded name, so the copy's
    // spelling wins: copy {"Foo"} with machine {"FOO", "Bar"} gives the two names Foo and Bar.
    for (auto* list : {&inCopy, &inMachine}) {
        for (auto& name : *list) {
            merged.emplace(FoldedName(name), std::move(name));
        }
    }
    for (auto& entry : merged) {
        names.push_back(std::move(entry.second));
    }
    return kSuccess;
}

Status RoutedEnumValues(HiveWork& work, Root root, std::u16string_view path, std::vector<NamedValue>& values) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    values.clear();
    if (Status status = Route(work, root, false, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreEnumValues(*hive, root, path, values);
    }
    std::vector<NamedValue> inMachine;
    // The copy's values go straight into the output, which is why they come first in the result.
    Status copyStatus = StoreEnumValues(*user, kUser, VirtualStorePath(path), values);
    if (!FoundOrMissing(copyStatus)) {
        return copyStatus;
    }
    Status machineStatus = StoreEnumValues(*hive, root, path, inMachine);
    if (!FoundOrMissing(machineStatus)) {
        // The copy's values are already in the output, so they are removed to keep a failed call
        // from returning a partial list.
        values.clear();
        return machineStatus;
    }
    if (!Found(copyStatus) && !Found(machineStatus)) {
        return kFileNotFound;
    }
    // The copy's values first; a machine value of the same name is hidden behind it.
    std::set<std::u16string> shadowed;
    for (const auto& value : values) {
        shadowed.insert(FoldedName(value.name));
    }
    for (auto& value : inMachine) {
        // Example: copy {"Path"} and machine {"PATH", "Mode"} yield Path from the copy, then Mode;
        // the machine's PATH is left out.
        if (shadowed.count(FoldedName(value.name)) == 0) {
            values.push_back(std::move(value));
        }
    }
    return kSuccess;
}

Status RoutedSetValue(HiveWork& work, Root root, std::u16string_view path, std::u16string_view name,
                      const Value& value) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    if (Status status = Route(work, root, true, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreSetValue(*hive, root, path, name, value);
    }
    const std::u16string copyPath = VirtualStorePath(path);
    // The copy key has to exist before StoreSetValue, which needs an existing key.
    Status inCopy = StoreKeyExists(*user, kUser, copyPath);
    if (inCopy == kFileNotFound) {
        // The key exists only in the machine hive (or nowhere): the copy is made now.
        if (Status inMachine = StoreKeyExists(*hive, root, path); inMachine != kSuccess) {
            return inMachine;
        }
        // Only the key is created; the machine's other values stay in the machine hive and still
        // show through lookups and enumerations.
        inCopy = StoreCreateKey(*user, kUser, copyPath);
    }
    if (inCopy != kSuccess) {
        return inCopy;
    }
    return StoreSetValue(*user, kUser, copyPath, name, value);
}

Status RoutedGetValue(HiveWork& work, Root root, std::u16string_view path, std::u16string_view name, Value& value) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    if (Status status = Route(work, root, false, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreGetValue(*hive, root, path, name, value);
    }
    // kFileNotFound from the copy, whether its key or just the value is missing, falls back to the
    // machine hive; success or any other error is final.
    Status inCopy = StoreGetValue(*user, kUser, VirtualStorePath(path), name, value);
    return inCopy == kFileNotFound ? StoreGetValue(*hive, root, path, name, value) : inCopy;
}

Status RoutedDeleteValue(HiveWork& work, Root root, std::u16string_view path, std::u16string_view name) {
    HiveConnection* hive = nullptr;
    HiveConnection* user = nullptr;
    if (Status status = Route(work, root, true, hive, user); status != kSuccess) {
        return status;
    }
    if (user == nullptr) {
        return StoreDeleteValue(*hive, root, path, name);
    }
    Status inCopy = StoreDeleteValue(*user, kUser, VirtualStorePath(path), name);
    if (inCopy != kFileNotFound) {
        return inCopy;
    }
    // Only the machine hive has it, and this user may not change that hive.
    Value ignored;
    // The value is read only to learn whether it exists and its bytes are discarded; found gives
    // kAccessDenied, missing from both hives gives the machine's kFileNotFound.
    Status inMachine = StoreGetValue(*hive, root, path, name, ignored);
    return Found(inMachine) ? kAccessDenied : inMachine;
}

}  // namespace platform::registry::detail
