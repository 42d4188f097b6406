/*
 * Checks how an open edge of a shell is chosen and then cut into runs for the flange. A selector
 * takes a mesh and regions, and its search fills the ordered loop of point ids and a map from
 * angle to point id. Run extraction needs both results, so the search has to come first. Angles
 * start at +Y and grow towards +X throughout, and a region holds its start angle but not its end
 * angle.
 */
#include "tools/limb/flange/FlangeEdgeSelection.h"

#include "FlangeTestShells.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::flange;
using flangetest::tubeAt;

namespace {

// Besides returning the loop, this checks in every use that an angle map exists exactly when a
// loop was found: one map for a loop, none for an empty result.
std::vector<vtkIdType> selectOn(vtkPolyData* mesh, std::vector<workspace::EdgeRegion> regions = {})
{
    FlangeEdgeSelector selector;
    selector.mesh = mesh;
    selector.regions = std::move(regions);
    selector.selectLoop();
    EXPECT_EQ(selector.angleMaps.size(), selector.loopPointIds.empty() ? 0u : 1u);
    return selector.loopPointIds;
}

// Only red varies through the parameters; green and blue start at 0, so blended colours are easy
// to work out by hand.
workspace::EdgeRegion region(double start, double end, double extension = 6.0, int red = 255)
{
    workspace::EdgeRegion r;
    r.startDeg = start;
    r.endDeg = end;
    r.extensionLengthMm = extension;
    r.red = red;
    r.green = 0;
    r.blue = 0;
    return r;
}

// Returns the whole selector, for tests that need the angle map as well or want to change the loop
// and build the map again.
FlangeEdgeSelector selectedTube(vtkPolyData* tube, std::vector<workspace::EdgeRegion> regions = {})
{
    FlangeEdgeSelector selector;
    selector.mesh = tube;
    selector.regions = std::move(regions);
    selector.selectLoop();
    return selector;
}

} // namespace

TEST(FlangeEdgeSelection, TheTopMostOpenEdgeOfATubeIsSelectedWithEveryRimPoint)
{
    vtkSmartPointer<vtkPolyData> tube = tubeAt(40.0, 120.0, 25, 64);
    const std::vector<vtkIdType> loop = selectOn(tube);
    ASSERT_EQ(loop.size(), 64u);
    for (vtkIdType id : loop) {
        EXPECT_DOUBLE_EQ(tube->GetPoint(id)[2], 120.0);
    }
    // In order around the rim: neighbours are one segment apart.
    for (std::size_t i = 0; i < loop.size(); ++i) {
        // Two buffers of its own are needed, because the pointer form of GetPoint may reuse its
        // memory on the second call.
        double a[3];
        double b[3];
        tube->GetPoint(loop[i], a);
        // The modulo also compares the last point with the first, so the loop must close. Each
        // step is the chord 2 x 40 x sin(pi / 64), about 3.93; a skipped or swapped point would
        // give a longer one.
        tube->GetPoint(loop[(i + 1) % loop.size()], b);
        EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1]), 2.0 * 40.0 * std::sin(M_PI / 64), 1e-9);
    }
}

TEST(FlangeEdgeSelection, ScanLikeShellWithJaggedRimAndHolesNearItSelectsTheRim)
{
    // Several seeds, so that the result does not hang on one lucky pattern of noise and holes; the
    // seed is printed on failure.
    for (std::uint32_t seed : {3u, 11u, 29u}) {
        vtkSmartPointer<vtkPolyData> limb = flangetest::scanLikeLimb(1.5, seed);
        const std::vector<vtkIdType> loop = selectOn(limb);
        ASSERT_GE(loop.size(), 100u) << seed;
        for (vtkIdType id : loop) {
            // Both limits work together: the count rules out a small hole border, the height a
            // loop further down the shell.
            EXPECT_GT(limb->GetPoint(id)[2], 146.0) << seed;
        }
    }
}

