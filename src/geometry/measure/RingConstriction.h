#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

// Ring constriction of a limb shell: every point is pulled radially towards the common axis of
// the rings by a fraction interpolated along the height (z) between the rings, with a soft
// entry zone above the highest ring, followed by optional Laplacian smoothing of the pull.
//
// Pure functions over the ring tool's state, so they run without a scene or a window. Cost:
// O(points x rings) for the pull and linear per smoothing pass, up to five times over while
// the rings' fractions are corrected, plus one plane section of the surface per ring and
// round. Not thread-safe on one target surface; separate surfaces may be deformed in parallel.

namespace fendral::geometry::measure {

// The falloff curves, in the order the ring panel offers them. Any other value is Smooth.
namespace RingFalloff {
constexpr int Linear = 0;
constexpr int Smooth = 1;
constexpr int VerySmooth = 2;
constexpr int Sharp = 3;
} // namespace RingFalloff

// One ring: its centre in the xy plane, its height (compared with a point's z) and the share
// of a point's distance from the axis that the ring takes away (0 none, 1 onto the axis).
struct RingConstrictionEntry {
    double centerX = 0.0;
    double centerY = 0.0;
    double height = 0.0;
    double constrictionFraction = 0.0;
};

// What the ring tool holds for a constriction. The tool owns the target surface; the base copy
// is the surface before any constriction, from which every constriction starts.
struct RingConstrictionInput {
    bool active = false;
    vtkPolyData* targetSurface = nullptr;
    vtkSmartPointer<vtkPolyData> baseCopy;
    std::vector<RingConstrictionEntry> constrictionProfile; // strictly decreasing height
    double entryTransitionDistance = 0.0; // mm above the highest ring
    int smoothingIterations = 0;
    int falloffType = RingFalloff::Smooth;
    double falloffSoftness = 1.0; // 0 = linear ramp, 1 = the chosen curve alone
    // The vertical axis the points are pulled towards; without one, the mean of the rings'
    // centres.
    bool axisGiven = false;
    double axisX = 0.0;
    double axisY = 0.0;
};

// The falloff curve at t in [0, 1]: 0 at 0, 1 at 1, 0.5 at 0.5 for every type and softness.
double falloffWeight(double t, int falloffType, double falloffSoftness);

// The constriction fraction at height z: 0 above the entry zone, rising through the zone to
// the highest ring's fraction, interpolated between neighbouring rings along the falloff curve,
// and the lowest ring's fraction below it. 0 for an empty profile.
double constrictionAt(double z, const RingConstrictionInput& input);

// `point` moved towards the vertical axis through (axisX, axisY) by `fraction` of its
// distance from it; z is kept. Points on the axis (closer than 1e-10) and fractions of 0 or
// less leave the point where it is.
std::array<double, 3> pullTowardsAxis(const std::array<double, 3>& point, double axisX, double axisY, double fraction);

// Deforms the target surface in place: restores it from the base copy (when one with points
// exists), pulls every point towards the axis (given, or the mean of the rings' centres) by
// constrictionAt(z), then runs `smoothingIterations` Laplacian passes over the pull (each
// point's displacement, not its position, so the scan's own relief is kept; skipped for a
// surface without cells); points with a fraction of 0 keep their exact position. The
// fractions the pull uses are then corrected, a few rounds, until the horizontal section
// through each ring's centre is shorter than on the base surface by the ring's fraction
// (within 0.05 %): a ring at 0 % keeps its circumference although its neighbours narrow.
// Does nothing while inactive, without a target surface, or with an empty profile.
void applyRingConstriction(const RingConstrictionInput& input);

} // namespace fendral::geometry::measure
