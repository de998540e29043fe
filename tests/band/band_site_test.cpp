// The band on a stand-in browser window: siting, page events, focus and keys, and the
// module's unload answer while it lives. The strip inside is the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>

#include "band/band.h"
#include "band/module_state.h"
#include "clicktocall/text_page_document.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/tasks/task_runner.h"
#include "tests/band/band_test_module.h"
#include "tests/band/registry_dump.h"
#include "tests/band/stand_in_site.h"
#include "toolbar/toolbar_ctrl.h"

namespace com = platform::com;
namespace shell = platform::shell;
using bandtest::StandInBrowser;
using bandtest::StandInSite;

namespace {

// Polls the condition while Qt events run, giving up after 30 seconds.
bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }

// Turns page text into UTF-8 so failing checks can print it.
std::string Utf8(std::u16string_view text) { return platform::codepage::Utf16ToUtf8(text); }

// A browser window of its own, shown, with a band that has not been sited yet.
class SitedBand : public ::testing::Test {
protected:
    // The settings key is created first so the band's settings reads find it; the browser window
    // must be shown and exposed before a band can be sited in it.
    void SetUp() override {
        ASSERT_EQ(platform::registry::CreateKey(platform::registry::Root::CurrentUser,
                                                u"SOFTWARE\\Orlix-Software\\Relaystrip"),
                  platform::registry::kSuccess);
        m_window.resize(900, 60);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // Attach keeps the band's creating reference, so m_band owns it and TearDown's Reset
        // destroys it.
        m_band = shell::ComPtr<CKBBarBand>::Attach(new CKBBarBand(m_module.context));
    }

    void TearDown() override {
        m_band.Reset();
        // The strip's start-up tasks (first-run settings and the like) end before the
        // next test's hives replace these ones.
        platform::tasks::ModuleTaskRunner().WaitIdle();
    }

    // Both helpers attach to the creating reference, so the returned pointer owns the new object.
    shell::ComPtr<StandInBrowser> NewBrowser() { return shell::ComPtr<StandInBrowser>::Attach(new StandInBrowser); }
    shell::ComPtr<StandInSite> NewSite(QWidget* window, shell::ComPtr<StandInBrowser> browser) {
        return shell::ComPtr<StandInSite>::Attach(new StandInSite(window, std::move(browser)));
    }
    // Returns the band's IUnknown identity for pointer comparison only; the ComPtr releases its
    // reference on return, so the pointer stays valid only while m_band holds the band.
    com::IUnknown* BandIdentity() {
        shell::ComPtr<com::IUnknown> identity;
        m_band->QueryInterface(com::IID_IUnknown, identity.PutVoid());
        return identity.Get();
    }

    // Members are destroyed in reverse order, so the registry state outlives the module, the
    // window and the band.
    bandtest::ScopedHives m_hives;
    bandtest::BandTestModule m_module;
    QWidget m_window;
    shell::ComPtr<CKBBarBand> m_band;
};

