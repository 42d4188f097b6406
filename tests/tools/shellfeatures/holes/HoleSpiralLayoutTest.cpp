/*
 * Tests a sphere fit and the spiral hole layout built on it by checking results against properties
 * measured independently, not against stored hole lists. Seeded or formula-made sample clouds
 * exercise the fit directly, while domes, a scan-like helmet, a flat plate and a thin band
 * exercise the layout. A shared checker measures each hole's clearance to open edges and obstacle
 * points and compares its radius with the limits derived from the same parameters. Region tests
 * also run the general layout entry point and expect its holes to match the spirals laid out one
 * region at a time. The last test repeats whole-shell and region layouts under several threading
 * backends.
 */
#include "tools/shellfeatures/holes/HoleSpiralLayout.h"

#include "HoleTestShells.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleLayoutSurface.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::shellfeatures;

namespace {

constexpr double kSpiralTestPi = 3.14159265358979323846;

// Selects pattern mode 1 and leaves the other parameters at their defaults. The region tests rely
// on this mode: they compare computeHoleLayout, which is given these parameters, with direct calls
// to layoutSpiralHoles.
HsdHoleParams spiralParams()
{
    HsdHoleParams params;
    params.patternMode = 1;
    return params;
}

// Normalising three independent Gaussian values gives directions spread evenly over the sphere,
// and the absolute value folds them onto the upper half. The fixed seed repeats the same cloud on
// each run with a given standard library.
std::vector<core::Vec3> spiralSphereSamples(const core::Vec3& centre, double radius, int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<core::Vec3> samples;
    for (int i = 0; i < count; ++i) {
        const core::Vec3 d = core::normalized({gauss(random), gauss(random), std::abs(gauss(random))});
        samples.push_back(centre + radius * d);
    }
    return samples;
}

// Checks what every spiral layout guarantees, against exact distances. Obstacles farther than
// the obstacle grid reaches (at least half the falloff) may be missed by the radius law.
void expectSpiralGuarantees(vtkPolyData* mesh, const std::vector<PatternPoint>& holes, const HsdHoleParams& params,
                            const std::vector<core::Vec3>& obstacles)
{
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const double obstacleReach = std::max({limits.falloff / 2.0, limits.pitch, limits.eligibleClearance()});
    EXPECT_EQ(test::bridgeViolation(holes, limits.gap), "");
    const auto edges = test::openEdgeSegments(mesh);
    for (const PatternPoint& hole : holes) {
        const core::Vec3 centre = test::holeCentre(hole);
        const double edgeClearance = test::distanceToSegments(centre, edges);
        const double obstacleClearance = test::distanceToPoints(centre, obstacles);
        ASSERT_GE(std::min(edgeClearance, obstacleClearance), limits.eligibleClearance() - 1e-9);
        ASSERT_GE(hole.radius, limits.rMin);
        // An obstacle beyond the reach is left out of the radius bound, but not out of the minimum
        // clearance checked above. If the reach were 20, an edge at 40 and an obstacle at 30 would
        // be judged at 40, while an obstacle at 12 would be judged at 12.
        const double seenClearance =
            obstacleClearance < obstacleReach ? std::min(edgeClearance, obstacleClearance) : edgeClearance;
        ASSERT_LE(hole.radius, limits.radiusAt(seenClearance) + 1e-9);
        ASSERT_NEAR(core::length(core::Vec3{hole.normal[0], hole.normal[1], hole.normal[2]}), 1.0, 1e-9);
    }
}

} // namespace

// The samples cover only the upper half, so their mean lies about half a radius, 42.5, above the
// true centre. A result that merely averaged the samples would miss the 1e-6 tolerance by far,
// which makes this a test of the real fit.
TEST(HoleSphereFit, FindsTheSphereThroughSamplesFarFromTheOrigin)
{
    const core::Vec3 centre{1000.0, -500.0, 300.0};
    const auto fit = fitHoleSphere(spiralSphereSamples(centre, 85.0, 400, 3u));
    ASSERT_TRUE(fit);
    EXPECT_FALSE(fit->fromCentroid);
    EXPECT_NEAR(core::distance(fit->centre, centre), 0.0, 1e-6);
    EXPECT_NEAR(fit->radius, 85.0, 1e-6);
}

