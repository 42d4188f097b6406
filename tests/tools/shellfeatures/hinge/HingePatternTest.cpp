/*
 * Checks the hinge pattern service on synthetic helmet bands, first the layout of cuts and holes
 * and then the mesh cut from it. Most tests take a line from computeAutoHingeLine, pass it with a
 * band and HingeParams to computeLayout or cutMesh, and measure the result with the distance
 * helpers, HingeSurfaceWalk or the boundary loops. The final bool of computeLayout separates the
 * preview, which ends at the rim, from the cutting layout, which runs past it. Positions along the
 * line alternate between a pair of side cuts and one mid cut, and the expected counts and indices
 * follow from that order.
 */
#include "tools/shellfeatures/hinge/HingePattern.h"

#include "ScanCorpus.h"
#include "geometry/shellfeatures/AutoHingeLine.h"
#include "mesh/geom/BoundaryLoops.h"
#include "tools/shellfeatures/hinge/HingeSurfaceWalk.h"
#include "tools/shellfeatures/hinge/HingeTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;
using namespace fendral::tools::shellfeatures;

namespace {

using PatternPointXYZ = std::array<double, 3>;

double patternDistance(const PatternPointXYZ& a, const PatternPointXYZ& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Sums the straight segments between neighbouring points. Starting at index 1 makes an empty cut
// and a single-point cut both come out as 0.
double polylineLengthOf(const std::vector<PatternPointXYZ>& cut)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < cut.size(); ++i) {
        sum += patternDistance(cut[i - 1], cut[i]);
    }
    return sum;
}

// Measures to the nearest mesh point, not to the nearest spot on a triangle, and builds a new
// locator for each call. The mesh must have points, because the id found is used directly to read
// coordinates.
double distanceToNearestPoint(vtkPolyData* mesh, const PatternPointXYZ& p)
{
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double nearest[3];
    mesh->GetPoint(locator->FindClosestPoint(p.data()), nearest);
    return patternDistance({nearest[0], nearest[1], nearest[2]}, p);
}

// The automatic hinge line on the right side of the band, above the ear arch.
struct PatternLine {
    // The band's member initialiser has already run when this body starts, so the line can be
    // computed from it. EXPECT is used because the ASSERT macros return from the function and do
    // not compile in a constructor.
    PatternLine()
    {
        const AutoHingeLine line = computeAutoHingeLine(band, true, 0.0, true, 32.0, 0.0, 0.0);
        EXPECT_TRUE(line.ok);
        start = line.start;
        end = line.end;
    }
    vtkSmartPointer<vtkPolyData> band = test::hingeBand();
    PatternPointXYZ start{};
    PatternPointXYZ end{};
};

} // namespace

TEST(HingePattern, DefaultLayoutAlternatesSideCutsToTheRimAndCentredMidCuts)
{
    PatternLine line;
    const HingePatternService service;
    const HingeLayout layout = service.computeLayout(line.start, line.end, line.band, HingeParams{}, false);
    // Five positions give side, mid, side, mid, side: 2 + 1 + 2 + 1 + 2 = 8 cuts. Each side cut
    // has one hole and each mid cut two, so 6 + 4 = 10 holes. The mid cuts therefore have indices
    // 2 and 5. ASSERT stops the test before the fixed indices below could run past the end.
    ASSERT_EQ(layout.cuts.size(), 8u);
    ASSERT_EQ(layout.holes.size(), 10u);

    const HingeSurfaceWalk surface(line.band);
    for (std::size_t midIndex : {2u, 5u}) {
        const auto& mid = layout.cuts[midIndex];
        EXPECT_EQ(mid.size(), 21u); // ten 1.5 mm steps to either side of the snapped position
        EXPECT_NEAR(polylineLengthOf(mid), 30.0, 0.5);
        for (const auto& p : mid) {
            // Tells a walk that follows the surface from a straight chord, which would sink below
            // the curved band between its ends.
            EXPECT_LT(patternDistance(surface.closestSurfacePoint(p), p), 1e-6);
        }
    }
    // Side cuts cross the band up to the top edge or down to the bottom edge.
    for (std::size_t sideIndex : {0u, 1u, 3u, 4u, 6u, 7u}) {
        const auto& side = layout.cuts[sideIndex];
        ASSERT_GE(side.size(), 2u);
        // The straight end lands on the rim between its points (2 mm apart here).
        EXPECT_LT(surface.rimDistance(side.back()), 1.2) << "cut " << sideIndex;
        // The band's top edge is at z = 70 and its bottom edge peaks at about 35 over the ear, so
        // an end that reached a rim lies just inside one of these limits.
        EXPECT_TRUE(side.back()[2] > 69.0 || side.back()[2] < 36.0) << "cut " << sideIndex;
        EXPECT_GT(polylineLengthOf(side), 5.0);
    }
    // Holes at the inner ends of the side cuts sit 10 mm off the line; normals point outwards.
    EXPECT_NEAR(patternDistance(layout.holes[0].point, line.start), 10.0, 0.5);
    for (const HingeHole& hole : layout.holes) {
        EXPECT_GT(hole.normal[0], 0.5); // the right side of the head faces +x
        // The nested hypot gives the length of the three-component normal, which must be 1.
        EXPECT_NEAR(std::hypot(std::hypot(hole.normal[0], hole.normal[1]), hole.normal[2]), 1.0, 1e-9);
    }
    const auto actors = service.buildPreviewActors(layout, HingeParams{});
    // One actor for each cut and each hole: 8 + 10 = 18.
    EXPECT_EQ(actors.size(), 18u);
}

