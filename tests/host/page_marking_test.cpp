// The page marker on real pages in bandhost: the links go into the page where their
// numbers stand and nothing else of the page changes. Real windows on the offscreen
// platform with the test band, pages from a loopback server.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "host/page_reader.h"
#include "platform/codepage/codepage.h"
#include "tests/clicktocall/page_generator.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

namespace shell = platform::shell;
using bandhost::BrowserApplication;
using bandhost::BrowserWindow;
using hosttest::Probe;
using hosttest::Utf8;
using hosttest::WaitFor;

namespace {

const QString kLinks = QStringLiteral("document.querySelectorAll(\"a[title='Ligar via corvane']\")");

// The page's markup with every call link replaced by what it holds.
const QString kWithoutLinks = QStringLiteral(
    "(() => { const copy = document.documentElement.cloneNode(true);"
    "  for (const a of copy.querySelectorAll(\"a[title='Ligar via corvane']\")) { a.replaceWith(...a.childNodes); }"
    "  return copy.outerHTML; })()");

class PageMarking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hosttest::RegisterTestBand());
        m_app = std::make_unique<BrowserApplication>();
        m_config.ApplyProfile(1);
    }

    void TearDown() override { m_app.reset(); }

    // Opens the page at path and waits for the document its band is handed.
    std::shared_ptr<shell::HtmlDocument> Open(const std::string& path, BrowserWindow*& window) {
        window = m_app->NewWindow(QUrl(m_pages.QUrlText(path)));
        const std::u16string address = platform::codepage::Utf8ToUtf16(m_pages.Url(path));
        std::shared_ptr<shell::HtmlDocument> document;
        WaitFor([&] {
            auto probe = Probe(window);
            if (!probe || probe->State().events.empty() || probe->State().events.back().address != address) {
                return false;
            }
            document = probe->State().events.back().window;
            return true;
        });
        return document;
    }

    QVariant Run(BrowserWindow* window, const QString& script) { return hosttest::RunScript(window->Page(), script); }

    int LinkCount(BrowserWindow* window) { return Run(window, kLinks + QStringLiteral(".length")).toInt(); }

    // Marks the document and waits until its links have reached the page.
    bool MarkAndWait(BrowserWindow* window, shell::HtmlDocument& document, int links) {
        if (clicktocall::MarkDocument(document, m_config) != clicktocall::MarkResult::Marked) {
            return false;
        }
        return WaitFor([&] { return LinkCount(window) == links; });
    }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    hosttest::PageServer m_pages;
    std::unique_ptr<BrowserApplication> m_app;
    TextTable m_config;
};

}  // namespace

// The page's own script keeps working on a marked page: its listener fires, the element
// it keeps is the one getElementById answers, what the user typed after the reading and
// the nodes the page added meanwhile stay, and the head is where it was.
TEST_F(PageMarking, TheMarkedPageKeepsItsNodesListenersAndFormState) {
    m_pages.Add("/own.html",
                "<html><head><title>Own</title><link rel=stylesheet type=text/css href=a.css></head><body>"
                "<p id=n>Tel: 21 123 4567</p><form><input id=typed></form>"
                "<script>window.kept = document.getElementById('n'); window.clicks = 0;"
                "kept.addEventListener('click', () => ++window.clicks);</script></body></html>");
    BrowserWindow* window = nullptr;
    auto document = Open("/own.html", window);
    ASSERT_TRUE(document);
    // After the reading: the user types, the page adds a node.
    Run(window, QStringLiteral("document.getElementById('typed').value = 'typed text';"
                               "const added = document.createElement('p'); added.id = 'added';"
                               "document.body.appendChild(added);"));
    ASSERT_TRUE(MarkAndWait(window, *document, 1));
    EXPECT_TRUE(Run(window, QStringLiteral("window.kept === document.getElementById('n')")).toBool());
    EXPECT_TRUE(Run(window, QStringLiteral("document.querySelector('#n a') !== null")).toBool());
    Run(window, QStringLiteral("document.querySelector('#n a').dispatchEvent(new MouseEvent('click', {bubbles: true}));"));
    EXPECT_EQ(Run(window, QStringLiteral("window.clicks")).toInt(), 1);
    EXPECT_EQ(Run(window, QStringLiteral("document.getElementById('typed').value")).toString(),
              QStringLiteral("typed text"));
    EXPECT_TRUE(Run(window, QStringLiteral("document.getElementById('added') !== null")).toBool());
    EXPECT_EQ(Run(window, QStringLiteral("document.head.children.length + ',' + document.body.querySelectorAll("
                                         "'title, link').length"))
                  .toString(),
              QStringLiteral("2,0"));
}

