/*
 * Implements the two objects a band sees of its host. WebBrowserObject answers the band's browser
 * calls from the BrowserWindow and fires DocumentComplete to advised sinks. BandSite gives the
 * band its parent window, the browser service and focus notices. The window drives
 * WebBrowserObject through PageLoading, DocumentRead, FramesRead and PageLoaded as a page loads.
 * After Detach, the calls that check the window fail with E_FAIL.
 */
#include "host/band_site.h"

#include <QUrl>
#include <algorithm>

#include "host/browser_window.h"
#include "platform/shell/shell_ids.h"

namespace bandhost {

namespace com = platform::com;
namespace shell = platform::shell;

// Dropping the sinks means no band keeps getting events after the window is gone; only the ready
// state and the cookie counter remain.
void WebBrowserObject::Detach() {
    m_window = nullptr;
    m_document.reset();
    m_laterFrames.clear();
    m_sinks.clear();
}

// Drops the previous page's documents, so Document fails until DocumentRead supplies the new top
// document.
void WebBrowserObject::PageLoading() {
    m_document.reset();
    m_laterFrames.clear();
    m_readyState = shell::READYSTATE_LOADING;
}

void WebBrowserObject::PageLoaded() { m_readyState = shell::READYSTATE_COMPLETE; }

// Frames are announced before the top document, each frame to every sink in turn. m_window is
// checked again before each call, because a sink's handler may end in Detach midway.
void WebBrowserObject::DocumentRead(const PageReading& reading) {
    if (!m_window) {
        return;
    }
    m_document = reading.top;
    // A sink may unadvise (or the window close) while the events run; each call goes to
    // the sinks connected when the page completed, kept alive until it is done.
    const std::vector<Sink> sinks = m_sinks;
    for (const FrameReading& frame : reading.frames) {
        for (const Sink& sink : sinks) {
            if (m_window) {
                sink.events->DocumentComplete(frame.document, frame.address);
            }
        }
    }
    for (const Sink& sink : sinks) {
        if (m_window) {
            sink.events->DocumentComplete(reading.top, reading.address);
        }
    }
}

// True as soon as one sink wants the content; any_of stops there, so later sinks are not asked.
bool WebBrowserObject::PageContentWanted() const {
    const std::vector<Sink> sinks = m_sinks;  // a sink may unadvise while it answers
    return std::any_of(sinks.begin(), sinks.end(), [](const Sink& sink) { return sink.events->PageContentWanted(); });
}

// Frames read later are announced only once the top document is known; a reading that comes before
// DocumentRead, or after PageLoading, is dropped.
void WebBrowserObject::FramesRead(const PageReading& reading) {
    if (!m_window || !m_document) {
        return;
    }
    // The browser holds the new documents while the page is shown, as the page's document
    // holds the frames read with it: a band's marking writes only to documents still held.
    for (const FrameReading& frame : reading.frames) {
        if (frame.document) {
            m_laterFrames.push_back(frame.document);
        }
    }
    // Keeps only the newest kMaxLaterFrames documents, releasing the oldest first.
    while (m_laterFrames.size() > kMaxLaterFrames) {
        m_laterFrames.pop_front();
    }
    const std::vector<Sink> sinks = m_sinks;
    for (const FrameReading& frame : reading.frames) {
        for (const Sink& sink : sinks) {
            // Frames with no document are skipped here, unlike in DocumentRead.
            if (m_window && frame.document) {
                sink.events->DocumentComplete(frame.document, frame.address);
            }
        }
    }
}

shell::HRESULT WebBrowserObject::LocationURL(std::u16string& address) {
    if (!m_window) {
        return com::E_FAIL;
    }
    const QString text = m_window->CurrentAddress().toString(QUrl::FullyEncoded);
    address.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
    return com::S_OK;
}

shell::HRESULT WebBrowserObject::Navigate(std::u16string_view address) {
    if (!m_window) {
        return com::E_FAIL;
    }
    // StrictMode refuses ill-formed text, and relative addresses are refused too, so only a full
    // address reaches the window.
    const QUrl url(QString(reinterpret_cast<const QChar*>(address.data()), static_cast<qsizetype>(address.size())),
                   QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        return com::E_INVALIDARG;
    }
    m_window->Navigate(url);
    return com::S_OK;
}

shell::HRESULT WebBrowserObject::Refresh() {
    if (!m_window) {
        return com::E_FAIL;
    }
    m_window->Reload();
    return com::S_OK;
}

shell::HRESULT WebBrowserObject::ReadyState(shell::READYSTATE& state) {
    if (!m_window) {
        return com::E_FAIL;
    }
    state = m_readyState;
    return com::S_OK;
}

shell::HRESULT WebBrowserObject::Document(std::shared_ptr<shell::HtmlDocument>& document) {
    document = m_window ? m_document : nullptr;
    return document ? com::S_OK : com::E_FAIL;
}

// cookie is zeroed first, so a failed call leaves 0. Cookies come from m_nextCookie and grow by
// one per Advise on this object. A sink without DWebBrowserEvents2 gets CONNECT_E_CANNOTCONNECT.
shell::HRESULT WebBrowserObject::Advise(com::IUnknown* sink, std::uint32_t& cookie) {
    cookie = 0;
    if (!m_window) {
        return com::E_FAIL;
    }
    if (sink == nullptr) {
        return com::E_POINTER;
    }
    auto events = shell::ComPtr<com::IUnknown>(sink).As<shell::DWebBrowserEvents2>();
    if (!events) {
        return shell::CONNECT_E_CANNOTCONNECT;
    }
    cookie = m_nextCookie++;
    m_sinks.push_back({cookie, std::move(events)});
    return com::S_OK;
}

// Removes the sink with this cookie. After Detach no sinks remain, so any cookie gets
// CONNECT_E_NOCONNECTION.
shell::HRESULT WebBrowserObject::Unadvise(std::uint32_t cookie) {
    for (auto at = m_sinks.begin(); at != m_sinks.end(); ++at) {
        if (at->cookie == cookie) {
            m_sinks.erase(at);
            return com::S_OK;
        }
    }
    return shell::CONNECT_E_NOCONNECTION;
}

void BandSite::Detach() {
    m_area = nullptr;
    m_browser.Reset();
    m_focusChanged = nullptr;
}

// E_FAIL when the area is gone or after Detach, which clears it.
shell::HRESULT BandSite::GetWindow(shell::HWND* window) {
    if (window == nullptr) {
        return com::E_POINTER;
    }
    *window = m_area.data();
    return *window != nullptr ? com::S_OK : com::E_FAIL;
}

shell::HRESULT BandSite::ContextSensitiveHelp(bool) { return com::E_NOTIMPL; }

// Only SID_SWebBrowserApp is served, by asking the browser object for the requested interface.
// *object is cleared first, so the refusals here leave it null.
shell::HRESULT BandSite::QueryService(const com::GUID& service, const com::IID& iid, void** object) {
    if (object == nullptr) {
        return com::E_POINTER;
    }
    *object = nullptr;
    if (service != shell::SID_SWebBrowserApp || !m_browser) {
        return com::E_NOINTERFACE;
    }
    return m_browser->QueryInterface(iid, object);
}

// Forwards the band's focus change to the window's callback; with no callback, as after Detach,
// the result is E_FAIL.
shell::HRESULT BandSite::OnFocusChangeIS(com::IUnknown*, bool focus) {
    if (!m_focusChanged) {
        return com::E_FAIL;
    }
    m_focusChanged(focus);
    return com::S_OK;
}

}  // namespace bandhost
