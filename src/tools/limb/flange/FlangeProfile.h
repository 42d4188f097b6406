#pragma once

#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "workspace/FlangeProfileConfig.h"

#include <functional>

namespace fendral::tools::flange {

namespace pipeline {

// The settings of one run that vary: along the sheet (bending height over v, base 0 to tip
// 1) and along the run (the five settings over t in [0, 1], transitions only), and the
// fade-in and fade-out widths of open run ends in units of t. Empty functions are absent.
struct FlangeProfileFields {
    std::function<double(double)> bendingHeight;
    std::function<double(double)> flareAngle;
    std::function<double(double)> curveAngle;
    std::function<double(double)> extensionLength;
    std::function<double(double)> wallThickness;
    std::function<double(double)> chamferRadius;
    double taperStart = 0.0;
    double taperEnd = 0.0;
};

} // namespace pipeline

// The page's settings merged with one run's own.
struct RunProfile {
    workspace::FlangeProfileConfig config;
    pipeline::FlangeProfileFields fields;
};

RunProfile buildRunProfile(const workspace::FlangeProfileConfig& config, const RunExtraction& run);

// Fade weight at t: a half cosine from 0 to 1 over the first ts and from 1 to 0 over the
// last te (each at most 0.5); 1 between.
double taperWeight(double t, double taperStart, double taperEnd);

// A setting along a run: a constant, or a function of t when it varies or fades at the ends.
struct TaperedSetting {
    double constant = 0.0;
    std::function<double(double)> function;

    bool varies() const { return static_cast<bool>(function); }
    // Never negative.
    double at(double t) const;
};

// The setting with constant c and field f faded by the profile's tapers (none for a closed run).
TaperedSetting taperedSetting(double constant, const std::function<double(double)>& field,
                              const pipeline::FlangeProfileFields& fields, bool closed);

} // namespace fendral::tools::flange
