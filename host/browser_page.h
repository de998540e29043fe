#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

// A page of a browser window: web addresses load here; other schemes (tel:, mailto:
// and the like) go to the desktop's opener when the user follows them.
namespace bandhost {

class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent);

    // http, https, file and the engine's own schemes load in the page.
    static bool IsWebScheme(const QString& scheme);
    // Hands an address of another scheme to the desktop's opener and says so in the
    // status line.
    void OpenWithDesktop(const QUrl& url);

signals:
    // Something the user should read in the window's status line.
    void StatusMessage(const QString& text);
    // The user asked the page for a new window (a link with a target, a script run by a
    // click or a key): the window's page, or none.
    void NewWindowRequested(BrowserPage** page);
    // The page asked for a window without the user asking: none was opened.
    void WindowRefused(const QUrl& address);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
};

}  // namespace bandhost