// Taking the links out again gives back the page as the engine serialised it before it
// was marked, character for character: on a page of awkward parts and on generated pages.
TEST_F(PageMarking, TakingTheLinksOutGivesBackThePage) {
    std::string awkward =
        "<!DOCTYPE html><html><head><title>21 123 4567</title><style>p::after{content:' 21 123 4567'}</style>"
        "<script>var t = '21 123 4567 <b>';</script></head><body>"
        "<p>a &amp; b&nbsp;912345678&nbsp; &lt;x&gt; Tel: 21 123 4567</p>"
        "<p title='Tel: 21 123 4567' data-n=\"912 345 678\">x</p>"
        "<!-- Tel: 21 123 4567 -->"
        "<template><p>Tel: 21 123 4567</p></template>"
        "<p><b>Tel: <i>21 123 <u>4567</u></i></b> and <em>: 912 345 678</em> then <span>: 913 456 789</span></p>"
        "<p dir=rtl>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D: 912 345 678 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</p>"
        "<p>one: 912 345 678<br>two: 913 456 789<wbr>three:\t914 567 890</p>"
        "<textarea>: 912 345 678</textarea><pre>: 912 345 678</pre>"
        "<svg><text>: 912 345 678</text></svg>"
        "<table><tr><td>Tel: 21 123 4567</td><td>+351 912 345 678</td></tr></table>"
        "</body></html>";
    m_pages.Add("/awkward.html", awkward);
    std::vector<std::string> paths{"/awkward.html"};
    relaystrip::test::PageGenerator generator(2718);
    for (int i = 0; i < 14; ++i) {
        const std::string path = "/generated" + std::to_string(i) + ".html";
        m_pages.Add(path, "<html><head></head><body>" +
                              platform::codepage::Utf16ToUtf8(generator.Page(40 + generator.Below(200))) +
                              "</body></html>");
        paths.push_back(path);
    }
    int marked = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        BrowserWindow* window = nullptr;
        auto document = Open(path, window);
        ASSERT_TRUE(document);
        const QString before = Run(window, QStringLiteral("document.documentElement.outerHTML")).toString();
        const int already = LinkCount(window);
        if (clicktocall::MarkDocument(*document, m_config) == clicktocall::MarkResult::Marked) {
            ++marked;
            // As many links as the document took in, all of them in the page.
            const std::u16string text = document->Body()->Parent()->OuterHtml().value_or(u"");
            int taken = 0;
            for (std::size_t at = text.find(u"<a title='Ligar via corvane'"); at != std::u16string::npos;
                 at = text.find(u"<a title='Ligar via corvane'", at + 1)) {
                ++taken;
            }
            EXPECT_TRUE(WaitFor([&] { return LinkCount(window) == taken; }))
                << LinkCount(window) << " of " << taken << " in " << Utf8(text);
            EXPECT_GT(taken, already);
        }
        EXPECT_EQ(Run(window, kWithoutLinks).toString().toStdString(), before.toStdString());
        window->close();
    }
    EXPECT_GE(marked, 5);
}

