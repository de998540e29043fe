#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "host/band_module.h"
#include "platform/shell/automation_request.h"
#include "platform/tasks/task_runner.h"
#include "platform/ui/qt_ui_dispatcher.h"

class QEvent;
class QKeyEvent;
class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace bandhost {

class AppletHost;
class AutomationEndpoint;
class BrowserWindow;
class BrowserPage;

// bandhost as a whole: the profile every window shares, the band modules of the
// process, the windows, and the key routing that offers keys to bands first.
class BrowserApplication : public QObject {
    Q_OBJECT
public:
    explicit BrowserApplication(QObject* parent = nullptr);
    // Closes the windows and unloads the band modules (see Shutdown).
    ~BrowserApplication() override;

    // A new window with the registered bands, loading address (nothing for an empty
    // one); shown unless the automation asks for it hidden.
    BrowserWindow* NewWindow(const QUrl& address, bool show = true);
    QList<BrowserWindow*> Windows() const;

    // Releases every band of every window, deletes the windows, and unloads each module
    // that agrees to it (DllCanUnloadNow).
    void Shutdown();

    // Opens the automation endpoint; false (and the trace says why) when it cannot be.
    bool OpenAutomationEndpoint();
    // What one automation request does; the number it answers.
    std::uint32_t Automate(const platform::shell::AutomationRequest& request);

    QWebEngineProfile* Profile() const { return m_profile; }
    BandModules& Modules() { return m_modules; }
    AppletHost& Applets() { return *m_applets; }
    // Where the profile and the downloads go.
    static std::filesystem::path ProfileFolder();
    static QString DownloadFolder();

signals:
    void WindowOpened(BrowserWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnDownloadRequested(QWebEngineDownloadRequest* download);
    bool RouteKeyToBand(QWidget* target, QKeyEvent* event);

    QWebEngineProfile* m_profile = nullptr;
    BandModules m_modules;
    // The windows' page work: parsed on these workers, handed back through the dispatcher.
    // Both outlive every window; the workers are joined at Shutdown.
    std::shared_ptr<platform::ui::QtUiDispatcher> m_dispatcher = std::make_shared<platform::ui::QtUiDispatcher>();
    platform::tasks::TaskRunner m_runner;
    QList<QPointer<BrowserWindow>> m_windows;
    AutomationEndpoint* m_automation = nullptr;
    AppletHost* m_applets = nullptr;
    // Windows the automation opened, by the number it answered for them.
    std::map<std::uint32_t, QPointer<BrowserWindow>> m_automatedWindows;
    std::uint32_t m_lastWindowNumber = 0;
    // A key is offered once, though Qt hands it to the widget's parents in turn when a
    // widget leaves it: the key last offered and the widget it was offered for.
    const QEvent* m_lastKeyEvent = nullptr;
    QEvent::Type m_lastKeyType = QEvent::None;
    int m_lastKey = 0;
    QPointer<QWidget> m_lastKeyTarget;
    bool m_offeringKey = false;
    bool m_shutDown = false;
};

}  // namespace bandhost
