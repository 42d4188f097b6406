#include "viewport/MagneticSnap.h"

#include <cmath>

MagneticSnap::MagneticSnap(double step, double captureTolerance, double releaseTolerance)
    : step_(step)
    , capture_(captureTolerance)
    , release_(releaseTolerance)
{
}

void MagneticSnap::reset(double startValue)
{
    captured_ = false;
    startSnap_ = step_ > 0.0 ? std::round(startValue / step_) * step_ : 0.0;
}

double MagneticSnap::apply(double rawValue)
{
    if (step_ <= 0.0) {
        return rawValue;
    }
    if (captured_) {
        if (std::abs(rawValue - capturedValue_) <= release_) {
            return capturedValue_;
        }
        captured_ = false;
    }
    const double nearest = std::round(rawValue / step_) * step_;
    if (std::abs(rawValue - nearest) <= capture_) {
        captured_ = true;
        capturedValue_ = nearest;
        return nearest;
    }
    return rawValue;
}
