/*
 * Runs PatternCuttingService on generated spheres whose openings have a perimeter that can be
 * worked out. Icosahedron vertices serve as opening centres, the service cuts the mesh, and the
 * boundary loops of the result are measured against the polygon that is cut. Smaller checks fix
 * the side counts, the outline's first direction and the progress percentages. They also separate
 * the two special outcomes: the input mesh itself when there are no points, and null when the run
 * is cancelled or has no mesh.
 */
#include "tools/cutting/PatternCuttingService.h"

#include "ScanCorpus.h"
#include "mesh/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numeric>

using namespace fendral;
using namespace fendral::tools;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The twelve vertices of an icosahedron on a sphere of that radius, with radial normals.
std::vector<PatternPoint> icosahedronPoints(double radius, double openingRadius = 0.0)
{
    // With g the golden ratio, all twelve corners have the length sqrt(1 + g * g), about 1.902. On
    // a sphere of radius 50, neighbouring points lie about 52.6 mm apart, so openings a few
    // millimetres wide cannot merge and each leaves its own loop.
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    const double corners[12][3] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                                   {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    std::vector<PatternPoint> points;
    for (const auto& c : corners) {
        const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        PatternPoint point;
        for (int i = 0; i < 3; ++i) {
            point.normal[i] = c[i] / length;
            point.position[i] = radius * c[i] / length;
        }
        // A radius of 0 leaves the size to the radii passed to cut(); a positive one replaces them
        // for this point.
        point.radius = openingRadius;
        points.push_back(point);
    }
    return points;
}

// Perimeter of the opening's outline as cut: the regular polygon of the circle, its walls
// moved inward by the clip offset of 1 % of the radius.
double cutOutlinePerimeter(double radius, int sides)
{
    // For radius 3 and 40 sides the apothem is 2.991 - 0.030 = 2.961, so the perimeter is about
    // 18.64 mm against 18.85 mm for the full circle.
    const double apothem = radius * std::cos(kPi / sides) - 0.01 * radius;
    return 2.0 * sides * apothem * std::tan(kPi / sides);
}

} // namespace

TEST(PatternCuttingService, SideCountsOfTheShapes)
{
    struct Case {
        PatternShape shape;
        double radius;
        int sides;
    };
    // Shape 1 gains sides with the radius, but stays at 32 for the small radii and at 128 for the
    // huge one. Shapes 3 and 6 give that many sides, and 0, 2 and the negative value give 128.
    for (const Case& c : {Case{1, 5.0, 52}, Case{1, 3.0, 40}, Case{1, 1.0, 32}, Case{1, 0.1, 32}, Case{1, 1000.0, 128},
                          Case{6, 3.0, 6}, Case{3, 3.0, 3}, Case{0, 3.0, 128}, Case{2, 3.0, 128}, Case{-5, 3.0, 128}})
        EXPECT_EQ(PatternCuttingService::sidesFor(c.shape, c.radius), c.sides) << c.shape << " " << c.radius;

    const double centre[3] = {1, 2, 3};
    // The normal has length 5, yet the offsets below must equal the radii 3 and 2, not multiples
    // of them.
    const double normal[3] = {0, 0, 5};
    const auto outline = PatternCuttingService::shapeOutline(centre, normal, 3.0, 2.0, 4);
    ASSERT_EQ(outline.size(), 4u);
    // Normal +z: auxiliary x, u = x cross z = -y, v = z cross u = x.
    EXPECT_NEAR(outline[0][1], 2.0 - 3.0, 1e-12);
    EXPECT_NEAR(outline[1][0], 1.0 + 2.0, 1e-12);
    EXPECT_TRUE(PatternCuttingService::shapeOutline(centre, normal, 3.0, 2.0, 0).empty());
}

