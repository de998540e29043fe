#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "host/page_reader.h"
#include "platform/com/unknown.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/object_with_site.h"
#include "platform/shell/qt_desk_band.h"
#include "platform/shell/qt_input_object.h"
#include "platform/shell/web_browser.h"

// The host's side of band hosting: the browser a band reaches through its site, and the
// site itself. Both may outlive their window when a band holds on to them; once the
// window is gone they answer E_FAIL and do nothing.
namespace bandhost {

class BrowserWindow;

class WebBrowserObject final : public platform::com::Implements<platform::shell::IWebBrowser> {
public:
    // A page that keeps adding frames does not pile up their documents: beyond this many
    // frames read after the page, the oldest are let go (and no longer written to).
    static constexpr std::size_t kMaxLaterFrames = 64;

    explicit WebBrowserObject(BrowserWindow* window) : m_window(window) {}

    // The window closes: let go of the window, the document and every sink.
    void Detach();
    // A new page starts loading; its document is none until it is read.
    void PageLoading();
    void PageLoaded();
    // The page's documents were read after its load: keep the top document and raise
    // DocumentComplete for each frame, then for the page.
    void DocumentRead(const PageReading& reading);
    // Frames completed after the page was read: DocumentComplete is raised for each with
    // its document, which the browser keeps while the page is shown (as the page's
    // document keeps the frames it was handed with, which stay as they were).
    void FramesRead(const PageReading& reading);
    std::size_t SinkCount() const { return m_sinks.size(); }
    // Whether a sink wants the page's content with its events (see DWebBrowserEvents2).
    bool PageContentWanted() const;

    platform::shell::HRESULT LocationURL(std::u16string& address) override;
    platform::shell::HRESULT Navigate(std::u16string_view address) override;
    platform::shell::HRESULT Refresh() override;
    platform::shell::HRESULT ReadyState(platform::shell::READYSTATE& state) override;
    platform::shell::HRESULT Document(std::shared_ptr<platform::shell::HtmlDocument>& document) override;
    platform::shell::HRESULT Advise(platform::com::IUnknown* sink, std::uint32_t& cookie) override;
    platform::shell::HRESULT Unadvise(std::uint32_t cookie) override;

private:
    struct Sink {
        std::uint32_t cookie;
        platform::shell::ComPtr<platform::shell::DWebBrowserEvents2> events;
    };

    QPointer<BrowserWindow> m_window;
    std::shared_ptr<platform::shell::HtmlDocument> m_document;
    // The documents of frames that completed after the page was read, the latest last.
    std::deque<std::shared_ptr<platform::shell::HtmlDocument>> m_laterFrames;
    platform::shell::READYSTATE m_readyState = platform::shell::READYSTATE_UNINITIALIZED;
    std::vector<Sink> m_sinks;
    std::uint32_t m_nextCookie = 1;
};

// A band's site: the widget it builds its windows in (IOleWindow), its browser
// (IServiceProvider) and where it reports focus (IInputObjectSite).
class BandSite final : public platform::com::Implements<platform::shell::IOleWindow, platform::shell::IServiceProvider,
                                                        platform::shell::IInputObjectSite> {
public:
    using FocusListener = std::function<void(bool focus)>;
    BandSite(QWidget* area, platform::shell::ComPtr<WebBrowserObject> browser, FocusListener focusChanged)
        : m_area(area), m_browser(std::move(browser)), m_focusChanged(std::move(focusChanged)) {}

    void Detach();

    platform::shell::HRESULT GetWindow(platform::shell::HWND* window) override;
    platform::shell::HRESULT ContextSensitiveHelp(bool enterMode) override;
    platform::shell::HRESULT QueryService(const platform::com::GUID& service, const platform::com::IID& iid,
                                          void** object) override;
    platform::shell::HRESULT OnFocusChangeIS(platform::com::IUnknown* object, bool focus) override;

private:
    QPointer<QWidget> m_area;
    platform::shell::ComPtr<WebBrowserObject> m_browser;
    FocusListener m_focusChanged;
};

}  // namespace bandhost
