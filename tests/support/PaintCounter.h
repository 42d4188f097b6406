#pragma once

#include "support/TestEnvironment.h"

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <vector>

namespace fendral::test {

// Counts the paint events a widget receives while it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// Moves the pointer over the widget through the points with real mouse events 25 ms apart (a
// view passes on hovers a few milliseconds apart), each followed by a paint of the widget, as Qt
// paints a view for its own reasons (the chrome over it, a tooltip). False when a paint did not
// come within 10 s.
inline bool hoverWithPaints(QWidget* widget, const std::vector<QPoint>& points)
{
    PaintCounter paints(widget);
    for (const QPoint& point : points) {
        const int before = paints.count;
        QTest::qWait(25);
        QTest::mouseMove(widget, point);
        widget->update();
        if (!waitUntil([&]() { return paints.count > before; }, 10000))
            return false;
    }
    return true;
}

} // namespace fendral::test
