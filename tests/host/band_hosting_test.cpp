// bandhost with the test band module: discovery, docking, the site, page events, keys,
// the Toolbars menu, broken modules and unloading. Real windows on the offscreen
// platform, real pages from a loopback server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <tuple>

#include "clicktocall/page_marker.h"
#include "config/text_table.h"
#include "host/band_catalog.h"
#include "host/browser_application.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "host/page_reader.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "tests/host/host_test_support.h"
#include "tests/support/temp_dir.h"

namespace com = platform::com;
namespace shell = platform::shell;
namespace reg = platform::registry;
using bandhost::BrowserApplication;
using bandhost::BrowserWindow;
using hosttest::CLSID_TestBand;
using hosttest::Probe;
using hosttest::Utf8;
using hosttest::WaitFor;

namespace {

// Runs a real BrowserApplication with the test band module, on offscreen windows with pages served
// over loopback by PageServer. A test opens windows through OpenWindow and uses WaitFor until the
// band's Probe records the page it expects as complete. It then checks the band's recorded State,
// calls the band's browser and documents, or runs script in the page. Hives point into the
// fixture's temporary folder. The band's log path is set only after registration, so the log holds
// what the tests cause. kClsid is the band's class id as text, which is how the Toolbars menu
// names each band's toggle action.
const QString kClsid = QString::fromStdString(com::GuidToString(CLSID_TestBand));

class BandHosting : public ::testing::Test {
protected:
    void SetUp() override {
        // The application is created last, after the band is registered and the log path is set.
        ASSERT_TRUE(hosttest::RegisterTestBand());
        // Set after registering: loading the module to register it is not part of a test.
        m_log = std::make_unique<relaystrip::test::ScopedEnv>("HOST_TEST_BAND_LOG", (m_home / "band.log").string());
        m_app = std::make_unique<BrowserApplication>();
    }

    void TearDown() override { m_app.reset(); }

