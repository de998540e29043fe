#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <vector>

#include "host/band_catalog.h"
#include "host/band_site.h"
#include "platform/shell/com_ptr.h"
#include "platform/shell/object_with_site.h"
#include "platform/shell/qt_desk_band.h"
#include "platform/shell/qt_input_object.h"

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

namespace platform::tasks {
class TaskRunner;
}
namespace platform::ui {
class UiDispatcher;
}

namespace bandhost {

class BandHolder;
class BandModules;
class BlockedWindowBar;
class BrowserPage;
class PageReader;
class PermissionBar;

// One band in one window: the object, its interfaces, its site and where it is docked.
struct BandSlot {
    BandEntry entry;
    platform::shell::ComPtr<platform::com::IUnknown> band;
    platform::shell::ComPtr<platform::shell::IDeskBand> deskBand;
    platform::shell::ComPtr<platform::shell::IObjectWithSite> withSite;
    platform::shell::ComPtr<platform::shell::IInputObject> input;  // none for a band without keys
    platform::shell::ComPtr<BandSite> site;
    platform::shell::DESKBANDINFO info;
    QPointer<QToolBar> bar;
    QPointer<BandHolder> holder;
    QPointer<QWidget> window;  // the band's own window, docked in holder
    QPointer<QAction> toggle;  // its entry in View > Toolbars
};

// A band's place in its toolbar row: it docks the band's window and sizes it.
class BandHolder : public QWidget {
    Q_OBJECT
public:
    BandHolder(BandSlot* slot, QWidget* parent);

    BandSlot* Slot() const { return m_slot; }
    void Detach() { m_slot = nullptr; }
    void Dock(QWidget* bandWindow);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The band area a widget sits in, or none.
    static BandHolder* Containing(QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceBandWindow();
    int RowHeight() const;

    BandSlot* m_slot;
    QPointer<QWidget> m_bandWindow;
};

// The page's frames tell the window, through the web channel ("bandhostFrames"), when a
// frame's document completes.
class FrameWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void frameComplete() { emit FrameCompleted(); }
signals:
    void FrameCompleted();
};

class BrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    // The page's documents are parsed on the runner's workers and handed back through the
    // dispatcher; both outlive the window.
    BrowserWindow(QWebEngineProfile* profile, platform::tasks::TaskRunner& runner,
                  std::shared_ptr<platform::ui::UiDispatcher> dispatcher, QWidget* parent = nullptr);
    ~BrowserWindow() override;

    void Navigate(const QUrl& address);
    void Reload();
    QUrl CurrentAddress() const;
    QWebEngineView* View() const { return m_view; }
    BrowserPage* Page() const { return m_page; }
    WebBrowserObject* Browser() const { return m_browser.Get(); }

    // Creates, sites and docks one band object per entry; a band that cannot be loaded
    // or sited is left out and the trace says why.
    void LoadBands(const std::vector<BandEntry>& entries, BandModules& modules);
    std::size_t BandCount() const { return m_bands.size(); }
    BandSlot* FindBand(const platform::com::CLSID& clsid) const;
    // false when the window holds no such band.
    bool SetBandShown(const platform::com::CLSID& clsid, bool shown);
    // Takes every band off its site and lets it go (before the window's widgets go).
    void ReleaseBands();

    // A key meant for a widget of the band: true when it was used up (the band took it,
    // or it ran one of the window's shortcuts), false to deliver it as usual.
    bool OfferKeyToBand(BandSlot& slot, QKeyEvent* event, QWidget* target);

    void ShowStatus(const QString& text);
    QMenu* ToolbarsMenu() const { return m_toolbarsMenu; }

    // The page applet's permission bar above the page.
    PermissionBar* AppletPermissionBar() const { return m_permissionBar; }
    void AskAppletPermission(const QString& site);
    // The site was answered (here or in another window).
    void AppletSiteDecided(const QString& site);
    // The bar that tells of windows the page asked for without the user.
    BlockedWindowBar* RefusedWindowBar() const { return m_blockedWindowBar; }

signals:
    void AppletPermissionAnswered(const QString& site, bool allowed);
    void NewWindowRequested(const QUrl& address, BrowserPage** page);
    // The bands were told that the page completed (after DocumentComplete).
    void DocumentCompleted();

protected:
    void closeEvent(QCloseEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void BuildActions();
    void BuildToolBar();
    void BuildMenus();
    void LoadBand(const BandEntry& entry, BandModules& modules);
    void ReleaseBand(BandSlot& slot);
    void OnLoadStarted();
    void OnLoadFinished(bool ok);
    void OnFrameCompleted();
    void OnUrlChanged(const QUrl& address);
    void OnAddressEntered();
    void OnBandToggled(BandSlot* slot, bool shown);
    void CycleFocus(bool forward);
    bool TriggerShortcut(QKeyEvent* event);
    QAction* MakeAction(const char* name, const QString& text, const QList<QKeySequence>& keys);

    QWebEngineView* m_view = nullptr;
    BrowserPage* m_page = nullptr;
    PermissionBar* m_permissionBar = nullptr;
    BlockedWindowBar* m_blockedWindowBar = nullptr;
    QToolBar* m_navigationBar = nullptr;
    QLineEdit* m_addressBar = nullptr;
    QMenu* m_toolbarsMenu = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_reload = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_newWindow = nullptr;
    QAction* m_closeWindow = nullptr;
    QAction* m_focusAddress = nullptr;
    QAction* m_nextPane = nullptr;
    QAction* m_previousPane = nullptr;
    QList<QAction*> m_shortcutActions;
    platform::shell::ComPtr<WebBrowserObject> m_browser;
    std::vector<std::unique_ptr<BandSlot>> m_bands;
    BandSlot* m_focusedBand = nullptr;
    quint64 m_loadNumber = 0;
    // Reads the pages for the bands; what it has under way goes with it, unwaited for.
    std::unique_ptr<PageReader> m_reader;
    // The load whose documents the bands were handed; frames completing later are read
    // for that load only, one reading at a time.
    quint64 m_readLoad = 0;
    bool m_readingFrames = false;
    bool m_framesAgain = false;
};

}  // namespace bandhost
