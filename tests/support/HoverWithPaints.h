#pragma once

#include "support/TestEnvironment.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <vector>

namespace fendral::test {

// The paint events a widget receives while it lives, and where the pointer last moved on it.
class PaintAndMoveCounter : public QObject {
public:
    explicit PaintAndMoveCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        if (event->type() == QEvent::MouseMove)
            lastMove = static_cast<QMouseEvent*>(event)->position().toPoint();
        return false;
    }
    int paints = 0;
    QPoint lastMove;
};

// Moves the pointer over the widget through the points with real mouse events 25 ms apart (a
// view passes on hovers a few milliseconds apart), each followed by a paint of the widget, as Qt
// paints a view for its own reasons (the chrome over it, a tooltip). The pointer is moved on the
// X screen, so each move reaches the widget when the X server reports it: the next move waits for
// it. False when a move or a paint did not come within 10 s.
inline bool hoverWithPaints(QWidget* widget, const std::vector<QPoint>& points)
{
    PaintAndMoveCounter events(widget);
    // A move to where the pointer already is reaches no one.
    events.lastMove = widget->mapFromGlobal(QCursor::pos());
    for (const QPoint& point : points) {
        QTest::qWait(25);
        QTest::mouseMove(widget, point);
        if (!waitUntil([&]() { return events.lastMove == point; }, 10000))
            return false;
        const int before = events.paints;
        widget->update();
        if (!waitUntil([&]() { return events.paints > before; }, 10000))
            return false;
    }
    return true;
}

} // namespace fendral::test