    // An empty path opens a window on an empty QUrl, and any other path opens the loopback
    // server's address for it. A failed exposure wait is recorded, but the window is still
    // returned.
    BrowserWindow* OpenWindow(const std::string& path = {}) {
        BrowserWindow* window = m_app->NewWindow(path.empty() ? QUrl() : QUrl(m_pages.QUrlText(path)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    // Waits until the band of the window has seen the page at path complete.
    bool WaitForPage(BrowserWindow* window, const std::string& path) {
        const std::u16string address = platform::codepage::Utf8ToUtf16(m_pages.Url(path));
        // Done only when the band's newest completion event carries this address. A missing probe,
        // meaning no band yet, counts as not done.
        return WaitFor([&] {
            auto probe = Probe(window);
            if (!probe) {
                return false;
            }
            const auto& events = probe->State().events;
            return !events.empty() && events.back().address == address;
        });
    }

    // The document the window's band was handed for the page at path; none when the
    // page did not complete.
    std::shared_ptr<shell::HtmlDocument> HandedDocument(BrowserWindow* window, const std::string& path) {
        if (!WaitForPage(window, path)) {
            return nullptr;
        }
        // The document carried by the newest event, which WaitForPage has just checked to belong
        // to this page.
        return Probe(window)->State().events.back().window;
    }

    // Reads the band module's log file whole on every call.
    std::string BandLog() { return relaystrip::test::ReadFileBytes(m_home / "band.log"); }

    relaystrip::test::TempDir m_home;
    relaystrip::test::ScopedEnv m_userHive{"ORLIX_USER_HIVE", (m_home / "user.db").string()};
    relaystrip::test::ScopedEnv m_machineHive{"ORLIX_MACHINE_HIVE", (m_home / "machine.db").string()};
    // Held by pointer so SetUp can create it after registration, unlike the hives, which are set
    // when the fixture is built.
    std::unique_ptr<relaystrip::test::ScopedEnv> m_log;
    hosttest::PageServer m_pages;
    std::unique_ptr<BrowserApplication> m_app;
};

}  // namespace

TEST_F(BandHosting, EachWindowDocksItsOwnBandWithTheSizeItAsksFor) {
    BrowserWindow* first = OpenWindow();
    BrowserWindow* second = OpenWindow();
    auto one = Probe(first);
    auto two = Probe(second);
    ASSERT_TRUE(one && two);
    // Two windows get two distinct band objects from one loaded module.
    EXPECT_NE(one.Get(), two.Get());
    EXPECT_TRUE(m_app->Modules().IsLoaded(hosttest::TestBandModule()));

    for (BrowserWindow* window : {first, second}) {
        auto probe = Probe(window);
        // Each band had SetSite called once, with the slot's holder widget as its site window, and
        // was shown once.
        bandhost::BandSlot* slot = window->FindBand(CLSID_TestBand);
        EXPECT_EQ(probe->State().setSiteCalls, 1);
        EXPECT_EQ(probe->State().siteWindow, slot->holder.data());
        EXPECT_EQ(probe->State().shows, std::vector<bool>{true});
        // Docked in its own row under the address bar, as high as it asked, as wide as
        // the row but never below its minimum.
        EXPECT_EQ(probe->Window()->parentWidget(), slot->holder.data());
        EXPECT_EQ(window->toolBarArea(slot->bar), Qt::TopToolBarArea);
        EXPECT_TRUE(window->toolBarBreak(slot->bar));
        // Waits for layout to finish before checking sizes. The band's height equals the height it
        // asked for, and its width follows the holder.
        EXPECT_TRUE(WaitFor([&] { return probe->Window()->isVisible() && slot->holder->width() > 200; }));
        EXPECT_EQ(probe->Window()->height(), hosttest::kTestBandHeight);
        EXPECT_EQ(probe->Window()->width(), slot->holder->width());
        // Narrowing the window to 80 pixels shrinks the holder below the band's minimum width,
        // while the band's own window stays at kTestBandMinWidth.
        window->resize(80, window->height());
        EXPECT_TRUE(WaitFor([&] { return slot->holder->width() < hosttest::kTestBandMinWidth; }));
        EXPECT_EQ(probe->Window()->width(), hosttest::kTestBandMinWidth);
    }

    // The web profile keeps its storage directly inside ProfileFolder. That folder's permissions
    // are exactly owner read, write and search, with nothing for group or others.
    const auto profile = std::filesystem::path(m_app->Profile()->persistentStoragePath().toStdString());
    EXPECT_EQ(profile.parent_path(), BrowserApplication::ProfileFolder());
    EXPECT_EQ(std::filesystem::status(BrowserApplication::ProfileFolder()).permissions(),
              std::filesystem::perms::owner_all);
}

TEST_F(BandHosting, TheSiteLeadsTheBandToItsBrowser) {
    m_pages.Add("/one.html", "<html><body><p>one</p></body></html>");
    m_pages.Add("/two.html", "<html><body><p>two</p></body></html>");
    BrowserWindow* window = OpenWindow("/one.html");
    auto probe = Probe(window);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(WaitForPage(window, "/one.html"));
    // By the time the page completes, the band has found its browser through the site and has
    // advised for its events.
    EXPECT_TRUE(probe->State().browserFound);
    EXPECT_TRUE(probe->State().advised);

    auto browser = probe->Browser();
    std::u16string address;
    // The browser reports the loaded address and a ready state of complete.
    ASSERT_EQ(browser->LocationURL(address), com::S_OK);
    EXPECT_EQ(Utf8(address), m_pages.Url("/one.html"));
    shell::READYSTATE state = shell::READYSTATE_UNINITIALIZED;
    ASSERT_EQ(browser->ReadyState(state), com::S_OK);
    EXPECT_EQ(state, shell::READYSTATE_COMPLETE);

    // Navigate refuses text that is not an address with E_INVALIDARG. A real address loads and
    // reaches the band as a new completion.
    EXPECT_EQ(browser->Navigate(u"not an address"), com::E_INVALIDARG);
    ASSERT_EQ(browser->Navigate(platform::codepage::Utf8ToUtf16(m_pages.Url("/two.html"))), com::S_OK);
    ASSERT_TRUE(WaitForPage(window, "/two.html"));
    ASSERT_EQ(browser->Refresh(), com::S_OK);
    // Refresh adds a completion of its own: one for the first page, one for the second and one for
    // the reload make at least three.
    EXPECT_TRUE(WaitFor([&] { return probe->State().events.size() >= 3; }));

    // The band's GetSite reaches the host's site, which serves nothing but the browser.
    shell::ComPtr<shell::IServiceProvider> services;
    auto withSite = window->FindBand(CLSID_TestBand)->band.As<shell::IObjectWithSite>();
    // The service provider refuses a request for IWebBrowser made under the IDispatch service id,
    // answering E_NOINTERFACE.
    ASSERT_EQ(withSite->GetSite(shell::IID_IServiceProvider, services.PutVoid()), com::S_OK);
    shell::ComPtr<com::IUnknown> other;
    EXPECT_EQ(services->QueryService(shell::IID_IDispatch, shell::IID_IWebBrowser, other.PutVoid()),
              com::E_NOINTERFACE);

    // A band that holds on to its browser after the window closed gets nothing from it.
    window->close();
    // Closing the window clears the band's site and closes the band, once each. The browser
    // pointer the band kept then fails every call with E_FAIL.
    EXPECT_EQ(probe->State().clearSiteCalls, 1);
    EXPECT_EQ(probe->State().closeCalls, 1);
    EXPECT_EQ(browser->LocationURL(address), com::E_FAIL);
    EXPECT_EQ(browser->Navigate(u"http://127.0.0.1/"), com::E_FAIL);
}

TEST_F(BandHosting, DocumentCompleteComesForEveryFrameThenThePage) {
    hosttest::PageServer otherSite;
    otherSite.Add("/other.html", "<html><body>elsewhere</body></html>");
    m_pages.Add("/inner.html", "<html><body><p>inner 21 123 4567</p></body></html>");
    // The page holds one same-site frame and one frame from a second server, which is another
    // origin.
    m_pages.Add("/frames.html",
                "<!DOCTYPE html><html><head><title>T</title><meta name=\"note\" content=\"kept\"></head>"
                "<body><p id=\"p1\" class=\"x\">Tel: 21 123 4567</p>"
                "<iframe src=\"/inner.html\"></iframe><iframe src=\"" +
                    otherSite.Url("/other.html") + "\"></iframe></body></html>");
    BrowserWindow* window = OpenWindow("/frames.html");
    ASSERT_TRUE(WaitForPage(window, "/frames.html"));
    const auto& events = Probe(window)->State().events;
    // Three completions arrive in order: the same-site frame, the other site's frame, and the page
    // last.
    ASSERT_EQ(events.size(), 3u);

    EXPECT_TRUE(events[0].hasWindow);
    EXPECT_EQ(Utf8(events[0].address), m_pages.Url("/inner.html"));
    EXPECT_FALSE(events[1].hasWindow);  // another site's frame cannot be read
    EXPECT_EQ(Utf8(events[1].address), otherSite.Url("/other.html"));
    EXPECT_TRUE(events[2].hasWindow);
    EXPECT_EQ(Utf8(events[2].address), m_pages.Url("/frames.html"));
    // The band's browser already answers the document that the event is about.
    EXPECT_EQ(events[2].browserDocument, events[2].window);

    auto& top = *events[2].window;
    EXPECT_TRUE(top.ReadyStateComplete());
    // Body's parent is the html element. Its markup starts "<HTML><HEAD>", with uppercase tag
    // names and attributes as the page wrote them.
    const std::u16string page = top.Body()->Parent()->OuterHtml().value_or(u"");
    EXPECT_EQ(Utf8(page.substr(0, 12)), "<HTML><HEAD>");
    for (const char* expected :
         {"<TITLE>T</TITLE>", "<META name=\"note\" content=\"kept\">",
          "<BODY><P id=\"p1\" class=\"x\">Tel: 21 123 4567</P><IFRAME src=\"/inner.html\"></IFRAME>",
          "</BODY></HTML>"}) {
        EXPECT_NE(Utf8(page).find(expected), std::string::npos) << expected << " in " << Utf8(page);
    }
    // ItemByName finds the meta element by its name attribute and the paragraph by its id.
    EXPECT_EQ(top.AllElements()->ItemByName(u"note")->MetaContent(), u"kept");
    EXPECT_EQ(shell::TagNameOf(*top.AllElements()->ItemByName(u"p1")), u"P");
    // Frames lists only the readable same-site frame. Its document is the very object the first
    // event carried.
    const auto frames = top.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], events[0].window);
    EXPECT_EQ(Utf8(frames[0]->Body()->InnerHtml().value_or(u"")), "<P>inner 21 123 4567</P>");