// A site without a window is refused and no strip is built; a real site builds the strip once, and
// every later site reuses it.
TEST_F(SitedBand, SitingBuildsTheStripOnceAndFollowsTheBrowserOfTheLatestSite) {
    EXPECT_EQ(m_band->SetSite(NewSite(nullptr, NewBrowser())->Unknown()), com::E_FAIL);
    EXPECT_EQ(m_band->Strip(), nullptr);

    auto browser = NewBrowser();
    auto site = NewSite(&m_window, browser);
    ASSERT_EQ(m_band->SetSite(site->Unknown()), com::S_OK);
    CKBToolBarCtrl* strip = m_band->Strip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->objectName(), QStringLiteral("relaystripStrip"));
    EXPECT_EQ(strip->windowTitle(), QStringLiteral("Fennick2_Caption"));
    ASSERT_NE(strip->parentWidget(), nullptr);
    EXPECT_EQ(strip->parentWidget()->parentWidget(), &m_window);  // inside the hidden host window
    EXPECT_FALSE(strip->parentWidget()->isVisible());
    shell::HWND window = nullptr;
    EXPECT_EQ(m_band->GetWindow(&window), com::S_OK);
    // The band's window is the strip itself.
    EXPECT_EQ(window, strip);
    // Siting registers exactly one event sink with the site's browser.
    EXPECT_EQ(browser->SinkCount(), 1u);

    shell::ComPtr<shell::IOleWindow> oleWindow;
    ASSERT_EQ(m_band->GetSite(shell::IID_IOleWindow, oleWindow.PutVoid()), com::S_OK);
    // GetSite hands back the site's own IOleWindow; the pointers are compared as void pointers
    // because their types differ.
    EXPECT_EQ(static_cast<void*>(oleWindow.Get()), static_cast<void*>(site.As<shell::IOleWindow>().Get()));
    void* none = reinterpret_cast<void*>(1);
    // An interface the site lacks is refused and the out pointer is nulled.
    EXPECT_EQ(m_band->GetSite(shell::IID_IDeskBand, &none), com::E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // A second site: the same strip moves to its window and only its browser is heard.
    QWidget otherWindow;
    otherWindow.resize(700, 60);
    auto otherBrowser = NewBrowser();
    ASSERT_EQ(m_band->SetSite(NewSite(&otherWindow, otherBrowser)->Unknown()), com::S_OK);
    EXPECT_EQ(m_band->Strip(), strip);
    EXPECT_EQ(strip->parentWidget()->parentWidget(), &otherWindow);
    // After the move, no strip is left under the first window.
    EXPECT_EQ(m_window.findChildren<CKBToolBarCtrl*>().size(), 0);
    EXPECT_EQ(browser->SinkCount(), 0u);
    EXPECT_EQ(otherBrowser->SinkCount(), 1u);

    // Taken off its site: the sink lets go, the windows stay for the band's lifetime.
    EXPECT_EQ(m_band->SetSite(nullptr), com::S_OK);
    EXPECT_EQ(otherBrowser->SinkCount(), 0u);
    EXPECT_EQ(m_band->Strip(), strip);
    // With no site, GetSite fails for any interface.
    EXPECT_EQ(m_band->GetSite(com::IID_IUnknown, &none), com::E_FAIL);
    EXPECT_EQ(none, nullptr);

    // A site without the browser service still holds the band; it only hears no pages.
    ASSERT_EQ(m_band->SetSite(NewSite(&m_window, nullptr)->Unknown()), com::S_OK);
    EXPECT_EQ(m_band->Strip(), strip);
    // No browser means no page address is known.
    EXPECT_EQ(m_band->CurrentAddress(), u"");

    // QPointer goes null when the strip is destroyed, which shows the band's last release takes
    // the strip with it.
    QPointer<CKBToolBarCtrl> watched(strip);
    m_band.Reset();
    EXPECT_TRUE(watched.isNull());  // the windows go with the band
}

// The page paragraph as the band finds it, and the link the marked text is expected to hold in
// place of the number.
const std::u16string kNumberParagraph = u"<P>Tel: 21 123 4567</P>";
const std::u16string kLink = u"<a title='Ligar via corvane' href='tel://211234567'>21 123 4567</a>";

// A one-paragraph page holding the number, served under the given address.
std::shared_ptr<clicktocall::TextPageDocument> NumberPage(std::u16string address) {
    return std::make_shared<clicktocall::TextPageDocument>(
        u"<HTML><HEAD></HEAD><BODY>" + kNumberParagraph + u"</BODY></HTML>", std::move(address));
}

