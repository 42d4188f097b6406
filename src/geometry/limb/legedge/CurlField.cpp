/*
 * Turns the segment settings of an open edge into per-point strip data, then bends the strip by
 * adding offsets to a position array. buildCurlField comes first: it takes distances and frames
 * from the band cache, bands and angles from the segment model, and fills arrays that share one
 * index per strip point. applyCurl walks those arrays and looks each point up in tables of the
 * bent profile. Angles are stored as signed shares of the largest one, so an angle change leaves
 * the strip itself untouched. curlProfileOffset integrates the same bending law directly for a
 * single strip position.
 */
#include "geometry/limb/legedge/CurlField.h"

#include <algorithm>
#include <cmath>

namespace fendral::geometry::legedge {

namespace {

// 16 angle steps and 128 length steps, plus one closing entry each. The literals 16.0, 128.0, 15
// and 127 further down depend on these sizes and must change with them.
constexpr int kAngleRows = 17;
constexpr int kColumns = 129;

struct RollTables {
    double cosine[kAngleRows][kColumns];
    double sine[kAngleRows][kColumns];
};

// Each row is a running midpoint sum, so entry k is the integral over the first k / 128 of the
// strip. With a 90 degree curl, row 8 bends towards 45 degrees and row 16 towards the full 90.
void fillTables(RollTables& tables, double curlAngleDegrees)
{
    for (int i = 0; i < kAngleRows; ++i) {
        tables.cosine[i][0] = 0.0;
        tables.sine[i][0] = 0.0;
        const double rowAngle = curlAngleDegrees * M_PI / 180.0 * (i / 16.0);
        for (int k = 1; k < kColumns; ++k) {
            const double theta = rowAngle * smootherstep((k - 0.5) / 128.0);
            tables.cosine[i][k] = tables.cosine[i][k - 1] + std::cos(theta) / 128.0;
            tables.sine[i][k] = tables.sine[i][k - 1] + std::sin(theta) / 128.0;
        }
    }
}

// Reads row + 1 and column + 1 as well, so callers must keep row at 15 or less and column at 127
// or less.
double bilinear(const double (&table)[kAngleRows][kColumns], int row, double rowWeight, int column, double columnWeight)
{
    const double low = table[row][column] * (1.0 - columnWeight) + table[row][column + 1] * columnWeight;
    const double high = table[row + 1][column] * (1.0 - columnWeight) + table[row + 1][column + 1] * columnWeight;
    return low * (1.0 - rowWeight) + high * rowWeight;
}

std::array<float, 3> asFloats(const Vec3& v)
{
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

} // namespace

namespace {

std::vector<double> bandsOf(const CurlSegmentLayout& segments)
{
    std::vector<double> bands;
    for (const CurlSegment& segment : segments.segments)
        bands.push_back(segment.band);
    return bands;
}

// Compares doubles exactly, because the stored values are plain copies of the last build's inputs.
// Angles are left out on purpose: they are the one input that may differ while the strip is
// reused.
bool sameShape(const CurlField& field, const LegEdgeLoop& loop, const CurlSegmentLayout& segments, double taper,
               CurlArcShape shape, int frameBuild)
{
    return field.builtFrameBuild == frameBuild && field.builtPerimeter == loop.perimeter && field.builtTaper == taper &&
           field.builtShape.focus == shape.focus && field.builtShape.peak == shape.peak &&
           field.builtSplits == segments.splitPositions && field.builtBands == bandsOf(segments) &&
           field.arcPositions.size() == field.vertices.size();
}

// The angle of each strip point from the model, as a share of the largest angle.
void fillAngleFractions(const CurlSegmentModel& model, const CurlField& field, CurlVertexParams& params)
{
    params.maxAbsAngle = model.maxAbsAngle();
    params.angleFraction.resize(field.vertices.size());
    for (std::size_t k = 0; k < field.vertices.size(); ++k) {
        const double x = field.arcPositions[k];
        // A negative arc position marks a point whose phase was lost; it has no place along the
        // loop, so it takes the mean angle.
        const double angle = x >= 0.0 ? model.valueAt(x, true) : model.meanAngle();
        // With a largest angle of 60, a point at -30 gets -0.5. The threshold avoids dividing by
        // zero when every segment is flat.
        params.angleFraction[k] = static_cast<float>(params.maxAbsAngle > 1e-9 ? angle / params.maxAbsAngle : 0.0);
    }
}

} // namespace

void buildCurlField(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, const LegEdgeLoop& loop,
                    const std::vector<int>& neighbourSeeds, const LegFrame& frame, const CurlSegmentLayout& segments,
                    double taper, CurlArcShape shape, CurlField& field, CurlVertexParams& params,
                    BandFrameField& frameCache)
{
    CurlSegmentModel model;
    if (mesh.usable() && loop.vertices.size() >= 2)
        model.build(segments, loop.perimeter, taper, shape);
    // Only the angles changed since the last build on this cache: the strip stays, its
    // points take their new angles.
    if (!model.empty() && model.maxBand() > 0.0 && adjacency.ready && !field.vertices.empty() &&
        field.weights.size() == static_cast<std::size_t>(mesh.pointCount)) {
        // The cache must be brought up to date before its build count is compared: a rebuild here
        // raises the count, sameShape then fails, and the strip is built again from the new
        // frames.
        frameCache.ensure(mesh, adjacency, {loop.vertices, true, neighbourSeeds}, frame, model.maxBand());
        if (frameCache.valid() && sameShape(field, loop, segments, taper, shape, frameCache.buildCount())) {
            fillAngleFractions(model, field, params);
            return;
        }
    }
    // Both outputs are cleared before the checks, so an early return leaves no strip points from a
    // former build.
    field = CurlField();
    params = CurlVertexParams();
    if (!mesh.usable() || loop.vertices.size() < 2)
        return;
    if (!(model.perimeter() > 0.0) || model.empty())
        return;
    field.maxBand = params.maxBand = model.maxBand();
    field.weights.assign(static_cast<std::size_t>(mesh.pointCount), 0.0f);
    if (!(field.maxBand > 0.0) || !adjacency.ready)
        return;
    const BandLoopInput bandLoop{loop.vertices, true, neighbourSeeds};
    frameCache.ensure(mesh, adjacency, bandLoop, frame, field.maxBand);
    if (!frameCache.valid() || frameCache.reached.empty() ||
        frameCache.pointNormal.size() != static_cast<std::size_t>(mesh.pointCount))
        return;
    const bool phased = frameCache.pointPhase.size() == static_cast<std::size_t>(mesh.pointCount);
    const std::size_t reached = frameCache.reached.size();
    field.vertices.reserve(reached);
    field.arcPositions.reserve(reached);
    params.stripPosition.reserve(reached);
    params.band.reserve(reached);
    params.offEdge.reserve(reached);
    params.normal.reserve(reached);
    for (const int v : frameCache.reached) {
        const double d = frameCache.distances[v];
        // Points the march did not finish or that received no normal have no usable frame to bend
        // in.
        if (!std::isfinite(d) || length(frameCache.pointNormal[v]) < 0.5)
            continue;
        double band = model.meanBand();
        double arc = -1.0;
        if (phased) {
            const double c = frameCache.pointPhase[v][0], s = frameCache.pointPhase[v][1];
            // Below half length the phase vector gives no dependable direction, and the point
            // keeps the mean band and arc -1.
            if (c * c + s * s > 0.25) {
                double phi = std::atan2(s, c);
                // atan2 answers from -π to π, while arc positions run from 0 up. With perimeter
                // 400 and phase (0, -1), φ goes from -π/2 to 3π/2 and the arc is 300.
                if (phi < 0.0)
                    phi += 2.0 * M_PI;
                arc = model.perimeter() * phi / (2.0 * M_PI);
                band = model.valueAt(arc, false);
            }
        }
        if (!(band > 0.0))
            continue;
        // The weight is 1 on the edge, 0.5 halfway across the band and 0 at the hinge.
        const double w = smootherstep(1.0 - d / band);
        if (!(w > 0.0))
            continue;
        field.weights[v] = static_cast<float>(w);
        // Every skip lies above this point, so the pushes below stay aligned entry for entry.
        field.vertices.push_back(v);
        field.arcPositions.push_back(arc);
        params.stripPosition.push_back(static_cast<float>(std::clamp(band - d, 0.0, band)));
        params.band.push_back(static_cast<float>(band));
        params.offEdge.push_back(asFloats(frameCache.pointOffEdge[v]));
        params.normal.push_back(asFloats(frameCache.pointNormal[v]));
    }
    fillAngleFractions(model, field, params);
    if (!field.vertices.empty()) {
        const double narrowest = model.minPositiveBand() > 1e-6 ? model.minPositiveBand() : field.maxBand;
        // 1.875 is the steepest slope of smootherstep, reached at its middle. The narrowest band
        // gives the largest slope: 0.1875 per mm for a band of 10 mm.
        field.maxWeightSlope = 1.875 / narrowest;
    }
    // These records describe the finished strip for sameShape, so they must be updated together
    // with it. The build count is read after ensure, which may have raised it.
    field.builtSplits = segments.splitPositions;
    field.builtBands = bandsOf(segments);
    field.builtPerimeter = loop.perimeter;
    field.builtTaper = taper;
    field.builtShape = shape;
    field.builtFrameBuild = frameCache.buildCount();
}

void applyCurl(const LegEdgeMeshView& mesh, const CurlField& field, const CurlVertexParams& params,
               double curlAngleDegrees, double* positions)
{
    const std::size_t count = field.vertices.size();
    // The negated comparison also turns away a NaN angle. Empty angleFraction or band arrays are
    // allowed and mean a full share and the largest band.
    if (!mesh.usable() || !positions || !(std::abs(curlAngleDegrees) >= 1e-9) || count == 0 ||
        params.stripPosition.size() != count ||
        (!params.angleFraction.empty() && params.angleFraction.size() != count) ||
        (!params.band.empty() && params.band.size() != count) || params.normal.size() != count ||
        params.offEdge.size() != count || !(params.maxBand > 0.0))
        return;
    // The tables take about 35 kB, kept per thread instead of on the stack; they are refilled on
    // each call because they depend on the angle.
    thread_local RollTables tables;
    fillTables(tables, curlAngleDegrees);
    for (std::size_t k = 0; k < count; ++k) {
        const int v = field.vertices[k];
        if (!mesh.validPoint(v))
            continue;
        const double band = params.band.empty() ? params.maxBand : params.band[k];
        if (!(band > 0.0))
            continue;
        const double strip = params.stripPosition[k];
        const double along = std::clamp(strip / band, 0.0, 1.0);
        const double fraction = params.angleFraction.empty() ? 1.0 : params.angleFraction[k];
        if (fraction == 0.0)
            continue;
        // The tables cover shares from 0 to 1 only. Cosine is even and sine is odd, so a negative
        // share just flips the movement along the normal.
        const double sign = fraction < 0.0 ? -1.0 : 1.0;
        const double rowPosition = std::min(std::abs(fraction), 1.0) * 16.0;
        // A share of 1 gives row position 16; capping the row at 15 leaves a weight of 1, which
        // reads the last row without running past it.
        const int row = std::min(static_cast<int>(std::floor(rowPosition)), 15);
        const double columnPosition = along * 128.0;
        const int column = std::min(static_cast<int>(std::floor(columnPosition)), 127);
        const double x = bilinear(tables.cosine, row, rowPosition - row, column, columnPosition - column);
        const double y = bilinear(tables.sine, row, rowPosition - row, column, columnPosition - column);
        // The flat strip already has the point at this distance from the hinge, so only the
        // difference is added.
        const double alongOffEdge = band * x - strip;
        const double alongNormal = band * y * sign;
        const auto& b = params.offEdge[k];
        const auto& n = params.normal[k];
        // Offsets are added to what the array holds, so a second call on the same array rolls the
        // strip again.
        for (int axis = 0; axis < 3; ++axis)
            positions[3 * v + axis] += b[axis] * alongOffEdge + n[axis] * alongNormal;
    }
}

std::array<double, 2> curlProfileOffset(double angleDegrees, double stripPosition, double band)
{
    if (!(band > 0.0))
        return {stripPosition, 0.0};
    // Positions beyond the band are treated as the edge itself: with band 10, position 12 gives
    // the result for 10.
    const double r = std::min(stripPosition / band, 1.0);
    const double theta = angleDegrees * M_PI / 180.0;
    double along = 0.0, across = 0.0;
    for (int i = 1; i <= 256; ++i) {
        const double t = (i - 0.5) / 256.0 * r;
        along += std::cos(theta * smootherstep(t));
        across += std::sin(theta * smootherstep(t));
    }
    // Each sample stands for r / 256 of the band. With angle 0, band 10 and position 5, r is 0.5
    // and the cosine sum 256, which gives back 5.
    return {band * along * r / 256.0, band * across * r / 256.0};
}

} // namespace fendral::geometry::legedge
