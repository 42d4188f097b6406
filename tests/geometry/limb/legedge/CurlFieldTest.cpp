/*
 * Curls the open rim of synthetic shells and compares the result with values found independently,
 * by fine numeric integration or plane geometry. A surface is first reduced to arrays, open loops,
 * adjacency and a leg frame; buildCurlField turns these and a segment layout into a field and
 * vertex parameters, and applyCurl then moves a copy of the positions. The BandFrameField cache is
 * handed in from outside, so its buildCount shows across several calls whether the band was
 * computed again. The march that measures distance from the edge is also tested alone on a flat
 * sheet.
 */
#include "geometry/limb/legedge/CurlField.h"

#include "LegEdgeTestShells.h"
#include "ScanCorpus.h"
#include "geometry/limb/legedge/BandFrameField.h"
#include "geometry/limb/legedge/LegEdgeAdjacency.h"
#include "geometry/limb/legedge/OpenEdgeLoops.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::legedge;
using legedgetest::MeshArrays;

namespace {

// A leg shell with its analysis, as the handler holds it.
struct AnalysedShell {
    MeshArrays mesh;
    std::vector<LegEdgeLoop> loops;
    LegEdgeAdjacency adjacency;
    LegFrame frame;

    // The surface is copied into plain arrays, so later edits go to mesh.positions. Without an
    // open edge the frame keeps its defaults, and curled() must not be called because it reads
    // loops[0].
    explicit AnalysedShell(vtkPolyData* surface)
        : mesh(surface)
    {
        loops = findOpenEdgeLoops(mesh.view());
        buildAdjacency(adjacency, mesh.view());
        if (!loops.empty())
            frame = computeLegFrame(mesh.view(), loops[0].vertices);
    }

    // The curled positions of one whole-edge segment.
    std::vector<double> curled(double angle, double band, BandFrameField& cache, CurlField* fieldOut = nullptr)
    {
        CurlField field;
        CurlVertexParams params;
        // No split positions and a single angle and band pair mean one segment that covers the
        // whole edge.
        buildCurlField(mesh.view(), adjacency, loops[0], {}, frame, {{}, {{angle, band}}}, 12.0, {}, field, params,
                       cache);
        // applyCurl works in place, so it gets a copy. The mesh keeps its rest shape and repeated
        // calls do not add up.
        std::vector<double> positions = mesh.positions;
        applyCurl(mesh.view(), field, params, params.maxAbsAngle, positions.data());
        if (fieldOut)
            *fieldOut = field;
        return positions;
    }
};

// ∫₀¹ cos and sin of angle × smootherstep(t), finely sampled.
std::array<double, 2> rolledEnd(double angleDegrees)
{
    // Midpoint rule with step 1/200000 for a strip of length 1: x runs along the unrolled strip
    // and y out of it. Multiplying by the band gives millimetres; an angle of 0 would give (1, 0).
    const int samples = 200000;
    double x = 0.0, y = 0.0;
    for (int i = 0; i < samples; ++i) {
        const double theta = angleDegrees * M_PI / 180.0 * smootherstep((i + 0.5) / samples);
        x += std::cos(theta) / samples;
        y += std::sin(theta) / samples;
    }
    return {x, y};
}

// Worst relative error of the march from the border of a flat 80 mm square, over the points
// at least 5 mm inside it (the exact distance is the one to the nearest side).
double worstFlatSheetError(double tangentialNoise)
{
    vtkSmartPointer<vtkPolyData> sheet = corpus::flatGrid(80, 1.0);
    if (tangentialNoise > 0.0)
        corpus::addScanNoise(sheet, tangentialNoise, 0.0, 3);
    AnalysedShell shell(sheet);
    EXPECT_EQ(shell.loops.size(), 1u);
    std::vector<double> distances;
    std::vector<int> reached;
    // The march stops at 25 mm. distances is indexed by vertex, while reached lists vertex ids in
    // the order they were accepted, which the loop below relies on.
    geodesicDistanceFromLoop(shell.adjacency, {shell.loops[0].vertices, true, {}}, 25.0, distances, reached);
    int checked = 0;
    double worst = 0.0;
    for (std::size_t i = 0; i < reached.size(); ++i) {
        const int v = reached[i];
        if (i > 0)
            EXPECT_LE(distances[reached[i - 1]], distances[v]) << "accepted by increasing distance";
        const double x = shell.mesh.positions[3 * v], y = shell.mesh.positions[3 * v + 1];
        // The sheet is centred on the origin, so its sides lie at ±40. The point (30, 5) is 10 mm
        // from the side x = 40 and 35 mm from y = 40, which gives 10.
        const double exact = std::min(40.0 - std::abs(x), 40.0 - std::abs(y));
        // The error is divided by the exact distance, which is 0 on the border, so points near it
        // would dominate or divide by zero.
        if (exact < 5.0)
            continue;
        worst = std::max(worst, std::abs(distances[v] - exact) / exact);
        ++checked;
    }
    // Guards against a march that stops early and passes with hardly a point compared. On the
    // regular 81 × 81 grid about 4200 points lie between 5 and 25 mm from the border.
    EXPECT_GT(checked, 2000);
    // The vectors still hold the first march, so the size check also shows that they are refilled
    // and not appended to.
    geodesicDistanceFromLoop(shell.adjacency, {shell.loops[0].vertices, true, {}}, 0.0, distances, reached);
    EXPECT_EQ(reached.size(), shell.loops[0].vertices.size()) << "a zero march reaches only the edge";
    return worst;
}

} // namespace

