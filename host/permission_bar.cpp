/*
 * Builds the two bars that sit above the page, a permission question and a notice of a refused
 * window, both laid out by one shared helper. PermissionBar keeps a queue of sites in m_sites, and
 * the front site is the question shown. Ask appends to the queue, while Withdraw and Answer remove
 * from it; every change that can alter the front calls ShowFront, which either shows the front
 * site's question or hides the bar and gives focus back to the parent. BlockedWindowBar keeps only
 * a count and the last refused address: Refused updates them and shows the bar, and Clear resets
 * them and hides it.
 */
#include "host/permission_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace bandhost {

namespace {

// The bare file scheme, with no host, is shown as a phrase instead of the scheme text; any other
// site string is shown as given.
QString ShownName(const QString& site) {
    return site == QStringLiteral("file://") ? PermissionBar::tr("A file on this computer") : site;
}

// The look and layout both bars above the page share: a panel in the alternate base
// colour with a sign, the text and two buttons. Returns the text's label.
QLabel* BuildBar(QFrame* bar, QStyle::StandardPixmap sign, const QString& signName, const QString& textName,
                 QPushButton* first, QPushButton* second) {
    // Every widget made here is a child of bar, so it goes when the bar goes; first and second are
    // only placed in the layout, after the text.
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::AlternateBase);
    auto* icon = new QLabel(bar);
    // The sign is drawn square at the style's small icon size.
    const int side = bar->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, bar);
    icon->setPixmap(bar->style()->standardIcon(sign, nullptr, bar).pixmap(side, side));
    icon->setAccessibleName(signName);
    auto* text = new QLabel(bar);
    text->setObjectName(textName);
    // Plain text format keeps a site name from being read as rich text markup; word wrap lets a
    // long name break across lines.
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(bar);
    layout->addWidget(icon);
    // Stretch factor 1 gives the text all spare width, so the buttons keep their natural size at
    // the right.
    layout->addWidget(text, 1);
    layout->addWidget(first);
    layout->addWidget(second);
    return text;
}

}  // namespace

PermissionBar::PermissionBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("appletPermissionBar"));
    setAccessibleName(tr("Permission request"));
    // The ampersands make Alt+A and Alt+D the buttons' mnemonics; the accessible names leave them
    // out.
    m_allow = new QPushButton(tr("&Allow"), this);
    m_allow->setObjectName(QStringLiteral("appletPermissionAllow"));
    m_allow->setAccessibleName(tr("Allow"));
    m_deny = new QPushButton(tr("&Deny"), this);
    m_deny->setObjectName(QStringLiteral("appletPermissionDeny"));
    m_deny->setAccessibleName(tr("Deny"));
    m_text = BuildBar(this, QStyle::SP_MessageBoxQuestion, tr("Question"), QStringLiteral("appletPermissionText"),
                      m_allow, m_deny);

    connect(m_allow, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(m_deny, &QPushButton::clicked, this, [this] { Answer(false); });
    // Starts hidden; ShowFront shows it once Ask queues the first site.
    hide();
}

void PermissionBar::Ask(const QString& site) {
    // An empty site, or one already queued, is ignored, so a site repeating its request does not
    // stack up questions.
    if (site.isEmpty() || m_sites.contains(site)) {
        return;
    }
    m_sites.append(site);
    // Only the first queued site changes what is shown; later ones wait behind the front.
    if (m_sites.size() == 1) {
        ShowFront();
    }
}

void PermissionBar::Withdraw(const QString& site) {
    // Checked before removal: withdrawing a waiting site leaves the shown question alone, and
    // withdrawing the shown one moves to the next site or hides the bar.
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
        // Focus moves to the parent only if it was inside the bar; hiding a bar that did not have
        // focus leaves focus where it is.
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
    // The site is dequeued and the next question shown before the signal fires, so a slot that
    // calls Ask or Withdraw sees the updated queue.
    const QString site = m_sites.takeFirst();
    ShowFront();
    emit Answered(site, allowed);
}

void PermissionBar::keyPressEvent(QKeyEvent* event) {
    // Escape denies the shown site only while a question is queued; otherwise the key goes to
    // QFrame's own handling.
    if (event->key() == Qt::Key_Escape && !m_sites.isEmpty()) {
        Answer(false);
        return;
    }
    QFrame::keyPressEvent(event);
}

BlockedWindowBar::BlockedWindowBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("blockedWindowBar"));
    setAccessibleName(tr("Window not opened"));
    m_open = new QPushButton(tr("&Open It"), this);
    m_open->setObjectName(QStringLiteral("blockedWindowOpen"));
    m_open->setAccessibleName(tr("Open the window"));
    m_dismiss = new QPushButton(tr("Dis&miss"), this);
    m_dismiss->setObjectName(QStringLiteral("blockedWindowDismiss"));
    m_dismiss->setAccessibleName(tr("Dismiss"));
    m_text = BuildBar(this, QStyle::SP_MessageBoxInformation, tr("Information"), QStringLiteral("blockedWindowText"),
                      m_open, m_dismiss);

    // The address is copied first because Clear empties m_address, and the signal must carry the
    // offered address.
    connect(m_open, &QPushButton::clicked, this, [this] {
        const QUrl address = m_address;
        Clear();
        emit OpenRequested(address);
    });
    connect(m_dismiss, &QPushButton::clicked, this, &BlockedWindowBar::Clear);
    hide();
}

void BlockedWindowBar::Refused(const QUrl& address) {
    // Every refusal counts and replaces the offered address. From the second refusal on, the
    // plural wording is used: after three refusals, only the third address is named.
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
    // The count and address are reset even when the bar is hidden, but the focus handling runs
    // only when it was shown.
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
