#include "host/browser_page.h"

#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <cstring>

#include "platform/process/process.h"
#include "platform/trace/trace.h"

namespace bandhost {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::OnNewWindowRequested);
    // Each page gets its first unasked window told of (see OnNewWindowRequested).
    connect(this, &QWebEnginePage::loadStarted, this,
            [this] { settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true); });
}

bool BrowserPage::IsWebScheme(const QString& scheme) {
    static const QStringList kWebSchemes = {
        QStringLiteral("http"),  QStringLiteral("https"),       QStringLiteral("file"),
        QStringLiteral("about"), QStringLiteral("data"),        QStringLiteral("blob"),
        QStringLiteral("qrc"),   QStringLiteral("view-source"), QStringLiteral("filesystem"),
    };
    return kWebSchemes.contains(scheme.toLower());
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (IsWebScheme(url.scheme())) {
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    // The engine asks only for a link the user followed (it holds back those a script
    // follows on its own); a redirect or a form sent to another scheme is refused too.
    if (type != NavigationTypeLinkClicked && type != NavigationTypeTyped) {
        platform::trace::Line(
            "bandhost: not opened, the page asked for it without the user: " + url.scheme().toStdString() + ":");
        emit StatusMessage(
            tr("The page tried to open %1; only addresses you follow are opened.").arg(url.toDisplayString()));
        return false;
    }
    OpenWithDesktop(url);
    return false;
}

void BrowserPage::OpenWithDesktop(const QUrl& url) {
    const QString shown = url.toDisplayString();
    const int error = platform::process::OpenWithDesktop(url.toEncoded().toStdString());
    if (error != 0) {
        emit StatusMessage(tr("Could not open %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    } else {
        emit StatusMessage(tr("Opened %1 with the desktop's program for it.").arg(shown));
    }
}

// The engine asks here before it tells whether the user asked for the window; every
// request goes on to OnNewWindowRequested, which knows.
QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return nullptr; }

void BrowserPage::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // As browsers do, a page opens a window only on a click or a key of the user's, and
    // one window per such gesture: a script looping over window.open on its own would
    // otherwise open windows until the memory runs out.
    if (!request.isUserInitiated()) {
        platform::trace::Line(std::string_view("bandhost: a window the page asked for without the user was not opened"));
        // The engine built the window's contents before asking, to be thrown away now;
        // the page's further unasked windows are refused before anything is built (a
        // window the user asks for still opens). The bar has told the user already.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        emit WindowRefused(request.requestedUrl());
        return;
    }
    BrowserPage* page = nullptr;
    emit NewWindowRequested(&page);
    if (page != nullptr) {
        request.openIn(page);
    }
}

}  // namespace bandhost
