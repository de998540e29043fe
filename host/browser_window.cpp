/*
 * Builds a browser main window around a web engine view and hosts shell bands in toolbar rows
 * above it. The constructor wires the page, its PageReader and a web channel for frame
 * completions, and turns page loads into state changes and DocumentComplete events on one shared
 * WebBrowserObject. LoadBand gives each band a BandSlot, a BandHolder to dock its window in and a
 * BandSite that reaches that browser object; ReleaseBand undoes these steps in reverse. Keys
 * routed from the application are offered to the band first through OfferKeyToBand, and F6 cycles
 * the focus over the address bar, the bands shown and the page.
 */
#include "host/browser_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "host/band_layout.h"
#include "host/band_module.h"
#include "host/browser_page.h"
#include "host/drawn_icons.h"
#include "host/page_reader.h"
#include "host/permission_bar.h"
#include "host/virtual_key.h"
#include "platform/com/guid.h"
#include "platform/trace/trace.h"

namespace bandhost {

namespace com = platform::com;
namespace shell = platform::shell;

namespace {

// How long a status message stays.
constexpr int kStatusMilliseconds = 8000;
// A band that tells no height gets the height of one line of controls.
constexpr int kDefaultBandHeight = 29;

// Copies size() UTF-16 code units as QChars; no terminator is needed.
QString FromU16(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Used in traces and in the object names of a band's widgets, so each band's row, holder, title
// and toggle carry its class in their names.
QString ClsidText(const com::CLSID& clsid) { return QString::fromStdString(com::GuidToString(clsid)); }

void Trace(const QString& text) { platform::trace::Line("bandhost: " + text.toStdString()); }

}  // namespace

// The row stretches across the toolbar; its height is fixed later by Dock through setFixedHeight.
BandHolder::BandHolder(BandSlot* slot, QWidget* parent) : QWidget(parent), m_slot(slot) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Walks up the parents only to the nearest top-level window, so a widget in a separate window
// (such as a band's pop-up) finds no holder. Null when none is found.
BandHolder* BandHolder::Containing(QWidget* widget) {
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* holder = qobject_cast<BandHolder*>(at)) {
            return holder;
        }
        if (at->isWindow()) {
            break;
        }
    }
    return nullptr;
}

// Without a slot the default line height is used. Otherwise the offered height is the docked
// window's size hint (at least 1) or the default before docking, and ChooseBandWindowSize decides
// the height from the band's info for a width of 1.
int BandHolder::RowHeight() const {
    if (m_slot == nullptr) {
        return kDefaultBandHeight;
    }
    const int fallback = m_bandWindow ? qMax(m_bandWindow->sizeHint().height(), 1) : kDefaultBandHeight;
    return ChooseBandWindowSize(m_slot->info, 1, fallback).height;
}

// The height is fixed before placing, so PlaceBandWindow sizes the band window with the row's
// final height.
void BandHolder::Dock(QWidget* bandWindow) {
    m_bandWindow = bandWindow;
    bandWindow->setParent(this);
    setFixedHeight(RowHeight());
    PlaceBandWindow();
    bandWindow->show();
}

// 200 wide unless the band reported a positive actual width, which is capped; for example
// ptActual.x of 5000 gives kMaxBandWidth.
QSize BandHolder::sizeHint() const {
    int width = 200;
    if (m_slot != nullptr && (m_slot->info.dwMask & shell::DBIM_ACTUAL) != 0 && m_slot->info.ptActual.x > 0) {
        width = qMin(m_slot->info.ptActual.x, kMaxBandWidth);
    }
    return {width, RowHeight()};
}

// The row never makes the window wider: what does not fit is clipped.
QSize BandHolder::minimumSizeHint() const { return {0, RowHeight()}; }

// The band window is placed again on every resize, so its width follows the row.
void BandHolder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceBandWindow();
}

// Nothing to place before Dock or without a slot. The band window sits at the row's origin with
// the chosen width and the row's full height.
void BandHolder::PlaceBandWindow() {
    if (!m_bandWindow || m_slot == nullptr) {
        return;
    }
    const BandWindowSize size = ChooseBandWindowSize(m_slot->info, width(), height());
    m_bandWindow->setGeometry(0, 0, size.width, height());
}

