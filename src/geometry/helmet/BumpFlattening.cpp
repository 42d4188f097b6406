/*
 * Pushes marked bumps on a head scan down onto a surface estimated from the skin around them. For
 * a region the path runs from marking its ids and fitting a tangent frame, through weighting the
 * surrounding ring and fitting a quadric to that ring alone, to measuring heights, smoothing them
 * and moving points along the frame's normal. Measurements read the scan while the moves go into
 * two deep copies, so one region's result does not disturb the next region's fit. The regions
 * share one scratch record whose marks and heights have to be zero again before the next region
 * starts.
 */
#include "geometry/helmet/BumpFlattening.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendral::tools::helmet {

namespace {

double bumpDot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void bumpCross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Subtracts the quadric at the point's tangent coordinates from its distance along the normal.
// With c0 = 1, c3 = 0.5 and the other coefficients 0, a point at s = 2, t = 0 and 5 along the
// normal has a field value of 3 and a height of 2. The frame must already hold fitted
// coefficients.
double bumpHeightAboveField(const RegionFrame& frame, const double p[3])
{
    const double d[3] = {p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]};
    const double s = bumpDot(d, frame.axisU);
    const double t = bumpDot(d, frame.axisV);
    const double* c = frame.coefficients;
    return bumpDot(d, frame.normal) - (c[0] + c[1] * s + c[2] * t + c[3] * s * s + c[4] * s * t + c[5] * t * t);
}

// Mean length of the edges around every k-th point, k = max(1, n / 5000).
double bumpMeanEdgeLength(vtkPoints* points, const mesh::PointAdjacency& graph)
{
    const vtkIdType count = points->GetNumberOfPoints();
    // An empty graph may have no offsets to read, so this test comes before the loop. The 0
    // returned here later makes smoothingRounds choose no rounds.
    if (graph.neighbours.empty() || count == 0) {
        return 0.0;
    }
    // Sampling bounds the cost on large scans: 12000 points give a step of 2 and 6000 visited
    // points. The integer division yields 0 below 5000 points, hence the lower limit of 1.
    const vtkIdType step = std::max<vtkIdType>(1, count / 5000);
    double sum = 0.0;
    std::size_t edges = 0;
    for (vtkIdType i = 0; i < count; i += step) {
        double p[3];
        points->GetPoint(i, p);
        for (vtkIdType k = graph.offsets[i]; k < graph.offsets[i + 1]; ++k) {
            double q[3];
            points->GetPoint(graph.neighbours[k], q);
            sum += std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                             (q[2] - p[2]) * (q[2] - p[2]));
            // An edge is counted once from each visited end, and the sum grows with it, so the
            // quotient stays a mean.
            ++edges;
        }
    }
    return edges > 0 ? sum / static_cast<double>(edges) : 0.0;
}

struct BumpWeightedPoint {
    vtkIdType id;
    double weight;
};

} // namespace

