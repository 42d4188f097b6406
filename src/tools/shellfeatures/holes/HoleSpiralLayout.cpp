/*
 * Lays out holes along golden-angle spirals on a sphere that stands in for the shell. Sampled cell
 * centroids give the sphere by a least-squares fit, and the spirals then produce directions from
 * its centre; tryPlace turns a direction into a surface point and keeps it if the cell, normal,
 * distance, clearance and spacing tests pass. With no allowed set the directions cover a band of
 * the sphere, otherwise they spiral out from chosen samples of the region. A layout object serves
 * one run, since its result is moved out at the end.
 */
#include "tools/shellfeatures/holes/HoleSpiralLayout.h"

#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleLayoutSurface.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace fendral::tools::shellfeatures {

namespace {

constexpr double kSpiralPi = 3.14159265358979323846;
// In radians, about 137.5 degrees: successive points turned by this angle do not line up in
// spokes.
constexpr double kSpiralGoldenAngle = 2.3999632297286535;
constexpr std::size_t kSpiralMinimumSamples = 8;
constexpr double kSpiralFitTolerance = 0.15;
constexpr double kSpiralSmallestRadius = 0.001;
constexpr double kSpiralSmallestPivot = 1e-12;
// A surface normal turned further than about 81 degrees from the sphere direction belongs to
// the inside of the shell or a fold.
constexpr double kSpiralSmallestNormalDot = 0.15;
constexpr double kSpiralProjectionLimit = 0.6;
constexpr double kSpiralFibonacciDensity = 0.38;
constexpr double kSpiralLowPercentile = 0.01;
constexpr double kSpiralHighPercentile = 0.99;
constexpr double kSpiralSmallestSpan = 1e-4;
constexpr double kSpiralSpacingDivisor = 1.4;
constexpr double kSpiralLargestPolarAngle = 2.61799;
constexpr double kSpiralLargestOffset = 1.999;
constexpr int kSpiralMissLimit = 600;
constexpr int kSpiralIndexLimit = 100000;
constexpr double kSpiralRestartDistance = 1.6;
constexpr int kSpiralExtraSpirals = 3;

// The unit vector along d; d itself when it is too short to normalise.
core::Vec3 spiralUnitOrSelf(const core::Vec3& d)
{
    const double length = core::length(d);
    return length >= 1e-12 ? d * (1.0 / length) : d;
}

double spiralSmoothstep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Solves the 4 x 4 system by Gauss-Jordan elimination with partial pivoting; nothing when a
// pivot is (nearly) zero.
std::optional<std::array<double, 4>> solveFourByFour(std::array<std::array<double, 5>, 4> rows)
{
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::abs(rows[row][column]) > std::abs(rows[pivot][column])) {
                pivot = row;
            }
        }
        if (std::abs(rows[pivot][column]) < kSpiralSmallestPivot) {
            return std::nullopt;
        }
        std::swap(rows[pivot], rows[column]);
        const double scale = 1.0 / rows[column][column];
        for (double& value : rows[column]) {
            value *= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == column) {
                continue;
            }
            const double factor = rows[row][column];
            // Columns left of the pivot are already zero in the pivot row, so the subtraction can
            // start at column. When the outer loop ends the left block is the identity and the
            // last entry of each row is an unknown.
            for (int k = column; k < 5; ++k) {
                rows[row][k] -= factor * rows[column][k];
            }
        }
    }
    return std::array<double, 4>{rows[0][4], rows[1][4], rows[2][4], rows[3][4]};
}

double spiralMeanDistance(const std::vector<core::Vec3>& samples, const core::Vec3& centre)
{
    double sum = 0.0;
    for (const core::Vec3& sample : samples) {
        sum += core::distance(sample, centre);
    }
    return sum / static_cast<double>(samples.size());
}

class SpiralLayout {
public:
    SpiralLayout(const HoleLayoutSurface& surface, const HoleSphere& sphere, std::vector<core::Vec3> samples)
        : surface_(surface)
        , limits_(surface.limits())
        , sphere_(sphere)
        , samples_(std::move(samples))
        , placed_(surface.limits())
    { }

