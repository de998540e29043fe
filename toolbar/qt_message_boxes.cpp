#include "toolbar/qt_message_boxes.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "config/text_table.h"
#include "dialogs/login_dialog.h"
#include "platform/ui/view_proxies.h"

namespace {
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

QMessageBox::Icon IconOf(Icon icon) {
    switch (icon) {
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Warning:
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return QMessageBox::Ok;
        case Buttons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case Buttons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case Buttons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case Buttons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }
}  // namespace

QtMessageBoxes::QtMessageBoxes(QWidget* owner) : m_owner(owner), m_owned(owner != nullptr) {}

Answer QtMessageBoxes::Show(const platform::ui::MessageBox& box) {
    if (m_owned && !m_owner) {
        return platform::ui::CancelAnswerOf(box.buttons);  // its window has closed
    }
    // On the heap: the owner is a browser window that a page may close while the box is
    // up, and it takes its children with it. The box then ends as dismissed.
    QPointer<QMessageBox> dialog = new QMessageBox(IconOf(box.icon), Text(box.caption), Text(box.text),
                                                   ButtonsOf(box.buttons), m_owner.data());
    dialog->setObjectName(QStringLiteral("stripMessageBox"));
    const int pressed = dialog->exec();
    if (!dialog) {
        return platform::ui::CancelAnswerOf(box.buttons);
    }
    delete dialog.data();
    switch (pressed) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return platform::ui::CancelAnswerOf(box.buttons);
    }
}

QtPrompts::QtPrompts(QWidget* owner) : m_owner(owner), m_owned(owner != nullptr) {}

platform::ui::LoginAnswer QtPrompts::AskLogin(const platform::ui::LoginRequest& request) {
    if (m_owned && !m_owner) {
        return {};
    }
    QPointer<CLoginDiag> prompt = new CLoginDiag(request, TextTable::Instance(), m_owner.data());
    platform::ui::LoginAnswer answer = prompt->Ask();  // cancelled when the owner closed under it
    delete prompt.data();
    return answer;
}

bool QtPrompts::Confirm(platform::ui::Confirmation question) {
    if (m_owned && !m_owner) {
        return false;
    }
    TextTable& table = TextTable::Instance();
    const std::u16string prefix = question == platform::ui::Confirmation::SendEmptyMessage
                                      ? u"sendMessageForm.confirmation.window."
                                      : u"sendMessageForm.confirmation.exit.";
    QPointer<QMessageBox> dialog =
        new QMessageBox(QMessageBox::Warning, Text(table.Get(prefix + u"label")), Text(table.Get(prefix + u"text")),
                        QMessageBox::Ok | QMessageBox::Cancel, m_owner.data());
    dialog->setObjectName(QStringLiteral("stripConfirmation"));
    dialog->button(QMessageBox::Ok)->setText(Text(table.Get(prefix + u"ok")));
    dialog->button(QMessageBox::Cancel)->setText(Text(table.Get(prefix + u"cancel")));
    const bool confirmed = dialog->exec() == QMessageBox::Ok && dialog;
    delete dialog.data();
    return confirmed;
}
