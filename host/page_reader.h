#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/page_snapshot.h"

class QJsonObject;
class QWebEnginePage;

// Reading a page's documents for the bands in one script call, and the writer that
// sends an element's new content back into the page (one call, which also reads that
// document again). Neither waits: results come to callbacks on the UI thread.
namespace bandhost {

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

// Reads the page's top document and its frames. done is not called when the page goes
// away first.
void ReadPage(QWebEnginePage* page, std::function<void(PageReading)> done);

// One document as the reader script describes it; nothing, with the reason, for a
// description that is malformed or does not hold together.
std::optional<PageSnapshot> SnapshotFromJson(const QJsonObject& description, std::string& problem);

}  // namespace bandhost
