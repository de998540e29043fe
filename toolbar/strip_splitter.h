#pragma once

#include <QWidget>

// A splitter handle of the strip: a thin double line between two arrow heads. Dragging
// it with the left button reports how far the pointer moved from where it was pressed;
// the strip decides whether the move is allowed and moves the handle itself.
class CStripSplitter : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Message = 1, Recipient = 2 };
    CStripSplitter(Kind kind, QWidget* parent);
    Kind SplitterKind() const { return m_kind; }

signals:
    void Dragged(int delta);
    void DragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Kind m_kind;
    bool m_dragging = false;
    int m_pressX = 0;
};