TEST(HingePattern, CountsOfCutsAndHolesFollowThePositions)
{
    PatternLine line;
    const HingePatternService service;
    // Each row states the parameters and the counts they must give. With two positions the pair of
    // side cuts adds 2 cuts and 2 holes, the mid cut 1 cut and 2 holes, hence 3 and 4. A 2 mm mid
    // cut has only 1 mm on either side of its centre, less than one 1.5 mm step, so it stays a
    // single point and brings no holes.
    const struct {
        const char* name;
        HingeParams params;
        std::size_t cuts;
        std::size_t holes;
    } cases[] = {
        {"one position: two side cuts at the middle", {1, 30.0, 10.0, 2.5}, 2, 2},
        {"two positions: side cuts, then a mid cut", {2, 30.0, 10.0, 2.5}, 3, 4},
        {"short mid cut is a single point without holes", {2, 2.0, 10.0, 2.5}, 3, 2},
        {"no positions", {0, 30.0, 10.0, 2.5}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HingeLayout layout = service.computeLayout(line.start, line.end, line.band, c.params, false);
        EXPECT_EQ(layout.cuts.size(), c.cuts);
        EXPECT_EQ(layout.holes.size(), c.holes);
    }
    const HingeLayout single = service.computeLayout(line.start, line.end, line.band, {1, 30.0, 10.0, 2.5}, false);
    // A single position falls on the middle of the line. This midpoint is taken on the straight
    // chord, slightly beneath the curved surface, so the distance to the hole is only close to 10.
    const PatternPointXYZ middle{0.5 * (line.start[0] + line.end[0]), 0.5 * (line.start[1] + line.end[1]),
                                 0.5 * (line.start[2] + line.end[2])};
    EXPECT_NEAR(patternDistance(single.holes[0].point, middle), 10.0, 0.6);
    const HingeLayout shortMid = service.computeLayout(line.start, line.end, line.band, {2, 2.0, 10.0, 2.5}, false);
    EXPECT_EQ(shortMid.cuts[2].size(), 1u);

    // A line of zero length has no direction to lay cuts across, and a null mesh has no surface to
    // walk on. Both must give an empty layout.
    EXPECT_TRUE(service.computeLayout(line.start, line.start, line.band, HingeParams{}, false).cuts.empty());
    EXPECT_TRUE(service.computeLayout(line.start, line.end, nullptr, HingeParams{}, false).cuts.empty());
}

TEST(HingePattern, NoGapStartsBothSideCutsOnTheLine)
{
    PatternLine line;
    const HingePatternService service;
    // A negative offset must act like zero. Both side cuts then start at the same point instead of
    // crossing over each other.
    for (double offset : {0.0, -4.0}) {
        const HingeLayout layout =
            service.computeLayout(line.start, line.end, line.band, {1, 30.0, offset, 2.5}, false);
        ASSERT_EQ(layout.holes.size(), 2u);
        EXPECT_LT(patternDistance(layout.holes[0].point, layout.holes[1].point), 1e-9);
    }
}

TEST(HingePattern, CutLayoutReachesOneMillimetrePastTheRim)
{
    PatternLine line;
    const HingePatternService service;
    const HingeLayout preview = service.computeLayout(line.start, line.end, line.band, HingeParams{}, false);
    const HingeLayout cut = service.computeLayout(line.start, line.end, line.band, HingeParams{}, true);
    ASSERT_EQ(preview.cuts.size(), cut.cuts.size());
    for (std::size_t i : {0u, 1u}) {
        ASSERT_EQ(preview.cuts[i].size(), cut.cuts[i].size());
        // The last preview point but one serves as the common origin for both end points. If the
        // preview's final segment is 1.4 mm long, the cutting layout's must be 2.4 mm, in the same
        // direction.
        const auto& before = preview.cuts[i][preview.cuts[i].size() - 2];
        EXPECT_NEAR(patternDistance(before, cut.cuts[i].back()) - patternDistance(before, preview.cuts[i].back()), 1.0,
                    1e-6);
    }
}

TEST(HingePattern, CutOpensSlitsAndHolesThroughTheShell)
{
    PatternLine line;
    const HingePatternService service;
    std::vector<int> progress;
    const auto result = service.cutMesh(
        line.start, line.end, line.band, {3, 20.0, 8.0, 2.0}, [&progress](int p) { progress.push_back(p); }, nullptr);
    ASSERT_TRUE(result);
    // The mid cut at the middle of the line is a closed slot: no surface point within 0.5 mm
    // of the line's middle. It adds one boundary loop (with its two holes); the side cuts open
    // the top and bottom edges, which stay two loops because the gap between them holds.
    const HingeLayout layout = service.computeLayout(line.start, line.end, line.band, {3, 20.0, 8.0, 2.0}, true);
    const auto& midCut = layout.cuts[2];
    EXPECT_GT(distanceToNearestPoint(result, midCut[midCut.size() / 2]), 0.5);
    const auto loopsBefore = mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(line.band, false), 3);
    const auto loopsAfter = mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(result, false), 3);
    ASSERT_EQ(loopsBefore.size(), 2u);
    EXPECT_EQ(loopsAfter.size(), 3u);
    // Comparing the summed loop sizes avoids depending on the order in which the loops are
    // returned. The side slits lengthen the two rims and the slot adds its own outline.
    EXPECT_GT(loopsAfter[0].size() + loopsAfter[1].size() + loopsAfter[2].size(),
              loopsBefore[0].size() + loopsBefore[1].size() + 200);

    // Progress must be reported, never step back, and end at 100. A first value of at most 70
    // rules out a cut that only reports when it is nearly done.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i], progress[i - 1]);
    }
    EXPECT_LE(progress.front(), 70);
}