TEST(HoleSphereFit, FallsBackToTheCentroidOnAShellFarFromRound)
{
    // A long flat slab: the best sphere strays far more than 15 % from the samples.
    std::vector<core::Vec3> samples;
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 5; ++j) {
            // The slab spans 390 by 12, and the last coordinate ripples between 0 and 0.08. The
            // ripple matters: without it the samples would be coplanar, and coplanar samples are
            // expected to give no fit at all instead of the centroid fallback.
            samples.push_back({10.0 * i, 3.0 * j, 0.02 * ((i * 7 + j * 3) % 5)});
        }
    }
    const auto fit = fitHoleSphere(samples);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->fromCentroid);
    core::Vec3 mean{0.0, 0.0, 0.0};
    for (const core::Vec3& s : samples) {
        mean = mean + s;
    }
    mean = mean * (1.0 / samples.size());
    EXPECT_NEAR(core::distance(fit->centre, mean), 0.0, 1e-9);
    // In the fallback the radius is the mean distance of the samples from their centroid, so it is
    // recomputed here the plain way.
    double meanDistance = 0.0;
    for (const core::Vec3& s : samples) {
        meanDistance += core::distance(s, mean);
    }
    EXPECT_NEAR(fit->radius, meanDistance / samples.size(), 1e-9);
}

// Pins the smallest accepted sample count from both sides: seven samples are refused and eight are
// enough, with the same seed and radius.
TEST(HoleSphereFit, RefusesTooFewSamplesAndPlanarOnes)
{
    EXPECT_FALSE(fitHoleSphere(spiralSphereSamples({0.0, 0.0, 0.0}, 50.0, 7, 1u)));
    EXPECT_TRUE(fitHoleSphere(spiralSphereSamples({0.0, 0.0, 0.0}, 50.0, 8, 1u)));
    std::vector<core::Vec3> planar;
    for (int i = 0; i < 30; ++i) {
        // The unequal steps, 0.7 and 1.3, scatter the points over the plane instead of along one
        // circle, while the constant third coordinate keeps them coplanar. Thirty samples are well
        // above the minimum, so the count cannot be the reason for refusal.
        planar.push_back({std::cos(i * 0.7) * 40.0, std::sin(i * 1.3) * 40.0, 5.0});
    }
    EXPECT_FALSE(fitHoleSphere(planar));
}

