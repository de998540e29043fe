// The band's marking of a completed page: the text work on a worker of a runner of the
// test's own, the documents read and written on this thread (the dispatcher's queue).
#include "clicktocall/browser_page_marker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clicktocall/page_marker.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/queue_ui_dispatcher.h"
#include "tests/clicktocall/marker_test_support.h"

namespace {

using clicktocall::TextPageDocument;
using relaystrip::test::Link;
using relaystrip::test::SetParsingKeys;
using relaystrip::test::Utf8;

const std::u16string kMarkedLink = Link(u"211234567", u"21 123 4567");

std::u16string Page(std::u16string_view body) {
    return u"<HTML><HEAD></HEAD>\r\n<BODY>" + std::u16string(body) + u"</BODY></HTML>";
}

// Keeps the order in which the documents are read.
class LoggingDocument : public platform::shell::PageDocument {
public:
    LoggingDocument(std::string name, std::u16string html, std::vector<std::string>& log, std::u16string address = u"http://x/")
        : m_inner(std::move(html), std::move(address)), m_name(std::move(name)), m_log(log) {}
    std::optional<std::u16string> Address() override { return m_inner.Address(); }
    bool ReadyStateComplete() override { return m_inner.ReadyStateComplete(); }
    std::shared_ptr<platform::shell::PageElement> Body() override {
        m_log.push_back(m_name);
        return m_inner.Body();
    }
    std::shared_ptr<platform::shell::ElementCollection> AllElements() override { return m_inner.AllElements(); }
    std::vector<std::shared_ptr<platform::shell::PageDocument>> Frames() override { return m_frames; }
    bool PlaceCallLinks(platform::shell::PlacementSource source,
                        const std::vector<platform::shell::CallLinkPlacement>& links) override {
        m_log.push_back(m_name);
        return m_inner.PlaceCallLinks(source, links);
    }
    std::vector<std::shared_ptr<platform::shell::PageDocument>> m_frames;
    TextPageDocument m_inner;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

class BrowserPageMarkerTest : public ::testing::Test {
protected:
    void SetUp() override { SetParsingKeys(m_config, u"black"); }

    void MarkAndWait(const std::shared_ptr<platform::shell::PageDocument>& document, std::u16string_view topAddress,
                     bool click2Call) {
        m_marker.MarkDocument(document, topAddress, click2Call);
        m_runner.WaitIdle();
        m_dispatcher->RunPending();
    }
    TextTable m_config;
    platform::tasks::TaskRunner m_runner;
    std::shared_ptr<platform::ui::QueueUiDispatcher> m_dispatcher = std::make_shared<platform::ui::QueueUiDispatcher>();
    clicktocall::BrowserPageMarker m_marker{m_runner, m_dispatcher, m_config};
};

// The events of a page with frames: each frame's document, then the page's. Each is read
// as its event comes and written in that order, on this thread.
TEST_F(BrowserPageMarkerTest, MarksEachEventsDocumentWithTheWritesInTheEventsOrderOnTheUiThread) {
    std::vector<std::string> log;
    const std::u16string page = Page(u"<P>Tel: 21 123 4567</P>");
    auto top = std::make_shared<LoggingDocument>("top", page, log);
    auto first = std::make_shared<LoggingDocument>("frame 1", page, log);
    auto second = std::make_shared<LoggingDocument>("frame 2", page, log);
    top->m_frames = {first, second};
    for (const auto& document : {first, second, top}) {
        m_marker.MarkDocument(document, u"http://x/", true);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "frame 2", "top"}));  // read here, each once
    m_runner.WaitIdle();
    EXPECT_EQ(top->m_inner.BodyWrites(), 0);  // nothing written until the UI thread runs the writes
    EXPECT_EQ(m_dispatcher->RunPending(), 3u);
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1", "frame 2", "top", "frame 1", "frame 2", "top"}));
    for (const auto& document : {first, second, top}) {
        EXPECT_EQ(document->m_inner.BodyWrites(), 1);
        EXPECT_NE(document->m_inner.Text().find(kMarkedLink), std::u16string::npos);
    }
    MarkAndWait(top, u"http://x/", true);  // marked already: nothing more to write
    EXPECT_EQ(top->m_inner.BodyWrites(), 1);
}

// The rule goes by the page's address, for the page and its frames alike.
TEST_F(BrowserPageMarkerTest, SkipsSecurePagesAndSwitchedOffMarking) {
    struct Case {
        std::u16string topAddress;
        std::u16string documentAddress;
        bool click2Call;
        bool marked;
    };
    const Case cases[] = {
        {u"http://example.test/", u"http://example.test/", true, true},
        {u"HTTPS://example.test/", u"HTTPS://example.test/", true, false},
        {u"https://example.test/", u"https://example.test/", true, false},
        {u"http://example.test/", u"http://example.test/", false, false},
        {u"file:///tmp/a.html", u"file:///tmp/a.html", true, true},
        {u"http", u"http", true, true},
        {u"https://example.test/", u"http://frame.test/", true, false},
        {u"http://example.test/", u"https://frame.test/", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.topAddress) + " around " + Utf8(c.documentAddress));
        EXPECT_EQ(clicktocall::PageMarkingWanted(c.topAddress, c.click2Call), c.marked);
        auto document = std::make_shared<TextPageDocument>(Page(u"<P>Tel: 21 123 4567</P>"), c.documentAddress);
        MarkAndWait(document, c.topAddress, c.click2Call);
        EXPECT_EQ(document->BodyWrites(), c.marked ? 1 : 0);
    }
}

// A document the browser dropped before the write is left alone, and the worker does not
// keep it alive.
TEST_F(BrowserPageMarkerTest, NeverWritesADocumentTheBrowserDropped) {
    auto dropped = std::make_shared<TextPageDocument>(Page(u"<P>Tel: 21 123 4567</P>"), u"http://example.test/");
    std::weak_ptr<TextPageDocument> watch = dropped;
    m_marker.MarkDocument(dropped, u"http://example.test/", true);
    dropped.reset();
    m_runner.WaitIdle();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(m_dispatcher->RunPending(), 1u);
}

}  // namespace
