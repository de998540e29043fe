/*
 * Shows platform message boxes with QMessageBox. It maps the platform icon and button set onto
 * Qt's, runs the box modally over its owner, and turns the pressed button back into an Answer.
 * When an owner was given but is already destroyed, Show displays nothing and returns the box's
 * cancel answer. A box deleted while exec runs ends with that same answer.
 */
#include "toolbar/qt_message_boxes.h"

#include <QMessageBox>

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
        // Both Warning and Exclamation map to Qt's single warning icon.
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    // Icon::None, and any value outside the enum, come out as NoIcon.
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
    // A value outside the enum falls back to an OK button alone.
    return QMessageBox::Ok;
}

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }
}  // namespace

// m_owned records whether an owner was given at all. The QPointer alone turns null both for "no
// owner" and for "owner destroyed", and only the second must silence the box.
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
    // The dialog is null here when the owner's destruction deleted it, as its child, during exec.
    if (!dialog) {
        return platform::ui::CancelAnswerOf(box.buttons);
    }
    // The box is deleted explicitly. Otherwise it would stay alive as the owner's child until the
    // owner itself goes.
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
            // Any other exec result maps to the cancel answer of the box's button set.
            return platform::ui::CancelAnswerOf(box.buttons);
    }
}