double smootherstep(double x)
{
    // The clamp makes the ramp flat outside [0, 1]. Slope and curvature are 0 at both ends, so a
    // weight built from it joins its surroundings without a crease; x = 0.5 gives 0.125 * (0.5 *
    // (3 - 15) + 10) = 0.5.
    const double t = std::clamp(x, 0.0, 1.0);
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// The frame is written only after the last test has passed, so a failed fit leaves it as it was.
// The coefficients are not touched here; fitHeightQuadric fills them afterwards and needs this
// origin and these axes.
bool fitRegionFrame(vtkPoints* points, const std::vector<vtkIdType>& ids, const double centre[3], RegionFrame& frame)
{
    if (!points || ids.size() < 3) {
        return false;
    }
    double origin[3] = {0.0, 0.0, 0.0};
    for (vtkIdType id : ids) {
        double p[3];
        points->GetPoint(id, p);
        for (int k = 0; k < 3; ++k) {
            origin[k] += p[k];
        }
    }
    for (double& v : origin) {
        v /= static_cast<double>(ids.size());
    }
    double scatter[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    for (vtkIdType id : ids) {
        double p[3];
        points->GetPoint(id, p);
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                scatter[r][c] += d[r] * d[c];
            }
        }
    }
    // The trace is the summed squared distance from the centroid. Near 0 the points coincide and
    // no direction can be told from another.
    const double trace = scatter[0][0] + scatter[1][1] + scatter[2][2];
    if (trace < 1e-12) {
        return false;
    }
    // Power iteration on trace*I - scatter converges to the direction of least spread.
    double normal[3] = {0.577, 0.577, 0.577};
    // The shift by the trace turns the smallest eigenvalue into the largest: spreads of 10, 6 and
    // 1 have a trace of 17 and become 7, 11 and 16, so the direction with spread 1 gains most per
    // round. The round count is fixed; there is no convergence test.
    for (int round = 0; round < 64; ++round) {
        double next[3];
        for (int r = 0; r < 3; ++r) {
            next[r] =
                trace * normal[r] - (scatter[r][0] * normal[0] + scatter[r][1] * normal[1] + scatter[r][2] * normal[2]);
        }
        const double length = std::sqrt(bumpDot(next, next));
        // The product vanishes when the whole spread lies along the current vector, as for points
        // on one line in that direction. Normalising would then divide by 0.
        if (length < 1e-12) {
            return false;
        }
        for (int k = 0; k < 3; ++k) {
            normal[k] = next[k] / length;
        }
    }
    const double away[3] = {origin[0] - centre[0], origin[1] - centre[1], origin[2] - centre[2]};
    // The iteration finds a line, not a side of it. The sign decides what counts as above the
    // field, so it is chosen to point from the given centre towards the region.
    if (bumpDot(away, normal) < 0.0) {
        for (double& v : normal) {
            v = -v;
        }
    }
    // The helper is the z axis unless the normal is within about 26 degrees of it, then the x
    // axis. Either way it stays well off the normal, so the cross product below keeps a usable
    // length.
    const double aux[3] = {std::abs(normal[2]) < 0.9 ? 0.0 : 1.0, 0.0, std::abs(normal[2]) < 0.9 ? 1.0 : 0.0};
    double axisU[3];
    bumpCross(aux, normal, axisU);
    const double uLength = std::sqrt(bumpDot(axisU, axisU));
    if (uLength < 1e-9) {
        return false;
    }
    for (double& v : axisU) {
        v /= uLength;
    }
    std::copy(origin, origin + 3, frame.origin);
    std::copy(normal, normal + 3, frame.normal);
    std::copy(axisU, axisU + 3, frame.axisU);
    // Normal and axisU are perpendicular unit vectors, so their cross product already has length
    // 1.
    bumpCross(normal, axisU, frame.axisV);
    return true;
}

bool fitHeightQuadric(vtkPoints* points, const std::vector<vtkIdType>& ids, RegionFrame& frame)
{
    // Six coefficients need at least six points; asking for twice as many leaves the fit some
    // averaging over noise.
    if (!points || ids.size() < 12) {
        return false;
    }
    // Accumulates the normal equations, the sum of basis times basis against the sum of basis
    // times height, so memory stays fixed however many points come in. An id listed twice would
    // count twice.
    double matrix[36] = {};
    double rhs[6] = {};
    for (vtkIdType id : ids) {
        double p[3];
        points->GetPoint(id, p);
        const double d[3] = {p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]};
        const double s = bumpDot(d, frame.axisU);
        const double t = bumpDot(d, frame.axisV);
        const double value = bumpDot(d, frame.normal);
        const double basis[6] = {1.0, s, t, s * s, s * t, t * t};
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c) {
                matrix[r * 6 + c] += basis[r] * basis[c];
            }
            rhs[r] += basis[r] * value;
        }
    }
    double coefficients[6];
    if (!solveLinear6(matrix, rhs, coefficients)) {
        return false;
    }
    // A NaN pivot compares false against the solver's threshold and gets through it, so the result
    // is tested before it reaches the frame.
    for (double c : coefficients) {
        if (!std::isfinite(c)) {
            return false;
        }
    }
    std::copy(coefficients, coefficients + 6, frame.coefficients);
    return true;
}

