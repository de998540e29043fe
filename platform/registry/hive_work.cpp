#include "platform/registry/hive_work.h"

#include <algorithm>

namespace platform::registry::detail {

HiveWork::~HiveWork() {
    // Reached with hives still begun only when the unit's body threw.
    Finish(false);
}

Status HiveWork::Hive(Root root, bool write, HiveConnection*& hive) {
    Status status = kSuccess;
    hive = HiveConnection::ForLocation(LocateHive(root), status);
    if (hive == nullptr) {
        return status;
    }
    if (std::find(m_hives.begin(), m_hives.end(), hive) != m_hives.end()) {
        return kSuccess;
    }
    if (hive->InTransaction()) {
        return kAccessDenied;  // held by another unit of this thread
    }
    // BEGIN IMMEDIATE makes a writer wait for another process's writer instead of failing
    // halfway; on a hive that cannot be written it would fail outright.
    bool immediate = (write || m_forWriting) && !hive->ReadOnly();
    if (Status begun = hive->Exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN"); begun != kSuccess) {
        return begun;
    }
    m_hives.push_back(hive);
    return kSuccess;
}

Status HiveWork::Finish(bool commit) {
    Status result = kSuccess;
    for (HiveConnection* hive : m_hives) {
        if (commit && result == kSuccess) {
            if (Status committed = hive->Exec("COMMIT"); committed != kSuccess) {
                hive->Exec("ROLLBACK");
                result = committed;
            }
        } else {
            hive->Exec("ROLLBACK");
        }
    }
    m_hives.clear();
    return result;
}

}  // namespace platform::registry::detail
