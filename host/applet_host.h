#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "host/applet_call_queue.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/dispatch.h"

namespace bandhost {

class BandModules;
class BrowserWindow;

// The page applet in bandhost: pages that embed it (an <object> of its class) get its
// methods through scripts injected into every frame (applet_page.js, applet_bridge.js)
// and a web channel to the window's AppletBridge. The applet itself comes from the
// registry as a band does (HKCR CLSID\{...}\InprocServer32, DllGetClassObject) and is
// called on the AppletCallQueue's worker, never on the UI thread.
//
// Which sites may call it: the operator's own (applet_sites.h) at once; any other only
// after the user allowed it in the window's permission bar, which is remembered; a site
// the user denied is refused for the rest of this run.
class AppletHost : public QObject {
    Q_OBJECT
public:
    enum class Access { Allowed, Denied, Ask };

    AppletHost(BandModules& modules, QObject* parent = nullptr);
    ~AppletHost() override;

    // Gives the window's page the applet's scripts and its bridge.
    void Attach(BrowserWindow* window);

    Access AccessFor(const QString& site) const;
    // The user's answer in a permission bar; every window waiting on the site hears it.
    void Decide(const QString& site, bool allowed);

    // A new applet object (its dispatch interface), or none with the reason in error.
    platform::shell::ComPtr<platform::shell::IDispatch> CreateApplet(std::string& error);
    // Calls method on the worker; done(result) runs afterwards on the UI thread, as long
    // as context lives. False when the call could not be queued.
    bool Call(platform::shell::ComPtr<platform::shell::IDispatch> applet, const std::u16string& method,
              std::vector<platform::shell::Variant> arguments, QObject* context,
              std::function<void(platform::com::HRESULT result)> done);

    // Joins the worker; calls still waiting are dropped. Before the modules unload.
    void Shutdown();
    // Waits until the worker has nothing to do (tests).
    void WaitIdle() { m_calls.WaitIdle(); }

signals:
    void SiteDecided(const QString& site, bool allowed);

private:
    BandModules& m_modules;
    AppletCallQueue m_calls;
    QSet<QString> m_deniedThisRun;
    QSet<QString> m_allowedThisRun;  // allowed, though the choice could not be stored
};

}  // namespace bandhost