TEST(BandFrameField, FastMarchingOnAFlatStripIsTheStraightDistance)
{
    EXPECT_LT(worstFlatSheetError(0.0), 0.01);
    // Irregular sampling: a first-order march errs by a fraction of an edge.
    EXPECT_LT(worstFlatSheetError(0.25), 0.05);
}

TEST(BandFrameField, CacheHoldsWhileOnlyAnglesChange)
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 40;
    shellShape.length = 40.0;
    AnalysedShell shell(legedgetest::legShell(shellShape));
    BandFrameField cache;
    // Three angles with one band on unmoved geometry: the first call builds and the next two must
    // reuse, which leaves the count at 1.
    shell.curled(10.0, 12.0, cache);
    shell.curled(30.0, 12.0, cache);
    shell.curled(-5.0, 12.0, cache);
    EXPECT_EQ(cache.buildCount(), 1);
    shell.curled(30.0, 14.0, cache);
    EXPECT_EQ(cache.buildCount(), 2) << "a new band rebuilds";
    // Shifts the x of one rim point by 0.01 mm. Loops, adjacency and frame stay as computed
    // before, so the cache can notice the change only through the coordinates themselves.
    shell.mesh.positions[3 * shell.loops[0].vertices[5]] += 0.01;
    shell.curled(30.0, 14.0, cache);
    EXPECT_EQ(cache.buildCount(), 3) << "a moved edge point rebuilds";
    // The key must depend on the order of the loop's vertices as well as on which they are:
    // swapping two neighbours keeps the same set but describes a different path.
    BandLoopInput reordered{shell.loops[0].vertices, true, {}};
    const std::uint64_t before = loopKey(shell.mesh.view(), reordered);
    std::swap(reordered.vertices[1], reordered.vertices[2]);
    EXPECT_NE(loopKey(shell.mesh.view(), reordered), before);
}

TEST(CurlField, NinetyDegreesRollsTheEdgeOutwardAndKeepsTheStripLength)
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 60;
    shellShape.length = 60.0;
    AnalysedShell shell(legedgetest::legShell(shellShape));
    BandFrameField cache;
    const double band = 12.0;
    CurlField field;
    const std::vector<double> after = shell.curled(90.0, band, cache, &field);
    // For this roll x is the share of the band that still runs along z, and y the share that has
    // turned outward.
    const auto [x, y] = rolledEnd(90.0);
    // Column at angle 0: points (40, 0, z), rim at z = 60.
    const int rim = shellShape.rings * shellShape.sides;
    // The strip starts to roll at z = 60 - 12 = 48 on radius 40, so its end lands at radius 40 +
    // 12y and height 48 + 12x. The tolerance is 0.024 mm.
    EXPECT_NEAR(after[3 * rim + 0], 40.0 + band * y, 2e-3 * band);
    EXPECT_NEAR(after[3 * rim + 2], 60.0 - band + band * x, 2e-3 * band);
    EXPECT_NEAR(after[3 * rim + 1], 0.0, 0.01 * band) << "the fan's tilt of the rim normal only";
    // Sums the column over its last 20 rings, 1 mm apart: the 12 mm band and 8 mm of unmoved wall
    // below it. The rest length is 20 mm and may change by 0.1 mm. The rest column lies in y = 0,
    // so y enters only the curled sum.
    double before = 0.0, now = 0.0;
    for (int r = shellShape.rings - 20; r < shellShape.rings; ++r) {
        const int a = r * shellShape.sides, b = (r + 1) * shellShape.sides;
        before += std::hypot(shell.mesh.positions[3 * b] - shell.mesh.positions[3 * a],
                             shell.mesh.positions[3 * b + 2] - shell.mesh.positions[3 * a + 2]);
        now += std::hypot(after[3 * b] - after[3 * a], after[3 * b + 1] - after[3 * a + 1],
                          after[3 * b + 2] - after[3 * a + 2]);
    }
    EXPECT_NEAR(now, before, 0.005 * before);
    // Ring 48 lies exactly 12 mm below the rim. Its weight must be exactly zero and its x
    // unchanged to the last bit, otherwise a step would appear where the band meets the wall.
    const int hinge = (shellShape.rings - 12) * shellShape.sides;
    EXPECT_EQ(field.weights[hinge], 0.0f) << "the inner border of the band does not move";
    EXPECT_EQ(after[3 * hinge], shell.mesh.positions[3 * hinge]);

    const std::vector<double> inwards = shell.curled(-30.0, band, cache);
    EXPECT_LT(inwards[3 * rim], 40.0 - 1.0) << "a negative angle curls towards the axis";
    // This call overwrites the field of the 90° roll, so the empty vertex list below belongs to
    // the zero band.
    const std::vector<double> flat = shell.curled(30.0, 0.0, cache, &field);
    EXPECT_EQ(flat, shell.mesh.positions) << "no band, nothing moves";
    EXPECT_TRUE(field.vertices.empty());
}