TEST(HingePattern, CancelledOrEmptyCutGivesNoMesh)
{
    PatternLine line;
    const HingePatternService service;
    // The flag is already set when the cut is called, so the outcome does not depend on timing.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(service.cutMesh(line.start, line.end, line.band, HingeParams{}, {}, &cancelled));
    EXPECT_FALSE(service.cutMesh(line.start, line.start, line.band, HingeParams{}, {}, nullptr));
    EXPECT_FALSE(service.cutMesh(line.start, line.end, nullptr, HingeParams{}, {}, nullptr));
}

TEST(HingePattern, ScanLikeBandKeepsTheCutsOnTheSurface)
{
    test::HingeBandShape scan;
    scan.noiseMm = 0.3;
    scan.holeEvery = 211;
    const auto band = test::hingeBand(scan);
    // Passing false picks the left side here, the opposite of PatternLine, which is why the
    // normals below must point towards -x.
    const AutoHingeLine line = computeAutoHingeLine(band, false, 0.0, true, 32.0, 0.0, 0.0);
    ASSERT_TRUE(line.ok);
    const HingePatternService service;
    const HingeLayout layout = service.computeLayout(line.start, line.end, band, HingeParams{}, false);
    ASSERT_EQ(layout.cuts.size(), 8u);
    const HingeSurfaceWalk surface(band);
    for (const auto& cut : layout.cuts) {
        ASSERT_FALSE(cut.empty());
        // Every walked point is a surface point (the straight end point at the rim aside).
        for (std::size_t i = 0; i + 1 < cut.size(); ++i) {
            EXPECT_LT(patternDistance(surface.closestSurfacePoint(cut[i]), cut[i]), 1e-6);
        }
        for (std::size_t i = 1; i < cut.size(); ++i) {
            // The bound is 6.75 mm, so no cut may jump across a hole or to a distant part of the
            // band.
            EXPECT_LE(patternDistance(cut[i - 1], cut[i]), 3.0 + 2.5 * 1.5);
        }
    }
    for (const HingeHole& hole : layout.holes) {
        EXPECT_LT(hole.normal[0], -0.3); // the left side faces -x, noise or not
    }
}

TEST(HingePattern, CutOnAScanLikeBandWithSliversPinchedHolesAndASecondShell)
{
    auto band = test::hingeBand();
    // The defects are added in layers: noise, then slivers, then holes with pinches, then a second
    // shell. Each step works on the mesh left by the one before.
    corpus::addScanNoise(band, 0.2, 0.2, 5);
    const auto slivered = corpus::withSliversAndNeedles(band, 60, 3);
    corpus::HoleLayout holes;
    holes.holeCount = 12;
    holes.ringSteps = 1;
    holes.pinchCount = 2;
    const corpus::PunchedHoles punched = corpus::punchHoles(slivered, holes, 9);
    // Makes sure the input really contains pinched vertices; without them the test would pass
    // without covering that case.
    ASSERT_GT(punched.pinchVertices, 0);
    const auto scan = corpus::twoShells(punched.mesh, corpus::sphere(6.0, 8, 16));

    const AutoHingeLine line = computeAutoHingeLine(scan, true, 0.0, true, 32.0, 0.0, 0.0);
    ASSERT_TRUE(line.ok);
    const HingePatternService service;
    const HingeParams params{3, 20.0, 8.0, 2.0};
    const HingeLayout layout = service.computeLayout(line.start, line.end, scan, params, true);
    ASSERT_EQ(layout.cuts.size(), 5u);
    const auto result = service.cutMesh(line.start, line.end, scan, params, {}, nullptr);
    ASSERT_TRUE(result);
    const auto& midCut = layout.cuts[2];
    EXPECT_GT(distanceToNearestPoint(result, midCut[midCut.size() / 2]), 0.5);
    // The stray shell survives the cut untouched: the result still holds its top point.
    EXPECT_LT(distanceToNearestPoint(result, {0.0, 0.0, 6.0}), 0.5);
}