TEST(PatternCuttingService, TwelveRoundOpeningsInASphereShellGiveTwelveLoopsOfTheirPerimeter)
{
    auto sphere = corpus::sphere(50.0, 60, 120);
    corpus::addScanNoise(sphere, 0.2, 0.05, 5);
    std::vector<int> reports;
    // Edges of 0.4 mm at the openings: the clip draws straight chords across each triangle,
    // so the loops follow the outline to within a few hundredths of a millimetre.
    const auto cut = PatternCuttingService::cut(sphere, icosahedronPoints(50.0), 3.0, 3.0, 0.4, 1,
                                                [&](int percent) { reports.push_back(percent); }, nullptr);
    ASSERT_TRUE(cut);
    EXPECT_EQ(reports, (std::vector<int>{5, 20, 40, 70, 85, 95}));
    EXPECT_EQ(cut->GetPointData()->GetNumberOfArrays(), 0) << "no field array, no input attributes";

    const auto loops = mesh::geom::boundaryLoopsBySize(cut, false, 3);
    ASSERT_EQ(loops.size(), 12u);
    double total = 0.0;
    for (const auto& loop : loops) {
        const double length = mesh::geom::polylineLength(cut, loop, true);
        EXPECT_NEAR(length, cutOutlinePerimeter(3.0, 40), 0.01 * cutOutlinePerimeter(3.0, 40));
        total += length;
    }
    const double mean = total / 12.0;
    std::printf("mean opening loop %.3f mm (circle 2 pi r = %.3f mm, cut outline %.3f mm)\n", mean, 2 * kPi * 3.0,
                cutOutlinePerimeter(3.0, 40));
    EXPECT_NEAR(mean, cutOutlinePerimeter(3.0, 40), 0.005 * cutOutlinePerimeter(3.0, 40));
    // The cut outline is itself about 1.1 % shorter than the circle, so this bound of 1.5 % leaves
    // only about 0.4 % for the mesh.
    EXPECT_NEAR(mean, 2 * kPi * 3.0, 0.015 * 2 * kPi * 3.0) << "the circle, less the cut's 1 % inset";
    const corpus::EdgeCounts edges = corpus::countEdges(cut);
    EXPECT_EQ(edges.nonManifold, 0) << "the shell stays manifold along the openings";
    EXPECT_EQ(corpus::countPinchVertices(cut), 0);
}

TEST(PatternCuttingService, EllipsesOwnRadiiAndZeroRadiiOnACoarseScan)
{
    auto sphere = corpus::sphere(50.0, 20, 40); // edges about 8 mm: the openings need refinement
    corpus::addScanNoise(sphere, 0.2, 0.05, 9);
    std::vector<PatternPoint> points = icosahedronPoints(50.0);
    points.resize(2);
    points[1].radius = 4.0; // round, whatever the call's radii
    const auto cut = PatternCuttingService::cut(sphere, points, 3.0, 2.0, 0.0, 1, {}, nullptr);
    ASSERT_TRUE(cut);
    const auto loops = mesh::geom::boundaryLoopsBySize(cut, false, 3);
    ASSERT_EQ(loops.size(), 2u);
    std::vector<double> lengths;
    for (const auto& loop : loops)
        lengths.push_back(mesh::geom::polylineLength(cut, loop, true));
    // The loops come in no assumed order. The ellipse, near 15.6 mm, is shorter than the round
    // opening, near 25 mm, so it sorts first.
    std::sort(lengths.begin(), lengths.end());
    // An ellipse of semi-axes 3 and 2: Ramanujan's perimeter 15.87 mm, cut 1 % inside.
    const double ellipse = kPi * (3 * (3.0 + 2.0) - std::sqrt((3 * 3.0 + 2.0) * (3.0 + 3 * 2.0)));
    EXPECT_NEAR(lengths[0], 0.985 * ellipse, 0.03 * ellipse);
    // The inset follows the call's radii, not the point's own: 1 % of their mean 2.5 is 0.025,
    // where cutOutlinePerimeter(4.0, 52) takes off 0.04. The second term gives the difference of
    // 0.015 back to the apothem.
    EXPECT_NEAR(lengths[1], cutOutlinePerimeter(4.0, 52) - 2 * 52 * 0.01 * (2.5 - 4.0) * std::tan(kPi / 52),
                0.02 * 2 * kPi * 4.0)
        << "the opening of its own radius 4";

    points[0].radius = 0.0;
    const auto none = PatternCuttingService::cut(sphere, {points[0]}, 0.0, 0.0, 1.0, 1, {}, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(mesh::geom::boundaryLoopsBySize(none, false, 3).empty()) << "zero radii cut nothing";
}

TEST(PatternCuttingService, NothingToCutReturnsTheInputAndCancelReturnsNull)
{
    auto sphere = corpus::sphere(50.0, 20, 40);
    int reports = 0;
    // This compares pointers: without points the caller gets the same mesh object back, not a
    // copy, and no progress is reported.
    EXPECT_EQ(PatternCuttingService::cut(sphere, {}, 3, 3, 0, 1, [&](int) { ++reports; }, nullptr), sphere);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(PatternCuttingService::cut(nullptr, icosahedronPoints(50), 3, 3, 0, 1, {}, nullptr), nullptr);

    for (const int stopAfter : {5, 20, 40, 70, 85}) {
        std::atomic<bool> cancel{false};
        std::vector<int> seen;
        const auto cut = PatternCuttingService::cut(sphere, icosahedronPoints(50.0), 3, 3, 0, 1,
                                                    [&](int percent) {
                                                        seen.push_back(percent);
                                                        if (percent == stopAfter)
                                                            cancel = true;
                                                    },
                                                    &cancel);
        EXPECT_EQ(cut, nullptr) << "cancelled after " << stopAfter;
        // No report may follow the one that raised the flag: stopping after 40 leaves 5, 20, 40 in
        // the list.
        EXPECT_EQ(seen.back(), stopAfter);
    }
}
