/*
 * Finds call-link placements in a browser document away from the UI thread and writes them in on
 * it. MarkDocument copies what the search needs out of the document on the UI thread and posts the
 * search to the serial queue. The queued task posts any placements to the dispatcher, which writes
 * them only while the document still exists. The worker reads the configuration by reference.
 */
#include "clicktocall/browser_page_marker.h"

#include <utility>
#include <vector>

#include "platform/tasks/task_runner.h"
#include "platform/ui/ui_dispatcher.h"

namespace clicktocall {

using platform::shell::CallLinkPlacement;
using platform::shell::PageDocument;

BrowserPageMarker::BrowserPageMarker(platform::tasks::TaskRunner& runner,
                                     std::shared_ptr<platform::ui::UiDispatcher> dispatcher, TextTable& config)
    : m_dispatcher(std::move(dispatcher)), m_config(config), m_work(runner, "page marking") {}

void BrowserPageMarker::MarkDocument(const std::shared_ptr<PageDocument>& document, std::u16string_view topAddress,
                                     bool click2Call) {
    if (!document || !PageMarkingWanted(topAddress, click2Call)) {
        return;
    }
    // A None kind means there is nothing to search, so no task is queued.
    MarkingWork work = TakeMarkingWork(*document);
    if (work.kind == MarkingWork::Kind::None) {
        return;
    }
    // The worker holds the document weakly: one the browser drops meanwhile goes at once.
    m_work.Post([document = std::weak_ptr<PageDocument>(document), work = std::move(work), dispatcher = m_dispatcher,
                 &config = m_config](std::stop_token stop) mutable {
        // A stop request on the queue drops the search before any text is read.
        if (stop.stop_requested()) {
            return;
        }
        std::vector<CallLinkPlacement> links = FindCallLinkPlacements(work, config);
        work.text = std::u16string();  // a copy of the page, not needed any more
        // Without links nothing is posted back, so the UI thread is not touched.
        if (links.empty()) {
            return;
        }
        dispatcher->Post([document = std::move(document), kind = work.kind, links = std::move(links)] {
            if (const std::shared_ptr<PageDocument> shown = document.lock()) {
                PlaceFoundLinks(*shown, kind, links);
            }
        });
    });
}

}  // namespace clicktocall