    // A frame the page adds later comes with an event of its own, carrying its document;
    // the page's document keeps the frames it was handed with.
    m_pages.Add("/late.html", "<html><body><p>late 21 765 4321</p></body></html>");
    // Adds an iframe by script after the page has completed.
    hosttest::RunScript(window->Page(), QStringLiteral("const late = document.createElement('iframe');"
                                                       "late.src = '/late.html'; document.body.appendChild(late);"));
    ASSERT_TRUE(WaitForPage(window, "/late.html"));
    ASSERT_EQ(events.size(), 4u);
    ASSERT_TRUE(events[3].window);
    EXPECT_EQ(Utf8(events[3].window->Body()->InnerHtml().value_or(u"")), "<P>late 21 765 4321</P>");
    // The page's document keeps the frame list it was handed with, so the late frame does not
    // appear in it.
    EXPECT_EQ(top.Frames(), frames);
}

TEST_F(BandHosting, MarkingPutsTheLinksIntoThePageAndTheDocumentFollows) {
    m_pages.Add("/inner.html", "<html><body><p>inner 21 123 4567</p></body></html>");
    m_pages.Add("/numbers.html",
                "<html><body><p>Tel: 21 123 4567</p><iframe src=\"/inner.html\"></iframe><p>Fax: 21 123 4568</p>"
                "</body></html>");
    BrowserWindow* window = OpenWindow("/numbers.html");
    auto top = HandedDocument(window, "/numbers.html");
    ASSERT_TRUE(top);
    auto* page = window->Page();

    // The page marker on the frame, then on the page, as a band runs it: the links reach
    // the page, the document holds the marker's own link form at once (the page is not
    // read again), and a second run finds the page marked.
    TextTable config;
    config.ApplyProfile(1);
    const QString linkCount =
        QStringLiteral("document.querySelectorAll(\"a[title='Ligar via corvane'][href='tel://211234567']\").length");
    auto frame = top->Frames().at(0);
    // Marks the frame first. Its link shows up inside window.frames[0] of the live page.
    EXPECT_EQ(clicktocall::MarkDocument(*frame, config), clicktocall::MarkResult::Marked);
    EXPECT_TRUE(WaitFor(
        [&] { return hosttest::RunScript(page, QStringLiteral("window.frames[0].") + linkCount).toInt() == 1; }));
    // Marking the top document returns Marked and puts exactly one link into the top page, leaving
    // the frame's link inside the frame.
    EXPECT_EQ(clicktocall::MarkDocument(*top, config), clicktocall::MarkResult::Marked);
    EXPECT_TRUE(WaitFor([&] { return hosttest::RunScript(page, linkCount).toInt() == 1; }));
    // The document's body shows the link at once in the marker's own form: a lowercase a with
    // single-quoted attributes, inside the page's uppercase P.
    const std::u16string link = u"<P>Tel: <a title='Ligar via corvane' href='tel://211234567'>21 123 4567</a></P>";
    EXPECT_NE(top->Body()->InnerHtml().value_or(u"").find(link), std::u16string::npos)
        << Utf8(top->Body()->InnerHtml().value_or(u""));
    // A second run on the same document finds nothing new to mark and returns Unchanged.
    EXPECT_EQ(clicktocall::MarkDocument(*top, config), clicktocall::MarkResult::Unchanged);

    // Links meant for a page that is no longer shown change nothing: the document takes
    // them, the page shown now does not.
    m_pages.Add("/later.html", "<html><body><p id='later'>Fax: 21 123 4568</p></body></html>");
    // After navigating away, top still refers to the earlier page's document.
    window->Navigate(QUrl(m_pages.QUrlText("/later.html")));
    ASSERT_TRUE(WaitForPage(window, "/later.html"));
    const std::u16string before = top->Body()->Parent()->OuterHtml().value_or(u"");
    // at is where the fax number stands in the old document's markup. The span at to at + 11
    // covers the 11 characters of "21 123 4568".
    const std::size_t at = before.find(u"21 123 4568");
    ASSERT_NE(at, std::u16string::npos);
    const QString later =
        hosttest::RunScript(page, QStringLiteral("document.documentElement.outerHTML")).toString();
    // PlaceCallLinks takes a span of the document's markup, its end excluded, and the digits to
    // dial. The old document accepts the link and the call returns true, yet the markup of the
    // page now shown stays identical.
    EXPECT_TRUE(top->PlaceCallLinks(platform::shell::PlacementSource::PageText, {{at, at + 11, u"211234568"}}));
    EXPECT_EQ(hosttest::RunScript(page, QStringLiteral("document.documentElement.outerHTML")).toString(), later);
}

// What a link dials goes into the page as a script string: whatever characters it holds
// arrive as they were, and none of them ends the string or the script early.
TEST_F(BandHosting, DialledDigitsReachThePageCharacterForCharacter) {
    // The texts cover quotes and backslashes, line breaks and tabs, the Unicode line and paragraph
    // separators, and control characters. They also include text shaped to close a function or a
    // script element, a surrogate pair, lone and reversed surrogates, and 200 KiB of 'y' followed
    // by a tail.
    const std::u16string texts[] = {
        u"plain",
        u"quote \" apostrophe ' backslash \\ \\\"",
        u"lines\nend\r\there",
        u"separators \u2028 \u2029",
        u"controls \x01\x1f\x7f",
        u"})(); throw 1; ({",
        u"</script><script>1</script>",
        u"pair \U0001F4DE lone \xD800 end \xDC00 reversed \xDC00\xD800",
        std::u16string(200 * 1024, u'y') + u"end",
    };
    int round = 0;
    for (const std::u16string& text : texts) {
        // Each text gets its own path and window, so a link from one case cannot be read as
        // another's.
        const std::string path = "/digits" + std::to_string(round++) + ".html";
        m_pages.Add(path, "<html><body><p>Tel: 21 123 4567</p></body></html>");
        BrowserWindow* window = OpenWindow(path);
        auto top = HandedDocument(window, path);
        ASSERT_TRUE(top);
        const std::u16string page = top->Body()->Parent()->OuterHtml().value_or(u"");
        const std::size_t at = page.find(u"21 123 4567");
        // Replaces the 11 characters of "21 123 4567" in the page markup with a link that dials
        // text.
        ASSERT_TRUE(top->PlaceCallLinks(platform::shell::PlacementSource::PageText, {{at, at + 11, text}}));
        // The attribute keeps what it was given, lone surrogates included.
        QStringList expectedCodes;
        for (const char16_t unit : u"tel://" + text) {
            expectedCodes << QString::number(static_cast<uint>(unit));
        }
        QString codes;
        EXPECT_TRUE(WaitFor([&] {
            // The script turns the first link's href into its code units joined by commas. It
            // gives '' while no link exists yet, so the wait lasts until the link has arrived.
            codes = hosttest::RunScript(
                        window->Page(),
                        QStringLiteral("(v => v === null ? '' : Array.from({length: v.length}, (_, i) => "
                                       "v.charCodeAt(i)).join(','))"
                                       "(document.querySelector('a') && document.querySelector('a').getAttribute('href'))"))
                        .toString();
            return codes == expectedCodes.join(QLatin1Char(','));
        })) << hosttest::Utf8(text.substr(0, 100)) << " arrived as " << codes.left(200).toStdString();
        // Closes each case's window before the next case opens its own.
        window->close();
    }
}

TEST_F(BandHosting, KeysReachTheBandBeforeTheBrowsersShortcuts) {
    BrowserWindow* window = OpenWindow();
    auto probe = Probe(window);
    QLineEdit* edit = probe->Edit();
    window->activateWindow();
    edit->setFocus();
    // The band's edit holds focus, so key presses are offered to the band before the window's
    // shortcuts.
    ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<hosttest::KeyRule> rules;
        std::uint32_t virtualKey;
        QString text;  // the edit's text afterwards
        int windows;   // windows open afterwards
    };
    const auto ctrl = shell::MOD_CONTROL;
    // A rule is a virtual key, modifiers and a flag. When the flag is true, a taken key still goes
    // on to the edit: 'B' types "b", while 'C' with false types nothing. Ctrl+N that the band
    // leaves opens a second window, and Ctrl+N that it takes does not.
    const Case cases[] = {
        {"an ordinary key the band leaves", Qt::Key_A, Qt::NoModifier, {}, 'A', QStringLiteral("a"), 1},
        {"a shortcut the band leaves runs", Qt::Key_N, Qt::ControlModifier, {}, 'N', QString(), 2},
        {"a shortcut the band takes does not", Qt::Key_N, Qt::ControlModifier, {{'N', ctrl, false}}, 'N', QString(), 1},
        {"a key the band takes and sends on", Qt::Key_B, Qt::NoModifier, {{'B', 0, true}}, 'B', QStringLiteral("b"), 1},
        {"a key the band takes and keeps", Qt::Key_C, Qt::NoModifier, {{'C', 0, false}}, 'C', QString(), 1},
    };
    for (const Case& c : cases) {
        edit->clear();
        probe->State().keys.clear();
        probe->TakeKeys(c.rules);
        QTest::keyClick(edit, c.key, c.modifiers);
        // Control goes down first and up last; every key is offered going down and up.
        std::vector<hosttest::OfferedKey> keys = probe->State().keys;
        // With Control held, four keys are offered: Control down, the key down, the key up and
        // Control up. The middle two are then checked like a plain key's.
        if (c.modifiers == Qt::ControlModifier) {
            ASSERT_EQ(keys.size(), 4u) << c.name;
            EXPECT_EQ(keys.front().virtualKey, shell::VK_CONTROL) << c.name;
            EXPECT_EQ(keys.back().virtualKey, shell::VK_CONTROL) << c.name;
            keys = {keys[1], keys[2]};
        }
        ASSERT_EQ(keys.size(), 2u) << c.name;
        EXPECT_EQ(keys[0].kind, shell::KeyMessage::Kind::Pressed) << c.name;
        EXPECT_EQ(keys[1].kind, shell::KeyMessage::Kind::Released) << c.name;
        EXPECT_EQ(keys[0].virtualKey, c.virtualKey) << c.name;
        EXPECT_EQ(keys[1].virtualKey, c.virtualKey) << c.name;
        // The pressed key carries MOD_CONTROL in the Control cases and no modifiers otherwise.
        EXPECT_EQ(keys[0].modifiers, c.modifiers == Qt::ControlModifier ? ctrl : 0u) << c.name;
        EXPECT_EQ(edit->text(), c.text) << c.name;
        EXPECT_EQ(m_app->Windows().size(), c.windows) << c.name;
        // Closes any window that Ctrl+N opened and gives the edit focus again, so every case
        // starts from one window with the band focused.
        for (BrowserWindow* other : m_app->Windows()) {
            if (other != window) {
                other->close();
            }
        }
        ASSERT_TRUE(WaitFor([&] { return m_app->Windows().size() == 1; }));
        window->activateWindow();
        edit->setFocus();
        ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
    }

