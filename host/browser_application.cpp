#include "host/browser_application.h"

#include <malloc.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <algorithm>

#include "host/applet_host.h"
#include "host/automation_endpoint.h"
#include "host/band_catalog.h"
#include "host/browser_page.h"
#include "host/browser_window.h"
#include "platform/paths/paths.h"
#include "platform/trace/trace.h"

namespace bandhost {

namespace {

constexpr long kMaxHiddenAutomatedWindows = 16;

QString FromPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The profile keeps cookies and saved site data: a folder only its owner can open.
bool MakePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return !ec && ::chmod(folder.c_str(), 0700) == 0;
}

// "report.pdf" stays as it is unless a file of that name exists; then "report (2).pdf".
QString UnusedFileName(const QDir& folder, const QString& wanted) {
    const QFileInfo info(wanted);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = wanted;
    for (int n = 2; folder.exists(name) && n < 10000; ++n) {
        name = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    }
    return name;
}

// Reading and marking a page make strings of megabytes that live for a moment. The C
// library would, after the first of them, serve such sizes from its heaps, where they
// leave holes that later small allocations pin: a browser going from page to page grew
// by megabytes each time. A fixed threshold keeps them in mappings of their own, given
// back to the system when freed.
void KeepBigAllocationsApart() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

std::filesystem::path BrowserApplication::ProfileFolder() { return platform::paths::AppDataFolder() / "bandhost"; }

QString BrowserApplication::DownloadFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath() + QStringLiteral("/Downloads");
    }
    return folder;
}

BrowserApplication::BrowserApplication(QObject* parent) : QObject(parent) {
    KeepBigAllocationsApart();
    const std::filesystem::path folder = ProfileFolder();
    if (!MakePrivateFolder(folder)) {
        platform::trace::Line("bandhost: the profile folder could not be made private: " + folder.string());
    }
    m_profile = new QWebEngineProfile(QStringLiteral("bandhost"), this);
    m_profile->setPersistentStoragePath(FromPath(folder / "profile"));
    m_profile->setCachePath(FromPath(folder / "cache"));
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    m_profile->setDownloadPath(DownloadFolder());
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &BrowserApplication::OnDownloadRequested);
    m_applets = new AppletHost(m_modules, this);
    qApp->installEventFilter(this);
}

BrowserApplication::~BrowserApplication() { Shutdown(); }

BrowserWindow* BrowserApplication::NewWindow(const QUrl& address, bool show) {
    auto* window = new BrowserWindow(m_profile, m_runner, m_dispatcher);
    m_windows.append(window);
    connect(window, &BrowserWindow::NewWindowRequested, this, [this](const QUrl& wanted, BrowserPage** page) {
        BrowserWindow* opened = NewWindow(wanted);
        *page = opened != nullptr ? opened->Page() : nullptr;
    });
    window->LoadBands(ReadBandCatalog(), m_modules);
    m_applets->Attach(window);
    if (show) {
        window->show();
    }
    if (!address.isEmpty()) {
        window->Navigate(address);
    }
    emit WindowOpened(window);
    return window;
}

QList<BrowserWindow*> BrowserApplication::Windows() const {
    QList<BrowserWindow*> windows;
    for (const auto& window : m_windows) {
        if (window) {
            windows.append(window);
        }
    }
    return windows;
}

void BrowserApplication::Shutdown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    qApp->removeEventFilter(this);
    delete m_automation;
    m_automation = nullptr;
    for (const auto& window : m_windows) {
        if (window) {
            window->ReleaseBands();
        }
    }
    // Pages go before the profile they belong to.
    for (const auto& window : m_windows) {
        delete window.data();
    }
    m_windows.clear();
    // A page parse still running ends here; its result finds no window.
    m_runner.Shutdown();
    m_dispatcher->Shutdown();
    // The applets' worker ends before their module may go.
    m_applets->Shutdown();
    m_modules.UnloadAll();
    delete m_profile;
    m_profile = nullptr;
}

bool BrowserApplication::OpenAutomationEndpoint() {
    if (m_automation != nullptr) {
        return true;
    }
    m_automation = new AutomationEndpoint([this](const auto& request) { return Automate(request); }, this);
    if (!m_automation->Open()) {
        platform::trace::Line("bandhost: no automation endpoint: " + m_automation->ErrorText());
        delete m_automation;
        m_automation = nullptr;
        return false;
    }
    return true;
}

