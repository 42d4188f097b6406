#include "ui/components/BusyFrames.h"

#include <QTimer>

#include <chrono>

namespace fendral::ui {

namespace {

long long steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

long long busyFrameNow()
{
    return steadyMs() / kBusyFrameMs;
}

void startAtNextBusyFrame(QTimer& timer)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // One millisecond past the boundary, so the frame read on time-out is the new one.
    timer.start(int(kBusyFrameMs - steadyMs() % kBusyFrameMs) + 1);
}

} // namespace fendral::ui
