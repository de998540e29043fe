#include "toolbar/strip_splitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {
const QColor kLineColour(192, 192, 192);
const QColor kArrowColour(128, 128, 128);
}  // namespace

CStripSplitter::CStripSplitter(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CStripSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int mid = width() / 2;
    const int top = 3;
    const int bottom = height() - 3;
    painter.setPen(kLineColour);
    painter.drawLine(mid - 1, top, mid - 1, bottom);
    painter.setPen(Qt::white);
    painter.drawLine(mid, top, mid, bottom);
    // The arrow heads say which way the handle moves.
    const int y = height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kArrowColour);
    painter.drawPolygon(QPolygon({QPoint(mid - 3, y - 3), QPoint(mid - 3, y + 3), QPoint(mid - 6, y)}));
    painter.drawPolygon(QPolygon({QPoint(mid + 2, y - 3), QPoint(mid + 2, y + 3), QPoint(mid + 5, y)}));
}

void CStripSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_dragging = true;
        m_pressX = event->position().toPoint().x();
        grabMouse();
    }
}

void CStripSplitter::mouseMoveEvent(QMouseEvent* event) {
    // Only the left button alone drags.
    if (!m_dragging || event->buttons() != Qt::LeftButton) {
        return;
    }
    // The handle moves with the drag, so the distance from the press point inside it is
    // the step since the last move.
    const int delta = event->position().toPoint().x() - m_pressX;
    if (delta != 0) {
        emit Dragged(delta);
    }
}

void CStripSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        releaseMouse();
        emit DragEnded();
    }
}
