// A band module for the host tests: the four entry points, one band class that builds a
// line edit in its site's window, and a probe interface through which the tests read
// what the host asked of it. Each step of the module's life goes to the file named by
// HOST_TEST_BAND_LOG, so a test can see the module asked and unloaded.
#include <dlfcn.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/registry/registry.h"
#include "platform/shell/module_entry_points.h"
#include "platform/shell/object_with_site.h"
#include "platform/shell/qt_desk_band.h"
#include "platform/shell/qt_input_object.h"
#include "platform/shell/web_browser.h"
#include "tests/host/test_band_probe.h"

namespace com = platform::com;
namespace shell = platform::shell;
namespace reg = platform::registry;
using hosttest::CLSID_TestBand;

namespace {

// Counts the live TestBand and TestBandFactory objects and the LockServer locks. DllCanUnloadNow
// answers S_OK only while both counters are zero. They are atomic so the counts stay exact if
// objects come and go on more than one thread.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

// Opens the file named by HOST_TEST_BAND_LOG in append mode and closes it on each call, so every
// line is on disk before the next step. When the variable is unset or the file cannot be opened,
// nothing is written.
void Log(const std::string& line) {
    if (const char* file = std::getenv("HOST_TEST_BAND_LOG")) {
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", line.c_str());
            std::fclose(out);
        }
    }
}

// Runs when the module is unloaded (dlclose) or, if it never is, at process exit.
struct UnloadMark {
    ~UnloadMark() { Log("unloaded"); }
} g_unloadMark;

