#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/com_ptr.h"
#include "platform/shell/dispatch.h"
#include "platform/tasks/serial_queue.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"

namespace bandhost {

class BandModules;
class BrowserWindow;

// The page applet in bandhost: pages that embed it (an <object> of its class) get its
// methods through scripts injected into every frame (applet_page.js, applet_bridge.js)
// and a web channel to the window's AppletBridge. The applet itself comes from the
// registry as a band does (HKCR CLSID\{...}\InprocServer32, DllGetClassObject) and is
// called on a serial queue's worker, never on the UI thread: an applet's methods may block
// (they send over ipc, and ShowBar talks to the automation endpoint that bandhost's own UI
// thread serves), so the UI thread only queues calls and never waits for one.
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
    // The user's answer in a permission bar; every window waiting on the site hears it at
    // once. An allowed site is remembered on a worker (the hive may be held by another
    // process for seconds); ChoiceNotSaved tells when that failed.
    void Decide(const QString& site, bool allowed);

    // A new applet object (its dispatch interface), or none with the reason in error.
    platform::shell::ComPtr<platform::shell::IDispatch> CreateApplet(std::string& error);
    // Calls method on the worker; done(result) runs afterwards on the UI thread, as long
    // as context lives. False when the call could not be queued.
    bool Call(platform::shell::ComPtr<platform::shell::IDispatch> applet, const std::u16string& method,
              std::vector<platform::shell::Variant> arguments, QObject* context,
              std::function<void(platform::com::HRESULT result)> done);

    // Calls waiting beyond this many are refused: a page cannot pile up work.
    static constexpr std::size_t kMaxWaitingCalls = 64;

    // Joins the worker; calls still waiting are dropped. Before the modules unload.
    void Shutdown();
    // Waits until the worker has nothing to do (tests).
    void WaitIdle() { m_calls.WaitIdle(); }

signals:
    void SiteDecided(const QString& site, bool allowed);
    void ChoiceNotSaved(const QString& site);

private:
    BandModules& m_modules;
    platform::ui::QtUiDispatcher m_answers;
    platform::tasks::TaskRunner m_runner;
    platform::tasks::SerialQueue m_calls{m_runner, "applet call", kMaxWaitingCalls};
    platform::tasks::SerialQueue m_choiceWrites{m_runner, "applet site choice"};
    QSet<QString> m_deniedThisRun;
    QSet<QString> m_allowedThisRun;  // allowed, though the choice could not be stored
};

}  // namespace bandhost
