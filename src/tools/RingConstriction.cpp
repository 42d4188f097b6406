#include "tools/RingConstriction.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmoothPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::tools {

namespace {

constexpr double kOnAxisDistance = 1e-10;
constexpr double kCoincidentRingHeights = 1e-10;
constexpr double kSmoothingRelaxation = 0.1;

double clampUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// Sharp ignores the softness blend: the softness steepens the curve instead (exponent 6 at
// softness 0 down to 2 at softness 1).
double sharpWeight(double t, double falloffSoftness)
{
    const double exponent = (1.0 - falloffSoftness) * 4.0 + 2.0;
    if (t < 0.5) {
        return 0.5 * std::pow(2.0 * t, exponent);
    }
    return 1.0 - 0.5 * std::pow(2.0 * (1.0 - t), exponent);
}

std::array<double, 2> axisCentre(const std::vector<RingConstrictionEntry>& profile)
{
    double sumX = 0.0;
    double sumY = 0.0;
    for (const RingConstrictionEntry& entry : profile) {
        sumX += entry.centerX;
        sumY += entry.centerY;
    }
    const double count = static_cast<double>(profile.size());
    return {sumX / count, sumY / count};
}

bool hasPoints(vtkPolyData* surface)
{
    return surface && surface->GetPoints() && surface->GetNumberOfPoints() > 0;
}

void smoothLaplacian(vtkPolyData* surface, int iterations)
{
    auto smoother = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    smoother->SetInputData(surface);
    smoother->SetNumberOfIterations(iterations);
    smoother->SetRelaxationFactor(kSmoothingRelaxation);
    smoother->FeatureEdgeSmoothingOff();
    smoother->BoundarySmoothingOn();
    smoother->Update();
    surface->DeepCopy(smoother->GetOutput());
}

} // namespace

double falloffWeight(double t, int falloffType, double falloffSoftness)
{
    const double s = falloffSoftness;
    switch (falloffType) {
    case RingFalloff::Linear:
        return t;
    case RingFalloff::VerySmooth:
        return (1.0 - s) * t + s * t * t * t * (6.0 * t * t - 15.0 * t + 10.0);
    case RingFalloff::Sharp:
        return sharpWeight(t, s);
    default:
        return (1.0 - s) * t + s * t * t * (3.0 - 2.0 * t);
    }
}

double constrictionAt(double z, const RingConstrictionInput& input)
{
    const std::vector<RingConstrictionEntry>& profile = input.constrictionProfile;
    if (profile.empty()) {
        return 0.0;
    }
    const RingConstrictionEntry& highest = profile.front();
    const RingConstrictionEntry& lowest = profile.back();
    const double distance = input.entryTransitionDistance;

    if (z > highest.height + distance) {
        return 0.0;
    }
    if (z > highest.height) {
        const double t = clampUnit((highest.height + distance - z) / distance);
        return falloffWeight(t, input.falloffType, input.falloffSoftness) * highest.constrictionFraction;
    }
    if (z < lowest.height) {
        return lowest.constrictionFraction;
    }
    if (profile.size() == 1) {
        return highest.constrictionFraction;
    }
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const RingConstrictionEntry& above = profile[i];
        const RingConstrictionEntry& below = profile[i + 1];
        if (below.height <= z && z <= above.height) {
            const double span = above.height - below.height;
            if (std::abs(span) < kCoincidentRingHeights) {
                return above.constrictionFraction;
            }
            const double t = clampUnit((above.height - z) / span);
            return above.constrictionFraction + (below.constrictionFraction - above.constrictionFraction) *
                                                    falloffWeight(t, input.falloffType, input.falloffSoftness);
        }
    }
    return 0.0;
}

std::array<double, 3> pullTowardsAxis(const std::array<double, 3>& point, double axisX, double axisY, double fraction)
{
    const double dx = point[0] - axisX;
    const double dy = point[1] - axisY;
    if (fraction <= 0.0 || std::sqrt(dx * dx + dy * dy) < kOnAxisDistance) {
        return point;
    }
    const double keep = 1.0 - fraction;
    return {axisX + keep * dx, axisY + keep * dy, point[2]};
}

void applyRingConstriction(const RingConstrictionInput& input)
{
    vtkPolyData* target = input.targetSurface;
    if (!input.active || !target || input.constrictionProfile.empty()) {
        return;
    }
    // Every constriction starts from the unconstricted shape, so repeated runs do not pile up.
    // An empty base copy would wipe the surface, and so would copying the target onto itself;
    // neither counts as a copy.
    if (hasPoints(input.baseCopy) && input.baseCopy.GetPointer() != target) {
        target->DeepCopy(input.baseCopy);
        target->Modified();
    }
    if (!hasPoints(target)) {
        return;
    }

    const std::array<double, 2> axis =
        input.axisGiven ? std::array<double, 2>{input.axisX, input.axisY} : axisCentre(input.constrictionProfile);
    vtkPoints* points = target->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<vtkIdType> outsideRange;
    for (vtkIdType id = 0; id < count; ++id) {
        std::array<double, 3> point;
        points->GetPoint(id, point.data());
        const double fraction = constrictionAt(point[2], input);
        if (fraction > 0.0) {
            const std::array<double, 3> pulled = pullTowardsAxis(point, axis[0], axis[1], fraction);
            points->SetPoint(id, pulled.data());
        } else {
            outsideRange.push_back(id);
        }
    }
    points->Modified();

    // The smoothing filter refuses a surface without cells and would hand back an empty one.
    if (input.smoothingIterations > 0 && target->GetNumberOfCells() > 0) {
        // Smoothing evens out the narrowed part only: the scan above the entry zone (and
        // wherever no ring narrows it) keeps its exact shape.
        std::vector<std::array<double, 3>> kept(outsideRange.size());
        for (std::size_t i = 0; i < outsideRange.size(); ++i) {
            points->GetPoint(outsideRange[i], kept[i].data());
        }
        smoothLaplacian(target, input.smoothingIterations);
        vtkPoints* smoothed = target->GetPoints();
        for (std::size_t i = 0; i < outsideRange.size(); ++i) {
            smoothed->SetPoint(outsideRange[i], kept[i].data());
        }
        smoothed->Modified();
    }
    target->Modified();
}

} // namespace fendral::tools
