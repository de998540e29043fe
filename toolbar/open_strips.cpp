/*
 * Keeps one process-wide list of strips as guarded pointers, so entries of destroyed strips read
 * as null. It also holds a flag that nothing in this file ever clears once it is set.
 */
#include "toolbar/open_strips.h"

#include <atomic>

#include "toolbar/toolbar_ctrl.h"

namespace toolbar {

namespace {
// A function-local static, so the list is built on first use rather than during static
// initialisation.
std::vector<QPointer<CKBToolBarCtrl>>& List() {
    static std::vector<QPointer<CKBToolBarCtrl>> list;
    return list;
}
std::atomic<bool> g_updateLocked{false};
}  // namespace

void AddOpenStrip(CKBToolBarCtrl* strip) { List().emplace_back(strip); }

const std::vector<QPointer<CKBToolBarCtrl>>& OpenStrips() { return List(); }

std::vector<CKBToolBarCtrl*> LiveStrips() {
    std::vector<CKBToolBarCtrl*> live;
    for (const auto& entry : List()) {
        // Skips entries whose strip is destroyed and strips that report they are not yet built.
        if (!entry.isNull() && entry->Built()) {
            live.push_back(entry.data());
        }
    }
    return live;
}

bool UpdateLocked() { return g_updateLocked.load(); }
void SetUpdateLocked() { g_updateLocked.store(true); }

}  // namespace toolbar
