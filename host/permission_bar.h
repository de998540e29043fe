#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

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

}  // namespace bandhost
