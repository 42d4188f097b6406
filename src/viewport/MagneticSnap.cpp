#include "viewport/MagneticSnap.h"

#include <algorithm>
#include <cmath>

MagneticSnap::MagneticSnap() = default;

MagneticSnap::MagneticSnap(double step, double captureTolerance, double releaseTolerance, double driftFactor)
    : step_(step)
    , capture_(captureTolerance)
    , release_(releaseTolerance)
    , drift_(driftFactor)
{
}

void MagneticSnap::reset(double startValue)
{
    captured_ = false;
    capturedValue_ = 0.0;
    offset_ = 0.0;
    startOfDrag_ = true;
    releasedGuard_ = false;
    startSnap_ = step_ > 0.0 ? std::round(startValue / step_) * step_ : 0.0;
}

void MagneticSnap::bleedOffset(double rawValue)
{
    const double rawChange = startOfDrag_ ? 0.0 : std::abs(rawValue - lastRaw_);
    startOfDrag_ = false;
    lastRaw_ = rawValue;
    const double bleed = std::max(0.0, drift_ * rawChange);
    offset_ = offset_ > 0.0 ? std::max(0.0, offset_ - bleed) : std::min(0.0, offset_ + bleed);
}

double MagneticSnap::apply(double rawValue)
{
    if (step_ <= 0.0 || capture_ <= 0.0) {
        return rawValue;
    }
    bleedOffset(rawValue);
    const double drifted = rawValue + offset_;
    if (captured_) {
        if (std::abs(drifted - capturedValue_) <= release_) {
            return capturedValue_;
        }
        captured_ = false;
        // Continue from the held value, but never lag the cursor by more than the release
        // tolerance: a fast flick past the step must not swallow the whole move.
        offset_ = std::clamp(capturedValue_ - rawValue, -release_, release_);
        releasedGuard_ = true;
        releasedValue_ = capturedValue_;
        return rawValue + offset_;
    }
    if (releasedGuard_ && std::abs(drifted - releasedValue_) > capture_) {
        releasedGuard_ = false;
    }
    const double nearest = std::round(drifted / step_) * step_;
    const bool justReleased = releasedGuard_ && std::abs(nearest - releasedValue_) < 1e-9;
    if (!justReleased && std::abs(drifted - nearest) <= capture_) {
        captured_ = true;
        capturedValue_ = nearest;
        return nearest;
    }
    return drifted;
}
