/*
 * Reads the throttling intervals from the environment and measures the time for the gate that
 * applies an interval.
 */
#include "viewport/InputTiming.h"

#include <QtGlobal>

#include <chrono>

namespace fendral::viewport {

namespace input_timing {

int intervalOrDefault(int value, int fallback)
{
    return value < 1 ? fallback : value;
}

int mouseMoveMinMs()
{
    // Fixed at the first call; later changes to the environment have no effect.
    static const int value =
        intervalOrDefault(qEnvironmentVariableIntValue("FENDRAL_MOUSE_MOVE_MIN_MS"), kDefaultMouseMoveMinMs);
    return value;
}

int hudHoverMinMs()
{
    static const int value =
        intervalOrDefault(qEnvironmentVariableIntValue("FENDRAL_HUD_HOVER_MIN_MS"), kDefaultHudHoverMinMs);
    return value;
}

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool RateGate::pass(std::int64_t intervalMs)
{
    const std::int64_t now = nowNs();
    // Only a passed event moves the stamp: with 16 ms, events at 0, 10 and 20 ms give pass, drop,
    // pass.
    if (valid_ && now - last_ < intervalMs * 1000000) {
        return false;
    }
    last_ = now;
    valid_ = true;
    return true;
}

} // namespace input_timing

} // namespace fendral::viewport