// Counts itself in g_objects for its whole life. The host reaches it through IDeskBand and the
// shell interfaces, while tests reach it through ITestBandProbe, whose State() returns the record
// that each host call below adds to.
class TestBand final : public com::Implements<shell::IDeskBand, shell::IObjectWithSite, shell::IInputObject,
                                              shell::DWebBrowserEvents2, hosttest::ITestBandProbe> {
public:
    TestBand() { ++g_objects; }
    // QPointer::data() is null once Qt has already destroyed the window, for example together with
    // its parent, and deleting null does nothing.
    ~TestBand() override {
        delete m_window.data();
        --g_objects;
    }

    // IOleWindow and IDockingWindow come with IDeskBand; the host may ask for them too.
    com::HRESULT QueryInterface(const com::IID& iid, void** object) override {
        // Both are answered with the IDeskBand pointer. A null object skips this branch and goes
        // on to Implements.
        if (object != nullptr && (iid == shell::IID_IOleWindow || iid == shell::IID_IDockingWindow)) {
            *object = static_cast<shell::IDeskBand*>(this);
            AddRef();
            return com::S_OK;
        }
        return Implements::QueryInterface(iid, object);
    }

    // Drops the previous browser's advise and reference first, so re-siting or clearing the site
    // never leaves this band advised on the old browser.
    com::HRESULT SetSite(com::IUnknown* site) override {
        if (m_advised && m_browser) {
            m_browser->Unadvise(m_cookie);
            m_advised = false;
        }
        m_browser.Reset();
        m_site = shell::ComPtr<com::IUnknown>(site);
        // A null site is only counted as a clear; a window built earlier stays.
        if (site == nullptr) {
            ++m_state.clearSiteCalls;
            return com::S_OK;
        }
        ++m_state.setSiteCalls;
        auto oleWindow = m_site.As<shell::IOleWindow>();
        shell::HWND parent = nullptr;
        // By the time this fails with E_FAIL, the site is already held and setSiteCalls counted,
        // so tests still see the attempt.
        if (!oleWindow || com::Failed(oleWindow->GetWindow(&parent)) || parent == nullptr) {
            return com::E_FAIL;
        }
        m_state.siteWindow = parent;
        // The browser is optional: without a service provider or the service, m_browser stays
        // empty and browserFound is false.
        if (auto services = m_site.As<shell::IServiceProvider>()) {
            services->QueryService(shell::SID_SWebBrowserApp, shell::IID_IWebBrowser, m_browser.PutVoid());
        }
        m_state.browserFound = static_cast<bool>(m_browser);
        if (m_browser) {
            // Passes this band as the event sink and fills m_cookie. m_advised tells the next
            // SetSite whether an Unadvise is owed.
            m_advised = com::Succeeded(m_browser->Advise(static_cast<shell::IDeskBand*>(this), m_cookie));
            m_state.advised = m_advised;
        }
        // Built only on the first siting that yields a window, under that site's window; later
        // sites keep the first parent. It stays hidden until ShowDW(true).
        if (!m_window) {
            m_window = new QWidget(parent);
            m_window->setObjectName(QStringLiteral("testBandWindow"));
            m_window->hide();
            auto* layout = new QHBoxLayout(m_window);
            layout->setContentsMargins(2, 2, 2, 2);
            m_edit = new QLineEdit(m_window);
            m_edit->setObjectName(QStringLiteral("testBandEdit"));
            m_edit->setAccessibleName(QStringLiteral("Test band text"));
            layout->addWidget(m_edit);
            // The connection uses m_window as its context, so it ends when the window is
            // destroyed. The site is looked up on each focus change, so a re-sited band tells its
            // current site.
            QObject::connect(qApp, &QApplication::focusChanged, m_window, [this](QWidget*, QWidget* now) {
                if (now == m_edit) {
                    if (auto inputSite = m_site.As<shell::IInputObjectSite>()) {
                        inputSite->OnFocusChangeIS(static_cast<shell::IDeskBand*>(this), true);
                    }
                }
            });
        }
        return com::S_OK;
    }

    com::HRESULT GetSite(const com::IID& iid, void** site) override {
        if (site == nullptr) {
            return com::E_POINTER;
        }
        *site = nullptr;
        // *site is nulled before the query, so every failure leaves it null; with no site the
        // answer is E_FAIL.
        return m_site ? m_site->QueryInterface(iid, site) : com::E_FAIL;
    }

    com::HRESULT GetWindow(shell::HWND* window) override {
        *window = m_window.data();
        return com::S_OK;
    }
    com::HRESULT ContextSensitiveHelp(bool) override { return com::E_NOTIMPL; }
    com::HRESULT ShowDW(bool show) override {
        // Every call is recorded in order, even before a window exists.
        m_state.shows.push_back(show);
        if (m_window) {
            m_window->setVisible(show);
        }
        return com::S_OK;
    }
    com::HRESULT CloseDW(std::uint32_t) override {
        ++m_state.closeCalls;
        return com::S_OK;
    }
    com::HRESULT ResizeBorderDW(const shell::RECT*, com::IUnknown*, bool) override { return com::E_NOTIMPL; }

    // Height is kTestBandHeight for the minimum, maximum and actual size. Width is at least
    // kTestBandMinWidth and asks for kTestBandActualWidth. DBIM_BKCOLOR is cleared from the mask,
    // so the band gives no background colour.
    com::HRESULT GetBandInfo(std::uint32_t bandId, std::uint32_t, shell::DESKBANDINFO* info) override {
        if (info == nullptr) {
            return com::E_INVALIDARG;
        }
        m_state.bandId = bandId;
        info->ptMinSize = {hosttest::kTestBandMinWidth, hosttest::kTestBandHeight};
        info->ptMaxSize = {-1, hosttest::kTestBandHeight};
        info->ptIntegral = {1, 1};
        info->ptActual = {hosttest::kTestBandActualWidth, hosttest::kTestBandHeight};
        info->wszTitle.clear();
        info->dwModeFlags = shell::DBIMF_VARIABLEHEIGHT;
        info->dwMask &= ~shell::DBIM_BKCOLOR;
        return com::S_OK;
    }

    com::HRESULT UIActivateIO(bool activate, const shell::KeyMessage*) override {
        // Deactivation does nothing. Focus given here makes the focusChanged connection report it
        // to the site.
        if (activate && m_edit) {
            m_edit->setFocus(Qt::TabFocusReason);
        }
        return com::S_OK;
    }
    // S_OK only while the edit itself has focus; S_FALSE otherwise, including before the window
    // exists.
    com::HRESULT HasFocusIO() override { return m_edit && m_edit->hasFocus() ? com::S_OK : com::S_FALSE; }

    // Every offered key is recorded before matching. The first rule whose key and modifiers both
    // match takes the key (S_OK). With dispatch, its Qt event is sent synchronously when the
    // window and event are both set. Example: with rules {Return,0,dispatch} then {Return,0,no
    // dispatch}, a plain Return is dispatched once and the second rule is never reached. No match
    // gives S_FALSE.
    com::HRESULT TranslateAcceleratorIO(const shell::KeyMessage& message) override {
        m_state.keys.push_back({message.kind, message.virtualKey, message.modifiers});
        for (const hosttest::KeyRule& rule : m_rules) {
            if (rule.virtualKey == message.virtualKey && rule.modifiers == message.modifiers) {
                if (rule.dispatch && message.window != nullptr && message.event != nullptr) {
                    QCoreApplication::sendEvent(message.window, message.event);
                }
                return com::S_OK;
            }
        }
        return com::S_FALSE;
    }

    // Stores the browser's own Document() answer at the moment the event runs, so tests can
    // compare it with the event's window. Without a browser, browserDocument stays null.
    void DocumentComplete(const std::shared_ptr<shell::HtmlDocument>& window, std::u16string_view address) override {
        hosttest::DocumentEvent event;
        event.hasWindow = window != nullptr;
        event.address = address;
        event.window = window;
        if (m_browser) {
            m_browser->Document(event.browserDocument);
        }
        m_state.events.push_back(std::move(event));
    }

    hosttest::TestBandState& State() override { return m_state; }
    QWidget* Window() override { return m_window.data(); }
    QLineEdit* Edit() override { return m_edit.data(); }
    shell::ComPtr<shell::IWebBrowser> Browser() override { return m_browser; }
    // Replaces the rules TranslateAcceleratorIO matches; it does not add to them.
    void TakeKeys(std::vector<hosttest::KeyRule> rules) override { m_rules = std::move(rules); }
    void WantPageContent(bool want) override { m_wantContent = want; }
    bool PageContentWanted() override { return m_wantContent; }

private:
    hosttest::TestBandState m_state;
    shell::ComPtr<com::IUnknown> m_site;
    shell::ComPtr<shell::IWebBrowser> m_browser;
    // The cookie from Advise, meaningful only while m_advised is true.
    std::uint32_t m_cookie = 0;
    bool m_advised = false;
    // These become null if Qt destroys the widgets, for example along with the site's window.
    QPointer<QWidget> m_window;
    QPointer<QLineEdit> m_edit;
    std::vector<hosttest::KeyRule> m_rules;
    bool m_wantContent = true;
};