    // F6 goes from the address bar into the band through UIActivateIO.
    probe->TakeKeys({});
    // Moves focus to the address bar and waits until the band's edit has lost it.
    window->findChild<QLineEdit*>(QStringLiteral("addressBar"))->setFocus();
    ASSERT_TRUE(WaitFor([&] { return !edit->hasFocus(); }));
    // F6 with no rules set moves focus from the address bar into the band's edit.
    QTest::keyClick(window->findChild<QLineEdit*>(QStringLiteral("addressBar")), Qt::Key_F6);
    EXPECT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
}

TEST_F(BandHosting, TheToolbarsMenuHidesAndShowsTheBandAndRemembersIt) {
    BrowserWindow* window = OpenWindow();
    auto probe = Probe(window);
    bandhost::BandSlot* slot = window->FindBand(CLSID_TestBand);
    // The toggle is found by the object name "toolbarToggle" followed by the class id text. It
    // starts checked, and its text is the band's registered name.
    QAction* toggle = window->ToolbarsMenu()->findChild<QAction*>(QStringLiteral("toolbarToggle") + kClsid);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->text(), QStringLiteral("Test Band"));

    // Hiding the band hides the bar, tells the band to hide, and stores the choice for the user.
    toggle->trigger();
    EXPECT_FALSE(slot->bar->isVisible());
    EXPECT_EQ(probe->State().shows, (std::vector<bool>{true, false}));
    EXPECT_FALSE(bandhost::BandShownForUser(CLSID_TestBand));

    // A window opened while the band is hidden tells its band false once and keeps the bar hidden.
    BrowserWindow* later = OpenWindow();
    EXPECT_EQ(Probe(later)->State().shows, std::vector<bool>{false});
    EXPECT_FALSE(later->FindBand(CLSID_TestBand)->bar->isVisible());

    // Triggering the toggle again shows the first window's bar and stores true. The later window
    // is shown through SetBandShown directly.
    toggle->trigger();
    EXPECT_TRUE(slot->bar->isVisible());
    EXPECT_EQ(probe->State().shows.back(), true);
    EXPECT_TRUE(bandhost::BandShownForUser(CLSID_TestBand));
    EXPECT_TRUE(later->SetBandShown(CLSID_TestBand, true));
    EXPECT_TRUE(later->FindBand(CLSID_TestBand)->bar->isVisible());
}

