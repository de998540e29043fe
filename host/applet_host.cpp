/*
 * Hooks applet support into browser windows and keeps the per-site access rules. Attach gives each
 * window's page a bridge, a web channel and two injected scripts, and wires their signals to the
 * window. Bridges ask AccessFor, and the window's answers come back through Decide. Call runs the
 * allowed calls on the m_calls worker and posts each outcome to m_answers. Shutdown, which the
 * destructor also runs, ends the workers in a fixed order.
 */
#include "host/applet_host.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cstdio>
#include <memory>

#include "applet/applet_ids.h"
#include "host/applet_bridge.h"
#include "host/applet_sites.h"
#include "host/band_catalog.h"
#include "host/band_module.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "platform/shell/object_safety.h"
#include "platform/trace/trace.h"

namespace bandhost {

namespace com = platform::com;
namespace shell = platform::shell;

namespace {

// A resource that cannot be opened is traced, and an empty text takes its place.
QString ResourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::trace::Line("bandhost: missing script " + path.toStdString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Injected at document creation and into subframes, so every frame has the scripts before its own
// scripts run.
QWebEngineScript MakeScript(const QString& name, const QString& source, QWebEngineScript::ScriptWorldId world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setWorldId(world);
    return script;
}

// The page's methods in its own world; the bridge, with the channel's client, in ours.
const QList<QWebEngineScript>& AppletScripts() {
    // Built once, on first use, and shared by every page; the resources are read only at that
    // point.
    static const QList<QWebEngineScript> scripts = {
        MakeScript(QStringLiteral("bandhost-applet-methods"), ResourceText(QStringLiteral(":/bandhost/applet_page.js")),
                   QWebEngineScript::MainWorld),
        MakeScript(QStringLiteral("bandhost-applet-bridge"),
                   ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
                       ResourceText(QStringLiteral(":/bandhost/applet_bridge.js")),
                   QWebEngineScript::ApplicationWorld),
    };
    return scripts;
}

// Produces "0x" and eight uppercase hex digits, so 5 gives 0x00000005.
std::string HresultText(com::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace

AppletHost::AppletHost(BandModules& modules, QObject* parent) : QObject(parent), m_modules(modules) {}

AppletHost::~AppletHost() { Shutdown(); }

// Each window gets its own bridge, parented to the page. A channel the page already has is reused;
// otherwise a new one is made on the application world, where the bridge script is injected.
void AppletHost::Attach(BrowserWindow* window) {
    BrowserPage* page = window->Page();
    auto* bridge = new AppletBridge(*this, page);
    QWebChannel* channel = page->webChannel();
    if (channel == nullptr) {
        channel = new QWebChannel(page);
        page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    }
    channel->registerObject(QStringLiteral("bandhostApplet"), bridge);
    for (const QWebEngineScript& script : AppletScripts()) {
        page->scripts().insert(script);
    }
    connect(bridge, &AppletBridge::PermissionNeeded, window, &BrowserWindow::AskAppletPermission);
    connect(bridge, &AppletBridge::CallRefused, window, &BrowserWindow::ShowStatus);
    connect(window, &BrowserWindow::AppletPermissionAnswered, this, &AppletHost::Decide);
    connect(this, &AppletHost::SiteDecided, window, &BrowserWindow::AppletSiteDecided);
    connect(this, &AppletHost::ChoiceNotSaved, window, [window](const QString& site) {
        window->ShowStatus(tr("Your choice for %1 could not be saved; it holds until bandhost closes.").arg(site));
    });
}

// A denial made during this run is checked first, so it outranks an operator site, a remembered
// site or an earlier allow. An empty site is always denied.
AppletHost::Access AppletHost::AccessFor(const QString& site) const {
    if (site.isEmpty() || m_deniedThisRun.contains(site)) {
        return Access::Denied;
    }
    if (m_allowedThisRun.contains(site) || IsOperatorSite(site) || IsRememberedSite(site)) {
        return Access::Allowed;
    }
    return Access::Ask;
}

// An allow takes the site out of this run's denials and is saved by RememberSite on the
// m_choiceWrites worker. A denial lasts only for this run. SiteDecided goes out at once, without
// waiting for the save. A failed save comes back as ChoiceNotSaved, and only while guard shows the
// host still exists.
void AppletHost::Decide(const QString& site, bool allowed) {
    if (site.isEmpty()) {
        return;
    }
    if (allowed) {
        m_deniedThisRun.remove(site);
        m_allowedThisRun.insert(site);
        // Runs before Shutdown lets the worker go, so the answer's way back still exists.
        m_choiceWrites.Post([this, guard = QPointer<AppletHost>(this), site](std::stop_token) {
            if (RememberSite(site)) {
                return;
            }
            platform::trace::Line("bandhost: the choice for " + site.toStdString() + " could not be saved");
            m_answers.Post([guard, site] {
                if (guard) {
                    emit guard->ChoiceNotSaved(site);
                }
            });
        });
    } else {
        m_deniedThisRun.insert(site);
    }
    emit SiteDecided(site, allowed);
}

// Makes the applet through the band modules and scripts it only if it accepts the untrusted-caller
// option on its dispatch interface. An object without IObjectSafety counts as refusing. Each
// failure returns null with error set.
shell::ComPtr<shell::IDispatch> AppletHost::CreateApplet(std::string& error) {
    const BandEntry entry = ReadClassEntry(applet::CLSID_CorvaneToolbarApplet);
    shell::ComPtr<com::IUnknown> object = m_modules.CreateBand(entry, error);
    if (!object) {
        return nullptr;
    }
    // As the original browser did: a control is scripted only when it says it is safe for
    // an untrusted caller. Which sites may call it at all is bandhost's own rule above.
    auto safety = object.As<shell::IObjectSafety>();
    const com::HRESULT safe =
        safety ? safety->SetInterfaceSafetyOptions(shell::IDispatch::kIid, shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                   shell::INTERFACESAFE_FOR_UNTRUSTED_CALLER)
               : com::E_NOINTERFACE;
    if (com::Failed(safe)) {
        error = "applet " + com::GuidToString(entry.clsid) + ": not safe for scripting (" + HresultText(safe) + ")";
        return nullptr;
    }
    auto dispatch = object.As<shell::IDispatch>();
    if (!dispatch) {
        error = "applet " + com::GuidToString(entry.clsid) + ": no dispatch interface";
    }
    return dispatch;
}

// done runs only while context still exists, so a bridge that is gone gets no answer. On the
// worker, a failed name lookup becomes the result; otherwise the single id is invoked. The applet
// reference is released on the worker before the answer is posted.
bool AppletHost::Call(shell::ComPtr<shell::IDispatch> applet, const std::u16string& method,
                      std::vector<shell::Variant> arguments, QObject* context,
                      std::function<void(com::HRESULT result)> done) {
    // The answer comes back through the UI dispatcher; the worker ends before this object
    // goes (Shutdown), and the context is only looked at on the UI thread.
    auto answer = std::make_shared<std::function<void(com::HRESULT)>>(
        [guard = QPointer<QObject>(context), done = std::move(done)](com::HRESULT result) {
            if (guard && done) {
                done(result);
            }
        });
    return m_calls.Post([this, applet = std::move(applet), method, arguments = std::move(arguments),
                         answer = std::move(answer)](std::stop_token) mutable {
        std::vector<shell::DISPID> ids;
        com::HRESULT result = applet->GetIDsOfNames({method}, ids);
        if (com::Succeeded(result) && ids.size() == 1) {
            result = applet->Invoke(ids[0], arguments, nullptr);
        }
        applet.Reset();
        m_answers.Post([answer = std::move(answer), result] { (*answer)(result); });
    });
}

// Pending choice saves finish before their worker closes, so an allow given just before exit is
// still stored. The call workers end before m_answers, the path their answers take back.
void AppletHost::Shutdown() {
    m_choiceWrites.WaitIdle();  // a choice made just before closing is still stored
    m_choiceWrites.Close();
    m_calls.Close();
    m_runner.Shutdown();
    m_answers.Shutdown();
}

}  // namespace bandhost
