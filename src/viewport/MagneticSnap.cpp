/*
 * Makes a changing value stick to multiples of a step and come loose without a jump. Call reset()
 * with the start value, then apply() with successive raw values, because the capture, the offset
 * and the suppressed step carry over between calls.
 */
#include "viewport/MagneticSnap.h"

#include <cmath>

namespace fendral::viewport {

MagneticSnap::MagneticSnap() = default;

MagneticSnap::MagneticSnap(double step, double captureTolerance, double releaseTolerance, double driftFactor)
    : step_(step)
    , capture_(captureTolerance)
    , release_(releaseTolerance)
    , drift_(driftFactor)
{ }

double MagneticSnap::nearestStep(double value) const
{
    return step_ > 0.0 ? std::round(value / step_) * step_ : 0.0;
}

void MagneticSnap::reset(double startValue)
{
    offset_ = 0.0;
    captured_ = false;
    capturedValue_ = 0.0;
    lastRaw_ = startValue;
    startSnap_ = nearestStep(startValue);
    // The step nearest the start cannot capture until the value has moved beyond the capture
    // tolerance from it.
    suppressed_ = true;
    suppressedValue_ = startSnap_;
}

double MagneticSnap::apply(double rawValue)
{
    if (step_ <= 0.0 || capture_ <= 0.0) {
        return rawValue;
    }
    if (!captured_) {
        // Shrinks the offset in proportion to the travel, so the output catches up with the raw
        // value gradually.
        const double decay = std::abs(rawValue - lastRaw_) * (drift_ > 0.0 ? drift_ : 0.0);
        offset_ = std::abs(offset_) <= decay ? 0.0 : offset_ - std::copysign(decay, offset_);
    }
    lastRaw_ = rawValue;
    const double drifted = rawValue - offset_;
    if (captured_) {
        if (std::abs(drifted - capturedValue_) <= release_) {
            return capturedValue_;
        }
        captured_ = false;
        suppressed_ = true;
        suppressedValue_ = capturedValue_;
        // Lets the output continue from the step: held at 15 with a release tolerance of 4, raw 20
        // returns 15 and leaves an offset of 5.
        offset_ = rawValue - capturedValue_;
        return capturedValue_;
    }
    if (suppressed_ && std::abs(drifted - suppressedValue_) > capture_) {
        suppressed_ = false;
    }
    const double nearest = nearestStep(drifted);
    if (suppressed_ && std::abs(nearest - suppressedValue_) <= 1e-9) {
        return drifted;
    }
    if (std::abs(drifted - nearest) <= capture_) {
        captured_ = true;
        capturedValue_ = nearest;
        return nearest;
    }
    return drifted;
}

} // namespace fendral::viewport
