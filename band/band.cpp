/*
 * The band is sited by the browser, which gives it a parent window and, through the site's service
 * provider, the browser whose events it listens to. On that first siting it builds a hidden host
 * window, the toolbar strip, the video-page offer and the endpoint through which the page applet's
 * messages arrive; on later sitings it moves the existing windows to the new parent. Browser
 * events arrive through EventSink, which holds a raw band pointer that the destructor clears. A
 * completed page gets telephone marking and the video check, and an applet message is acted on
 * only after the strip's login step succeeds. RefreshThen polls the browser's ready state on a Qt
 * timer.
 */
#include "band/band.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <QWidget>

#include "band/band_dialogs.h"
#include "band/page_message.h"
#include "band/page_message_endpoint.h"
#include "clicktocall/browser_page_marker.h"
#include "config/settings_key.h"
#include "config/text_table.h"
#include "config/user_settings.h"
#include "messaging/qt_video_offer.h"
#include "platform/text/ascii_case.h"
#include "platform/trace/trace.h"
#include "toolbar/module_context.h"
#include "toolbar/qt_message_boxes.h"
#include "toolbar/strip_commands.h"
#include "toolbar/toolbar_ctrl.h"

namespace com = platform::com;
namespace shell = platform::shell;

namespace {

// How often RefreshThen looks at the browser's ready state.
constexpr int kReadyPollMs = 50;

// Loaded, interactive and complete count as ready; every other state keeps the poll going.
bool ReadyEnough(shell::READYSTATE state) {
    return state == shell::READYSTATE_LOADED || state == shell::READYSTATE_INTERACTIVE ||
           state == shell::READYSTATE_COMPLETE;
}


}  // namespace

// The default is "false"; "TRUE" or "True" give true, while any other text, such as "yes", gives
// false.
bool BandCompactSetting() {
    return platform::text::EqualsIgnoringAsciiCase(std::u16string_view(ReadSetting(u"AppCompact", u"false")),
                                                    std::u16string_view(u"true"));
}

// The browser's page events reach the band through this object, which the browser holds
// while it is connected; it forgets the band when the band lets go of it.
class CKBBarBand::EventSink final : public com::Implements<shell::DWebBrowserEvents2> {
public:
    explicit EventSink(CKBBarBand* band) : m_band(band) {}
    // Called from the band's destructor: the browser may still hold the sink, and events that
    // arrive after that point reach no band.
    void Detach() { m_band = nullptr; }
    void DocumentComplete(const std::shared_ptr<shell::HtmlDocument>& window, std::u16string_view address) override {
        if (m_band != nullptr) {
            m_band->DocumentComplete(window, address);
        }
    }
    // False once detached, so a detached sink never asks for page content.
    bool PageContentWanted() override { return m_band != nullptr && m_band->PageContentWanted(); }

private:
    CKBBarBand* m_band;
};

// Attach adopts the reference that new created. The sink holds this band without a reference of
// its own.
CKBBarBand::CKBBarBand(ModuleContext& module) : m_module(module), m_sink(shell::ComPtr<EventSink>::Attach(new EventSink(this))) {}

// Unadvise comes before Detach so the browser stops calling the sink first. QPointer yields null
// for widgets already destroyed elsewhere, and deleting null does nothing.
CKBBarBand::~CKBBarBand() {
    DisconnectBrowser();
    m_sink->Detach();
    delete m_pageEndpoint.data();
    delete m_strip.data();
    delete m_hostWindow.data();
}

com::HRESULT CKBBarBand::QueryInterface(const com::IID& iid, void** object) {
    // IOleWindow and IDockingWindow are bases of IDeskBand and answered by it.
    if (object != nullptr && (iid == shell::IID_IOleWindow || iid == shell::IID_IDockingWindow)) {
        *object = static_cast<shell::IDeskBand*>(this);
        AddRef();
        return com::S_OK;
    }
    return Implements::QueryInterface(iid, object);
}

CKBToolBarCtrl* CKBBarBand::Strip() const { return m_strip.data(); }
CPageMessageEndpoint* CKBBarBand::PageEndpoint() const { return m_pageEndpoint.data(); }

void CKBBarBand::ConnectBrowser() {
    // m_advised is set only by a successful Advise, so DisconnectBrowser calls Unadvise only with
    // a cookie that Advise filled in.
    m_advised = false;
    if (m_browser &&
        com::Succeeded(m_browser->Advise(static_cast<shell::DWebBrowserEvents2*>(m_sink.Get()), m_cookie))) {
        m_advised = true;
    }
}