std::uint32_t BrowserApplication::Automate(const platform::shell::AutomationRequest& request) {
    using Kind = platform::shell::AutomationRequest::Kind;
    if (m_shutDown) {
        return 0;
    }
    if (request.kind == Kind::NewWindow) {
        QUrl address;
        if (!request.address.empty()) {
            address = QUrl(QString(reinterpret_cast<const QChar*>(request.address.data()),
                                   static_cast<qsizetype>(request.address.size())),
                           QUrl::StrictMode);
            // Only what a window shows: no other scheme starts a program on request.
            static const QStringList kAllowed = {QStringLiteral("http"), QStringLiteral("https"),
                                                 QStringLiteral("file"), QStringLiteral("about")};
            if (!address.isValid() || address.isRelative() || !kAllowed.contains(address.scheme().toLower())) {
                platform::trace::Line(std::string_view("bandhost: automation refused an address it cannot show"));
                return 0;
            }
        }
        std::erase_if(m_automatedWindows, [](const auto& entry) { return entry.second.isNull(); });
        // Windows asked for but never shown are the ones nobody would notice piling up.
        const auto hidden = std::count_if(m_automatedWindows.begin(), m_automatedWindows.end(),
                                          [](const auto& entry) { return !entry.second->isVisible(); });
        if (hidden >= kMaxHiddenAutomatedWindows) {
            platform::trace::Line(std::string_view("bandhost: automation refused a window: too many never shown"));
            return 0;
        }
        BrowserWindow* window = NewWindow(address, false);
        m_automatedWindows[++m_lastWindowNumber] = window;
        return m_lastWindowNumber;
    }
    auto found = m_automatedWindows.find(request.window);
    BrowserWindow* window = found != m_automatedWindows.end() ? found->second.data() : nullptr;
    if (window == nullptr) {
        return 0;
    }
    if (request.kind == Kind::Visible) {
        window->show();
        window->raise();
        window->activateWindow();
        return 1;
    }
    return window->SetBandShown(request.band, true) ? 1 : 0;
}

void BrowserApplication::OnDownloadRequested(QWebEngineDownloadRequest* download) {
    const QDir folder(DownloadFolder());
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        download->cancel();
        platform::trace::Line("bandhost: download folder cannot be made: " + folder.path().toStdString());
        return;
    }
    // The suggested name comes from the site: only its last part is used, so it cannot
    // point outside the download folder.
    QString name = QFileInfo(download->downloadFileName()).fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        name = QStringLiteral("download");
    }
    download->setDownloadDirectory(folder.path());
    download->setDownloadFileName(UnusedFileName(folder, name));
    QPointer<BrowserWindow> window;
    for (const auto& candidate : m_windows) {
        if (candidate && candidate->Page() == download->page()) {
            window = candidate;
        }
    }
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [download, window] {
        if (!window) {
            return;
        }
        const QString file = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
            window->ShowStatus(tr("Downloaded %1").arg(file));
        } else if (download->state() == QWebEngineDownloadRequest::DownloadInterrupted) {
            window->ShowStatus(tr("The download of %1 failed: %2").arg(file, download->interruptReasonString()));
        }
    });
    download->accept();
    if (window) {
        window->ShowStatus(tr("Downloading %1 to %2").arg(download->downloadFileName(), folder.path()));
    }
}

// Every object's events pass here, those of the engine's own items too (the page's
// surface receives the keys typed into a page): the engine is built without type
// information, so the sanitizer's check of the object's dynamic type cannot succeed
// for them and is left out of this function only.
__attribute__((no_sanitize("vptr"))) bool BrowserApplication::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return false;
    }
    // A key the band sends to its own control while it is being offered goes straight on.
    if (m_offeringKey) {
        return false;
    }
    // Asked here rather than through qobject_cast, whose own check is not left out.
    QWidget* widget = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    BandHolder* holder = widget != nullptr ? BandHolder::Containing(widget) : nullptr;
    if (holder == nullptr || holder->Slot() == nullptr || !holder->Slot()->input) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // The band sees the key before any shortcut of the browser can: the shortcut
        // runs afterwards if the band lets the browser have it.
        event->accept();
        return true;
    }
    return RouteKeyToBand(widget, static_cast<QKeyEvent*>(event));
}

bool BrowserApplication::RouteKeyToBand(QWidget* target, QKeyEvent* event) {
    // The same key passed on to a parent of the widget it was offered for: the band
    // has already answered for it (and let it through, or it would have ended there).
    if (event == m_lastKeyEvent && event->type() == m_lastKeyType && event->key() == m_lastKey && m_lastKeyTarget &&
        target != m_lastKeyTarget && target->isAncestorOf(m_lastKeyTarget)) {
        return false;
    }
    BandHolder* holder = BandHolder::Containing(target);
    auto* window = qobject_cast<BrowserWindow*>(holder->window());
    if (window == nullptr) {
        return false;
    }
    m_offeringKey = true;
    const bool used = window->OfferKeyToBand(*holder->Slot(), event, target);
    m_offeringKey = false;
    m_lastKeyEvent = event;
    m_lastKeyType = event->type();
    m_lastKey = event->key();
    m_lastKeyTarget = target;
    return used;
}

}  // namespace bandhost