TEST(FlangeEdgeSelection, AmongSeveralShellsTheHighestRimWinsAndTheFirstRegionLeansTheSearch)
{
    vtkSmartPointer<vtkPolyData> low = tubeAt(30.0, 100.0, 20, 48, -60.0);
    vtkSmartPointer<vtkPolyData> high = tubeAt(30.0, 140.0, 20, 48, 60.0);
    vtkSmartPointer<vtkPolyData> both = corpus::twoShells(low, high);
    // The tubes stand at x = -60 and x = 60 with a radius of 30, so the sign of x alone tells
    // which shell a point belongs to.
    for (vtkIdType id : selectOn(both)) {
        EXPECT_GT(both->GetPoint(id)[0], 0.0);
        EXPECT_DOUBLE_EQ(both->GetPoint(id)[2], 140.0);
    }

    vtkSmartPointer<vtkPolyData> twins =
        corpus::twoShells(tubeAt(30.0, 100.0, 20, 48, -60.0), tubeAt(30.0, 100.0, 20, 48, 60.0));
    // 0 degrees is +Y and angles grow towards +X: 45..135 faces +X, 225..315 faces -X.
    const std::vector<vtkIdType> east = selectOn(twins, {region(45.0, 135.0)});
    const std::vector<vtkIdType> west = selectOn(twins, {region(225.0, 315.0)});
    // Equal sizes are asserted first, because the loop reads both lists with one index.
    ASSERT_EQ(east.size(), 48u);
    ASSERT_EQ(west.size(), 48u);
    for (std::size_t i = 0; i < east.size(); ++i) {
        EXPECT_GT(twins->GetPoint(east[i])[0], 0.0);
        EXPECT_LT(twins->GetPoint(west[i])[0], 0.0);
    }
}

TEST(FlangeEdgeSelection, AClosedModelHasNoLoop)
{
    EXPECT_TRUE(selectOn(corpus::sphere(30.0, 16, 32)).empty());
    // A mesh without any points must end the same way as a closed one, with an empty loop.
    EXPECT_TRUE(selectOn(vtkSmartPointer<vtkPolyData>::New()).empty());
}

TEST(FlangeEdgeSelection, AngleMapFollowsThePieChartAndSeparatesEqualAngles)
{
    vtkSmartPointer<vtkPolyData> tube = tubeAt(40.0, 120.0, 5, 8);
    FlangeEdgeSelector selector = selectedTube(tube);
    ASSERT_EQ(selector.angleMaps.size(), 1u);
    for (const auto& [angle, id] : selector.angleMaps.front()) {
        const double* p = tube->GetPoint(id);
        // The arguments are x, y and not the usual y, x, which puts 0 at +Y. The point (-40, 0)
        // gives -90 and becomes 270 after adding a full turn.
        double expected = std::atan2(p[0], p[1]) * 180.0 / M_PI;
        expected += expected < 0.0 ? 360.0 : 0.0;
        EXPECT_NEAR(angle, expected, 1e-9);
    }
    // Two loop entries at one place (the same id twice) get keys 1e-4 degrees apart.
    selector.loopPointIds.push_back(selector.loopPointIds.front());
    // The map is rebuilt from the changed loop. With equal keys the second entry would be lost, so
    // it is shifted: 8 rim points plus the repeated one give 9 entries.
    selector.buildAngleMap();
    const auto& map = selector.angleMaps.front();
    ASSERT_EQ(map.size(), 9u);
    int twins = 0;
    // Starts at the second entry, since each key is compared with the one before it. The other
    // neighbours are about 45 degrees apart, so just one gap can match.
    for (auto it = std::next(map.begin()); it != map.end(); ++it) {
        if (std::abs(it->first - std::prev(it)->first - 1e-4) < 1e-9) {
            ++twins;
        }
    }
    EXPECT_EQ(twins, 1);
}

