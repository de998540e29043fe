#pragma once

#include <QDialog>
#include <QUrl>

class QWebEngineView;
class TextTable;

// The operator's online help in a resizable dialog whose whole client area is the page
// (Toolbar.help.url, the same address in every language). Certificates are checked as
// for every other address of the toolbar: a page whose certificate fails is not shown.
// An empty or unusable address shows an empty page. UI thread only.
class CHelpDiag : public QDialog {
    Q_OBJECT

public:
    // No parent: the help is a window of its own beside the browser.
    explicit CHelpDiag(TextTable& texts, QWidget* parent = nullptr);

    QWebEngineView& View() const { return *m_view; }
    // The address the page was sent to (about:blank for an empty or unusable setting).
    const QUrl& HelpAddress() const { return m_address; }

    // The page's address from the setting.
    static QUrl HelpAddressOf(const QString& setting);

private:
    QWebEngineView* m_view = nullptr;
    QUrl m_address;
};
