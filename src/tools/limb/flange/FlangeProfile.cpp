/*
 * Works out which flange settings apply to a run and how they change along it. The page's settings
 * are first merged with the run's own into constants, optional functions and end fades. A setting
 * is then evaluated by combining its constant or function with the fade weight, which lets a
 * flange shrink to nothing at an open end.
 */
#include "tools/limb/flange/FlangeProfile.h"

#include "tools/limb/flange/FlangeVectorMath.h"

#include <algorithm>
#include <cmath>

namespace fendral::tools::flange {

RunProfile buildRunProfile(const workspace::FlangeProfileConfig& config, const RunExtraction& run)
{
    RunProfile profile;
    profile.config = config;
    const bool hasField = std::any_of(run.fields.begin(), run.fields.end(), [](const auto& f) { return bool(f); });
    // Index 0 is a region too. Only a run that meets one of these conditions replaces the page's
    // five constants; otherwise they stand.
    if (run.transition || run.regionIndex >= 0 || hasField) {
        profile.config.flareAngleDeg = run.flareAngle;
        profile.config.curveAngleDeg = run.curveAngle;
        profile.config.extensionLengthMm = run.extensionLength;
        profile.config.wallThicknessMm = run.wallThickness;
        profile.config.filletRadiusMm = run.chamferRadius;
    }
    pipeline::FlangeProfileFields& fields = profile.fields;
    // The order of the run's field array is fixed here: each index belongs to one setting.
    fields.flareAngle = run.fields[0];
    fields.curveAngle = run.fields[1];
    fields.extensionLength = run.fields[2];
    fields.wallThickness = run.fields[3];
    fields.chamferRadius = run.fields[4];

    const auto& points = run.bendingCurve.points;
    const double first = points.empty() ? 0.0 : points.front().y;
    const bool varies = points.size() >= 2 && std::any_of(points.begin(), points.end(), [first](const auto& p) {
                            return std::abs(p.y - first) > 1e-6;
                        });
    if (varies) {
        // The lambda holds its own copy of the curve, so the profile can outlive the run. A level
        // curve becomes a constant function instead, and one level at zero leaves the field empty.
        fields.bendingHeight = [curve = run.bendingCurve](double v) { return curve.valueAt(v); };
    } else if (std::abs(first) > 1e-9) {
        fields.bendingHeight = [first](double) { return first; };
    }

    if (!run.closedLoop && !run.transition) {
        // Capped at half the run so that the fades at the two ends cannot overlap.
        const double e = std::clamp(config.transitionFraction, 0.0, 0.5);
        fields.taperStart = run.taperStart ? e : 0.0;
        fields.taperEnd = run.taperEnd ? e : 0.0;
    }
    return profile;
}

double taperWeight(double t, double taperStart, double taperEnd)
{
    const double s = std::clamp(t, 0.0, 1.0);
    double w = 1.0;
    if (taperStart > 0.0) {
        const double a = std::min(taperStart, 0.5);
        if (s < a) {
            // With a fade of 0.2, t = 0.1 gives (1 - cos(pi / 2)) / 2 = 0.5.
            w = (1.0 - std::cos(kPi * s / a)) / 2.0;
        }
    }
    if (taperEnd > 0.0) {
        const double b = std::min(taperEnd, 0.5);
        if (s > 1.0 - b) {
            w *= (1.0 - std::cos(kPi * (1.0 - s) / b)) / 2.0;
        }
    }
    return w;
}

double TaperedSetting::at(double t) const
{
    if (function) {
        return std::max(0.0, function(std::clamp(t, 0.0, 1.0)));
    }
    return std::max(constant, 0.0);
}

TaperedSetting taperedSetting(double constant, const std::function<double(double)>& field,
                              const pipeline::FlangeProfileFields& fields, bool closed)
{
    TaperedSetting setting;
    setting.constant = constant;
    const double ts = closed ? 0.0 : std::clamp(fields.taperStart, 0.0, 0.5);
    const double te = closed ? 0.0 : std::clamp(fields.taperEnd, 0.0, 0.5);
    const bool tapers = ts > 0.0 || te > 0.0;
    if (field || tapers) {
        setting.function = [constant, field, ts, te, tapers](double t) {
            // Negative values are cut to zero before fading. A constant of 3 with a start fade of
            // 0.2 gives 1.5 at t = 0.1.
            const double value = std::max(field ? field(t) : constant, 0.0);
            return tapers ? value * taperWeight(t, ts, te) : value;
        };
    }
    return setting;
}

} // namespace fendral::tools::flange