void CKBBarBand::DisconnectBrowser() {
    if (m_advised && m_browser) {
        m_browser->Unadvise(m_cookie);
    }
    m_advised = false;
}

com::HRESULT CKBBarBand::SetSite(com::IUnknown* site) {
    m_site = shell::ComPtr<com::IUnknown>(site);
    // A null site means the band is being taken away: it stops listening, but keeps its windows
    // and returns S_OK.
    if (site == nullptr) {
        DisconnectBrowser();
        return com::S_OK;
    }

    m_parentWindow = nullptr;
    if (auto oleWindow = m_site.As<shell::IOleWindow>()) {
        shell::HWND window = nullptr;
        if (com::Succeeded(oleWindow->GetWindow(&window))) {
            m_parentWindow = window;
        }
    }
    // A site without a window gives E_FAIL before any browser lookup or window is made.
    if (!m_parentWindow) {
        return com::E_FAIL;
    }

    // A band sited again listens to the new site's browser only.
    DisconnectBrowser();
    m_browser.Reset();
    if (auto services = m_site.As<shell::IServiceProvider>()) {
        if (com::Succeeded(services->QueryService(shell::SID_SWebBrowserApp, shell::IID_IWebBrowser,
                                                  m_browser.PutVoid()))) {
            ConnectBrowser();
        } else {
            // Cleared on failure, so m_browser is set only when the browser service was found.
            m_browser.Reset();
        }
    }
    // The windows are built even when no browser was found; the browser-facing calls then do
    // nothing or return empty.
    return CreateWindows(m_parentWindow) ? com::S_OK : com::E_FAIL;
}

bool CKBBarBand::CreateWindows(QWidget* parent) {
    const QRect area = parent->rect();
    if (m_hostWindow && m_strip) {
        // Sited again: the windows move to the new parent rather than being made twice.
        if (m_hostWindow->parentWidget() != parent) {
            m_hostWindow->setParent(parent);
            m_hostWindow->setGeometry(area);
            m_hostWindow->hide();
        }
        return true;
    }
    // Reached when either window is missing, so a lone survivor of an earlier build is deleted and
    // both are made again.
    delete m_strip.data();
    delete m_hostWindow.data();

    m_hostWindow = new QWidget(parent);
    m_hostWindow->setObjectName(QStringLiteral("bandHostWindow"));
    m_hostWindow->setGeometry(area);
    m_hostWindow->hide();
    auto* strip = new CKBToolBarCtrl(*this, m_module);
    m_strip = strip;
    auto boxes = std::make_shared<QtMessageBoxes>(strip);
    auto prompts = std::make_shared<BandPrompts>(strip, static_cast<BandAccess*>(this), m_module.Texts());
    // The strip gets its message boxes and prompts before Build.
    strip->SetUi(boxes, prompts);
    // On failure the strip is deleted, which leaves m_strip null, and SetSite returns E_FAIL; the
    // hidden host window remains.
    if (!strip->Build(area, m_hostWindow)) {
        delete m_strip.data();
        platform::trace::Line(std::string_view("Band: the toolbar strip could not be built"));
        return false;
    }
    // A page of one of the video sites offers to send its link; the offer goes with the band.
    m_videoOffer = std::make_shared<CVideoOffer>(
        [this] { return PageView(); },
        VideoPromptServices{m_module.Account(), m_module.Ui(), boxes, prompts, m_module.AddressBook(),
                            m_module.Runner()});
    // The hook holds only a weak pointer, so once the offer is gone it does nothing.
    SetVideoPageHook([offer = std::weak_ptr<CVideoOffer>(m_videoOffer)](const std::u16string& address) {
        if (auto live = offer.lock()) {
            live->PageCompleted(address);
        }
    });
    // The endpoint's callback captures this band and forwards every received text to PageMessage.
    m_pageEndpoint = new CPageMessageEndpoint([this](const std::u16string& text) { PageMessage(text); }, m_strip);
    if (!m_pageEndpoint->Open()) {
        // The strip works without it; only pages cannot hand it texts.
        platform::trace::Line("Band: no endpoint for the page's message: " + m_pageEndpoint->ErrorText());
    }
    return true;
}

com::HRESULT CKBBarBand::GetSite(const com::IID& iid, void** site) {
    if (site == nullptr) {
        return com::E_POINTER;
    }
    *site = nullptr;
    // The output is nulled first, so a caller sees null whenever there is no site or the query
    // fails.
    return m_site ? m_site->QueryInterface(iid, site) : com::E_FAIL;
}

