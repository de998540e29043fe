/*
 * Builds the composer's modal warning dialog for either question: a text-key prefix chosen by the
 * question supplies the title, message and both button captions, and a fixed-size layout puts the
 * style's warning icon beside the wrapped message above an OK/Cancel box. AskComposerConfirmation
 * builds the dialog on the stack, runs it and reports whether it was accepted.
 */
#include "messaging/qt_composer_confirmations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "config/text_table.h"

namespace {

QString Text(TextTable& texts, const std::u16string& key) { return QString::fromStdU16String(texts.Get(key)); }

}  // namespace

ComposerConfirmationDialog::ComposerConfirmationDialog(platform::ui::Confirmation question, TextTable& texts,
                                                       QWidget* parent)
    : QDialog(parent) {
    const bool empty = question == platform::ui::Confirmation::SendEmptyMessage;
    // The keys are this prefix plus "label", "text", "ok" or "cancel"; every question other than
    // SendEmptyMessage uses the exit keys.
    const std::u16string prefix = empty ? u"sendMessageForm.confirmation.window." : u"sendMessageForm.confirmation.exit.";
    setObjectName(empty ? QStringLiteral("confirmEmptyMessage") : QStringLiteral("confirmDiscardChanges"));
    setWindowTitle(Text(texts, prefix + u"label"));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("confirmationIcon"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    icon->setAccessibleName(Text(texts, prefix + u"label"));

    m_text = new QLabel(Text(texts, prefix + u"text"), this);
    m_text->setObjectName(QStringLiteral("confirmationText"));
    m_text->setWordWrap(true);
    // Plain text keeps a translated message from being read as rich-text markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(220);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = m_buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = m_buttons->button(QDialogButtonBox::Cancel);
    ok->setText(Text(texts, prefix + u"ok"));
    ok->setObjectName(QStringLiteral("confirmationOk"));
    ok->setDefault(true);
    cancel->setText(Text(texts, prefix + u"cancel"));
    cancel->setObjectName(QStringLiteral("confirmationCancel"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* message = new QHBoxLayout;
    message->addWidget(icon);
    message->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addWidget(m_buttons);
    // The dialog is held at its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool AskComposerConfirmation(platform::ui::Confirmation question, TextTable& texts, QWidget* owner) {
    ComposerConfirmationDialog dialog(question, texts, owner);
    // exec runs a local event loop until an answer; Escape and the close box give Rejected, hence
    // false, and the dialog is destroyed on return.
    return dialog.exec() == QDialog::Accepted;
}