TEST_F(SitedBand, CompletedPagesAreMarkedFramesAndTopUnlessSecureOrSwitchedOff) {
    auto browser = NewBrowser();
    ASSERT_EQ(m_band->SetSite(NewSite(&m_window, browser)->Unknown()), com::S_OK);
    TextTable::Instance().ApplyProfile(1);

    // One page load: its address, the click-to-call setting, whether events carry documents, and
    // the expected outcome for the marking and the kept address.
    struct Case {
        const char* name;
        std::u16string address;
        bool click2Call;
        bool withWindow;  // each event carries its document
        bool marked;
        bool lastAddressKept;
    };
    // Secure addresses in any letter case are never marked and leave the earlier address kept;
    // with click-to-call off or no document the page is not marked, but its address is still kept.
    const Case cases[] = {
        {"plain page", u"http://127.0.0.1/numbers.html", true, true, true, false},
        {"secure page", u"https://127.0.0.1/numbers.html", true, true, false, true},
        {"secure page in capitals", u"HTTPS://127.0.0.1/numbers.html", true, true, false, true},
        {"secure page in mixed case", u"hTtPs://127.0.0.1/numbers.html", true, true, false, true},
        {"click-to-call off", u"http://127.0.0.1/numbers.html", false, true, false, false},
        {"event without a document", u"http://127.0.0.1/numbers.html", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(UserSettings::Instance().SetClick2Call(c.click2Call), WriteResult::Written);
        auto top = NumberPage(c.address);
        auto frame = NumberPage(c.address + u"#frame");
        top->AddFrame(frame);
        browser->document = top;
        browser->address = c.address;
        // The last page address the band kept from the page before.
        const std::u16string before = u"http://127.0.0.1/before.html";
        browser->address = before;
        // A completion with no document sets the kept address to a known value before each case.
        browser->RaiseDocumentComplete(nullptr, before);
        ASSERT_EQ(m_band->LastPageAddress(), before);

        // As a browser raises it: the frame's document first, then the page's.
        browser->address = c.address;
        browser->RaiseDocumentComplete(c.withWindow ? frame : nullptr, c.address + u"#frame");
        browser->RaiseDocumentComplete(c.withWindow ? top : nullptr, c.address);
        // The marking's text work runs on a worker; its write comes back to this thread.
        platform::tasks::ModuleTaskRunner().WaitIdle();
        // Runs the queued write that the worker posted back, so the documents hold their final
        // text.
        QCoreApplication::processEvents();
        const std::u16string marked = u"<BODY><P>Tel: " + kLink + u"</P></BODY>";
        for (const auto& document : {frame, top}) {
            EXPECT_EQ(document->Text().find(marked) != std::u16string::npos, c.marked) << Utf8(document->Text());
            // A marked document gets exactly one body write; an unmarked one gets none.
            EXPECT_EQ(document->BodyWrites(), c.marked ? 1 : 0);
        }
        EXPECT_EQ(m_band->LastPageAddress(), c.lastAddressKept ? before : c.address);
    }
}

// A frame that completes after the page (one a script added) is marked from its own
// event; the page, marked before, is not read again.
TEST_F(SitedBand, AFrameCompletingAfterThePageIsMarkedFromItsOwnEvent) {
    auto browser = NewBrowser();
    ASSERT_EQ(m_band->SetSite(NewSite(&m_window, browser)->Unknown()), com::S_OK);
    TextTable::Instance().ApplyProfile(1);
    ASSERT_EQ(UserSettings::Instance().SetClick2Call(true), WriteResult::Written);
    const std::u16string address = u"http://127.0.0.1/numbers.html";
    auto top = NumberPage(address);
    browser->document = top;
    browser->address = address;
    browser->RaiseDocumentComplete(top, address);
    platform::tasks::ModuleTaskRunner().WaitIdle();
    QCoreApplication::processEvents();
    // The top page is marked once before the late frame arrives.
    ASSERT_EQ(top->BodyWrites(), 1);

    auto late = NumberPage(address + u"#late");
    browser->RaiseDocumentComplete(late, address + u"#late");
    platform::tasks::ModuleTaskRunner().WaitIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(late->BodyWrites(), 1);
    EXPECT_NE(late->Text().find(kLink), std::u16string::npos) << Utf8(late->Text());
    // The late frame's event writes only that frame; the top page still shows one write.
    EXPECT_EQ(top->BodyWrites(), 1);
}

// The hook hears an address only while Toolbar.video.send reads true in any letter case, only for
// non-secure pages, and only when the address differs, ignoring case, from the last one seen.
TEST_F(SitedBand, TheVideoOfferHearsOfEachNewAddressIgnoringCase) {
    auto browser = NewBrowser();
    ASSERT_EQ(m_band->SetSite(NewSite(&m_window, browser)->Unknown()), com::S_OK);
    // Click-to-call is off, so page completions here do no marking.
    ASSERT_EQ(UserSettings::Instance().SetClick2Call(false), WriteResult::Written);
    std::vector<std::u16string> offered;
    m_band->SetVideoPageHook([&offered](const std::u16string& address) { offered.push_back(address); });
    auto complete = [&](std::u16string address) {
        browser->address = address;
        browser->document = NumberPage(address);
        browser->RaiseDocumentComplete(browser->document, address);
    };

    TextTable& table = TextTable::Instance();
    table.Set(u"Toolbar.video.send", u"false");
    complete(u"http://videos.test/watch?v=1");
    // With sending off nothing is offered, yet v=1 is still remembered, so its repeat below is
    // skipped.
    EXPECT_TRUE(offered.empty());

    table.Set(u"Toolbar.video.send", u"TRUE");
    complete(u"http://videos.test/watch?v=1");  // the same page as last time
    complete(u"http://videos.test/watch?v=2");
    complete(u"HTTP://VIDEOS.TEST/WATCH?V=2");  // a reload in other letters
    complete(u"https://videos.test/watch?v=3");  // secure pages are not looked at
    complete(u"http://videos.test/watch?v=1");
    table.Set(u"Toolbar.video.send", u"false");
    // Traced: v=1 repeats, v=2 is new, the capitalised v=2 counts as the same, https v=3 is passed
    // over, and the final v=1 differs from v=2, so only v=2 and v=1 are offered.
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"http://videos.test/watch?v=2", u"http://videos.test/watch?v=1"}));
}