    std::vector<PatternPoint> wholeObject()
    {
        const core::Vec3& centre = sphere_.centre;
        core::Vec3 axis{0.0, 0.0, 0.0};
        for (const core::Vec3& sample : samples_) {
            axis = axis + spiralUnitOrSelf(sample - centre);
        }
        axis = spiralUnitOrSelf(axis);
        // The axis has length 1 here unless the directions cancelled to nearly zero, as can happen
        // for samples spread evenly around the centre; then z serves.
        if (core::dot(axis, axis) < 0.5) {
            axis = {0.0, 0.0, 1.0};
        }
        const core::Vec3 t1 = tangentFrom({1.0, 0.0, 0.0}, axis);
        const core::Vec3 t2 = core::cross(axis, t1);

        std::vector<double> heights;
        heights.reserve(samples_.size());
        for (const core::Vec3& sample : samples_) {
            heights.push_back(core::dot(axis, spiralUnitOrSelf(sample - centre)));
        }
        std::sort(heights.begin(), heights.end());
        const auto last = static_cast<double>(heights.size() - 1);
        // Cutting about 1 percent at each end keeps stray samples from stretching the band: 200
        // heights use entries 1 and 197.
        const double lo = heights[static_cast<std::size_t>(std::floor(kSpiralLowPercentile * last))];
        const double hi = heights[static_cast<std::size_t>(std::floor(kSpiralHighPercentile * last))];
        const double span = hi - lo;
        if (span < kSpiralSmallestSpan) {
            return {};
        }
        const double radius = sphere_.radius;
        // The area of a sphere zone depends only on its radius and height. Radius 100, span 1 and
        // pitch 10 give an area of about 62832 and 238 points.
        const double zoneArea = 2.0 * kSpiralPi * radius * radius * span;
        const double count =
            std::max(1.0, std::floor(zoneArea * kSpiralFibonacciDensity / (limits_.pitch * limits_.pitch)));
        for (int j = 0; j < count && j < kSpiralIndexLimit; ++j) {
            // Equal steps in z mean equal areas, and the half index puts each point in the middle
            // of its slice: a band from 0 to 1 with 4 points uses 0.875, 0.625, 0.375 and 0.125.
            const double z = hi - (j + 0.5) * span / count;
            const double rho = std::sqrt(std::max(1.0 - z * z, 0.0));
            const double phi = j * kSpiralGoldenAngle;
            const core::Vec3 direction = rho * (std::cos(phi) * t1 + std::sin(phi) * t2) + z * axis;
            tryPlace(direction, std::numeric_limits<double>::infinity());
        }
        return placed_.takeHoles();
    }

    std::vector<PatternPoint> region()
    {
        std::vector<double> clearances;
        clearances.reserve(samples_.size());
        for (const core::Vec3& sample : samples_) {
            clearances.push_back(surface_.clearanceAt(sample));
        }
        // samples_ is not empty here, as the sphere fit needs at least 8, so the iterator can be
        // dereferenced. Clearances share their index with samples_, which the restarts below rely
        // on.
        const auto clearest = std::max_element(clearances.begin(), clearances.end());
        if (*clearest < limits_.eligibleClearance()) {
            return {};
        }
        placeVogelSpiral(samples_[static_cast<std::size_t>(clearest - clearances.begin())]);

        for (int extra = 0; extra < kSpiralExtraSpirals; ++extra) {
            double farthest = -1.0;
            std::size_t farthestSample = 0;
            for (std::size_t i = 0; i < samples_.size(); ++i) {
                if (clearances[i] < limits_.eligibleClearance()) {
                    continue;
                }
                const double distance = distanceToNearestHole(samples_[i]);
                if (distance > farthest) {
                    farthest = distance;
                    farthestSample = i;
                }
            }
            // With pitch 10 a further spiral needs an eligible sample at least 16 from every hole.
            if (farthest < kSpiralRestartDistance * limits_.pitch) {
                break;
            }
            placeVogelSpiral(samples_[farthestSample]);
        }
        return placed_.takeHoles();
    }

private:
    double distanceToNearestHole(const core::Vec3& p) const
    {
        double nearest = std::numeric_limits<double>::infinity();
        // A plain scan over all holes, because the grid only answers for holes near the point and
        // the gap looked for may be wider than that.
        for (const PatternPoint& hole : placed_.holes()) {
            nearest = std::min(nearest, core::distance(p, holeCentreOf(hole)));
        }
        return nearest;
    }

