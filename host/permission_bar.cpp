#include "host/permission_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace bandhost {

namespace {

QString ShownName(const QString& site) {
    return site == QStringLiteral("file://") ? PermissionBar::tr("A file on this computer") : site;
}

}  // namespace

PermissionBar::PermissionBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("appletPermissionBar"));
    setAccessibleName(tr("Permission request"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    icon->setAccessibleName(tr("Question"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("appletPermissionText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_allow = new QPushButton(tr("&Allow"), this);
    m_allow->setObjectName(QStringLiteral("appletPermissionAllow"));
    m_allow->setAccessibleName(tr("Allow"));
    m_deny = new QPushButton(tr("&Deny"), this);
    m_deny->setObjectName(QStringLiteral("appletPermissionDeny"));
    m_deny->setAccessibleName(tr("Deny"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_allow);
    layout->addWidget(m_deny);

    connect(m_allow, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(m_deny, &QPushButton::clicked, this, [this] { Answer(false); });
    hide();
}

void PermissionBar::Ask(const QString& site) {
    if (site.isEmpty() || m_sites.contains(site)) {
        return;
    }
    m_sites.append(site);
    if (m_sites.size() == 1) {
        ShowFront();
    }
}

void PermissionBar::Withdraw(const QString& site) {
    const bool wasShown = ShownSite() == site;
    m_sites.removeAll(site);
    if (wasShown) {
        ShowFront();
    }
}

void PermissionBar::Clear() {
    m_sites.clear();
    ShowFront();
}

void PermissionBar::ShowFront() {
    if (m_sites.isEmpty()) {
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        hide();
        if (hadFocus && parentWidget() != nullptr) {
            parentWidget()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const QString question = tr("%1 wants to hand text and pictures to the toolbar's message composer. Allow it?")
                                 .arg(ShownName(m_sites.front()));
    m_text->setText(question);
    setAccessibleDescription(question);
    show();
}

void PermissionBar::Answer(bool allowed) {
    if (m_sites.isEmpty()) {
        return;
    }
    const QString site = m_sites.takeFirst();
    ShowFront();
    emit Answered(site, allowed);
}

void PermissionBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !m_sites.isEmpty()) {
        Answer(false);
        return;
    }
    QFrame::keyPressEvent(event);
}

BlockedWindowBar::BlockedWindowBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("blockedWindowBar"));
    setAccessibleName(tr("Window not opened"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(side, side));
    icon->setAccessibleName(tr("Information"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("blockedWindowText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_open = new QPushButton(tr("&Open It"), this);
    m_open->setObjectName(QStringLiteral("blockedWindowOpen"));
    m_open->setAccessibleName(tr("Open the window"));
    m_dismiss = new QPushButton(tr("Dis&miss"), this);
    m_dismiss->setObjectName(QStringLiteral("blockedWindowDismiss"));
    m_dismiss->setAccessibleName(tr("Dismiss"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_open);
    layout->addWidget(m_dismiss);

    connect(m_open, &QPushButton::clicked, this, [this] {
        const QUrl address = m_address;
        Clear();
        emit OpenRequested(address);
    });
    connect(m_dismiss, &QPushButton::clicked, this, &BlockedWindowBar::Clear);
    hide();
}

void BlockedWindowBar::Refused(const QUrl& address) {
    ++m_count;
    m_address = address;
    const QString shown = address.isEmpty() ? tr("an empty page") : address.toDisplayString();
    const QString text =
        m_count == 1 ? tr("This page tried to open a window (%1) without you asking. It was not opened.").arg(shown)
                     : tr("This page tried to open windows without you asking, the last one %1. None was opened.")
                           .arg(shown);
    m_text->setText(text);
    setAccessibleDescription(text);
    show();
}

void BlockedWindowBar::Clear() {
    m_count = 0;
    m_address = QUrl();
    if (isHidden()) {
        return;
    }
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && parentWidget() != nullptr) {
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
}

void BlockedWindowBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isVisible()) {
        Clear();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace bandhost
