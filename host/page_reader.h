#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/page_snapshot.h"

class QJsonObject;
class QWebEnginePage;

// Reading a page's documents for the bands in one script call, and the writer that
// puts a document's call links into the page. Neither waits: the reader's answer
// is parsed and checked on a worker, and results come to callbacks on the UI thread.
namespace bandhost {

// The worker a window parses its pages' descriptions on. Jobs run one at a time, in
// order; what a job hands back reaches the UI thread through Deliver. The thread is
// owned: the destructor lets the running job end, drops the waiting ones and joins it.
class PageReadWorker {
public:
    // A page cannot pile up reads: beyond this many waiting, the oldest is dropped.
    static constexpr std::size_t kMaxWaiting = 4;

    PageReadWorker();
    ~PageReadWorker();
    PageReadWorker(const PageReadWorker&) = delete;
    PageReadWorker& operator=(const PageReadWorker&) = delete;

    // Runs job on the worker.
    void Post(std::function<void()> job);
    // From a job: runs call on the UI thread later, unless the worker is gone by then.
    void Deliver(std::function<void()> call);
    // Waits until nothing runs or waits (tests).
    void WaitIdle();
    // Expires when the worker is destroyed. A script answer can come after the worker
    // is gone (the engine runs a page's pending answers inside the page's destructor,
    // after the window destroyed its worker): whatever holds the worker past a call
    // holds this and gives up once it has expired.
    std::weak_ptr<const void> Lifetime() const { return m_lifetime; }

private:
    void Run(std::stop_token stop);

    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
    QObject m_receiver;  // lives on the UI thread; outlives the thread below
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<std::function<void()>> m_waiting;
    bool m_running = false;
    std::optional<std::jthread> m_thread;
};

struct FrameReading {
    std::u16string address;
    std::shared_ptr<SnapshotDocument> document;  // none for a frame the page does not let us read
};

struct PageReading {
    std::shared_ptr<SnapshotDocument> top;  // none when the page could not be read
    std::u16string address;
    std::vector<FrameReading> frames;
    std::string problem;  // why top is none
};

// Reads the page's top document and its frames; the answer is parsed on worker. done is
// not called when the page or the worker goes away first.
void ReadPage(QWebEnginePage* page, PageReadWorker& worker, std::function<void(PageReading)> done);

// What the bands are handed for a page they do not need read: a top document that
// answers its address and ready state (complete), with no body, elements or frames.
PageReading AddressOnlyReading(QWebEnginePage* page);

// Reads the frames of the page whose documents were not read before and are complete
// (the top is none): frames that loaded, or loaded again, after the page was read.
void ReadNewFrames(QWebEnginePage* page, PageReadWorker& worker, std::function<void(PageReading)> done);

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
ParsedPage ParsePageAnswer(const QString& answer);

// The script that puts call links into the document of read readId where the
// placements say; it answers whether the document is still shown and how many links it
// passed over because their text was no longer there. The placements go into the script
// as one string literal, escaped in one pass.
QString PlaceScript(std::uint64_t readId, const std::vector<PagePlacement>& placements);
// The script world the reader runs in.
quint32 PageReaderWorld();

// One document as the reader script describes it: the engine's markup with the page's
// count of its elements, or the walk's text with a record for each element. Nothing,
// with the reason, for a description that is malformed or does not hold together;
// markupUnfollowed is set when the markup was the trouble (the walk can read that page).
std::optional<PageSnapshot> SnapshotFromJson(const QJsonObject& description, std::string& problem,
                                             bool& markupUnfollowed);

}  // namespace bandhost
