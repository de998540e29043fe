#pragma once

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/shell/shell_ids.h"

namespace platform::shell {

using com::HRESULT;

// An object that its container tells where it lives. The host gives a band its site once
// after creating it and none before letting it go; the site answers IOleWindow,
// IServiceProvider and IInputObjectSite.
class IObjectWithSite : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IObjectWithSite;
    // site: none takes the object off its site. The object keeps a reference to a site.
    virtual HRESULT SetSite(com::IUnknown* site) = 0;
    // Asks the current site for an interface; *site is none and the result E_FAIL when
    // there is no site.
    virtual HRESULT GetSite(const IID& iid, void** site) = 0;

protected:
    ~IObjectWithSite() = default;
};

// Lets an object find services of its container that are not interfaces of the site
// itself; a band asks for SID_SWebBrowserApp with IID_IWebBrowser to reach its browser.
class IServiceProvider : public com::IUnknown {
public:
    static constexpr const IID& kIid = IID_IServiceProvider;
    // E_NOINTERFACE (with *object none) for a service the host does not offer.
    virtual HRESULT QueryService(const GUID& service, const IID& iid, void** object) = 0;

protected:
    ~IServiceProvider() = default;
};

}  // namespace platform::shell