void smoothScalarsOnVertices(const mesh::PointAdjacency& graph, const std::vector<vtkIdType>& vertices,
                             std::vector<double>& values, int iterations, double factor)
{
    // Returning here leaves the values unchanged, which the caller relies on when it asks for 0
    // rounds.
    if (iterations <= 0 || graph.neighbours.empty()) {
        return;
    }
    // New values are held apart, by position in the list, until the round is complete. Writing
    // them straight into values would let later vertices see already smoothed neighbours and make
    // the result depend on the list's order.
    std::vector<double> next(vertices.size());
    for (int round = 0; round < iterations; ++round) {
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const vtkIdType v = vertices[i];
            const vtkIdType begin = graph.offsets[v];
            const vtkIdType end = graph.offsets[v + 1];
            // A vertex without neighbours has no mean; it keeps its value instead of dividing by
            // 0.
            if (begin == end) {
                next[i] = values[v];
                continue;
            }
            double sum = 0.0;
            for (vtkIdType k = begin; k < end; ++k) {
                sum += values[graph.neighbours[k]];
            }
            const double mean = sum / static_cast<double>(end - begin);
            // With a factor of 0.7, a value of 1 among neighbours averaging 0 drops to 0.3 in one
            // round.
            next[i] = values[v] + factor * (mean - values[v]);
        }
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            values[vertices[i]] = next[i];
        }
    }
}

bool solveLinear6(double matrix[36], double rhs[6], double out[6])
{
    for (int col = 0; col < 6; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 6; ++row) {
            // Taking the largest remaining entry of the column keeps the factors f at 1 or less in
            // size, which limits the growth of rounding errors.
            if (std::abs(matrix[row * 6 + col]) > std::abs(matrix[pivot * 6 + col])) {
                pivot = row;
            }
        }
        // The threshold is absolute. Points on a single line in the tangent plane make the
        // quadric's columns dependent and end up here.
        if (std::abs(matrix[pivot * 6 + col]) < 1e-12) {
            return false;
        }
        if (pivot != col) {
            for (int k = 0; k < 6; ++k) {
                std::swap(matrix[pivot * 6 + k], matrix[col * 6 + k]);
            }
            std::swap(rhs[pivot], rhs[col]);
        }
        for (int row = col + 1; row < 6; ++row) {
            const double f = matrix[row * 6 + col] / matrix[col * 6 + col];
            for (int k = col; k < 6; ++k) {
                matrix[row * 6 + k] -= f * matrix[col * 6 + k];
            }
            rhs[row] -= f * rhs[col];
        }
    }
    // Solved from the last row upwards, because each row needs the unknowns to its right, which
    // are then already in out.
    for (int row = 5; row >= 0; --row) {
        double sum = rhs[row];
        for (int k = row + 1; k < 6; ++k) {
            sum -= matrix[row * 6 + k] * out[k];
        }
        out[row] = sum / matrix[row * 6 + row];
    }
    return true;
}