TEST(HoleSpiralLayout, GivesNothingWithoutEnoughSamplesOrSpread)
{
    HsdHoleParams params = spiralParams();
    // With no border offset, these few large triangles still leave room for holes, so an empty
    // spiral can be put down to the sample count.
    params.borderOffsetMm = 0.0;
    // A coarse dome of 12 large triangles: seven of them have room for holes (the lattice
    // finds some) but are too few samples for a sphere; eight are enough.
    auto coarse = triangulateWithNormals(corpus::openDome(100.0, 2, 4));
    // The id sets below name cells 0 to 7, so the mesh must have at least that many.
    ASSERT_EQ(coarse->GetNumberOfCells(), 12);
    const std::unordered_set<vtkIdType> seven{0, 1, 2, 3, 4, 5, 6};
    const std::unordered_set<vtkIdType> eight{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(layoutLatticeHoles(coarse, params, &seven).empty());
    EXPECT_TRUE(layoutSpiralHoles(coarse, params, &seven).empty());
    EXPECT_FALSE(layoutSpiralHoles(coarse, params, &eight).empty());
    EXPECT_FALSE(layoutSpiralHoles(coarse, params, nullptr).empty());

    EXPECT_TRUE(layoutSpiralHoles(nullptr, params, nullptr).empty());
    EXPECT_TRUE(layoutSpiralHoles(vtkSmartPointer<vtkPolyData>::New(), params, nullptr).empty());
    // A flat plate: every sample in one plane, no sphere.
    EXPECT_TRUE(layoutSpiralHoles(triangulateWithNormals(corpus::flatGrid(40, 2.0)), params, nullptr).empty());
    // A ring band of no height round a fitted sphere's equator: a zero-height band of the sphere.
    auto band = triangulateWithNormals(corpus::openCylinder(50.0, 1e-6, 1, 200));
    EXPECT_TRUE(layoutSpiralHoles(band, params, nullptr).empty());
}

TEST(HoleSpiralLayout, CoversTheDomeWithAFibonacciSpiral)
{
    auto dome = test::holeTestDome();
    const HsdHoleParams params = spiralParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const auto holes = layoutSpiralHoles(dome, params, nullptr);
    // The zone between the 1 % and 99 % heights of the samples holds about 0.38 holes per pitch^2.
    const double zoneArea = 2.0 * kSpiralTestPi * 90.0 * 90.0;
    const double indices = zoneArea * 0.38 / (limits.pitch * limits.pitch);
    ASSERT_GT(holes.size(), static_cast<std::size_t>(0.5 * indices));
    ASSERT_LT(holes.size(), static_cast<std::size_t>(indices));
    expectSpiralGuarantees(dome, holes, params, {});
    double smallest = limits.rMax;
    int fullSize = 0;
    for (const PatternPoint& hole : holes) {
        smallest = std::min(smallest, hole.radius);
        // The comparison is exact on purpose: only holes that carry the maximum radius itself
        // count as full size.
        fullSize += hole.radius == limits.rMax ? 1 : 0;
        // A cosine above 0.99 keeps each normal within about 8 degrees of the outward radial
        // direction, so a flipped normal fails too. This works because the dome is centred on the
        // origin.
        ASSERT_GT(core::dot(core::Vec3{hole.normal[0], hole.normal[1], hole.normal[2]},
                            core::normalized(test::holeCentre(hole))),
                  0.99);
    }
    EXPECT_LT(smallest, limits.rMin + 0.3);
    EXPECT_GT(fullSize, static_cast<int>(holes.size()) / 3);
}

TEST(HoleSpiralLayout, KeepsItsGuaranteesOnAScanLikeHelmetWithSeats)
{
    auto scan = test::holeTestScanHelmet();
    HsdHoleParams params = spiralParams();
    // Lays 14 by 6 seat points, 84 in all, in a patch on one side and scales each to a distance of
    // 95 from the origin. The same points later serve as the obstacles to measure against.
    for (int i = -20; i <= 20; i += 3) {
        for (int j = -8; j <= 8; j += 3) {
            params.seatSamplePoints.push_back(core::normalized(core::Vec3{95.0, 1.0 * i, 40.0 + j}) * 95.0);
        }
    }
    const std::vector<core::Vec3> seats(params.seatSamplePoints.begin(), params.seatSamplePoints.end());
    const auto holes = layoutSpiralHoles(scan, params, nullptr);
    ASSERT_GT(holes.size(), 200u);
    expectSpiralGuarantees(scan, holes, params, seats);
}

TEST(HoleSpiralLayout, RegionSpiralsStayInsideTheirRegions)
{
    auto scan = test::holeTestScanHelmet();
    const HsdHoleParams params = spiralParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const core::Vec3 frontAxis{0.0, 1.0, 0.6};
    const core::Vec3 backAxis{0.0, -1.0, 0.6};
    const auto front = test::capCells(scan, frontAxis, 25.0);
    const auto back = test::capCells(scan, backAxis, 18.0);
    const auto holes = computeHoleLayout(scan, params, nullptr, {front, back});
    ASSERT_GT(holes.size(), 40u);

    const auto frontHoles = layoutSpiralHoles(scan, params, &front);
    const auto backHoles = layoutSpiralHoles(scan, params, &back);
    ASSERT_FALSE(frontHoles.empty());
    ASSERT_FALSE(backHoles.empty());
    // The centroids of the cells outside the region act as obstacles, so the region's border is
    // held to the same clearance and radius rules as a seat.
    expectSpiralGuarantees(scan, frontHoles, params, test::centroidsOutside(scan, front));
    expectSpiralGuarantees(scan, backHoles, params, test::centroidsOutside(scan, back));
    // Front holes first, then the back ones; each inside its own cap.
    ASSERT_EQ(holes.size(), frontHoles.size() + backHoles.size());
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const core::Vec3 direction = core::normalized(test::holeCentre(holes[i]));
        const bool inFront = i < frontHoles.size();
        const double cosine = core::dot(direction, core::normalized(inFront ? frontAxis : backAxis));
        ASSERT_GT(cosine, std::cos((inFront ? 25.0 : 18.0) * kSpiralTestPi / 180.0)) << "hole " << i;
    }
    // Holes shrink towards the rim of the region as well as towards its border.
    double largest = 0.0;
    double smallest = limits.rMax;
    for (const PatternPoint& hole : frontHoles) {
        largest = std::max(largest, hole.radius);
        smallest = std::min(smallest, hole.radius);
    }
    EXPECT_GT(largest, 0.9 * limits.rMax);
    EXPECT_LT(smallest, limits.rMin + 0.3);
}