class TestBandFactory final : public com::Implements<com::IClassFactory> {
public:
    TestBandFactory() { ++g_objects; }
    ~TestBandFactory() override { --g_objects; }

    // Aggregation is refused. Release drops the reference that creation began with, so the
    // caller's reference is the one left on success, and a failed query leaves none and returns
    // its error.
    com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override {
        if (object == nullptr) {
            return com::E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return com::CLASS_E_NOAGGREGATION;
        }
        auto* band = new TestBand;
        const com::HRESULT hr = band->QueryInterface(iid, object);
        band->Release();
        return hr;
    }
    com::HRESULT LockServer(bool lock) override {
        // Locks are only counted; DllCanUnloadNow needs the count back at zero.
        lock ? ++g_locks : --g_locks;
        return com::S_OK;
    }
};

// dladdr on one of this module's own functions gives the path of the shared object holding it,
// which is this library; the result is empty if the lookup fails.
std::string ModulePath() {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&ModulePath), &info) != 0 && info.dli_fname != nullptr ? info.dli_fname
                                                                                                 : std::string();
}

// Holds "CLSID\" plus the class id as text, shared by register and unregister.
const std::u16string kClsidKey = u"CLSID\\" + com::GuidToU16String(CLSID_TestBand);
constexpr std::u16string_view kToolbarKey = u"Software\\Microsoft\\Internet Explorer\\Toolbar";

}  // namespace

// Creates a fresh factory on every call, only for CLSID_TestBand; any other class id gets
// CLASS_E_CLASSNOTAVAILABLE with *object null.
RELAYSTRIP_MODULE_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) {
    if (object == nullptr) {
        return com::E_POINTER;
    }
    *object = nullptr;
    if (clsid != CLSID_TestBand) {
        return com::CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new TestBandFactory;
    const com::HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

// Logs each answer, so a test can read the host's checks in order before the final "unloaded"
// line.
RELAYSTRIP_MODULE_EXPORT com::HRESULT DllCanUnloadNow() {
    const bool can = g_objects == 0 && g_locks == 0;
    Log(can ? "DllCanUnloadNow S_OK" : "DllCanUnloadNow S_FALSE");
    return can ? com::S_OK : com::S_FALSE;
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllRegisterServer() {
    const std::string path = ModulePath();
    const std::u16string module = platform::codepage::Utf8ToUtf16(path);
    // The steps stop at the first failure, leaving the keys already written in place, and the call
    // answers SELFREG_E_CLASS. On success the class key names the band, InprocServer32 holds this
    // module's path, and the toolbar key gets a value named by the class id.
    const bool ok = reg::CreateKey(reg::Root::ClassesRoot, kClsidKey + u"\\InprocServer32") == reg::kSuccess &&
                    reg::SetValue(reg::Root::ClassesRoot, kClsidKey, u"",
                                  reg::Value::String(u"Relaystrip test band")) == reg::kSuccess &&
                    reg::SetValue(reg::Root::ClassesRoot, kClsidKey + u"\\InprocServer32", u"",
                                  reg::Value::String(module)) == reg::kSuccess &&
                    reg::CreateKey(reg::Root::LocalMachine, kToolbarKey) == reg::kSuccess &&
                    reg::SetValue(reg::Root::LocalMachine, kToolbarKey, com::GuidToU16String(CLSID_TestBand),
                                  reg::Value::String(u"Test Band")) == reg::kSuccess;
    return ok ? com::S_OK : com::SELFREG_E_CLASS;
}

RELAYSTRIP_MODULE_EXPORT com::HRESULT DllUnregisterServer() {
    // Both delete results are ignored, so unregistering twice still answers S_OK.
    reg::DeleteValue(reg::Root::LocalMachine, kToolbarKey, com::GuidToU16String(CLSID_TestBand));
    reg::DeleteKey(reg::Root::ClassesRoot, kClsidKey);
    return com::S_OK;
}
