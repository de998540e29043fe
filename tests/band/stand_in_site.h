#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/object_with_site.h"
#include "platform/shell/qt_desk_band.h"
#include "platform/shell/qt_input_object.h"
#include "platform/shell/web_browser.h"

// A browser window as small as a band can be sited in: a widget for its windows, a
// browser that hands out the document it is given and raises page events on request, and
// a record of the focus notices. Each part can be left out to see what the band does
// without it.
namespace bandtest {

class StandInBrowser final : public platform::com::Implements<platform::shell::IWebBrowser> {
public:
    std::u16string address;
    std::shared_ptr<platform::shell::HtmlDocument> document;
    platform::shell::READYSTATE readyState = platform::shell::READYSTATE_COMPLETE;
    int refreshes = 0;
    std::vector<std::u16string> navigations;

    std::size_t SinkCount() const { return m_sinks.size(); }

    // The page (or one of its frames) completed: every connected sink hears of it.
    void RaiseDocumentComplete(const std::shared_ptr<platform::shell::HtmlDocument>& window,
                               std::u16string_view eventAddress) {
        auto sinks = m_sinks;  // a sink may disconnect while it is told
        for (auto& [cookie, sink] : sinks) {
            sink->DocumentComplete(window, eventAddress);
        }
    }

    platform::com::HRESULT LocationURL(std::u16string& out) override {
        out = address;
        return platform::com::S_OK;
    }
    platform::com::HRESULT Navigate(std::u16string_view to) override {
        navigations.emplace_back(to);
        return platform::com::S_OK;
    }
    platform::com::HRESULT Refresh() override {
        ++refreshes;
        return platform::com::S_OK;
    }
    platform::com::HRESULT ReadyState(platform::shell::READYSTATE& state) override {
        state = readyState;
        return platform::com::S_OK;
    }
    platform::com::HRESULT Document(std::shared_ptr<platform::shell::HtmlDocument>& out) override {
        out = document;
        return document ? platform::com::S_OK : platform::com::E_FAIL;
    }
    platform::com::HRESULT Advise(platform::com::IUnknown* sink, std::uint32_t& cookie) override {
        platform::shell::ComPtr<platform::shell::DWebBrowserEvents2> events;
        if (sink == nullptr ||
            platform::com::Failed(sink->QueryInterface(platform::shell::DIID_DWebBrowserEvents2, events.PutVoid()))) {
            return platform::shell::CONNECT_E_CANNOTCONNECT;
        }
        cookie = m_nextCookie++;
        m_sinks.emplace(cookie, std::move(events));
        return platform::com::S_OK;
    }
    platform::com::HRESULT Unadvise(std::uint32_t cookie) override {
        return m_sinks.erase(cookie) == 1 ? platform::com::S_OK : platform::shell::CONNECT_E_NOCONNECTION;
    }

private:
    std::map<std::uint32_t, platform::shell::ComPtr<platform::shell::DWebBrowserEvents2>> m_sinks;
    std::uint32_t m_nextCookie = 1;
};

class StandInSite final
    : public platform::com::Implements<platform::shell::IOleWindow, platform::shell::IServiceProvider,
                                       platform::shell::IInputObjectSite> {
public:
    struct FocusNotice {
        platform::com::IUnknown* object;  // the identity (IUnknown) of what reported it
        bool focus;
    };

    // window: none for a site without a window; browser: none for one without the service.
    StandInSite(QWidget* window, platform::shell::ComPtr<StandInBrowser> browser)
        : m_window(window), m_browser(std::move(browser)) {}

    std::vector<FocusNotice> focusNotices;

    // What SetSite is given.
    platform::com::IUnknown* Unknown() { return static_cast<platform::shell::IOleWindow*>(this); }

    platform::com::HRESULT GetWindow(platform::shell::HWND* window) override {
        *window = m_window.data();
        return m_window ? platform::com::S_OK : platform::com::E_FAIL;
    }
    platform::com::HRESULT ContextSensitiveHelp(bool) override { return platform::com::E_NOTIMPL; }
    platform::com::HRESULT QueryService(const platform::com::GUID& service, const platform::com::IID& iid,
                                        void** object) override {
        *object = nullptr;
        if (!m_browser || service != platform::shell::SID_SWebBrowserApp) {
            return platform::com::E_NOINTERFACE;
        }
        return m_browser->QueryInterface(iid, object);
    }
    platform::com::HRESULT OnFocusChangeIS(platform::com::IUnknown* object, bool focus) override {
        platform::shell::ComPtr<platform::com::IUnknown> identity;
        if (object != nullptr) {
            object->QueryInterface(platform::com::IID_IUnknown, identity.PutVoid());
        }
        focusNotices.push_back({identity.Get(), focus});
        return platform::com::S_OK;
    }

private:
    QPointer<QWidget> m_window;
    platform::shell::ComPtr<StandInBrowser> m_browser;
};

}  // namespace bandtest