BrowserWindow::BrowserWindow(QWebEngineProfile* profile, platform::tasks::TaskRunner& runner,
                             std::shared_ptr<platform::ui::UiDispatcher> dispatcher, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("browserWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1024, 720);
    // The window holds one reference to the browser object; each band's site takes its own, which
    // is why Detach is needed when the window goes.
    m_browser = shell::ComPtr<WebBrowserObject>::Attach(new WebBrowserObject(this));

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("pageView"));
    m_view->setAccessibleName(tr("Page"));
    // The page is a child of the view and is deleted with it, after the destructor body has
    // already reset the reader.
    m_page = new BrowserPage(profile, m_view);
    m_view->setPage(m_page);
    m_reader = std::make_unique<PageReader>(m_page, runner, std::move(dispatcher));
    // The channel the page's per-frame script reaches the host through (the applet host
    // adds its own object to it).
    auto* frameWatch = new FrameWatch(m_page);
    // The channel and the frame watch are children of the page, so they go with it.
    auto* channel = new QWebChannel(m_page);
    channel->registerObject(QStringLiteral("bandhostFrames"), frameWatch);
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    connect(frameWatch, &FrameWatch::FrameCompleted, this, &BrowserWindow::OnFrameCompleted);
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("pageArea"));
    // The two bars take only their own height above the view, which gets all the stretch.
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    m_permissionBar = new PermissionBar(centre);
    centreLayout->addWidget(m_permissionBar);
    m_blockedWindowBar = new BlockedWindowBar(centre);
    centreLayout->addWidget(m_blockedWindowBar);
    centreLayout->addWidget(m_view, 1);
    setCentralWidget(centre);
    connect(m_permissionBar, &PermissionBar::Answered, this, &BrowserWindow::AppletPermissionAnswered);

    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setAccessibleName(tr("Status"));

    // The toolbar and the menus add the actions made here, so BuildActions must run first.
    BuildActions();
    BuildToolBar();
    BuildMenus();

    connect(m_page, &QWebEnginePage::loadStarted, this, &BrowserWindow::OnLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &BrowserWindow::OnLoadFinished);
    connect(m_page, &QWebEnginePage::urlChanged, this, &BrowserWindow::OnUrlChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? tr("bandhost") : tr("%1 - bandhost").arg(title));
    });
    connect(m_page, &QWebEnginePage::linkHovered, this,
            [this](const QString& link) { statusBar()->showMessage(link); });
    connect(m_page, &BrowserPage::StatusMessage, this, &BrowserWindow::ShowStatus);
    // The address is left empty: the engine loads the requested one into the page returned,
    // through openIn.
    connect(m_page, &BrowserPage::NewWindowRequested, this,
            [this](BrowserPage** page) { emit NewWindowRequested(QUrl(), page); });
    connect(m_page, &BrowserPage::WindowRefused, m_blockedWindowBar, &BlockedWindowBar::Refused);
    connect(m_blockedWindowBar, &BlockedWindowBar::OpenRequested, this, [this](const QUrl& address) {
        // What the page itself could not start opens only as a page, never a program.
        BrowserPage* ignored = nullptr;
        emit NewWindowRequested(BrowserPage::IsWebScheme(address.scheme()) ? address : QUrl(), &ignored);
    });
    // Closing runs closeEvent, which releases the bands; WA_DeleteOnClose then deletes the window.
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    setWindowTitle(tr("bandhost"));
}

// Bands that still hold the browser object after this get E_FAIL from it instead of reaching a
// deleted window.
BrowserWindow::~BrowserWindow() {
    ReleaseBands();
    m_browser->Detach();
    // Before the page: the answers the page still owes the reader find it gone.
    m_reader.reset();
}

// Added to the window so the shortcut works anywhere in it, and listed so TriggerShortcut can run
// it when a band lets a key through.
QAction* BrowserWindow::MakeAction(const char* name, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    addAction(action);
    m_shortcutActions.append(action);
    return action;
}

