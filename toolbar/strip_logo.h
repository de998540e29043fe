#pragma once

#include <QWidget>

// The brand image at the strip's left end: drawn from its SVG at the screen's scale,
// with a hand cursor; a left click is reported.
class CStripLogo : public QWidget {
    Q_OBJECT

public:
    explicit CStripLogo(QWidget* parent);
    QSize sizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