// Markup that is inert as the page was parsed stays inert: nothing of the page is
// parsed again, so the image hidden in the style text never becomes an element and
// its handler never runs.
TEST_F(PageMarking, InertMarkupStaysInert) {
    m_pages.Add("/inert.html",
                "<html><body><p>Tel: 21 123 4567</p>"
                "<form><math><mtext></form><form><mglyph><style></math>"
                "<img src=x onerror=\"document.title='ran'\">"
                "</body></html>");
    BrowserWindow* window = nullptr;
    auto document = Open("/inert.html", window);
    ASSERT_TRUE(document);
    ASSERT_TRUE(Run(window, QStringLiteral("document.querySelector('img') === null")).toBool());
    ASSERT_TRUE(MarkAndWait(window, *document, 1));
    EXPECT_TRUE(Run(window, QStringLiteral("document.querySelector('img') === null")).toBool());
    EXPECT_NE(Run(window, QStringLiteral("document.title")).toString(), QStringLiteral("ran"));
}

// A number whose text changed between the reading and the write is passed over; the
// others are still written.
TEST_F(PageMarking, ANumberChangedMeanwhileIsPassedOver) {
    m_pages.Add("/changing.html",
                "<html><body><p id=a>Tel: 21 123 4567</p><p id=b>Tel: 21 765 4321</p></body></html>");
    BrowserWindow* window = nullptr;
    auto document = Open("/changing.html", window);
    ASSERT_TRUE(document);
    Run(window, QStringLiteral("document.getElementById('a').firstChild.data = 'Tel: 21 999 9999';"));
    ASSERT_TRUE(MarkAndWait(window, *document, 1));
    EXPECT_EQ(Run(window, QStringLiteral("document.getElementById('a').innerHTML")).toString(),
              QStringLiteral("Tel: 21 999 9999"));
    EXPECT_EQ(Run(window, QStringLiteral("document.getElementById('b').innerHTML")).toString(),
              QStringLiteral("Tel: <a title=\"Ligar via corvane\" href=\"tel://217654321\">21 765 4321</a>"));
}

// A compatible page: each number comment pair gets one link, where it stands, however
// often the page is marked; a pair that holds a link already is not wrapped again.
TEST_F(PageMarking, ACompatiblePageMarkedAgainHasOneLinkPerCommentPair) {
    m_pages.Add("/compatible.html",
                "<html><head><meta name=SKYPE_TOOLBAR content=SKYPE_TOOLBAR_PARSER_COMPATIBLE></head><body>"
                "<p>Tel: 21 123 4567</p>"
                "<p><!-- sphoneid telnr=\"912345678\" -->912-345-678<!-- sphoneid --></p>"
                "<p><!-- sphoneid telnr=\"913456789\" -->Fax: <b>913 456 789</b><!-- sphoneid --></p>"
                "</body></html>");
    BrowserWindow* window = nullptr;
    auto document = Open("/compatible.html", window);
    ASSERT_TRUE(document);
    ASSERT_TRUE(MarkAndWait(window, *document, 1));
    EXPECT_EQ(clicktocall::MarkDocument(*document, m_config), clicktocall::MarkResult::Refreshed);
    ASSERT_TRUE(WaitFor([&] { return LinkCount(window) == 3; }));
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(clicktocall::MarkDocument(*document, m_config), clicktocall::MarkResult::Unchanged);
    }
    EXPECT_EQ(LinkCount(window), 3);
    EXPECT_EQ(Run(window, QStringLiteral("document.querySelectorAll('a a').length")).toInt(), 0);
    EXPECT_EQ(Run(window, QStringLiteral("document.body.children[1].innerHTML")).toString(),
              QStringLiteral("<!-- sphoneid telnr=\"912345678\" --><a title=\"Ligar via corvane\" "
                             "href=\"tel://912345678\">912-345-678</a><!-- sphoneid -->"));
    EXPECT_EQ(Run(window, QStringLiteral("document.body.children[2].innerHTML")).toString(),
              QStringLiteral("<!-- sphoneid telnr=\"913456789\" --><a title=\"Ligar via corvane\" "
                             "href=\"tel://913456789\">Fax: <b>913 456 789</b></a><!-- sphoneid -->"));
}