// Back and Forward stay disabled until the history allows them; Stop is enabled only while a page
// loads.
void BrowserWindow::BuildActions() {
    m_back = MakeAction("backAction", tr("Back"), {QKeySequence(Qt::ALT | Qt::Key_Left)});
    m_back->setIcon(MakeDrawnIcon(DrawnIcon::Back));
    connect(m_back, &QAction::triggered, m_view, &QWebEngineView::back);
    m_forward = MakeAction("forwardAction", tr("Forward"), {QKeySequence(Qt::ALT | Qt::Key_Right)});
    m_forward->setIcon(MakeDrawnIcon(DrawnIcon::Forward));
    connect(m_forward, &QAction::triggered, m_view, &QWebEngineView::forward);
    m_reload = MakeAction("reloadAction", tr("Reload"), {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    m_reload->setIcon(MakeDrawnIcon(DrawnIcon::Reload));
    connect(m_reload, &QAction::triggered, this, &BrowserWindow::Reload);
    m_stop = MakeAction("stopAction", tr("Stop"), {QKeySequence(Qt::Key_Escape)});
    m_stop->setIcon(MakeDrawnIcon(DrawnIcon::Stop));
    m_stop->setEnabled(false);
    connect(m_stop, &QAction::triggered, m_view, &QWebEngineView::stop);
    m_newWindow = MakeAction("newWindowAction", tr("&New Window"), {QKeySequence(Qt::CTRL | Qt::Key_N)});
    connect(m_newWindow, &QAction::triggered, this, [this] {
        BrowserPage* ignored = nullptr;
        emit NewWindowRequested(QUrl(), &ignored);
    });
    m_closeWindow = MakeAction("closeWindowAction", tr("&Close Window"), {QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(m_closeWindow, &QAction::triggered, this, &QWidget::close);
    m_focusAddress = MakeAction("focusAddressAction", tr("Go to Address Bar"),
                                {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::ALT | Qt::Key_D)});
    connect(m_focusAddress, &QAction::triggered, this, [this] {
        m_addressBar->setFocus(Qt::ShortcutFocusReason);
        m_addressBar->selectAll();
    });
    // F6 moves between the address bar, the bands and the page, as in the original browser.
    m_nextPane = MakeAction("nextPaneAction", tr("Next Pane"), {QKeySequence(Qt::Key_F6)});
    connect(m_nextPane, &QAction::triggered, this, [this] { CycleFocus(true); });
    m_previousPane = MakeAction("previousPaneAction", tr("Previous Pane"), {QKeySequence(Qt::SHIFT | Qt::Key_F6)});
    connect(m_previousPane, &QAction::triggered, this, [this] { CycleFocus(false); });
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
}

// Each button is named after its action with "Button" appended, e.g. "backActionButton", and reads
// as the action's text.
void BrowserWindow::BuildToolBar() {
    m_navigationBar = addToolBar(tr("Navigation"));
    m_navigationBar->setObjectName(QStringLiteral("navigationBar"));
    m_navigationBar->setAccessibleName(tr("Navigation"));
    m_navigationBar->setMovable(false);
    m_navigationBar->setFloatable(false);
    m_navigationBar->addAction(m_back);
    m_navigationBar->addAction(m_forward);
    m_navigationBar->addAction(m_reload);
    m_navigationBar->addAction(m_stop);
    m_addressBar = new QLineEdit(m_navigationBar);
    m_addressBar->setObjectName(QStringLiteral("addressBar"));
    m_addressBar->setAccessibleName(tr("Address"));
    m_addressBar->setPlaceholderText(tr("Address"));
    m_addressBar->setClearButtonEnabled(true);
    m_navigationBar->addWidget(m_addressBar);
    connect(m_addressBar, &QLineEdit::returnPressed, this, &BrowserWindow::OnAddressEntered);
    for (QAction* action : {m_back, m_forward, m_reload, m_stop}) {
        if (QWidget* button = m_navigationBar->widgetForAction(action)) {
            button->setObjectName(action->objectName() + QStringLiteral("Button"));
            button->setAccessibleName(action->text());
        }
    }
}

// The Toolbars submenu starts empty; LoadBand adds one checkable entry per band loaded.
void BrowserWindow::BuildMenus() {
    menuBar()->setObjectName(QStringLiteral("menuBar"));
    menuBar()->setAccessibleName(tr("Menu"));
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(m_newWindow);
    file->addSeparator();
    file->addAction(m_closeWindow);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    m_toolbarsMenu = view->addMenu(tr("&Toolbars"));
    m_toolbarsMenu->setObjectName(QStringLiteral("toolbarsMenu"));
    view->addSeparator();
    view->addAction(m_stop);
    view->addAction(m_reload);
    view->addSeparator();
    view->addAction(m_focusAddress);
    view->addAction(m_nextPane);
}

QMenu* BrowserWindow::createPopupMenu() {
    // The toolbar rows' context menu lists the bands, as View > Toolbars does; Qt's own
    // list would hide a band's row without telling the band.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("toolbarsPopupMenu"));
    menu->addActions(m_toolbarsMenu->actions());
    return menu;
}

void BrowserWindow::Navigate(const QUrl& address) {
    // The engine opens other schemes only for a link the user clicked; an address typed
    // (or asked for by a band) goes to the desktop's opener from here.
    if (address.isEmpty()) {
        return;
    }
    if (!BrowserPage::IsWebScheme(address.scheme())) {
        m_page->OpenWithDesktop(address);
        return;
    }
    // The address bar shows the address at once, before the engine reports its own urlChanged.
    m_addressBar->setText(address.toDisplayString());
    m_page->load(address);
}

void BrowserWindow::Reload() { m_page->triggerAction(QWebEnginePage::Reload); }

// Before the first load commits, url() is empty, so the requested address is answered instead.
QUrl BrowserWindow::CurrentAddress() const {
    const QUrl shown = m_page->url();
    return shown.isEmpty() ? m_page->requestedUrl() : shown;
}

void BrowserWindow::OnAddressEntered() {
    const QString text = m_addressBar->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // fromUserInput turns text such as "example.org" into a full address; text it cannot make one
    // of is reported in the status line.
    const QUrl address = QUrl::fromUserInput(text);
    if (!address.isValid()) {
        ShowStatus(tr("\"%1\" is not an address.").arg(text));
        return;
    }
    Navigate(address);
    // The focus moves to the page, so the next keys go to it rather than the address bar.
    m_view->setFocus(Qt::OtherFocusReason);
}

void BrowserWindow::OnUrlChanged(const QUrl& address) {
    // Text the user is still editing is not overwritten by the page's address.
    if (!m_addressBar->hasFocus()) {
        m_addressBar->setText(address.toDisplayString());
    }
    m_back->setEnabled(m_page->history()->canGoBack());
    m_forward->setEnabled(m_page->history()->canGoForward());
}

void BrowserWindow::AskAppletPermission(const QString& site) { m_permissionBar->Ask(site); }

void BrowserWindow::AppletSiteDecided(const QString& site) { m_permissionBar->Withdraw(site); }

void BrowserWindow::OnLoadStarted() {
    // Every pending reading compares its load number with this one, so answers for the page left
    // behind are dropped.
    ++m_loadNumber;
    m_readingFrames = false;
    m_framesAgain = false;
    // A question of the page the user leaves goes with it (its calls are dropped too).
    m_permissionBar->Clear();
    m_blockedWindowBar->Clear();
    m_browser->PageLoading();
    m_stop->setEnabled(true);
}

// A failed load raises no DocumentComplete and no DocumentCompleted; the browser object's state
// still moves on through PageLoaded.
void BrowserWindow::OnLoadFinished(bool ok) {
    m_stop->setEnabled(false);
    m_back->setEnabled(m_page->history()->canGoBack());
    m_forward->setEnabled(m_page->history()->canGoForward());
    m_browser->PageLoaded();
    if (!ok) {
        Trace(QStringLiteral("page did not load: ") + m_page->requestedUrl().toDisplayString());
        return;
    }
    // Reading a page costs a script round trip and a copy of the whole page: none is made
    // when no band listens for the page's events.
    if (m_browser->SinkCount() == 0) {
        emit DocumentCompleted();
        return;
    }
    // Sinks that want no page content get a reading with only the address, made without the page
    // round trip.
    if (!m_browser->PageContentWanted()) {
        m_browser->DocumentRead(AddressOnlyReading(m_page));
        emit DocumentCompleted();
        return;
    }
    // Captured by value: a reading for load 3 that answers once load 4 has started finds a
    // different number and is dropped.
    const quint64 load = m_loadNumber;
    m_reader->ReadPage([window = QPointer<BrowserWindow>(this), load](PageReading reading) {
        // A page read after the next load began belongs to no page the bands are shown.
        if (!window || window->m_loadNumber != load) {
            return;
        }
        if (!reading.top) {
            Trace(QStringLiteral("page not handed to the bands: ") + QString::fromStdString(reading.problem));
        }
        // Marks this load as read, which lets OnFrameCompleted read later frames of it.
        window->m_readLoad = load;
        window->m_browser->DocumentRead(reading);
        // Checked again because DocumentRead raises events into the bands, and a band's handler
        // may close the window.
        if (window) {
            emit window->DocumentCompleted();
        }
    });
}

// Only one ReadNewFrames runs at a time: three completions that arrive during a reading set
// m_framesAgain and make a single further reading.
void BrowserWindow::OnFrameCompleted() {
    // Before the page is read its frames come with it; afterwards only frames not read
    // yet are read. Completions that come while a reading runs make one more reading.
    if (m_browser->SinkCount() == 0 || m_readLoad != m_loadNumber) {
        return;
    }
    if (m_readingFrames) {
        m_framesAgain = true;
        return;
    }
    m_readingFrames = true;
    const quint64 load = m_loadNumber;
    m_reader->ReadNewFrames([window = QPointer<BrowserWindow>(this), load](PageReading reading) {
        if (!window) {
            return;
        }
        // Cleared before the load check, so a stale answer still ends the reading it belongs to.
        window->m_readingFrames = false;
        if (window->m_loadNumber != load) {
            return;
        }
        window->m_browser->FramesRead(reading);
        // FramesRead raises events into the bands, so the window is checked again before reading
        // more frames.
        if (window && window->m_framesAgain) {
            window->m_framesAgain = false;
            window->OnFrameCompleted();
        }
    });
}

// The message stays eight seconds unless another replaces it.
void BrowserWindow::ShowStatus(const QString& text) { statusBar()->showMessage(text, kStatusMilliseconds); }

// Entries become rows in catalog order; a band that fails to load is skipped and takes no row.
void BrowserWindow::LoadBands(const std::vector<BandEntry>& entries, BandModules& modules) {
    for (const BandEntry& entry : entries) {
        LoadBand(entry, modules);
    }
}

// Any failure before SetSite simply drops the slot; after the site is set or refused, ReleaseBand
// undoes what was done so far.
void BrowserWindow::LoadBand(const BandEntry& entry, BandModules& modules) {
    const QString clsid = ClsidText(entry.clsid);
    auto slot = std::make_unique<BandSlot>();
    slot->entry = entry;
    std::string error;
    slot->band = modules.CreateBand(entry, error);
    if (!slot->band) {
        Trace(QString::fromStdString(error));
        return;
    }
    slot->deskBand = slot->band.As<shell::IDeskBand>();
    slot->withSite = slot->band.As<shell::IObjectWithSite>();
    // The input interface is optional: a band without it is offered no keys and is skipped by the
    // F6 cycle.
    slot->input = slot->band.As<shell::IInputObject>();
    if (!slot->deskBand || !slot->withSite) {
        Trace(QStringLiteral("band %1 answers neither IDeskBand nor IObjectWithSite").arg(clsid));
        return;
    }

    auto* bar = new QToolBar(FromU16(entry.title), this);
    bar->setObjectName(QStringLiteral("bandBar") + clsid);
    bar->setAccessibleName(FromU16(entry.title));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* holder = new BandHolder(slot.get(), bar);
    holder->setObjectName(QStringLiteral("bandArea") + clsid);
    holder->setAccessibleName(FromU16(entry.title));
    slot->bar = bar;
    slot->holder = holder;

    // The slot lives on the heap under its unique_ptr, so this pointer stays valid while m_bands
    // grows; the lambdas that keep it run only until ReleaseBand removes the site and the toggle.
    BandSlot* raw = slot.get();
    // Tracks which band last reported the focus; a loss of focus clears it only for the band that
    // had it.
    slot->site = shell::ComPtr<BandSite>::Attach(new BandSite(holder, m_browser, [this, raw](bool focus) {
        if (focus) {
            m_focusedBand = raw;
        } else if (m_focusedBand == raw) {
            m_focusedBand = nullptr;
        }
    }));
    // Cast through IOleWindow to get a single IUnknown out of the site's several interface bases.
    auto* siteUnknown = static_cast<com::IUnknown*>(static_cast<shell::IOleWindow*>(slot->site.Get()));
    com::HRESULT hr = slot->withSite->SetSite(siteUnknown);
    if (com::Failed(hr)) {
        Trace(QStringLiteral("band %1 refused its site (0x%2)")
                  .arg(clsid)
                  .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')));
        ReleaseBand(*slot);
        return;
    }
    // Names every field asked for; the title and colour below are used only when their mask bits
    // are set after the call.
    slot->info.dwMask = shell::DBIM_MINSIZE | shell::DBIM_MAXSIZE | shell::DBIM_INTEGRAL | shell::DBIM_ACTUAL |
                        shell::DBIM_TITLE | shell::DBIM_MODEFLAGS | shell::DBIM_BKCOLOR;
    // The band's identifier is its index among the bands loaded so far.
    hr = slot->deskBand->GetBandInfo(static_cast<std::uint32_t>(m_bands.size()), shell::DBIF_VIEWMODE_NORMAL,
                                     &slot->info);
    if (com::Failed(hr)) {
        Trace(QStringLiteral("band %1 gave no band information; default size used").arg(clsid));
        // Reset to the default so no half-filled fields are used for the title, colour or size.
        slot->info = shell::DESKBANDINFO();
    }
    shell::HWND bandWindow = nullptr;
    if (com::Failed(slot->deskBand->GetWindow(&bandWindow)) || bandWindow == nullptr) {
        Trace(QStringLiteral("band %1 has no window").arg(clsid));
        ReleaseBand(*slot);
        return;
    }
    slot->window = bandWindow;
    if ((slot->info.dwMask & shell::DBIM_TITLE) != 0 && !slot->info.wszTitle.empty()) {
        auto* title = new QLabel(FromU16(slot->info.wszTitle), bar);
        title->setObjectName(QStringLiteral("bandTitle") + clsid);
        title->setAccessibleName(FromU16(slot->info.wszTitle));
        bar->addWidget(title);
    }
    // The colour is used only when the band both filled it and asked for it through its mode
    // flags.
    if ((slot->info.dwMask & shell::DBIM_BKCOLOR) != 0 && (slot->info.dwModeFlags & shell::DBIMF_BKCOLOR) != 0) {
        const shell::COLORREF colour = slot->info.crBkgnd;
        QPalette palette = holder->palette();
        // COLORREF keeps red in the low byte, then green, then blue: 0x00FF8000 gives red 0x00,
        // green 0x80, blue 0xFF.
        palette.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
        holder->setPalette(palette);
        holder->setAutoFillBackground(true);
    }
    bar->addWidget(holder);
    // Docked after the optional title label, so the band window follows the title in the row.
    holder->Dock(bandWindow);
    // The break puts each band on a row of its own under the earlier ones.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, bar);

    // The shown state comes from the user's saved choice; ShowDW tells the band the same, so its
    // state matches the row.
    const bool shown = BandShownForUser(entry.clsid);
    auto* toggle = m_toolbarsMenu->addAction(FromU16(entry.title));
    toggle->setObjectName(QStringLiteral("toolbarToggle") + clsid);
    toggle->setCheckable(true);
    toggle->setChecked(shown);
    slot->toggle = toggle;
    connect(toggle, &QAction::toggled, this, [this, raw](bool on) { OnBandToggled(raw, on); });
    bar->setVisible(shown);
    slot->deskBand->ShowDW(shown);
    m_bands.push_back(std::move(slot));
}

// Ignored for a slot with no row or no desk band.
void BrowserWindow::OnBandToggled(BandSlot* slot, bool shown) {
    if (slot->bar == nullptr || !slot->deskBand) {
        return;
    }
    // The focus leaves the band before its row is hidden, so it does not stay in a hidden widget.
    if (!shown && slot->holder && slot->holder->isAncestorOf(QApplication::focusWidget())) {
        m_view->setFocus(Qt::OtherFocusReason);
    }
    slot->bar->setVisible(shown);
    slot->deskBand->ShowDW(shown);
    if (!RememberBandShown(slot->entry.clsid, shown)) {
        ShowStatus(tr("The toolbar choice could not be saved; it holds for this window only."));
    }
}

// A linear search answering the first slot with that class, or null.
BandSlot* BrowserWindow::FindBand(const com::CLSID& clsid) const {
    for (const auto& slot : m_bands) {
        if (slot->entry.clsid == clsid) {
            return slot.get();
        }
    }
    return nullptr;
}

bool BrowserWindow::SetBandShown(const com::CLSID& clsid, bool shown) {
    BandSlot* slot = FindBand(clsid);
    if (slot == nullptr || !slot->toggle) {
        return false;
    }
    // setChecked raises toggled only on a change, so when the check already matches, the toggle
    // handler is called directly.
    if (slot->toggle->isChecked() == shown) {
        OnBandToggled(slot, shown);  // the row may be out of step if the band hid it itself
    } else {
        slot->toggle->setChecked(shown);
    }
    return true;
}

// The band is hidden and closed, then loses its site; the site is detached so pointers the band
// keeps answer E_FAIL.
void BrowserWindow::ReleaseBand(BandSlot& slot) {
    if (slot.deskBand) {
        slot.deskBand->ShowDW(false);
        slot.deskBand->CloseDW(0);
    }
    if (slot.withSite) {
        slot.withSite->SetSite(nullptr);
    }
    if (slot.site) {
        slot.site->Detach();
    }
    // The last references: the band deletes its windows now, while the row still exists.
    slot.input.Reset();
    slot.deskBand.Reset();
    slot.withSite.Reset();
    slot.band.Reset();
    slot.site.Reset();
    // The holder lets go of the band's window only after the band has dropped its last reference.
    if (slot.holder) {
        slot.holder->Detach();
    }
    if (slot.toggle) {
        delete slot.toggle.data();
    }
    // deleteLater, since this may run inside an event of the bar itself.
    if (slot.bar) {
        slot.bar->hide();
        slot.bar->deleteLater();
    }
    // Cleared so CycleFocus never compares against a slot about to be freed.
    if (m_focusedBand == &slot) {
        m_focusedBand = nullptr;
    }
}

void BrowserWindow::ReleaseBands() {
    for (auto& slot : m_bands) {
        ReleaseBand(*slot);
    }
    // Clearing frees the slots; their toggles are gone already, so no toggle handler reaches a
    // freed slot.
    m_bands.clear();
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
    ReleaseBands();
    m_browser->Detach();
    // Cancelled so no reading answers into a window that is closing.
    m_reader->Cancel();
    event->accept();
}

// S_OK means the band used the key. Otherwise a key press runs the window's own shortcut, which
// was held back when the application accepted the ShortcutOverride for the band.
bool BrowserWindow::OfferKeyToBand(BandSlot& slot, QKeyEvent* event, QWidget* target) {
    if (!slot.input) {
        return false;
    }
    const shell::KeyMessage message = KeyMessageFromEvent(event, target);
    if (slot.input->TranslateAcceleratorIO(message) == com::S_OK) {
        return true;
    }
    return event->type() == QEvent::KeyPress && TriggerShortcut(event);
}

// The first enabled action whose shortcuts include the key runs; Ctrl+L, for example, runs the
// address bar action.
bool BrowserWindow::TriggerShortcut(QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    for (QAction* action : m_shortcutActions) {
        if (action->isEnabled() && action->shortcuts().contains(pressed)) {
            action->trigger();
            return true;
        }
    }
    return false;
}

void BrowserWindow::CycleFocus(bool forward) {
    // The panes in order: the address bar, each band shown, the page.
    std::vector<BandSlot*> shown;
    for (const auto& slot : m_bands) {
        if (slot->bar && slot->bar->isVisible() && slot->input) {
            shown.push_back(slot.get());
        }
    }
    // Pane 0 is the address bar, panes 1 to n the bands shown, the last the page: with two bands
    // count is 4.
    const int count = static_cast<int>(shown.size()) + 2;
    QWidget* focus = QApplication::focusWidget();
    // A focus anywhere that is neither the address bar nor a band counts as the page.
    int current = count - 1;
    if (focus == m_addressBar) {
        current = 0;
    } else {
        // The band's own pop-ups are windows of their own: the band that last reported
        // the focus, and still has it, is where the focus is then.
        BandHolder* holder = focus ? BandHolder::Containing(focus) : nullptr;
        for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
            const bool here = holder != nullptr
                                  ? shown[i]->holder == holder
                                  : shown[i] == m_focusedBand && shown[i]->input->HasFocusIO() == com::S_OK;
            if (here) {
                current = i + 1;
            }
        }
    }
    // At most count - 1 steps, so the cycle never comes back to the pane it started from.
    for (int step = 1; step < count; ++step) {
        // The second modulo keeps a negative sum in range: going back from the address bar with
        // count 4 gives (-1 % 4 + 4) % 4 = 3, the page.
        const int next = ((current + (forward ? step : -step)) % count + count) % count;
        if (next == 0) {
            m_addressBar->setFocus(Qt::TabFocusReason);
            m_addressBar->selectAll();
            return;
        }
        if (next == count - 1) {
            m_view->setFocus(Qt::TabFocusReason);
            return;
        }
        BandSlot* slot = shown[static_cast<std::size_t>(next - 1)];
        // A band that cannot take the focus is passed over.
        if (slot->input->UIActivateIO(true, nullptr) == com::S_OK && slot->input->HasFocusIO() == com::S_OK) {
            return;
        }
    }
}

}  // namespace bandhost
