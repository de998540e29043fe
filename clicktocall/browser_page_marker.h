#pragma once

#include <memory>
#include <string_view>

#include "platform/shell/page_document.h"
#include "clicktocall/page_marker.h"
#include "platform/tasks/serial_queue.h"

class TextTable;

namespace platform::tasks {
class TaskRunner;
}
namespace platform::ui {
class UiDispatcher;
}

// What the band runs when the browser completes a document: its numbers marked without
// holding up the UI thread. The browser raises document-complete once for each frame's
// document and then for the page's, and each event's document is marked on its own. The
// document is read and written on the UI thread; the text work, which takes tens of
// milliseconds on a big page, runs on the marker's serial queue, so the documents of a
// page are worked on, and their links put in, in the order their events came. A
// document the browser dropped meanwhile (the user went on to another page) is not
// written.
namespace clicktocall {

class BrowserPageMarker {
public:
    // config must outlive the marker's tasks; the dispatcher runs the writes.
    BrowserPageMarker(platform::tasks::TaskRunner& runner, std::shared_ptr<platform::ui::UiDispatcher> dispatcher,
                      TextTable& config);

    // UI thread. Marks the document (a frame's or the page's) unless PageMarkingWanted
    // does not hold for the page's own address, topAddress.
    void MarkDocument(const std::shared_ptr<platform::shell::PageDocument>& document, std::u16string_view topAddress, bool click2Call);

private:
    std::shared_ptr<platform::ui::UiDispatcher> m_dispatcher;
    TextTable& m_config;
    platform::tasks::SerialQueue m_work;
};

}  // namespace clicktocall