TEST(HoleSpiralLayout, OverlappingRegionsKeepTheBridgeBetweenTheirHoles)
{
    auto dome = test::holeTestDome();
    const HsdHoleParams params = spiralParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    // The two axes tilt about 16.7 and 5.7 degrees to opposite sides, so they are some 22.4
    // degrees apart. That is well under the 50 degrees at which two 25 degree caps would separate.
    const auto first = test::capCells(dome, {0.0, 0.3, 1.0}, 25.0);
    const auto second = test::capCells(dome, {0.0, -0.1, 1.0}, 25.0);
    // Laid out alone, the two regions' holes overlap.
    auto independent = layoutSpiralHoles(dome, params, &first);
    const auto secondAlone = layoutSpiralHoles(dome, params, &second);
    // Taken before the second set is appended, since it marks where the first region's holes end
    // in both lists.
    const std::size_t firstCount = independent.size();
    independent.insert(independent.end(), secondAlone.begin(), secondAlone.end());
    ASSERT_NE(test::bridgeViolation(independent, limits.gap), "");

    const auto holes = computeHoleLayout(dome, params, nullptr, {first, second});
    EXPECT_EQ(test::bridgeViolation(holes, limits.gap), "");
    // More holes than the first region alone means the second region still contributes some. It
    // also keeps the slice below within bounds.
    ASSERT_GT(holes.size(), firstCount);
    // The first region's holes come through unchanged, so it is the later region that gives way
    // where the two conflict.
    EXPECT_TRUE(test::sameHoles({holes.begin(), holes.begin() + static_cast<std::ptrdiff_t>(firstCount)},
                                {independent.begin(), independent.begin() + static_cast<std::ptrdiff_t>(firstCount)}));
}

TEST(HoleSpiralLayout, RegionTooNarrowForTheBorderGetsNoHoles)
{
    auto dome = test::holeTestDome();
    const HsdHoleParams params = spiralParams(); // border 4 + rMin 1: needs a 10 mm wide region
    // A band 6 mm wide across the crown.
    std::unordered_set<vtkIdType> band;
    for (vtkIdType c = 0; c < dome->GetNumberOfCells(); ++c) {
        if (std::abs((*cellCentroid(dome, c))[0]) < 3.0) {
            band.insert(c);
        }
    }
    // Rules out a band that is empty merely for having too few cells. Its midline lies only 3 from
    // either side, short of the 5 that border and smallest radius need together.
    ASSERT_GT(band.size(), 100u);
    EXPECT_TRUE(layoutSpiralHoles(dome, params, &band).empty());
    EXPECT_TRUE(layoutLatticeHoles(dome, params, &band).empty());
}

TEST(HoleSpiralLayout, GivesTheSameHolesEveryTimeAndOnAnyThreadCount)
{
    auto scan = test::holeTestScanHelmet();
    const HsdHoleParams params = spiralParams();
    const auto region = test::capCells(scan, {0.5, 0.2, 1.0}, 35.0);
    // These reference runs use whatever backend and thread count are current, and the configured
    // runs below are compared with them.
    const auto wholeFirst = layoutSpiralHoles(scan, params, nullptr);
    const auto regionFirst = layoutSpiralHoles(scan, params, &region);
    ASSERT_FALSE(wholeFirst.empty());
    ASSERT_FALSE(regionFirst.empty());
    EXPECT_TRUE(test::sameHoles(wholeFirst, layoutSpiralHoles(scan, params, nullptr)));
    const std::pair<int, const char*> configs[] = {{1, "Sequential"}, {3, "STDThread"}, {8, "TBB"}};
    for (const auto& [threads, backend] : configs) {
        std::vector<PatternPoint> whole;
        std::vector<PatternPoint> inRegion;
        // LocalScope applies the thread count and backend only while the lambda runs and then
        // restores the previous settings. Results leave through the captured vectors, so the
        // comparisons happen outside the scope.
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads, backend, false}, [&] {
            whole = layoutSpiralHoles(scan, params, nullptr);
            inRegion = layoutSpiralHoles(scan, params, &region);
        });
        EXPECT_TRUE(test::sameHoles(wholeFirst, whole)) << threads << " threads on " << backend;
        EXPECT_TRUE(test::sameHoles(regionFirst, inRegion)) << threads << " threads on " << backend;
    }
}
