#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLabel;
class QPushButton;

// The bar above the page that asks the user whether a site may hand text and pictures
// to the toolbar, as the browser asks for its own permissions. One site at a time; sites
// that ask meanwhile wait their turn. The bar never takes the focus by itself (a page
// could time its call to catch a key meant for something else); Alt+A and Alt+D answer
// it, its buttons are in the tab order, and Escape there denies.
namespace bandhost {

class PermissionBar : public QFrame {
    Q_OBJECT
public:
    explicit PermissionBar(QWidget* parent = nullptr);

    // Shows the question for site, or queues it behind the one shown; nothing when the
    // site is already shown or waiting.
    void Ask(const QString& site);
    // The site was answered elsewhere (another window): its question goes.
    void Withdraw(const QString& site);
    // Every question goes (the page was left).
    void Clear();
    QString ShownSite() const { return m_sites.isEmpty() ? QString() : m_sites.front(); }

signals:
    void Answered(const QString& site, bool allowed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Answer(bool allowed);
    void ShowFront();

    QLabel* m_text = nullptr;
    QPushButton* m_allow = nullptr;
    QPushButton* m_deny = nullptr;
    QStringList m_sites;
};

// The bar above the page that says the page tried to open a window without the user
// asking, and offers to open it. One bar for however many the page is known to have
// asked for (the last address is the one offered); like the permission bar it never
// takes the focus by itself. Alt+O opens, Alt+M or Escape there dismisses.
class BlockedWindowBar : public QFrame {
    Q_OBJECT
public:
    explicit BlockedWindowBar(QWidget* parent = nullptr);

    // One more window refused; the bar shows, or shows the latest.
    void Refused(const QUrl& address);
    // The bar goes (the page was left, or the user answered).
    void Clear();
    int RefusedCount() const { return m_count; }
    QUrl OfferedAddress() const { return m_address; }

signals:
    // The user chose to open the window.
    void OpenRequested(const QUrl& address);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_dismiss = nullptr;
    QUrl m_address;
    int m_count = 0;
};

}  // namespace bandhost