com::HRESULT CKBBarBand::UIActivateIO(bool activate, const shell::KeyMessage*) {
    if (activate && m_strip) {
        m_strip->FocusRecipientBox();
    }
    return com::S_OK;
}

com::HRESULT CKBBarBand::HasFocusIO() { return m_strip && m_strip->HasFocusInBoxes() ? com::S_OK : com::S_FALSE; }

com::HRESULT CKBBarBand::TranslateAcceleratorIO(const shell::KeyMessage& message) {
    if (!m_strip) {
        return com::S_FALSE;
    }
    // A zero from KeyFilter is reported as S_OK, any other value as S_FALSE.
    return m_strip->KeyFilter(message) == 0 ? com::S_OK : com::S_FALSE;
}

com::HRESULT CKBBarBand::GetWindow(shell::HWND* window) {
    if (window == nullptr) {
        return com::E_POINTER;
    }
    *window = m_strip.data();
    return com::S_OK;
}

com::HRESULT CKBBarBand::ContextSensitiveHelp(bool) { return com::E_NOTIMPL; }

com::HRESULT CKBBarBand::ShowDW(bool show) {
    if (m_strip) {
        m_strip->setVisible(show);
    }
    return com::S_OK;
}

com::HRESULT CKBBarBand::CloseDW(std::uint32_t) { return com::S_OK; }

com::HRESULT CKBBarBand::ResizeBorderDW(const shell::RECT*, com::IUnknown*, bool) { return com::E_NOTIMPL; }

com::HRESULT CKBBarBand::GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, shell::DESKBANDINFO* info) {
    if (info == nullptr) {
        return com::E_INVALIDARG;
    }
    m_bandId = bandId;
    m_viewMode = viewMode;
    // Read on every call, so a change to the AppCompact setting shows at the browser's next
    // request: the minimum width becomes 25 instead of 1600. The height is fixed at kBandHeight
    // for the minimum, maximum and actual sizes.
    const bool compact = BandCompactSetting();
    if (info->dwMask & shell::DBIM_MINSIZE) {
        info->ptMinSize = {compact ? kCompactMinWidth : kMinWidth, kBandHeight};
    }
    if (info->dwMask & shell::DBIM_MAXSIZE) {
        info->ptMaxSize = {-1, kBandHeight};
    }
    if (info->dwMask & shell::DBIM_INTEGRAL) {
        info->ptIntegral = {1, 1};
    }
    if (info->dwMask & shell::DBIM_ACTUAL) {
        info->ptActual = {kActualWidth, kBandHeight};
    }
    if (info->dwMask & shell::DBIM_TITLE) {
        info->wszTitle.clear();  // the module holds no title text
    }
    if (info->dwMask & shell::DBIM_MODEFLAGS) {
        info->dwModeFlags = shell::DBIMF_VARIABLEHEIGHT;
    }
    // Clearing this bit leaves the background colour to the host.
    info->dwMask &= ~shell::DBIM_BKCOLOR;
    return com::S_OK;
}

std::u16string CKBBarBand::CurrentAddress() {
    std::u16string address;
    // Empty both when there is no browser and when the browser cannot give its location.
    if (!m_browser || com::Failed(m_browser->LocationURL(address))) {
        return {};
    }
    return address;
}

void CKBBarBand::Navigate(const std::u16string& address) {
    if (m_browser) {
        m_browser->Navigate(address);
    }
}

void CKBBarBand::RefreshThen(std::function<void()> then) {
    // An empty callback is dropped, so nothing is polled or scheduled.
    if (!then) {
        return;
    }
    if (!m_browser || com::Failed(m_browser->Refresh()) || !m_hostWindow) {
        // No page to wait for: what follows the reload comes at once, though not from
        // inside the caller.
        QTimer::singleShot(0, m_hostWindow ? static_cast<QObject*>(m_hostWindow.data()) : qApp, std::move(then));
        return;
    }
    // The timer lives under the band's window, so it goes with the band.
    auto* poll = new QTimer(m_hostWindow);
    poll->setInterval(kReadyPollMs);
    // A copy of the pointer, so the poll keeps the browser even if the band later resets
    // m_browser.
    auto browser = m_browser;
    // The number of polls allowed: 60000 / 50 gives 1200, so about a minute. The floor of 1 keeps
    // a short wait polling once: 30 ms gives 0, raised to 1.
    auto left = std::make_shared<qint64>(std::max<qint64>(1, m_pageReadyWait.count() / kReadyPollMs));
    QObject::connect(poll, &QTimer::timeout, poll, [poll, browser, left, then = std::move(then)] {
        shell::READYSTATE state = shell::READYSTATE_UNINITIALIZED;
        const bool ready = com::Succeeded(browser->ReadyState(state)) && ReadyEnough(state);
        // Pre-decrement: with left at 1, the first poll that is not ready takes it to 0 and runs
        // the callback.
        if (ready || --*left <= 0) {
            // A page that never gets ready does not keep what follows from the user.
            poll->stop();
            // deleteLater, because the timer is inside its own timeout handler here.
            poll->deleteLater();
            then();
        }
    });
    poll->start();
}

