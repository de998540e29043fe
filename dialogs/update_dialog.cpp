/*
 * Builds the update offer dialog from an UpdateDialogContent: a standard warning or information
 * sign, the selectable message, and install and cancel buttons tied to accept and reject. Whether
 * the update is mandatory chooses both the sign and the modality. Ask runs exec and turns its
 * result into an UpdateChoice. The window icon is painted at several pixel sizes in the
 * application palette's highlight colours rather than loaded from a file.
 */
#include "dialogs/update_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Turns CRLF into a newline, since the content texts may carry Windows line breaks.
QString FromText(const std::u16string& text) {
    return QString::fromStdU16String(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Drawn on a 32-unit grid and scaled, so every size is painted rather than resampled.
QPixmap PaintUpdateIcon(int size, const QPalette& palette) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit grid onto the pixmap; at size 48, each unit is 1.5 pixels.
    painter.scale(size / 32.0, size / 32.0);
    const QColor box = palette.color(QPalette::Highlight);
    const QColor arrow = palette.color(QPalette::HighlightedText);
    painter.setPen(QPen(box.darker(130), 1.5));
    painter.setBrush(box);
    // The box is a rounded rectangle from y 9 to 29, filled with the highlight colour and outlined
    // in a darker shade.
    painter.drawRoundedRect(QRectF(3, 9, 26, 20), 3, 3);
    // The arrow is one closed polygon: a shaft from y 3 to 19, then a head narrowing to its tip at
    // (16,27), inside the box.
    QPainterPath head;
    head.moveTo(16, 27);
    head.lineTo(9, 19);
    head.lineTo(13, 19);
    head.lineTo(13, 3);
    head.lineTo(19, 3);
    head.lineTo(19, 19);
    head.lineTo(23, 19);
    head.closeSubpath();
    painter.setPen(QPen(box.darker(150), 1.2));
    painter.setBrush(arrow);
    painter.drawPath(head);
    return pixmap;
}

}  // namespace

QIcon UpdateDialogIcon() {
    QIcon icon;
    // The palette is read once, so every size shares the same colours.
    const QPalette palette = QApplication::palette();
    // Each size is painted separately, so Qt can pick the nearest one for each use.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(PaintUpdateIcon(size, palette));
    }
    return icon;
}

UpdateDialog::UpdateDialog(const UpdateDialogContent& content, QWidget* parent)
    : QDialog(parent), m_mandatory(content.mandatory) {
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(FromText(content.title));
    setWindowIcon(UpdateDialogIcon());
    // A mandatory update locks every strip, so no window is left to work in meanwhile; an
    // optional one is a question to the window it was asked in, and the others go on.
    setWindowModality(content.mandatory ? Qt::ApplicationModal : Qt::WindowModal);
    // An empty version leaves the accessible description unset.
    if (!content.version.empty()) {
        setAccessibleDescription(FromText(content.version));
    }

    auto* layout = new QVBoxLayout(this);
    auto* message = new QHBoxLayout();
    auto* sign = new QLabel(this);
    sign->setObjectName(QStringLiteral("updateSign"));
    // The sign uses the style's message box icon size and the widget's device pixel ratio, so it
    // stays sharp on high-density screens.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const auto standard = content.mandatory ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    sign->setPixmap(style()->standardIcon(standard, nullptr, this).pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    sign->setAlignment(Qt::AlignTop);
    sign->setAccessibleName(FromText(content.signName));
    message->addWidget(sign);

    m_label = new QLabel(FromText(content.label), this);
    m_label->setObjectName(QStringLiteral("updateLabel"));
    m_label->setWordWrap(true);
    // Selectable, so the message can be copied.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setMinimumWidth(320);
    m_label->setAccessibleName(FromText(content.label));
    message->addWidget(m_label, 1);
    layout->addLayout(message);

    auto* buttons = new QDialogButtonBox(this);
    m_install = buttons->addButton(FromText(content.installText), QDialogButtonBox::AcceptRole);
    m_install->setObjectName(QStringLiteral("updateInstall"));
    m_install->setAccessibleName(FromText(content.installText));
    // Install is the default button, so Enter accepts.
    m_install->setDefault(true);
    m_cancel = buttons->addButton(FromText(content.cancelText), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("updateCancel"));
    m_cancel->setAccessibleName(FromText(content.cancelText));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_install->setFocus();
    // Fixing the size to the laid-out size hint stops the dialog from being resized.
    setFixedSize(sizeHint());
}

// Every result other than Accepted, including Escape and the window's close button, maps to Close.
UpdateChoice UpdateDialog::Ask() { return exec() == QDialog::Accepted ? UpdateChoice::Install : UpdateChoice::Close; }
