/*
 * Turns renders counted between accepted updates into a rate.
 */
#include "viewport/FpsMeter.h"

namespace fendral::viewport {

void FpsMeter::restart(std::int64_t nowNs)
{
    frames_ = 0;
    lastUpdateNs_ = nowNs;
}

bool FpsMeter::update(std::int64_t nowNs)
{
    const std::int64_t elapsedMs = (nowNs - lastUpdateNs_) / 1000000;
    // A skipped update keeps count and start, so the interval goes on growing.
    if (elapsedMs < 400) {
        return false;
    }
    if (frames_ > 0) {
        fps_ = frames_ * 1000.0 / double(elapsedMs);
    }
    frames_ = 0;
    lastUpdateNs_ = nowNs;
    return true;
}

} // namespace fendral::viewport