void CKBBarBand::FocusGained() {
    // Set here and never cleared in this code. The site is then told that this band, as IDeskBand,
    // has the focus.
    m_hasFocus = true;
    if (auto inputSite = m_site.As<shell::IInputObjectSite>()) {
        inputSite->OnFocusChangeIS(static_cast<shell::IDeskBand*>(this), true);
    }
}

QWidget* CKBBarBand::PageView() {
    if (!m_parentWindow) {
        return nullptr;
    }
    // The browser window's page view, as the host names it; a host without one leaves the
    // band's own window to place dialogs against.
    if (auto* view = m_parentWindow->window()->findChild<QWidget*>(QStringLiteral("pageView"))) {
        return view;
    }
    return m_parentWindow.data();
}

// The page is read for marking only while the account's Click2Call setting is on.
bool CKBBarBand::PageContentWanted() const { return m_module.Account().settings.Click2Call(); }

void CKBBarBand::DocumentComplete(const std::shared_ptr<shell::HtmlDocument>& window, std::u16string_view) {
    // The event carries the document that completed (each frame's, then the page's): that
    // one is marked. Whether the page is marked at all goes by the page's own address.
    const std::u16string address = CurrentAddress();
    if (window && m_browser) {
        // An https page returns at once: it is not marked, the video check does not run and
        // m_lastPageAddress keeps its old value.
        if (platform::text::StartsWithIgnoringAsciiCase(std::u16string_view(address), std::u16string_view(u"https"))) {
            return;
        }
        if (!m_pageMarker) {
            // Made at the first plain completed page and kept for the band's life.
            m_pageMarker = std::make_unique<clicktocall::BrowserPageMarker>(m_module.Runner(), m_module.Ui(),
                                                                            m_module.Texts());
        }
        m_pageMarker->MarkDocument(window, address, m_module.Account().settings.Click2Call());
    }
    // The hook runs only when the video send switch is on and the address differs, ignoring case,
    // from the last one: a second completion of the same address, as on a reload, offers nothing.
    if (m_videoPageTest && m_module.Texts().GetSwitchIgnoringCase(u"Toolbar.video.send") &&
        !platform::text::EqualsIgnoringAsciiCase(std::u16string_view(address), std::u16string_view(m_lastPageAddress))) {
        m_videoPageTest(address);
    }
    // Updated even when there is no hook or the switch is off, so turning the switch on later does
    // not offer the page already shown.
    m_lastPageAddress = address;
}

void CKBBarBand::PageMessage(const std::u16string& text) {
    if (!m_strip) {
        return;
    }
    // A guarded copy, so the callback, which may run later, finds null once the strip is
    // destroyed.
    QPointer<CKBToolBarCtrl> strip = m_strip;
    // The message is acted on only when the login step reports success; otherwise it is dropped.
    strip->RunLoginStep(LoginCaller::PageMessage, [strip, text](bool loggedIn) {
        if (!loggedIn || !strip) {
            return;
        }
        TextTable& table = strip->Module().Texts();
        // The text limit and the MMS switch are read from the text table when the callback runs,
        // not when the message arrived.
        const band::PageMessageAction action = band::DecidePageMessage(
            text, table.GetNumber(u"Toolbar.sms.limit.text"), table.GetSwitch(u"Toolbar.capability.mms"));
        using Kind = band::PageMessageAction::Kind;
        switch (action.kind) {
            case Kind::OpenSms:
                strip->OpenComposer(false, action.text, u"");
                break;
            case Kind::OpenMms:
                strip->OpenComposer(true, action.text, u"");
                break;
            case Kind::OpenMmsPicture:
                strip->OpenComposerWithPicture(action.text);
                break;
            case Kind::Nothing:
                break;
        }
    });
}