namespace {

// What every region of one call shares: the scan's points and their graph, the centre the
// frames face away from, the fall-off and the smoothing cap, and the scratch marks and heights
// each region sets and clears again.
struct BumpScratch {
    vtkPoints* points = nullptr;
    vtkIdType count = 0;
    const mesh::PointAdjacency* graph = nullptr;
    double centre[3] = {0.0, 0.0, 0.0};
    double falloff = 1.0;
    // 0 when the graph has no edges, which switches the smoothing off.
    double meanEdge = 0.0;
    double smoothingCapMm = 0.0;
    // Both arrays are indexed by scan point id and sized once per call. Between regions they hold
    // only zeros, which spares refilling them for each region.
    std::vector<char> inRegion;
    std::vector<double> heights;
};

// The region's valid ids, each once and not in an earlier region of this call, marked in
// inRegion.
std::vector<vtkIdType> markRegionIds(const std::vector<vtkIdType>& region, BumpScratch& scratch)
{
    std::vector<vtkIdType> regionIds;
    for (vtkIdType id : region) {
        // The range test has to come first, as it guards the array access. The mark drops a
        // repeated id, which would otherwise weigh twice in the centroid and the scatter.
        if (id >= 0 && id < scratch.count && !scratch.inRegion[id]) {
            scratch.inRegion[id] = 1;
            regionIds.push_back(id);
        }
    }
    return regionIds;
}

// The region's points with weight 1 and the points within the fall-off around it with a weight
// falling smoothly to 0 at the fall-off; ring holds the latter alone, the heights' fit reads them.
struct FalloffPoints {
    std::vector<BumpWeightedPoint> weighted;
    std::vector<vtkIdType> ring;
};

// Needs the marks of markRegionIds to be set, since they tell region points from ring points. The
// ring leaves the region out so that the bump itself cannot pull the fitted surface upwards.
FalloffPoints falloffAroundRegion(const std::vector<vtkIdType>& regionIds, const BumpScratch& scratch)
{
    const double falloff = scratch.falloff;
    auto regionPoints = vtkSmartPointer<vtkPoints>::New();
    regionPoints->SetDataTypeToDouble();
    regionPoints->SetNumberOfPoints(static_cast<vtkIdType>(regionIds.size()));
    double reach[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (std::size_t i = 0; i < regionIds.size(); ++i) {
        double p[3];
        scratch.points->GetPoint(regionIds[i], p);
        regionPoints->SetPoint(static_cast<vtkIdType>(i), p);
        for (int k = 0; k < 3; ++k) {
            reach[2 * k] = std::min(reach[2 * k], p[k] - falloff);
            reach[2 * k + 1] = std::max(reach[2 * k + 1], p[k] + falloff);
        }
    }
    auto regionCloud = vtkSmartPointer<vtkPolyData>::New();
    regionCloud->SetPoints(regionPoints);
    // The locator holds the region's points alone, so a query answers how far a scan point is from
    // the region, not from the nearest skin.
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(regionCloud);
    locator->BuildLocator();

    FalloffPoints out;
    for (vtkIdType i = 0; i < scratch.count; ++i) {
        if (scratch.inRegion[i]) {
            out.weighted.push_back({i, 1.0});
            continue;
        }
        double p[3];
        scratch.points->GetPoint(i, p);
        // Outside the region's box grown by the fall-off no region point is nearer than it.
        if (p[0] < reach[0] || p[0] > reach[1] || p[1] < reach[2] || p[1] > reach[3] || p[2] < reach[4] ||
            p[2] > reach[5]) {
            continue;
        }
        double distance = 0.0;
        const vtkIdType nearest = locator->FindClosestPointWithinRadius(falloff, p, distance);
        if (nearest < 0) {
            continue;
        }
        // The locator reports the squared distance.
        distance = std::sqrt(distance);
        // At the fall-off the weight would be 0, so such a point would add nothing but still enter
        // the ring.
        if (distance >= falloff) {
            continue;
        }
        out.ring.push_back(i);
        // With a fall-off of 10, a point 5 away gets 1 - 0.5 = 0.5 and one 2.5 away about 0.90. A
        // point coinciding with a region point gets the full weight.
        out.weighted.push_back({i, distance <= 0.0 ? 1.0 : 1.0 - smootherstep(distance / std::max(falloff, 1e-9))});
    }
    return out;
}

// Sets each weighted point's height above the fitted field (never below it) and returns the
// highest within the region.
double setHeightsAboveField(const RegionFrame& frame, const FalloffPoints& around, BumpScratch& scratch)
{
    double highest = 0.0;
    for (const auto& entry : around.weighted) {
        double p[3];
        scratch.points->GetPoint(entry.id, p);
        // Points below the field get 0, so dents are left alone and not filled.
        scratch.heights[entry.id] = std::max(0.0, bumpHeightAboveField(frame, p));
        // Only region points decide whether there is a bump; a high spot in the ring does not
        // count.
        if (scratch.inRegion[entry.id]) {
            highest = std::max(highest, scratch.heights[entry.id]);
        }
    }
    return highest;
}

// How many smoothing rounds spread the heights over the region's reach: a reach of 0.3 of the
// region's radius, capped, in rounds of the mean edge.
int smoothingRounds(const RegionFrame& frame, const std::vector<vtkIdType>& regionIds, const BumpScratch& scratch)
{
    double radius = 0.0;
    for (vtkIdType id : regionIds) {
        double p[3];
        scratch.points->GetPoint(id, p);
        const double d[3] = {p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]};
        radius = std::max(radius, std::sqrt(bumpDot(d, d)));
    }
    // A cap of 0 or less gives no reach and so no rounds. The smoothed heights then equal the
    // measured ones, and the bump stays whole in smoothedBumps while flattened still loses it.
    const double smoothingReach = std::min(0.3 * radius, std::max(scratch.smoothingCapMm, 0.0));
    int rounds = 0;
    if (scratch.meanEdge > 1e-6 && smoothingReach > 1e-6) {
        const double ratio = smoothingReach / scratch.meanEdge;
        // Smoothing spreads with the square root of the rounds, so the rounds grow with the square
        // of the reach: a reach of 9 over edges of 3 gives 9 / 0.7, rounded to 13. The limit of
        // 2000 is applied before the conversion, which keeps the integer in range on very fine
        // meshes.
        rounds = static_cast<int>(std::lround(std::min(ratio * ratio / 0.7, 2000.0)));
    }
    return rounds;
}

// Lowers each weighted point of `flattened` by its weighted height and of `smoothedBumps` by
// what the smoothing took off it, along the frame's normal, and keeps the larger relief.
void lowerRegion(const RegionFrame& frame, const FalloffPoints& around, const std::vector<double>& heights,
                 const std::vector<double>& smoothed, vtkPolyData* flattened, vtkPolyData* smoothedBumps,
                 std::vector<double>& pointRelief)
{
    for (const auto& entry : around.weighted) {
        // For a weight of 0.5, a height of 2 and a smoothed height of 1.2, bump is 1 and kept is
        // 0.6. The point drops by 1 in flattened and by 0.4 in smoothedBumps, so flattened plus
        // the relief along the normal meets smoothedBumps.
        const double bump = entry.weight * heights[entry.id];
        const double kept = entry.weight * smoothed[entry.id];
        double p[3];
        if (bump > 1e-9) {
            // Read from the copy, not from the scan, so a shift made by an earlier region is kept.
            flattened->GetPoint(entry.id, p);
            flattened->GetPoints()->SetPoint(entry.id, p[0] - bump * frame.normal[0], p[1] - bump * frame.normal[1],
                                             p[2] - bump * frame.normal[2]);
        }
        const double removed = bump - kept;
        // The difference can be negative: smoothing lifts low points beside a bump, and these move
        // outwards. Hence the test on the absolute value.
        if (std::abs(removed) > 1e-9) {
            smoothedBumps->GetPoint(entry.id, p);
            smoothedBumps->GetPoints()->SetPoint(entry.id, p[0] - removed * frame.normal[0],
                                                 p[1] - removed * frame.normal[1], p[2] - removed * frame.normal[2]);
        }
        pointRelief[entry.id] = std::max(pointRelief[entry.id], kept);
    }
}

// Flattens one region into `flattened` and `smoothedBumps`; false when it has too few points,
// no frame or height field can be fitted, or nothing stands above the field. The scratch marks
// and heights are cleared again either way.
bool flattenOneRegion(const std::vector<vtkIdType>& region, BumpScratch& scratch, vtkPolyData* flattened,
                      vtkPolyData* smoothedBumps, std::vector<double>& pointRelief)
{
    const std::vector<vtkIdType> regionIds = markRegionIds(region, scratch);
    // Clearing goes through the id list, so it costs the region's size and not the scan's. Each
    // return below has to run it.
    const auto clearRegion = [&] {
        for (vtkIdType id : regionIds) {
            scratch.inRegion[id] = 0;
        }
    };
    RegionFrame frame;
    if (regionIds.size() < 3 || !fitRegionFrame(scratch.points, regionIds, scratch.centre, frame)) {
        clearRegion();
        return false;
    }
    const FalloffPoints around = falloffAroundRegion(regionIds, scratch);
    // Heights have not been written yet, so a failure here only has marks to clear.
    if (!fitHeightQuadric(scratch.points, around.ring, frame)) {
        clearRegion();
        return false;
    }
    const double highest = setHeightsAboveField(frame, around, scratch);
    // Stale heights would leak into a later region, whose smoothing also reads neighbours outside
    // its own weighted points and expects 0 there.
    const auto clearHeights = [&] {
        for (const auto& entry : around.weighted) {
            scratch.heights[entry.id] = 0.0;
        }
    };
    if (highest <= 1e-6) {
        clearHeights();
        clearRegion();
        return false;
    }

    const int rounds = smoothingRounds(frame, regionIds, scratch);
    std::vector<vtkIdType> weightedIds;
    weightedIds.reserve(around.weighted.size());
    for (const auto& entry : around.weighted) {
        weightedIds.push_back(entry.id);
    }
    // A copy, because lowerRegion needs the measured and the smoothed heights side by side. Points
    // outside the fall-off stay at 0 and draw the rim of the bump down.
    std::vector<double> smoothed = scratch.heights;
    smoothScalarsOnVertices(*scratch.graph, weightedIds, smoothed, rounds, 0.7);
    lowerRegion(frame, around, scratch.heights, smoothed, flattened, smoothedBumps, pointRelief);
    clearHeights();
    clearRegion();
    return true;
}

} // namespace