TEST_F(SitedBand, FocusAndKeysGoThroughTheStripAndTheSiteHearsOfTheFocus) {
    QLineEdit elsewhere(&m_window);  // a control of the browser outside the band
    elsewhere.show();
    auto site = NewSite(&m_window, NewBrowser());
    ASSERT_EQ(m_band->SetSite(site->Unknown()), com::S_OK);
    CKBToolBarCtrl* strip = m_band->Strip();
    strip->parentWidget()->show();  // the host docks and shows the band's windows
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    elsewhere.setFocus();
    ASSERT_TRUE(WaitFor([&] { return elsewhere.hasFocus(); }));
    // Focus on a browser control outside the band means the band reports none.
    EXPECT_EQ(m_band->HasFocusIO(), com::S_FALSE);
    EXPECT_FALSE(m_band->HasFocus());

    // Deactivating leaves focus where it was.
    EXPECT_EQ(m_band->UIActivateIO(false, nullptr), com::S_OK);
    EXPECT_TRUE(elsewhere.hasFocus());
    // Activating moves focus into the recipient box's line edit and tells the site, naming the
    // band's IUnknown identity.
    EXPECT_EQ(m_band->UIActivateIO(true, nullptr), com::S_OK);
    ASSERT_TRUE(WaitFor([&] { return strip->RecipientBox()->lineEdit()->hasFocus(); }));
    EXPECT_EQ(m_band->HasFocusIO(), com::S_OK);
    EXPECT_TRUE(m_band->HasFocus());
    ASSERT_FALSE(site->focusNotices.empty());
    EXPECT_EQ(site->focusNotices.back().object, BandIdentity());
    EXPECT_TRUE(site->focusNotices.back().focus);

    strip->MessageBox()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return strip->MessageBox()->hasFocus(); }));
    EXPECT_EQ(m_band->HasFocusIO(), com::S_OK);
    for (const auto& notice : site->focusNotices) {
        EXPECT_TRUE(notice.focus);  // the band never reports losing it
    }

    // The strip's key filter answers for the band: 0 taken (S_OK), 1 for the browser.
    struct KeyCase {
        const char* name;
        QWidget* target;
        std::uint32_t virtualKey;
        com::HRESULT result;
    };
    const KeyCase keys[] = {
        {"Tab in the recipient box goes to the browser", strip->RecipientBox()->lineEdit(), shell::VK_TAB, com::S_FALSE},
        {"a letter in the recipient box is the box's", strip->RecipientBox()->lineEdit(), 'A', com::S_OK},
        {"Delete in the message box is the box's", strip->MessageBox(), shell::VK_DELETE, com::S_OK},
        {"a key on a button goes to the browser", strip->Button(2), 'A', com::S_FALSE},
    };
    for (const KeyCase& k : keys) {
        ASSERT_NE(k.target, nullptr) << k.name;
        shell::KeyMessage message;
        message.virtualKey = k.virtualKey;
        message.window = k.target;
        EXPECT_EQ(m_band->TranslateAcceleratorIO(message), k.result) << k.name;
        // The band's answer must match the strip's own key filter for the same message.
        EXPECT_EQ(m_band->TranslateAcceleratorIO(message), strip->KeyFilter(message) == 0 ? com::S_OK : com::S_FALSE)
            << k.name;
    }
    // Tab in the message box moves on to the recipient box.
    shell::KeyMessage tab;
    tab.virtualKey = shell::VK_TAB;
    tab.window = strip->MessageBox();
    // The band takes this Tab and moves focus to the recipient box instead of giving it to the
    // browser.
    EXPECT_EQ(m_band->TranslateAcceleratorIO(tab), com::S_OK);
    EXPECT_TRUE(WaitFor([&] { return strip->RecipientBox()->lineEdit()->hasFocus(); }));
}

// Unload is refused while a band exists or a module task is still running, and allowed again once
// both have ended.
TEST(BandModuleState, UnloadIsRefusedWhileABandLivesOrAWorkerRuns) {
    bandtest::ScopedHives hives;
    bandtest::BandTestModule module;
    // Waits for the module's own start-up tasks first, so a running task does not make the first
    // check fail.
    platform::tasks::ModuleTaskRunner().WaitIdle();
    ASSERT_TRUE(band::ModuleCanUnload());
    {
        auto band = shell::ComPtr<CKBBarBand>::Attach(new CKBBarBand(module.context));
        EXPECT_FALSE(band::ModuleCanUnload());
    }
    EXPECT_TRUE(band::ModuleCanUnload());

    // Keeps the worker waiting until open is set or a stop is requested; condition_variable_any
    // accepts the stop token in its wait.
    struct Gate {
        std::mutex mutex;
        std::condition_variable_any opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(platform::tasks::ModuleTaskRunner().Start("held", [gate](std::stop_token stop) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, stop, [&] { return gate->open; });
    }));
    // The held task is still running, so unload is refused.
    EXPECT_FALSE(band::ModuleCanUnload());
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    // The task ends after the gate opens; the check polls because it ends on another thread.
    EXPECT_TRUE(WaitFor([] { return band::ModuleCanUnload(); }));
}

}  // namespace