TEST_F(BandHosting, BrokenModulesLeaveAWorkingWindowAndTheTraceSaysWhy) {
    const auto clsid = [](std::uint32_t n) {
        // Builds class ids that differ only in their first field, one for each broken
        // registration.
        return com::CLSID{n, 0x1234, 0x4567, {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67}};
    };
    const auto notALibrary = m_home / "notes.so";
    relaystrip::test::WriteFileBytes(notALibrary, "just some text\n");
    // The registrations point at a missing file, a library without the entry points, a text file
    // named as a library, and a relative path.
    hosttest::RegisterBandClass(clsid(1), m_home / "missing.so", u"Missing");
    hosttest::RegisterBandClass(clsid(2), hosttest::PlainLibrary(), u"No entry points");
    hosttest::RegisterBandClass(clsid(3), notALibrary, u"Not a library");
    hosttest::RegisterBandClass(clsid(4), "relative.so", u"Relative");
    m_pages.Add("/plain.html", "<html><body>still browsing</body></html>");

    // Turns on the debug trace and captures stderr around opening the window, so the trace can be
    // searched for each reason.
    relaystrip::test::ScopedEnv debug("RELAYSTRIP_DEBUG", "1");
    testing::internal::CaptureStderr();
    BrowserWindow* window = OpenWindow("/plain.html");
    const std::string trace = testing::internal::GetCapturedStderr();
    // Only the test band docks, the page still loads, and the Toolbars menu offers a single
    // toggle.
    EXPECT_EQ(window->BandCount(), 1u);
    EXPECT_TRUE(WaitForPage(window, "/plain.html"));
    for (const char* reason : {"module file is missing", "module lacks the entry point DllGetClassObject",
                               "module did not load", "module path is not absolute"}) {
        EXPECT_NE(trace.find(reason), std::string::npos) << reason;
    }
    EXPECT_EQ(window->ToolbarsMenu()->actions().size(), 1);
}

