/*
 * Lets the first caller in an event-loop turn draw and refuses the others until a queued call
 * arrives.
 */
#include "viewport/FrameTurn.h"

namespace fendral::viewport {

FrameTurn::FrameTurn(QObject* parent)
    : QObject(parent)
{ }

bool FrameTurn::take()
{
    if (taken_)
        return false;
    taken_ = true;
    QMetaObject::invokeMethod(
        this, [this]() { taken_ = false; }, Qt::QueuedConnection);
    return true;
}

} // namespace fendral::viewport