// Every frame's document and the top document are written, however many frames the
// page has.
TEST_F(PageMarking, EveryFrameOfAPageWithManyFramesIsWritten) {
    constexpr int kFrames = 20;
    m_pages.Add("/frame.html", "<html><body><p>Tel: 21 123 4567</p></body></html>");
    std::string page = "<html><body><p>Tel: 21 123 4567</p>";
    for (int i = 0; i < kFrames; ++i) {
        page += "<iframe src=\"/frame.html\"></iframe>";
    }
    m_pages.Add("/frames.html", page + "</body></html>");
    BrowserWindow* window = nullptr;
    auto top = Open("/frames.html", window);
    ASSERT_TRUE(top);
    const auto frames = top->Frames();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (const auto& frame : frames) {
        EXPECT_EQ(clicktocall::MarkDocument(*frame, m_config), clicktocall::MarkResult::Marked);
    }
    EXPECT_EQ(clicktocall::MarkDocument(*top, m_config), clicktocall::MarkResult::Marked);
    const QString inFrames = QStringLiteral(
        "Array.from(window.frames).filter(w => w.document.querySelectorAll(\"a[title='Ligar via corvane']\").length"
        " === 1).length");
    EXPECT_TRUE(WaitFor([&] { return Run(window, inFrames).toInt() == kFrames && LinkCount(window) == 1; }))
        << Run(window, inFrames).toInt() << " frames and " << LinkCount(window) << " in the top document";
}

// A band that needs only the address (click-to-call off) gets DocumentComplete for the
// page with a document that answers its address, and nothing reads the page.
TEST_F(PageMarking, APageNoBandNeedsIsNotRead) {
    m_pages.Add("/unread.html", "<html><body><p>Tel: 21 123 4567</p><iframe src=\"/read.html\"></iframe></body></html>");
    m_pages.Add("/read.html", "<html><body><p>Tel: 21 123 4567</p></body></html>");
    BrowserWindow* window = m_app->NewWindow(QUrl());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto probe = Probe(window);
    ASSERT_TRUE(probe);
    // Whether the reader ran in the page: its state lives in its own script world.
    const auto readerRan = [&] {
        bool done = false;
        bool ran = false;
        window->Page()->runJavaScript(QStringLiteral("typeof globalThis.__bandhostPageReader !== 'undefined'"),
                                      bandhost::PageReaderWorld(), [&](const QVariant& result) {
                                          ran = result.toBool();
                                          done = true;
                                      });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return ran;
    };

    probe->WantPageContent(false);
    const auto& events = probe->State().events;
    const std::u16string unread = platform::codepage::Utf8ToUtf16(m_pages.Url("/unread.html"));
    window->Navigate(QUrl(m_pages.QUrlText("/unread.html")));
    ASSERT_TRUE(WaitFor([&] { return !events.empty() && events.back().address == unread; }));
    // The page only: its frames are not read either.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.window != nullptr; }), 1);
    auto document = events.back().window;
    ASSERT_TRUE(document);
    EXPECT_EQ(document->Address(), platform::codepage::Utf8ToUtf16(m_pages.Url("/unread.html")));
    EXPECT_TRUE(document->ReadyStateComplete());
    EXPECT_EQ(document->Body(), nullptr);
    EXPECT_EQ(clicktocall::MarkDocument(*document, m_config), clicktocall::MarkResult::Unchanged);
    EXPECT_FALSE(readerRan());

    // Wanted again: the next page is read as before.
    probe->WantPageContent(true);
    window->Navigate(QUrl(m_pages.QUrlText("/read.html")));
    ASSERT_TRUE(WaitFor([&] {
        return !events.empty() && events.back().address == platform::codepage::Utf8ToUtf16(m_pages.Url("/read.html"));
    }));
    ASSERT_TRUE(events.back().window && events.back().window->Body());
    EXPECT_TRUE(readerRan());
}
