/*
 * Draws the strip's logo from a bundled SVG at a fixed 24 by 23 size, centred in the widget, with
 * a dotted highlight frame while it has focus. A left button released inside the widget, or Space,
 * Return or Enter while focused, emits Clicked.
 */
#include "toolbar/strip_logo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {
constexpr QSize kLogoSize(24, 23);
}

CStripLogo::CStripLogo(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize CStripLogo::sizeHint() const { return kLogoSize; }

void CStripLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The renderer reloads the SVG resource on every paint and draws it as vectors into the target
    // rectangle.
    QSvgRenderer renderer(QStringLiteral(":/toolbar/logo.svg"));
    QRectF target(QPointF(0, 0), QSizeF(kLogoSize));
    target.moveCenter(QRectF(rect()).center());
    renderer.render(&painter, target);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CStripLogo::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged out of the widget before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
}

void CStripLogo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit Clicked();
        return;
    }
    // Other keys go on to QWidget, so keys such as Tab keep their usual handling.
    QWidget::keyPressEvent(event);
}
