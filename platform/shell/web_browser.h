#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/shell/html_document.h"
#include "platform/shell/shell_ids.h"

// The browser a band lives in, as the band's site offers it through QueryService
// (SID_SWebBrowserApp, IID_IWebBrowser), and the page events it raises.
namespace platform::shell {

using com::HRESULT;

enum READYSTATE : std::int32_t {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

// Results of Advise and Unadvise, as the platform's connection points give them.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = com::MakeHresult(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = com::MakeHresult(0x80040202u);

// The page events a band listens to. Called on the UI thread, never from inside another
// call of the same browser.
class DWebBrowserEvents2 : public com::IUnknown {
public:
    static constexpr const IID& kIid = DIID_DWebBrowserEvents2;
    // A page finished loading: first once for each of its frames, in frame order, then
    // for the page itself. window is that frame's (or the page's) document as read
    // when the load completed, or none when the host could not read it (a frame from
    // another site); address is its address. By the time the event is raised the
    // browser's Document() already answers the page's document. A frame that loads
    // later on its own (one a script adds, or one re-created by a write of the page's
    // body) raises no event.
    virtual void DocumentComplete(const std::shared_ptr<HtmlDocument>& window, std::u16string_view address) = 0;
    // Asked as a page completes, before the browser reads it: whether DocumentComplete
    // must carry the page's content (body, elements, frames). Reading a page costs a
    // script round trip and a copy of the whole page; when no sink wants it, the page is
    // not read and DocumentComplete comes once, for the page, with a document that
    // answers only its address and ready state.
    virtual bool PageContentWanted() { return true; }

protected:
    ~DWebBrowserEvents2() = default;
};

class IWebBrowser : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IWebBrowser;
    // The address of the page shown (or being loaded).
    virtual HRESULT LocationURL(std::u16string& address) = 0;
    // Starts loading an address; E_INVALIDARG for one that is not an address.
    virtual HRESULT Navigate(std::u16string_view address) = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT ReadyState(READYSTATE& state) = 0;
    // The page's document as read when its load completed; E_FAIL (document none) while
    // a page is loading or when the page could not be read.
    virtual HRESULT Document(std::shared_ptr<HtmlDocument>& document) = 0;
    // Connects a sink that answers DWebBrowserEvents2 (CONNECT_E_CANNOTCONNECT if it
    // does not); the browser keeps a reference until Unadvise with the cookie, or until
    // the browser window closes.
    virtual HRESULT Advise(com::IUnknown* sink, std::uint32_t& cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not connected.
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IWebBrowser() = default;
};

}  // namespace platform::shell