    // A Vogel spiral around the sample: equal areas per index on the sphere, holes shrinking
    // towards the spiral's rim (how far the region reaches from the sample) as well as towards
    // edges and obstacles.
    void placeVogelSpiral(const core::Vec3& centreSample)
    {
        const double radius = sphere_.radius;
        const core::Vec3 v = spiralUnitOrSelf(centreSample - sphere_.centre);
        const core::Vec3 t1 = tangentFrom({1.0, 0.0, 0.0}, v);
        const core::Vec3 t2 = core::cross(v, t1);
        double widestAngle = 0.0;
        for (const core::Vec3& sample : samples_) {
            const double cosine = std::clamp(core::dot(v, spiralUnitOrSelf(sample - sphere_.centre)), -1.0, 1.0);
            widestAngle = std::max(widestAngle, std::acos(cosine));
        }
        const double extent = radius * widestAngle;
        // Without any reach there is no rim to shrink towards, and extent is a divisor below.
        if (extent < kSpiralSmallestRadius) {
            return;
        }
        const double spacing = limits_.pitch / kSpiralSpacingDivisor;
        int misses = 0;
        for (int j = 0; j < kSpiralIndexLimit; ++j) {
            // offset is 1 - cos(theta), and the cap it bounds has the area pi * spacing * spacing
            // * (j + 0.5), so each further index adds the same area. With pitch 7 and radius 50,
            // spacing is 5, and index 0 has offset 0.0025, theta about 0.071 and an arc of about
            // 3.5 from the sample.
            const double offset = (j + 0.5) * spacing * spacing / (2.0 * radius * radius);
            if (offset > kSpiralLargestOffset) {
                break;
            }
            const double theta = std::acos(1.0 - offset);
            // theta grows with j, so the first index past the rim ends the spiral. misses counts
            // failures in a row: 601 of them stop the search where obstacles or earlier holes
            // leave no room.
            if (theta * radius > extent || theta > kSpiralLargestPolarAngle || misses > kSpiralMissLimit) {
                break;
            }
            ++misses;
            const double phi = j * kSpiralGoldenAngle;
            const core::Vec3 w = std::cos(phi) * t1 + std::sin(phi) * t2;
            const core::Vec3 direction = std::cos(theta) * v + std::sin(theta) * w;
            const double u = std::clamp(theta * radius / extent, 0.0, 1.0);
            // u is 0 at the start and 1 at the rim: with radii 1 to 3, u = 0.5 allows at most 2.
            const double rimRadius = limits_.rMax + (limits_.rMin - limits_.rMax) * spiralSmoothstep(u);
            if (tryPlace(direction, rimRadius)) {
                misses = 0;
            }
        }
    }

    // Places a hole where the sphere point in the given direction meets the surface, its
    // radius the smaller of the radius law and largestRadius. True when a hole was placed.
    bool tryPlace(const core::Vec3& direction, double largestRadius)
    {
        const core::Vec3 spherePoint = sphere_.centre + sphere_.radius * direction;
        const auto projected = surface_.closestSurfacePoint(spherePoint);
        if (!projected || !surface_.allows(projected->cellId)) {
            return false;
        }
        const core::Vec3 normal = surface_.cellNormal(projected->cellId);
        // The closest surface point can lie on an inner wall or far from the sphere where the
        // shell departs from it; with radius 100 a projection may move by up to 60.
        if (core::dot(normal, direction) < kSpiralSmallestNormalDot ||
            core::distance(projected->point, spherePoint) > kSpiralProjectionLimit * sphere_.radius) {
            return false;
        }
        const double clearance = surface_.clearanceAt(projected->point);
        if (clearance < limits_.eligibleClearance()) {
            return false;
        }
        // The radius law stays within rMin to rMax and a rim limit is not below rMin, so the
        // smaller of the two is still in the range the spacing grid is built for.
        const double radius = std::min(limits_.radiusAt(clearance), largestRadius);
        if (placed_.collides(projected->point, radius)) {
            return false;
        }
        placed_.place(projected->point, normal, radius);
        return true;
    }

