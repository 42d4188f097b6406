/*
 * Turns a posted closure into a queued call on the dispatcher itself, so it runs once that
 * object's thread processes events.
 */
#include "ui/QtMainThreadDispatcher.h"

#include <QMetaObject>

namespace fendral::ui {

QtMainThreadDispatcher::QtMainThreadDispatcher(QObject* parent)
    : QObject(parent)
{ }

void QtMainThreadDispatcher::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(
        this,
        [task = std::move(task)]() {
            if (task)
                task();
        },
        Qt::QueuedConnection);
}

} // namespace fendral::ui