TEST(CurlField, ProfileOffsetMatchesTheRoll)
{
    const auto [x, y] = rolledEnd(60.0);
    // The arguments are the angle, the distance from the start of the band and the band width. A
    // distance equal to the band gives the rolled end, and at angle 0 the offset is that distance
    // straight on, here 5 of 12 mm.
    const auto offset = curlProfileOffset(60.0, 12.0, 12.0);
    EXPECT_NEAR(offset[0], 12.0 * x, 1e-4);
    EXPECT_NEAR(offset[1], 12.0 * y, 1e-4);
    const auto straight = curlProfileOffset(0.0, 5.0, 12.0);
    EXPECT_NEAR(straight[0], 5.0, 1e-12);
    EXPECT_NEAR(straight[1], 0.0, 1e-12);
}

TEST(CurlField, AnAngleOnlyChangeGivesWhatAFreshBuildGives)
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 30;
    shellShape.length = 30.0;
    AnalysedShell shell(legedgetest::legShell(shellShape));
    const double p = shell.loops[0].perimeter;
    // Two segments split at 10 % and 60 % of the perimeter, the second running on through the
    // loop's start. Only its angle is a parameter, so both layouts share splits and bands.
    const auto specWith = [&](double second) {
        return CurlSegmentLayout{{0.1 * p, 0.6 * p}, {{20.0, 8.0}, {second, 12.0}}};
    };
    BandFrameField kept;
    CurlField field;
    CurlVertexParams params;
    buildCurlField(shell.mesh.view(), shell.adjacency, shell.loops[0], {}, shell.frame, specWith(35.0), 12.0,
                   {0.6, 0.3}, field, params, kept);
    // Writes into the field and parameters already filled for 35°, so anything left over from that
    // angle would show against the fresh build below.
    buildCurlField(shell.mesh.view(), shell.adjacency, shell.loops[0], {}, shell.frame, specWith(-50.0), 12.0,
                   {0.6, 0.3}, field, params, kept);
    BandFrameField fresh;
    CurlField freshField;
    CurlVertexParams freshParams;
    buildCurlField(shell.mesh.view(), shell.adjacency, shell.loops[0], {}, shell.frame, specWith(-50.0), 12.0,
                   {0.6, 0.3}, freshField, freshParams, fresh);
    // One build for two calls proves that the second took the angle-only path; without this the
    // comparisons could pass on a full rebuild. They are exact, with no tolerance.
    EXPECT_EQ(kept.buildCount(), 1);
    EXPECT_EQ(field.vertices, freshField.vertices);
    EXPECT_EQ(params.angleFraction, freshParams.angleFraction);
    EXPECT_EQ(params.stripPosition, freshParams.stripPosition);
    // The largest angle is taken by size, so -50 counts as 50 and replaces the 35 of the first
    // call.
    EXPECT_EQ(params.maxAbsAngle, 50.0);
    // A band change is no angle-only change.
    buildCurlField(shell.mesh.view(), shell.adjacency, shell.loops[0], {}, shell.frame,
                   CurlSegmentLayout{{0.1 * p, 0.6 * p}, {{20.0, 8.0}, {-50.0, 6.0}}}, 12.0, {0.6, 0.3}, field, params,
                   kept);
    // Halving the second band from 12 to 6 mm must drop vertices; a field kept from the earlier
    // band would have the same size.
    EXPECT_LT(field.vertices.size(), freshField.vertices.size());
}