TEST(FlangeEdgeSelection, RegionContainsFollowsSpansAndWraps)
{
    struct Case {
        double start, end, angle;
        bool inside;
    };
    // Starts are inclusive and ends exclusive: 90..180 holds 90 but not 180. When the start is
    // larger than the end the span runs through 0, so 300..60 holds 330 and 10 but not 200. Angles
    // outside 0..360 are brought round first: -90..0 acts as 270..360 and holds 300, and 390 acts
    // as 30, the start of 30..90.
    const Case cases[] = {
        {0, 360, 123, true},     {10, 369.9999999, 5, true}, {300, 60, 330, true}, {300, 60, 10, true},
        {300, 60, 60, false},    {300, 60, 200, false},      {90, 180, 90, true},  {90, 180, 180, false},
        {270, 360, 359.9, true}, {270, 360, 0, false},       {-90, 0, 300, true},  {30, 90, 390, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(regionContains(region(c.start, c.end), c.angle), c.inside)
            << c.start << ".." << c.end << " at " << c.angle;
    }
}

TEST(FlangeRunExtraction, WithoutRegionsOneClosedRunCoversTheLoop)
{
    vtkSmartPointer<vtkPolyData> tube = tubeAt(40.0, 120.0, 25, 64);
    FlangeEdgeSelector selector = selectedTube(tube);
    const std::vector<RunExtraction> runs = extractRuns(tube, selector.loopPointIds, selector.angleMaps, {});
    ASSERT_EQ(runs.size(), 1u);
    const RunExtraction& run = runs.front();
    EXPECT_TRUE(run.closedLoop);
    EXPECT_FALSE(run.transition);
    EXPECT_FALSE(run.taperStart);
    EXPECT_FALSE(run.taperEnd);
    EXPECT_EQ(run.color, (std::array<std::uint8_t, 3>{{80, 160, 255}}));
    ASSERT_EQ(run.points.size(), 64u);
    ASSERT_EQ(run.normals.size(), 64u);
    // Walked so that normal x tangent leaves the shell: up, out of the top rim.
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero
        // at i = 0.
        const Vec3& a = run.points[(i + run.points.size() - 1) % run.points.size()];
        const Vec3& b = run.points[(i + 1) % run.points.size()];
        const Vec3 t{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Vec3& n = run.normals[i];
        // This is the z part of normal x tangent. At (40, 0) with normal (1, 0) and a
        // counter-clockwise tangent (0, 1) it is 1, so up; the opposite walking direction would
        // give -1.
        EXPECT_GT(n[0] * t[1] - n[1] * t[0], 0.0);
        // For a unit normal pointing straight out this product is the radius, 40. The margin of 2
        // allows a tilt of about 18 degrees.
        EXPECT_NEAR(n[0] * run.points[i][0] + n[1] * run.points[i][1], 40.0, 2.0) << "outward normal";
    }
}

TEST(FlangeRunExtraction, AFullCircleRegionGivesOneClosedRunWithItsSettings)
{
    vtkSmartPointer<vtkPolyData> tube = tubeAt(40.0, 120.0, 25, 64);
    // The span is short of a full turn by only 0.0000005 degrees and must still count as the full
    // circle, or the run would be open with a gap to fill.
    workspace::EdgeRegion whole = region(0.0, 359.9999995, 9.5, 200);
    whole.flareAngleDeg = 12.0;
    whole.fillTransition = true;
    FlangeEdgeSelector selector = selectedTube(tube, {whole});
    const std::vector<RunExtraction> runs = extractRuns(tube, selector.loopPointIds, selector.angleMaps, {whole});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].closedLoop);
    EXPECT_EQ(runs[0].regionIndex, 0);
    EXPECT_DOUBLE_EQ(runs[0].extensionLength, 9.5);
    EXPECT_DOUBLE_EQ(runs[0].flareAngle, 12.0);
    EXPECT_TRUE(runs[0].fillTransition);
    // A closed run does not make its bending curve periodic; that flag is separate.
    EXPECT_FALSE(runs[0].bendingCurve.periodic);
    EXPECT_EQ(runs[0].color[0], 200);
}

