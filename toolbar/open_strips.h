#pragma once

#include <QPointer>
#include <vector>

class CKBToolBarCtrl;

// The process-wide list of open strips and the update lock. UI thread only: every strip
// lives there, and workers never look at other strips.
namespace toolbar {

// A strip adds itself when it is constructed; its entry becomes empty when it is
// destroyed and is never removed, so positions in the list stay stable.
void AddOpenStrip(CKBToolBarCtrl* strip);
// The list as it is, empty entries included.
const std::vector<QPointer<CKBToolBarCtrl>>& OpenStrips();
// The strips of the list that have a window (are built and not destroyed).
std::vector<CKBToolBarCtrl*> LiveStrips();

// Set once a mandatory update was found: every logo then leads to the update page.
bool UpdateLocked();
void SetUpdateLocked();

}  // namespace toolbar
