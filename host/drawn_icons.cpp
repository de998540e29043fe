/*
 * Supplies the navigation icons as a QIcon engine that strokes vector paths in the palette's
 * window-text colour, so each icon is redrawn at whatever size is asked for. MakeDrawnIcon hands a
 * new engine for one kind to a QIcon. paint centres a square on the rectangle's shorter side, maps
 * a 24-unit grid onto it and strokes the path chosen by kind. pixmap renders through paint onto a
 * transparent image, and clone copies only the kind.
 */
#include "host/drawn_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace bandhost {

namespace {

class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(DrawnIcon kind) : m_kind(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QApplication::palette();
        // Only Disabled mode takes the disabled text colour; Active, Normal and Selected all use
        // the active one.
        QColor colour =
            palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        // The transforms and pen are undone by restore, so the caller's painter comes back
        // unchanged.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Drawn on a 24 x 24 grid, scaled to the rectangle.
        const qreal side = qMin(rect.width(), rect.height());
        // Example: a 32 x 24 rectangle at the origin gives side 24 and an x offset of (32 - 24) /
        // 2 = 4, centring the icon.
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        // The pen width is in grid units and scales too: at side 48 it strokes 4.4 pixels.
        QPen pen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        QPainterPath path;
        switch (m_kind) {
            case DrawnIcon::Back:
                path.moveTo(19, 12);
                path.lineTo(5, 12);
                path.moveTo(11, 6);
                path.lineTo(5, 12);
                path.lineTo(11, 18);
                break;
            case DrawnIcon::Forward:
                path.moveTo(5, 12);
                path.lineTo(19, 12);
                path.moveTo(13, 6);
                path.lineTo(19, 12);
                path.lineTo(13, 18);
                break;
            case DrawnIcon::Reload:
                // The arc starts at 60 degrees and sweeps 290, leaving a gap; the three points
                // after it draw a head near the arc's start.
                path.arcMoveTo(5, 5, 14, 14, 60);
                path.arcTo(5, 5, 14, 14, 60, 290);
                path.moveTo(18.5, 3.5);
                path.lineTo(15.6, 6.2);
                path.lineTo(19.4, 7.6);
                break;
            case DrawnIcon::Stop:
                path.moveTo(6, 6);
                path.lineTo(18, 18);
                path.moveTo(18, 6);
                path.lineTo(6, 18);
                break;
        }
        painter->drawPath(path);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(m_kind); }

private:
    DrawnIcon m_kind;
};

}  // namespace

QIcon MakeDrawnIcon(DrawnIcon kind) { return QIcon(new DrawnIconEngine(kind)); }

}  // namespace bandhost