TEST(FlangeRunExtraction, GapsBetweenRegionsBecomeBlendedTransitions)
{
    // With 72 segments the rim points are 5 degrees apart, so a region of 90 degrees with its end
    // left out holds 90 / 5 = 18 points.
    vtkSmartPointer<vtkPolyData> tube = tubeAt(40.0, 120.0, 25, 72);
    workspace::EdgeRegion a = region(0.0, 90.0, 4.0, 200);
    workspace::EdgeRegion b = region(180.0, 270.0, 10.0, 100);
    b.blue = 50;
    const std::vector<workspace::EdgeRegion> regions{a, b};
    FlangeEdgeSelector selector = selectedTube(tube, regions);
    const std::vector<RunExtraction> runs = extractRuns(tube, selector.loopPointIds, selector.angleMaps, regions);
    ASSERT_EQ(runs.size(), 4u);
    int regionRuns = 0;
    for (const RunExtraction& run : runs) {
        EXPECT_FALSE(run.closedLoop);
        if (!run.transition) {
            ++regionRuns;
            // Transitions start and end on the region's own end points: no fading.
            EXPECT_FALSE(run.taperStart);
            EXPECT_FALSE(run.taperEnd);
            EXPECT_EQ(run.points.size(), 18u);
            continue;
        }
        EXPECT_EQ(run.regionIndex, -1);
        EXPECT_TRUE(run.fillTransition);
        // The mean of the two neighbours: red (200 + 100) / 2 = 150, blue (0 + 50) / 2 = 25.
        EXPECT_EQ(run.color, (std::array<std::uint8_t, 3>{{150, 0, 25}}));
        ASSERT_TRUE(run.fields[2]);
        const double from = run.fields[2](0.0);
        const double to = run.fields[2](1.0);
        // Either direction is accepted, since one gap leads from the 4 mm region to the 10 mm one
        // and the other leads back.
        EXPECT_TRUE((from == 4.0 && to == 10.0) || (from == 10.0 && to == 4.0));
        EXPECT_DOUBLE_EQ(run.fields[2](0.5), 7.0);
        EXPECT_DOUBLE_EQ(run.extensionLength, 7.0);
        // The blend is a smoothstep, 3t^2 - 2t^3, not a straight line. At t = 0.25 it is 0.1875 -
        // 0.03125 = 0.15625, so going from 4 to 10 the length is 4.9375 there.
        EXPECT_NEAR(run.fields[2](0.25), from + (to - from) * 0.15625, 1e-12);
    }
    EXPECT_EQ(regionRuns, 2);
}

TEST(FlangeRunExtraction, ARegionWrappingThroughZeroStaysOneRunAndTinyRegionsGiveNone)
{
    vtkSmartPointer<vtkPolyData> tube = tubeAt(40.0, 120.0, 25, 72);
    const std::vector<workspace::EdgeRegion> wrapping{region(300.0, 60.0)};
    FlangeEdgeSelector selector = selectedTube(tube, wrapping);
    std::vector<RunExtraction> runs = extractRuns(tube, selector.loopPointIds, selector.angleMaps, wrapping);
    ASSERT_EQ(runs.size(), 2u);
    // The order of region run and transition is not taken for granted; the flag tells them apart.
    const RunExtraction& own = runs[0].transition ? runs[1] : runs[0];
    // From 300 through 0 to 60 is 120 degrees, and 120 / 5 = 24 points. A split at 0 would leave
    // 12 in each half.
    EXPECT_EQ(own.points.size(), 24u);
    for (const Vec3& p : own.points) {
        double angle = std::atan2(p[0], p[1]) * 180.0 / M_PI;
        angle += angle < 0.0 ? 360.0 : 0.0;
        EXPECT_TRUE(angle >= 300.0 - 1e-9 || angle < 60.0) << angle;
    }

    // A region over a single rim point yields no run of its own; without an angle map no
    // point has a region and nothing is extracted.
    const std::vector<workspace::EdgeRegion> tiny{region(0.0, 180.0), region(181.0, 190.0)};
    selector = selectedTube(tube, tiny);
    runs = extractRuns(tube, selector.loopPointIds, selector.angleMaps, tiny);
    for (const RunExtraction& run : runs) {
        EXPECT_NE(run.regionIndex, 1);
    }
    EXPECT_TRUE(extractRuns(tube, selector.loopPointIds, {}, tiny).empty());
}
