#pragma once

#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "band/module_state.h"
#include "platform/com/unknown.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/object_with_site.h"
#include "platform/shell/qt_desk_band.h"
#include "platform/shell/qt_input_object.h"
#include "platform/shell/web_browser.h"
#include "toolbar/band_access.h"

class CKBToolBarCtrl;
class CPageMessageEndpoint;
class ModuleContext;
namespace clicktocall {
class BrowserPageMarker;
}
class QWidget;

// The desk band the browser creates for each of its windows: it builds the toolbar strip
// in the browser's band area, passes focus and keys between browser and strip, marks
// telephone numbers in completed pages and takes the page applet's message.
// Lives on the UI thread and is called only there.
class CVideoOffer;

class CKBBarBand final : public platform::com::Implements<platform::shell::IObjectWithSite,
                                                          platform::shell::IInputObject, platform::shell::IDeskBand>,
                         public BandAccess {
public:
    using HRESULT = platform::com::HRESULT;
    // The video-page offer for a completed page whose address is not the last one
    // examined (ignoring case), while the offer is switched on; none until the offer is
    // built. A reload of the same page therefore never offers it twice.
    using VideoPageHook = std::function<void(const std::u16string& address)>;

    // Band heights and widths the browser is asked for.
    static constexpr std::int32_t kBandHeight = 29;
    static constexpr std::int32_t kMinWidth = 1600;
    static constexpr std::int32_t kCompactMinWidth = 25;
    static constexpr std::int32_t kActualWidth = 200;

    // module outlives the band.
    explicit CKBBarBand(ModuleContext& module);

    HRESULT QueryInterface(const platform::com::IID& iid, void** object) override;

    // IObjectWithSite
    HRESULT SetSite(platform::com::IUnknown* site) override;
    HRESULT GetSite(const platform::com::IID& iid, void** site) override;
    // IInputObject
    HRESULT UIActivateIO(bool activate, const platform::shell::KeyMessage* message) override;
    HRESULT HasFocusIO() override;
    HRESULT TranslateAcceleratorIO(const platform::shell::KeyMessage& message) override;
    // IOleWindow, IDockingWindow, IDeskBand
    HRESULT GetWindow(platform::shell::HWND* window) override;
    HRESULT ContextSensitiveHelp(bool enterMode) override;
    HRESULT ShowDW(bool show) override;
    HRESULT CloseDW(std::uint32_t reserved) override;
    HRESULT ResizeBorderDW(const platform::shell::RECT* border, platform::com::IUnknown* site, bool reserved) override;
    HRESULT GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, platform::shell::DESKBANDINFO* info) override;

    // BandAccess
    std::u16string CurrentAddress() override;
    void Navigate(const std::u16string& address) override;
    void RefreshThen(std::function<void()> then) override;
    // How long RefreshThen waits for the reloaded page to get ready before it goes on.
    static constexpr std::chrono::milliseconds kPageReadyWait{60000};
    void SetPageReadyWait(std::chrono::milliseconds wait) { m_pageReadyWait = wait; }
    void FocusGained() override;
    QWidget* PageView() override;

    // The page events (through the band's sink).
    void DocumentComplete(const std::shared_ptr<platform::shell::HtmlDocument>& window, std::u16string_view address);
    // Only the marking reads the page; the rest of DocumentComplete needs its address.
    bool PageContentWanted() const;
    // The page applet's message, as the strip's endpoint received it.
    void PageMessage(const std::u16string& text);

    void SetVideoPageHook(VideoPageHook hook) { m_videoPageTest = std::move(hook); }
    const std::u16string& LastPageAddress() const { return m_lastPageAddress; }
    bool HasFocus() const { return m_hasFocus; }
    CKBToolBarCtrl* Strip() const;
    CPageMessageEndpoint* PageEndpoint() const;

private:
    class EventSink;

    ~CKBBarBand() override;
    void ConnectBrowser();
    void DisconnectBrowser();
    bool CreateWindows(QWidget* parent);

    band::ModuleLock m_moduleLock;
    ModuleContext& m_module;
    platform::shell::ComPtr<EventSink> m_sink;
    std::uint32_t m_cookie = 0;
    platform::shell::ComPtr<platform::shell::IWebBrowser> m_browser;
    bool m_advised = false;
    bool m_hasFocus = false;
    VideoPageHook m_videoPageTest;
    std::shared_ptr<CVideoOffer> m_videoOffer;  // the video sites' prompt of this window
    std::u16string m_lastPageAddress;
    std::unique_ptr<clicktocall::BrowserPageMarker> m_pageMarker;  // made at the first completed page
    platform::shell::ComPtr<platform::com::IUnknown> m_site;
    QPointer<QWidget> m_parentWindow;
    std::uint32_t m_bandId = 0;
    std::uint32_t m_viewMode = 0;
    std::chrono::milliseconds m_pageReadyWait = kPageReadyWait;
    QPointer<CKBToolBarCtrl> m_strip;
    QPointer<QWidget> m_hostWindow;
    QPointer<CPageMessageEndpoint> m_pageEndpoint;
};

// True when the AppCompact setting asks for the narrow band ("true" in any case).
bool BandCompactSetting();