vtkSmartPointer<vtkPolyData> flattenBumpRegions(vtkDataSet* scan, const std::vector<std::vector<vtkIdType>>& regions,
                                                double falloffMm, double smoothingCapMm,
                                                std::vector<double>& pointRelief,
                                                vtkSmartPointer<vtkPolyData>& smoothedBumps)
{
    auto* surface = vtkPolyData::SafeDownCast(scan);
    // Tested before any output is written, so these inputs leave the caller's relief and
    // smoothedBumps alone. The cast also yields null for a data set that is not a vtkPolyData.
    if (!surface || regions.empty() || !surface->GetPoints() || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    const vtkIdType count = surface->GetNumberOfPoints();
    pointRelief.assign(static_cast<std::size_t>(count), 0.0);
    auto flattened = vtkSmartPointer<vtkPolyData>::New();
    flattened->DeepCopy(surface);
    smoothedBumps = vtkSmartPointer<vtkPolyData>::New();
    smoothedBumps->DeepCopy(surface);

    const mesh::PointAdjacency graph = mesh::buildPointAdjacency(surface);
    BumpScratch scratch;
    scratch.points = surface->GetPoints();
    scratch.count = count;
    scratch.graph = &graph;
    double bounds[6];
    surface->GetBounds(bounds);
    scratch.centre[0] = 0.5 * (bounds[0] + bounds[1]);
    scratch.centre[1] = 0.5 * (bounds[2] + bounds[3]);
    scratch.centre[2] = 0.5 * (bounds[4] + bounds[5]);
    // Written as a comparison so that a NaN also ends up as 1.
    scratch.falloff = falloffMm > 1.0 ? falloffMm : 1.0;
    scratch.meanEdge = bumpMeanEdgeLength(scratch.points, graph);
    scratch.smoothingCapMm = smoothingCapMm;
    scratch.inRegion.assign(static_cast<std::size_t>(count), 0);
    scratch.heights.assign(static_cast<std::size_t>(count), 0.0);

    bool flattenedAny = false;
    for (const auto& region : regions) {
        // The call stands left of the or; the other way round, the first success would skip the
        // remaining regions.
        flattenedAny = flattenOneRegion(region, scratch, flattened, smoothedBumps, pointRelief) || flattenedAny;
    }

    if (!flattenedAny) {
        smoothedBumps = nullptr;
        return nullptr;
    }
    // SetPoint does not update the modification time, so without this cached bounds and pipeline
    // consumers could keep using the old positions.
    flattened->GetPoints()->Modified();
    smoothedBumps->GetPoints()->Modified();
    return flattened;
}

} // namespace fendral::tools::helmet
