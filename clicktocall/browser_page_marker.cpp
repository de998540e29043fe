#include "clicktocall/browser_page_marker.h"

#include <utility>

#include "platform/tasks/task_runner.h"
#include "platform/ui/ui_dispatcher.h"

namespace clicktocall {

using platform::shell::CallLinkPlacement;
using platform::shell::PageDocument;

namespace {

struct DocumentWork {
    std::weak_ptr<PageDocument> document;
    MarkingWork work;
    std::vector<CallLinkPlacement> links;  // the worker's result
};

}  // namespace

BrowserPageMarker::BrowserPageMarker(platform::tasks::TaskRunner& runner,
                                     std::shared_ptr<platform::ui::UiDispatcher> dispatcher, TextTable& config)
    : m_runner(runner), m_dispatcher(std::move(dispatcher)), m_config(config) {}

void BrowserPageMarker::MarkPage(const std::shared_ptr<PageDocument>& top, bool click2Call) {
    const std::optional<std::u16string> address = top ? top->Address() : std::nullopt;
    if (!address || !PageMarkingWanted(*address, click2Call)) {
        return;
    }
    std::vector<std::shared_ptr<PageDocument>> documents = top->Frames();
    documents.push_back(top);
    auto works = std::make_shared<std::vector<DocumentWork>>();
    for (const std::shared_ptr<PageDocument>& document : documents) {
        if (!document || m_underWay->contains(document)) {
            continue;
        }
        MarkingWork work = TakeMarkingWork(*document);
        if (work.kind != MarkingWork::Kind::None) {
            works->push_back(DocumentWork{document, std::move(work), {}});
        }
    }
    if (works->empty()) {
        return;
    }
    for (const DocumentWork& item : *works) {
        m_underWay->insert(item.document);
    }
    auto write = [works, underWay = m_underWay] {
        for (DocumentWork& item : *works) {
            underWay->erase(item.document);
            if (const std::shared_ptr<PageDocument> document = item.document.lock(); document && !item.links.empty()) {
                PlaceFoundLinks(*document, item.work.kind, item.links);
            }
        }
    };
    const bool started =
        m_runner.Start("page marking", [works, write, dispatcher = m_dispatcher, &config = m_config](std::stop_token stop) {
            for (DocumentWork& item : *works) {
                if (stop.stop_requested()) {
                    break;  // the write still clears what is under way
                }
                item.links = FindCallLinkPlacements(item.work, config);
                item.work.text = std::u16string();  // a copy of the page, not needed any more
            }
            dispatcher->Post(write);
        });
    if (!started) {
        for (const DocumentWork& item : *works) {
            m_underWay->erase(item.document);
        }
    }
}

}  // namespace clicktocall
