#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/page_snapshot.h"
#include "platform/tasks/serial_queue.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/ui_dispatcher.h"

class QJsonObject;
class QWebEnginePage;

// Reading a page's documents for the bands in one script call, and the writer that
// puts a document's call links into the page. Neither waits: the reader's answer
// is parsed and checked on a worker, and results come to callbacks on the UI thread.
namespace bandhost {

// The reader's answer to a read, parsed and checked: plain data, made on any thread.
struct ParsedFrame {
    std::u16string address;
    std::optional<PageSnapshot> snapshot;  // none for a frame not readable or not read
};
struct ParsedPage {
    std::u16string address;
    std::optional<PageSnapshot> top;
    std::string problem;  // why top is none
    std::vector<ParsedFrame> frames;
    bool walkWanted = false;  // a document's markup could not be followed
};
// The reader's answer to a read: a header that describes the documents, as JSON, and
// after it their texts as they are (escaping a big page into JSON, and reading it out
// again, took longer than the rest of the reading). A problem comes as JSON alone.
ParsedPage ParsePageAnswer(const QString& answer);

struct FrameReading {
    std::u16string address;
    std::shared_ptr<SnapshotDocument> document;  // none for a frame the page does not let us read
};

struct PageReading {
    std::shared_ptr<SnapshotDocument> top;  // none when the page could not be read; holds the frames read with it
    std::u16string address;
    std::vector<FrameReading> frames;
    std::string problem;  // why top is none
};

// The reader of one page, owned by its window. The reader script's answer is parsed on a
// serial queue of the application's task runner, one answer at a time and in order, and
// the result comes back through the UI dispatcher to the callback of its read; the
// scripts that put a document's links into the page are made on another such queue.
// Nothing waits: when the reader goes (its window closes), the work still waiting is
// dropped, the running one ends on its own and its result is thrown away. A script answer can
// come after the reader is gone (the engine runs a page's pending answers inside the
// page's destructor, after the window destroyed its reader): everything that can
// outlive the reader holds it weakly and gives up once it has gone.
class PageReader {
public:
    // A page cannot pile up reads: beyond this many answers waiting to be parsed, a read
    // is dropped.
    static constexpr std::size_t kMaxWaiting = 4;
    // Writes waiting beyond this many are dropped; a page with all its frames makes far fewer.
    static constexpr std::size_t kMaxWaitingWrites = 256;

    PageReader(QWebEnginePage* page, platform::tasks::TaskRunner& runner,
               std::shared_ptr<platform::ui::UiDispatcher> dispatcher);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Reads the page's top document and its frames. What was still being read for the
    // page belongs to a load it has left, and is dropped. done is not called when the
    // page or the reader goes away first.
    void ReadPage(std::function<void(PageReading)> done);
    // Reads the frames whose documents were not read before and are complete (frames that
    // loaded, or loaded again, after the page was read); the top is none.
    void ReadNewFrames(std::function<void(PageReading)> done);
    // Drops every read under way: none of their callbacks is called.
    void Cancel();

private:
    struct Request {
        QString op;
        bool walk = false;
        std::function<void(PageReading)> done;
    };

    void Read(const QString& op, bool walk, std::function<void(PageReading)> done);
    void Parse(std::uint64_t request, QString answer);
    void Deliver(std::uint64_t request, ParsedPage parsed);
    SnapshotDocument::Writer Writer();
    void Write(std::uint64_t readId, std::vector<PagePlacement> placements);

    QPointer<QWebEnginePage> m_page;
    platform::tasks::TaskRunner& m_runner;
    std::shared_ptr<platform::ui::UiDispatcher> m_dispatcher;
    std::unique_ptr<platform::tasks::SerialQueue> m_parses;
    std::unique_ptr<platform::tasks::SerialQueue> m_writes;  // the scripts that put links into the page
    std::map<std::uint64_t, Request> m_requests;  // reads whose answer is still to come
    std::uint64_t m_nextRequest = 1;
    // What script answers and parse results find the reader through: they hold it weakly,
    // and it is let go first when the reader goes.
    std::shared_ptr<PageReader*> m_anchor;
};

// What the bands are handed for a page they do not need read: a top document that
// answers its address and ready state (complete), with no body, elements or frames.
PageReading AddressOnlyReading(QWebEnginePage* page);

// The script that puts call links into the document of read readId where the
// placements say; it answers whether the document is still shown and how many links it
// passed over because their text was no longer there. The placements go into the script
// as one string literal, escaped in one pass.
QString PlaceScript(std::uint64_t readId, const std::vector<PagePlacement>& placements);
// The script world the reader runs in.
quint32 PageReaderWorld();

// One document as the reader script describes it: the engine's markup with the page's
// count of its elements, or the walk's text with a record for each element. The text is
// not in the description: it is the first textLength characters of texts, which are
// taken off. Nothing, with the reason, for a description that is malformed or does not
// hold together; markupUnfollowed is set when the markup was the trouble (the walk can
// read that page).
std::optional<PageSnapshot> SnapshotFromJson(const QJsonObject& description, std::u16string_view& texts,
                                             std::string& problem, bool& markupUnfollowed);

}  // namespace bandhost
