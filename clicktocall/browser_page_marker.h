#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clicktocall/page_marker.h"
#include "platform/shell/page_document.h"

class TextTable;

namespace platform::tasks {
class TaskRunner;
}
namespace platform::ui {
class UiDispatcher;
}

// What the band runs when the browser completes a page: the numbers of every frame's
// document, then of the top document, marked without holding up the UI thread. The
// documents are read and written on the UI thread; the text work, which takes tens of
// milliseconds on a big page, runs on a worker, and the links are put into the
// documents, where their numbers stand, in document order by one call posted to the UI
// thread. A document the browser dropped
// meanwhile (the user went on to another page) is not written.
//
// The browser raises document-complete for each frame and then for the page, and the
// band marks the whole page at each; a document whose marking is still under way is
// passed over, so the page is marked once.
namespace clicktocall {

class BrowserPageMarker {
public:
    // config must outlive the marker's tasks; the dispatcher runs the writes.
    BrowserPageMarker(platform::tasks::TaskRunner& runner, std::shared_ptr<platform::ui::UiDispatcher> dispatcher,
                      TextTable& config);

    // UI thread. Nothing happens unless PageMarkingWanted holds for the top document's
    // address.
    void MarkPage(const std::shared_ptr<platform::shell::PageDocument>& top, bool click2Call);

private:
    using DocumentSet = std::set<std::weak_ptr<platform::shell::PageDocument>, std::owner_less<>>;

    platform::tasks::TaskRunner& m_runner;
    std::shared_ptr<platform::ui::UiDispatcher> m_dispatcher;
    TextTable& m_config;
    // The documents whose marking is under way. Read and changed on the UI thread only;
    // the worker merely carries it to the write.
    std::shared_ptr<DocumentSet> m_underWay = std::make_shared<DocumentSet>();
};

}  // namespace clicktocall