    const HoleLayoutSurface& surface_;
    const HoleLayoutLimits& limits_;
    HoleSphere sphere_;
    std::vector<core::Vec3> samples_;
    PlacedHoles placed_;
};

} // namespace

std::optional<HoleSphere> fitHoleSphere(const std::vector<core::Vec3>& samples)
{
    if (samples.size() < kSpiralMinimumSamples) {
        return std::nullopt;
    }
    // Fitted in coordinates relative to the samples' mean: the same sphere, without the
    // cancellation that coordinates far from the origin bring into the normal equations.
    core::Vec3 mean{0.0, 0.0, 0.0};
    for (const core::Vec3& sample : samples) {
        mean = mean + sample;
    }
    mean = mean * (1.0 / static_cast<double>(samples.size()));
    std::array<std::array<double, 5>, 4> rows{};
    for (const core::Vec3& sample : samples) {
        const core::Vec3 p = sample - mean;
        // A point p on a sphere with centre c satisfies dot(p, p) = 2 dot(c, p) + d with a
        // constant d, which is linear in 2c and d. The loops sum the normal equations of that
        // system, with dot(p, p) as the right-hand side.
        const std::array<double, 4> row{p[0], p[1], p[2], 1.0};
        const double squared = core::dot(p, p);
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 4; ++k) {
                rows[i][k] += row[i] * row[k];
            }
            rows[i][4] += row[i] * squared;
        }
    }
    const auto solution = solveFourByFour(rows);
    // Samples in one plane do not determine a sphere; when a pivot comes out near zero the layout
    // ends without holes.
    if (!solution) {
        return std::nullopt;
    }
    HoleSphere sphere;
    // The first three unknowns are twice the centre, hence the halves, and adding mean returns to
    // mesh coordinates. The fourth is not used; the radius is measured as the mean distance
    // instead.
    sphere.centre = mean + core::Vec3{(*solution)[0] / 2.0, (*solution)[1] / 2.0, (*solution)[2] / 2.0};
    sphere.radius = spiralMeanDistance(samples, sphere.centre);
    if (sphere.radius > kSpiralSmallestRadius) {
        double deviation = 0.0;
        for (const core::Vec3& sample : samples) {
            deviation += std::abs(core::distance(sample, sphere.centre) - sphere.radius);
        }
        // With a radius of 100, samples that miss the sphere by more than 15 on average make their
        // mean the centre, and the radius is measured anew from it.
        if (deviation / static_cast<double>(samples.size()) > kSpiralFitTolerance * sphere.radius) {
            sphere.centre = mean;
            sphere.radius = spiralMeanDistance(samples, mean);
            sphere.fromCentroid = true;
        }
    }
    return sphere;
}

std::vector<PatternPoint> layoutSpiralHoles(vtkPolyData* mesh, const HsdHoleParams& params,
                                            const std::unordered_set<vtkIdType>* allowedCells)
{
    if (!mesh || mesh->GetNumberOfCells() == 0) {
        return {};
    }
    const HoleLayoutSurface surface(mesh, params, allowedCells);
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    const vtkIdType stride = holeSeedStride(cellCount);
    std::vector<core::Vec3> samples;
    for (vtkIdType cellId = 0; cellId < cellCount; cellId += stride) {
        if (!surface.allows(cellId)) {
            continue;
        }
        if (const auto centroid = cellCentroid(mesh, cellId)) {
            samples.push_back(*centroid);
        }
    }
    const auto sphere = fitHoleSphere(samples);
    if (!sphere || sphere->radius < kSpiralSmallestRadius) {
        return {};
    }
    SpiralLayout layout(surface, *sphere, std::move(samples));
    // The pointer decides, not the size of the set: an empty set yields no samples and has already
    // returned above.
    return allowedCells ? layout.region() : layout.wholeObject();
}

} // namespace fendral::tools::shellfeatures
