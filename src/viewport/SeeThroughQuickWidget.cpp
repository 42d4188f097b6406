/*
 * Sets the transparent clear colour at construction, after moveTo and after each internal window
 * change that Qt reports.
 */
#include "viewport/SeeThroughQuickWidget.h"

#include <QEvent>

namespace fendral::viewport {

SeeThroughQuickWidget::SeeThroughQuickWidget(QWidget* parent)
    : QQuickWidget(parent)
{
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setAttribute(Qt::WA_AlwaysStackOnTop, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    applySeeThrough();
}

void SeeThroughQuickWidget::moveTo(QWidget* parent)
{
    setParent(parent);
    setAttribute(Qt::WA_AlwaysStackOnTop, true);
    applySeeThrough();
}

bool SeeThroughQuickWidget::event(QEvent* event)
{
    // The base class must run first: a colour set before it swaps its offscreen window would be
    // lost with the old one.
    const bool handled = QQuickWidget::event(event);
    // The base class has just replaced its offscreen window for the new top-level window.
    if (event->type() == QEvent::WindowChangeInternal) {
        applySeeThrough();
    }
    return handled;
}

void SeeThroughQuickWidget::applySeeThrough()
{
    setClearColor(Qt::transparent);
}

} // namespace fendral::viewport
