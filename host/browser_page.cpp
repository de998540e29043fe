#include "host/browser_page.h"

#include <QUrl>
#include <cstring>

#include "platform/process/process.h"
#include "platform/trace/trace.h"

namespace bandhost {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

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

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    BrowserPage* page = nullptr;
    emit NewWindowRequested(&page);
    return page;
}

}  // namespace bandhost
