/*
 * Runs the larger pop-up editor for the strip's message box. Open creates a self-owning child of
 * the band's window, laid over the band and filled with the text cut to the character limit. An
 * event filter on the edit resizes the pop-up to the band on focus-in and finishes it on
 * focus-out. Each text change clips the text to the limit and reports a counter through the hooks.
 * Finish writes the text back once and closes the pop-up, which deletes it.
 */
#include "messaging/qt_sms_text_dialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "config/text_table.h"
#include "messaging/composer_rules.h"

namespace {

constexpr int kPopupHeight = 150;
constexpr int kDataExchangeLimit = 4800;

}  // namespace

bool CSMSTextDialog::Wanted(TextTable& texts) {
    // The comparison ignores case, so "FALSE" also opens the pop-up, while an empty or any other
    // value does not.
    return QString::fromStdU16String(texts.Get(u"Toolbar.sms.horizontalScroll")).compare(QStringLiteral("false"),
                                                                                          Qt::CaseInsensitive) == 0;
}

CSMSTextDialog* CSMSTextDialog::Open(QWidget* band, const QString& text, TextTable& texts, Hooks hooks) {
    // A null band creates nothing and returns null.
    if (band == nullptr) return nullptr;
    auto* popup = new CSMSTextDialog(band, text, texts, std::move(hooks));
    popup->show();
    popup->raise();
    popup->m_edit->setFocus(Qt::PopupFocusReason);
    return popup;
}

CSMSTextDialog::CSMSTextDialog(QWidget* band, const QString& text, TextTable& texts, Hooks hooks)
    : QWidget(band->window()), m_hooks(std::move(hooks)), m_band(band) {
    setObjectName(QStringLiteral("smsTextPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    const long configured = texts.GetNumber(u"Toolbar.sms.limit.text");
    // A positive configured value is capped at 4800; zero, a negative value or an unset value
    // gives 4800. For example, 160 stays 160 and 10000 becomes 4800.
    m_limit = configured > 0 ? static_cast<int>(std::min<long>(configured, kDataExchangeLimit)) : kDataExchangeLimit;
    m_placeholder = QString::fromStdU16String(texts.Get(u"CorvaneToolbar.text.inputbox"));

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("smsTextPopupEdit"));
    m_edit->setAccessibleName(QString::fromStdU16String(texts.Get(u"sendMessageForm.enterText.label")));
    m_edit->setTabChangesFocus(true);
    m_edit->setPlainText(text.left(m_limit));
    m_edit->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);

    // The position is taken in window coordinates because the pop-up is a child of that window,
    // not of the band.
    const QPoint topLeft = band->mapTo(band->window(), QPoint(0, 0));
    setGeometry(topLeft.x(), topLeft.y(), band->width(), kPopupHeight);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CSMSTextDialog::OnTextChanged);
}

bool CSMSTextDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusIn) {
        // The band may have changed size since the pop-up opened.
        if (m_band != nullptr) resize(m_band->width(), kPopupHeight);
        m_edit->moveCursor(QTextCursor::End);
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // The edit's own context menu takes the focus for a moment; that is no leaving.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) Finish();
    }
    return QWidget::eventFilter(watched, event);
}

void CSMSTextDialog::OnTextChanged() {
    QString text = m_edit->toPlainText();
    if (text.size() > m_limit) {
        // Blocking the edit's signals keeps setPlainText from re-entering OnTextChanged.
        const QSignalBlocker block(m_edit);
        text.truncate(m_limit);
        m_edit->setPlainText(text);
        m_edit->moveCursor(QTextCursor::End);
    }
    // Text identical to the placeholder counts as length 0 for the counter.
    const std::size_t length = text == m_placeholder ? 0 : static_cast<std::size_t>(text.size());
    if (m_hooks.showCounter) m_hooks.showCounter(QString::fromStdU16String(ComposerCounterText(length)));
}

void CSMSTextDialog::Finish() {
    // The guard keeps writeBack to a single call even if a second focus-out arrives while the
    // pop-up is closing.
    if (m_finished) return;
    m_finished = true;
    if (m_hooks.writeBack) m_hooks.writeBack(m_edit->toPlainText());
    close();  // deletes the pop-up (WA_DeleteOnClose) once the focus change is done
}
