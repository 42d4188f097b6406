#include "geometry/measure/RingConstriction.h"

#include "geometry/measure/RingSection.h"
#include "mesh/geom/PointAdjacency.h"

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::geometry::measure {

namespace {

constexpr double kOnAxisDistance = 1e-10;
constexpr double kCoincidentRingHeights = 1e-10;
constexpr double kSmoothingRelaxation = 0.1;
// Corrections of the pull's fractions at most, how close a ring must come to its fraction, and
// the range a corrected fraction stays in.
constexpr int kCalibrationRounds = 4;
constexpr double kReachedFraction = 0.0005;
constexpr double kMinTunedFraction = -0.1;
constexpr double kMaxTunedFraction = 0.95;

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

// Laplacian passes over the pull, not over the surface: the pull's kinks at the rings and at
// the edge of the entry zone are evened out while the scan's own relief stays, so a smoothed
// noisy limb does not lose circumference where no ring narrows it (smoothing the points
// themselves flattened the scan's ripples and took about 2 % off every circumference). Points
// the pull left in place (pulled false) stay exactly where they are.
void smoothPull(vtkPolyData* surface, vtkPoints* before, const std::vector<char>& pulled, int iterations)
{
    const mesh::PointAdjacency neighbours = mesh::buildPointAdjacency(surface);
    vtkPoints* points = surface->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<std::array<double, 2>> pull(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        double now[3];
        double was[3];
        points->GetPoint(i, now);
        before->GetPoint(i, was);
        pull[i] = {now[0] - was[0], now[1] - was[1]};
    }
    std::vector<std::array<double, 2>> next(pull.size());
    for (int pass = 0; pass < iterations; ++pass) {
        for (vtkIdType i = 0; i < count; ++i) {
            const vtkIdType degree = neighbours.degree(i);
            next[i] = pull[i];
            if (degree == 0 || !pulled[i]) {
                continue;
            }
            double mean[2] = {0.0, 0.0};
            for (vtkIdType k = neighbours.offsets[i]; k < neighbours.offsets[i + 1]; ++k) {
                const vtkIdType n = neighbours.neighbours[k];
                mean[0] += pull[n][0];
                mean[1] += pull[n][1];
            }
            for (int axis = 0; axis < 2; ++axis) {
                next[i][axis] += kSmoothingRelaxation * (mean[axis] / static_cast<double>(degree) - pull[i][axis]);
            }
        }
        pull.swap(next);
    }
    for (vtkIdType i = 0; i < count; ++i) {
        double was[3];
        before->GetPoint(i, was);
        points->SetPoint(i, was[0] + pull[i][0], was[1] + pull[i][1], was[2]);
    }
}

void pullAndSmooth(vtkPolyData* target, vtkPoints* unpulled, const RingConstrictionInput& input,
                   const std::array<double, 2>& axis)
{
    vtkPoints* points = target->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    std::vector<char> pulled(static_cast<std::size_t>(count), 0);
    for (vtkIdType id = 0; id < count; ++id) {
        std::array<double, 3> point;
        points->GetPoint(id, point.data());
        // Signed: a corrected fraction may ask a ring at 0 % to give back what its
        // neighbours' pull took from it.
        const double fraction = constrictionAt(point[2], input);
        const double dx = point[0] - axis[0];
        const double dy = point[1] - axis[1];
        if (fraction != 0.0 && std::sqrt(dx * dx + dy * dy) >= kOnAxisDistance) {
            points->SetPoint(id, axis[0] + (1.0 - fraction) * dx, axis[1] + (1.0 - fraction) * dy, point[2]);
            pulled[id] = 1;
        }
    }
    if (input.smoothingIterations > 0 && target->GetNumberOfPolys() > 0) {
        smoothPull(target, unpulled, pulled, input.smoothingIterations);
    }
}

// The girth (tape circumference) of the horizontal section through the ring's centre that holds
// the point of the surface nearest to it; 0 where there is none.
double circumferenceAt(vtkPolyData* surface, const RingConstrictionEntry& ring)
{
    const RingSection section = extractRingSection(surface, {ring.centerX, ring.centerY, ring.height}, {0.0, 0.0, 1.0},
                                                   {ring.centerX, ring.centerY, ring.height});
    return section.ok ? section.girth : 0.0;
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
    vtkNew<vtkPoints> unpulled;
    unpulled->SetDataType(points->GetDataType());
    unpulled->DeepCopy(points);

    const std::vector<RingConstrictionEntry>& asked = input.constrictionProfile;
    std::vector<double> before(asked.size(), 0.0);
    bool anyPull = false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        before[i] = circumferenceAt(target, asked[i]);
        anyPull = anyPull || asked[i].constrictionFraction > 0.0;
    }
    // Between the rings, the smoothing and the section through the surface's triangles, a
    // ring's circumference narrows by a little more or less than its fraction; the fractions
    // the pull uses are corrected until every ring narrows by what it asks.
    RingConstrictionInput tuned = input;
    for (int round = 0;; ++round) {
        if (round > 0) {
            points->DeepCopy(unpulled);
        }
        pullAndSmooth(target, unpulled, tuned, axis);
        if (round == kCalibrationRounds || !anyPull) {
            break;
        }
        bool reached = true;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (before[i] <= 0.0) {
                continue;
            }
            const double after = circumferenceAt(target, asked[i]);
            if (after <= 0.0) {
                continue;
            }
            const double shortfall = asked[i].constrictionFraction - (1.0 - after / before[i]);
            if (std::abs(shortfall) > kReachedFraction) {
                reached = false;
                double& fraction = tuned.constrictionProfile[i].constrictionFraction;
                fraction = std::clamp(fraction + shortfall, kMinTunedFraction, kMaxTunedFraction);
            }
        }
        if (reached) {
            break;
        }
    }
    points->Modified();
    target->Modified();
}

} // namespace fendral::geometry::measure