TEST_F(BandHosting, ModulesAreAskedThenUnloadedAtExit) {
    BrowserWindow* window = OpenWindow();
    ASSERT_TRUE(Probe(window));
    const auto module = hosttest::TestBandModule();
    // Destroying the application asks the module DllCanUnloadNow, gets S_OK, and then unloads the
    // module, and the log records both steps in that order.
    m_app.reset();
    EXPECT_EQ(BandLog(), "DllCanUnloadNow S_OK\nunloaded\n");
    // With RTLD_NOLOAD, dlopen returns null only if the module is no longer loaded in the process.
    EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(BandHosting, NonWebAddressesGoToTheDesktopOpener) {
    // The desktop's opener is a stand-in that notes what it was asked to open.
    const auto bin = m_home / "bin";
    std::filesystem::create_directories(bin);
    const auto opened = m_home / "opened.txt";
    // A script named xdg-open, put first on PATH, appends each address it receives as a line to
    // opened.txt.
    relaystrip::test::WriteFileBytes(bin / "xdg-open",
                                     "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    // owner_all gives the script owner execute permission, which it needs to run from PATH.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    relaystrip::test::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    m_pages.Add("/call.html", "<html><body><a id='call' href='tel:+351211234567'>call</a></body></html>");
    BrowserWindow* window = OpenWindow("/call.html");
    ASSERT_TRUE(WaitForPage(window, "/call.html"));

    // Reads the link's centre in the view's coordinates so the click lands on it.
    const QVariantList at =
        hosttest::RunScript(
            window->Page(),
            QStringLiteral("(function(){const r=document.getElementById('call').getBoundingClientRect();return "
                           "[r.x+r.width/2,r.y+r.height/2];})()"))
            .toList();
    ASSERT_EQ(at.size(), 2);
    // Input reaches the page through the view's focus proxy, so the click is sent there.
    QWidget* surface = window->View()->focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(at[0].toInt(), at[1].toInt()));
    EXPECT_TRUE(WaitFor([&] { return relaystrip::test::ReadFileBytes(opened) == "tel:+351211234567\n"; }));
    // A mailto address given to Navigate also goes to the opener, and the shown page stays on
    // call.html.
    window->Navigate(QUrl(QStringLiteral("mailto:someone@example.invalid")));
    EXPECT_TRUE(WaitFor([&] {
        return relaystrip::test::ReadFileBytes(opened) == "tel:+351211234567\nmailto:someone@example.invalid\n";
    }));
    std::u16string address;
    Probe(window)->Browser()->LocationURL(address);
    EXPECT_EQ(Utf8(address), m_pages.Url("/call.html"));  // the page stays
}

TEST_F(BandHosting, DownloadsGoToTheDownloadFolderUnderTheSuggestedNameOnly) {
    m_pages.Add("/page.html", "<html><body>page</body></html>");
    m_pages.AddDownload("/report", "report bytes", "report.txt");
    // The server suggests a name that climbs into parent folders.
    m_pages.AddDownload("/climb", "climbing bytes", "../../climb.txt");
    BrowserWindow* window = OpenWindow("/page.html");
    ASSERT_TRUE(WaitForPage(window, "/page.html"));
    const std::filesystem::path folder = BrowserApplication::DownloadFolder().toStdString();

    // Lists the finished files whose bytes match, skipping files still being written, and returns
    // them sorted.
    const auto filesHolding = [&](const std::string& bytes) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // The engine writes into "NAME.download" and renames it when done.
            if (entry.path().extension() != ".download" && relaystrip::test::ReadFileBytes(entry.path()) == bytes) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };

    window->Navigate(QUrl(m_pages.QUrlText("/report")));
    // The first download lands under its suggested name, report.txt.
    EXPECT_TRUE(WaitFor([&] { return relaystrip::test::ReadFileBytes(folder / "report.txt") == "report bytes"; }));
    // A second download of the same name does not replace the first.
    window->Navigate(QUrl(m_pages.QUrlText("/report")));
    EXPECT_TRUE(WaitFor([&] { return filesHolding("report bytes").size() == 2; }));
    // The second copy becomes "report (1).txt" and sorts first, because ' ' comes before '.' in
    // "report.txt".
    EXPECT_EQ(filesHolding("report bytes").front(), "report (1).txt");

    window->Navigate(QUrl(m_pages.QUrlText("/climb")));
    // The climbing name ends up as one file inside the download folder, and no climb.txt appears
    // in its parent or grandparent.
    EXPECT_TRUE(WaitFor([&] { return filesHolding("climbing bytes").size() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path().parent_path() / "climb.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "climb.txt"));
}

TEST_F(BandHosting, TheAddressBarAndTheNavigationButtonsDriveThePage) {
    m_pages.Add("/a.html", "<html><body>a</body></html>");
    m_pages.Add("/b.html", "<html><body>b</body></html>");
    BrowserWindow* window = OpenWindow("/a.html");
    ASSERT_TRUE(WaitForPage(window, "/a.html"));
    auto* address = window->findChild<QLineEdit*>(QStringLiteral("addressBar"));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->accessibleName(), QStringLiteral("Address"));
    // Typing an address and pressing Return loads it.
    address->setText(m_pages.QUrlText("/b.html"));
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(WaitForPage(window, "/b.html"));

    const auto action = [&](const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); };
    // Back becomes enabled once there is history, and Stop is disabled once loading has ended.
    EXPECT_TRUE(WaitFor([&] { return action("backAction")->isEnabled(); }));
    EXPECT_FALSE(action("stopAction")->isEnabled());
    action("backAction")->trigger();
    ASSERT_TRUE(WaitForPage(window, "/a.html"));
    // The address bar follows history moves.
    EXPECT_EQ(address->text(), m_pages.QUrlText("/a.html"));
    action("forwardAction")->trigger();
    ASSERT_TRUE(WaitForPage(window, "/b.html"));
    // Reload adds exactly one completion, for b.html.
    const std::size_t before = Probe(window)->State().events.size();
    action("reloadAction")->trigger();
    EXPECT_TRUE(WaitFor([&] { return Probe(window)->State().events.size() == before + 1; }));
    EXPECT_EQ(Utf8(Probe(window)->State().events.back().address), m_pages.Url("/b.html"));
}

namespace {

// The reader script's description of the page shown, by the engine's markup or by the
// reader's own walk.
bandhost::ParsedPage ReadWithReader(QWebEnginePage* page, bool walk) {
    // Loads the reader script from resources and appends one call with a read request. walk
    // chooses between the script's own walk and the engine's markup. maxText and maxElements come
    // from the host's limits, and maxFrames is 4.
    QFile file(QStringLiteral(":/bandhost/page_reader.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString source = QString::fromUtf8(file.readAll()) +
                           QStringLiteral("({\"op\":\"read\",\"readBase\":1,\"walk\":%1,\"maxText\":%2,"
                                          "\"maxElements\":%3,\"maxFrames\":4})")
                               .arg(walk ? QStringLiteral("true") : QStringLiteral("false"))
                               .arg(bandhost::kMaxSnapshotTextLength)
                               .arg(bandhost::kMaxSnapshotElements);
    // The answer lives in shared storage, so the callback still writes into live memory if it runs
    // after this function has returned on a timeout.
    auto answer = std::make_shared<std::optional<QString>>();
    // Runs in the reader's own script world, apart from the page's scripts.
    page->runJavaScript(source, bandhost::PageReaderWorld(), [answer](const QVariant& result) { *answer = result.toString(); });
    EXPECT_TRUE(WaitFor([&] { return answer->has_value(); }));
    // When no answer came, an empty string is parsed.
    return bandhost::ParsePageAnswer(answer->value_or(QString()));
}

}  // namespace

// The engine's markup, put into the walk's form by the host, gives the very document the
// walk gives: text, elements, their places and attributes, on a page with the awkward
// parts (foreign content, template contents, raw text, escapes, call links, odd names).
TEST_F(BandHosting, TheEnginesMarkupIsReadAsTheWalkReadsIt) {
    m_pages.Add("/awkward.html", R"(<!DOCTYPE html><html><head><title>T &amp; co</title>
<meta name="n" content="a &quot;b&quot; &amp; c"><link type="text/css" rel="stylesheet" href="x.css">
<style>p > b { color: red }</style><script>var s = "a < b && c > d";</script></head>
<body class="x" data-v="1&nbsp;2 <q>"><!-- note <p> --><p id="p1">Tel: 21 123 4567 &lt;&gt;&nbsp;</p>
<svg viewBox="0 0 1 1"><foreignObject><div>in html</div></foreignObject><a href="#x"><text>t</text></a>
<title>s</title><style>svg style</style></svg><math><mi><b>x</b></mi><annotation-xml encoding="text/html"><i>h</i>
</annotation-xml></math><template><p>inside</p><a title="Ligar via corvane" href="tel://1">t</a></template>
<a title="Ligar via corvane" href="tel://21&lt;1">21 123 4567</a><a href="tel://1" title="Ligar via corvane">x</a>
<textarea>a < b</textarea><noscript><p>no</p></noscript><table><tr><td>c</td></tr></table>
<div =a x"y="1">odd</div><img src="i.png" alt='q"'><br><custom-élément>c</custom-élément>
<script>document.body.appendChild(document.createElementNS('http://www.w3.org/1999/xhtml', 'DIV'));
document.body.appendChild(document.createComment('made'));</script></body></html>)");
    BrowserWindow* window = OpenWindow("/awkward.html");
    ASSERT_TRUE(WaitForPage(window, "/awkward.html"));

    // Reads the same page twice, once by the walk and once by the engine's markup.
    const bandhost::ParsedPage walked = ReadWithReader(window->Page(), true);
    const bandhost::ParsedPage followed = ReadWithReader(window->Page(), false);
    ASSERT_TRUE(walked.top) << walked.problem;
    ASSERT_TRUE(followed.top) << followed.problem;
    EXPECT_FALSE(followed.walkWanted);
    // Only the markup reading carries pageElement. The walked reading leaves it empty.
    EXPECT_TRUE(walked.top->pageElement.empty());
    EXPECT_FALSE(followed.top->pageElement.empty());
    EXPECT_EQ(Utf8(followed.top->text), Utf8(walked.top->text));
    EXPECT_EQ(followed.top->body, walked.top->body);
    ASSERT_EQ(followed.top->elements.size(), walked.top->elements.size());
    // Every element must match in order: tag, name, id, parent index, the four markup offsets,
    // meta content and link type.
    for (std::size_t i = 0; i < walked.top->elements.size(); ++i) {
        const bandhost::SnapshotElement& a = followed.top->elements[i];
        const bandhost::SnapshotElement& b = walked.top->elements[i];
        SCOPED_TRACE(Utf8(b.tag));
        EXPECT_EQ(Utf8(a.tag), Utf8(b.tag));
        EXPECT_EQ(a.Attributes().name, b.Attributes().name);
        EXPECT_EQ(a.Attributes().id, b.Attributes().id);
        EXPECT_EQ(a.parent, b.parent);
        EXPECT_EQ(std::tie(a.outerBegin, a.innerBegin, a.innerEnd, a.outerEnd),
                  std::tie(b.outerBegin, b.innerBegin, b.innerEnd, b.outerEnd));
        EXPECT_EQ(a.Attributes().metaContent, b.Attributes().metaContent);
        EXPECT_EQ(a.Attributes().linkType, b.Attributes().linkType);
    }
}

// Markup a script can make that the host cannot follow (a script text holding its own
// end tag): the page is walked instead, and the band still gets the whole document.
TEST_F(BandHosting, MarkupTheHostCannotFollowIsWalkedInstead) {
    // The page's script makes a script element whose text holds "</script><p>", so the engine's
    // markup cannot be followed.
    m_pages.Add("/made.html",
                "<html><body><p>Tel: 21 123 4567</p><script>"
                "var s = document.createElement('script'); s.text = 'var x = \"</' + 'script><p>\";';"
                "document.body.appendChild(s);</script></body></html>");
    BrowserWindow* window = OpenWindow("/made.html");
    auto top = HandedDocument(window, "/made.html");
    // The markup reading asks for a walk instead.
    EXPECT_TRUE(ReadWithReader(window->Page(), false).walkWanted);
    ASSERT_TRUE(top);
    const std::u16string body = top->Body()->InnerHtml().value_or(u"");
    // The band's document still holds the script text whole, between uppercase SCRIPT tags.
    EXPECT_NE(Utf8(body).find("<SCRIPT>var x = \"</script><p>\";</SCRIPT>"), std::string::npos) << Utf8(body);
}
