/*
 * Tests a signed distance to a triangle surface, negative inside, by comparing it with
 * vtkImplicitPolyDataDistance on scan-like surfaces and with exact values on a unit cube. Shared
 * helpers build the difficult surfaces and the probe points, and the tests feed the probes to
 * evaluate, distanceWithin and closestPoint. Some calls also pass a triangle id, which is both the
 * start of the search and, afterwards, the nearest triangle found. That start may affect only the
 * cost, so seeded, unseeded and threaded results are compared to the bit. The object is also
 * expected to keep answering from the geometry it was built with.
 */
#include "mesh/geom/SurfaceSignedDistance.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fendral::mesh::geom {
namespace {

using ProbePoint = std::array<double, 3>;

// Points all over the surface's box (grown by a fifth on every side), the vertices themselves,
// points just off them and the midpoints of the first corners' edges: closest points fall inside
// faces, on edges and on vertices.
std::vector<ProbePoint> signedDistanceProbes(vtkPolyData* surface, int randomCount, std::uint32_t seed)
{
    double b[6];
    surface->GetBounds(b);
    std::mt19937 random(seed);
    std::vector<ProbePoint> probes;
    for (int axis = 0; axis < 3; ++axis) {
        // A side from 0 to 10 becomes -2 to 12, so the random probes fall outside the surface's
        // box as well as within it.
        const double grow = 0.2 * (b[2 * axis + 1] - b[2 * axis]);
        b[2 * axis] -= grow;
        b[2 * axis + 1] += grow;
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < randomCount; ++i) {
        probes.push_back({b[0] + unit(random) * (b[1] - b[0]), b[2] + unit(random) * (b[3] - b[2]),
                          b[4] + unit(random) * (b[5] - b[4])});
    }
    vtkPoints* points = surface->GetPoints();
    // Large meshes are thinned to roughly 400 vertices: 7200 points give a step of 18. The lower
    // bound of 1 keeps the loop advancing on meshes with fewer than 400 points, where the division
    // gives 0.
    const vtkIdType step = std::max<vtkIdType>(1, points->GetNumberOfPoints() / 400);
    std::normal_distribution<double> off(0.0, 0.3);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); i += step) {
        ProbePoint p;
        points->GetPoint(i, p.data());
        probes.push_back(p);
        probes.push_back({p[0] + off(random), p[1] + off(random), p[2] + off(random)});
    }
    vtkCellArray* polys = surface->GetPolys();
    vtkNew<vtkIdList> ids;
    // At most 200 polygons contribute, each with the midpoint of its first edge only. Such a probe
    // is equally near to the triangles on both sides of the edge, which exercises ties.
    for (vtkIdType c = 0; c < std::min<vtkIdType>(polys->GetNumberOfCells(), 200); ++c) {
        polys->GetCellAtId(c, ids);
        ProbePoint a, e;
        points->GetPoint(ids->GetId(0), a.data());
        points->GetPoint(ids->GetId(1), e.data());
        probes.push_back({0.5 * (a[0] + e[0]), 0.5 * (a[1] + e[1]), 0.5 * (a[2] + e[2])});
    }
    return probes;
}

// A flat grid bent up along x = 0 by 150 degrees: a sharp open fold.
vtkSmartPointer<vtkPolyData> signedDistanceFold()
{
    vtkSmartPointer<vtkPolyData> sheet = corpus::flatGrid(40, 1.0);
    vtkPoints* points = sheet->GetPoints();
    const double turn = 150.0 * 3.14159265358979323846 / 180.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The half with x > 0 is rotated about the y axis in place: a point at x = 10 moves to
        // about x = -8.66, z = 5. It ends up above the other half with an opening of 30 degrees,
        // so points in between are close to both sheets.
        if (p[0] > 0.0) {
            const double r = p[0];
            p[0] = r * std::cos(turn);
            p[2] = r * std::sin(turn);
            points->SetPoint(i, p);
        }
    }
    return sheet;
}

struct SignedDistanceScan {
    std::string name;
    vtkSmartPointer<vtkPolyData> surface;
};

// Each surface strains a different part of the search or of the sign: uneven vertices, open rims,
// badly shaped triangles, two sheets at a sharp angle, and shells that pass through each other.
std::vector<SignedDistanceScan> signedDistanceScans()
{
    std::vector<SignedDistanceScan> cases;
    vtkSmartPointer<vtkPolyData> noisy = corpus::ellipsoid(70.0, 90.0, 100.0, 60, 120);
    corpus::addScanNoise(noisy, 0.3, 0.4, 7);
    cases.push_back({"noisy head", noisy});
    vtkSmartPointer<vtkPolyData> holed = corpus::ellipsoid(70.0, 90.0, 100.0, 60, 120);
    corpus::addScanNoise(holed, 0.3, 0.4, 8);
    cases.push_back({"noisy head with holes", corpus::punchHoles(holed, {12, 2, 2}, 9).mesh});
    cases.push_back({"slivers and needles", corpus::withSliversAndNeedles(corpus::sphere(50.0, 30, 60), 40, 3)});
    cases.push_back({"folded sheet", signedDistanceFold()});
    cases.push_back({"two overlapping shells",
                     corpus::twoShells(corpus::sphere(40.0, 30, 60), corpus::ellipsoid(60.0, 30.0, 30.0, 30, 60))});
    return cases;
}

TEST(SurfaceSignedDistance, AgreesWithVtksImplicitDistanceOnScanLikeSurfaces)
{
    for (const SignedDistanceScan& scan : signedDistanceScans()) {
        SCOPED_TRACE(scan.name);
        const SurfaceSignedDistance ours(scan.surface);
        ASSERT_FALSE(ours.isEmpty());
        vtkNew<vtkImplicitPolyDataDistance> theirs;
        theirs->SetInput(scan.surface);
        int signDisagreements = 0;
        int probes = 0;
        // The probe is taken by value because EvaluateFunction wants a pointer to non-const
        // coordinates.
        for (ProbePoint p : signedDistanceProbes(scan.surface, 3000, 5)) {
            const double expected = theirs->EvaluateFunction(p.data());
            const double got = ours.evaluate(p.data());
            ++probes;
            ASSERT_NEAR(std::abs(got), std::abs(expected), 1e-9) << p[0] << " " << p[1] << " " << p[2];
            // The radius acts as a cap on the unsigned distance: a probe 5 away gives 2.0, one 0.3
            // away gives 0.3, whether it is inside or outside.
            ASSERT_NEAR(ours.distanceWithin(p.data(), 2.0), std::min(2.0, std::abs(expected)), 1e-9);
            // Within 1e-9 of the surface rounding alone can decide the sign, so such probes are
            // not counted. The others are tallied instead of stopping at the first, so that a
            // failure shows how many disagree.
            if (std::abs(expected) > 1e-9 && (got < 0.0) != (expected < 0.0)) {
                ++signDisagreements;
            }
        }
        EXPECT_EQ(signDisagreements, 0) << "of " << probes;
    }
}

// The closest point lies on the surface at the distance vtkImplicitPolyDataDistance measures,
// whatever triangle the search starts from; an empty surface has none.
TEST(SurfaceSignedDistance, TheClosestPointLiesOnTheSurfaceAtTheMeasuredDistanceFromAnySeed)
{
    for (const SignedDistanceScan& scan : signedDistanceScans()) {
        SCOPED_TRACE(scan.name);
        const SurfaceSignedDistance ours(scan.surface);
        vtkNew<vtkImplicitPolyDataDistance> theirs;
        theirs->SetInput(scan.surface);
        // -1 means no starting triangle. Each call replaces it with the triangle it found, so the
        // next probe starts from the previous answer.
        vtkIdType previous = -1;
        for (ProbePoint p : signedDistanceProbes(scan.surface, 1000, 11)) {
            double fromPrevious[3];
            ASSERT_TRUE(ours.closestPoint(p.data(), fromPrevious, previous));
            vtkIdType unseeded = -1;
            double closest[3];
            ASSERT_TRUE(ours.closestPoint(p.data(), closest, unseeded));
            // Where several triangles are equally near, both searches must still settle on the
            // same one; otherwise the result would depend on the order of the queries.
            EXPECT_EQ(unseeded, previous);
            for (int axis = 0; axis < 3; ++axis) {
                ASSERT_EQ(closest[axis], fromPrevious[axis]);
            }
            const double distance =
                std::sqrt((closest[0] - p[0]) * (closest[0] - p[0]) + (closest[1] - p[1]) * (closest[1] - p[1]) +
                          (closest[2] - p[2]) * (closest[2] - p[2]));
            ASSERT_NEAR(distance, std::abs(theirs->EvaluateFunction(p.data())), 1e-9)
                << p[0] << " " << p[1] << " " << p[2];
            ASSERT_LT(ours.distanceWithin(closest, 1.0), 1e-9) << "on the surface";
        }
    }
    const SurfaceSignedDistance empty(vtkSmartPointer<vtkPolyData>::New());
    const double p[3] = {1.0, 2.0, 3.0};
    double closest[3] = {7.0, 7.0, 7.0};
    vtkIdType near = 5;
    // On failure the triangle id is reset to -1, while the output point keeps its old contents.
    // Callers therefore have to look at the return value before using the point.
    EXPECT_FALSE(empty.closestPoint(p, closest, near));
    EXPECT_EQ(near, -1);
    EXPECT_EQ(closest[0], 7.0);
}

TEST(SurfaceSignedDistance, AUnitCubeGivesItsExactDistancesInsideAtAnEdgeAndAtACornerAndStopsAtARadius)
{
    // The cube's faces are quads: the distance triangulates them.
    vtkNew<vtkCubeSource> cube;
    cube->SetBounds(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
    cube->Update();
    const SurfaceSignedDistance distance(cube->GetOutput());
    ASSERT_NE(distance.surface(), nullptr);
    // Six quads split into two triangles each make 12.
    EXPECT_EQ(distance.surface()->GetNumberOfPolys(), 12);
    struct Case {
        ProbePoint point;
        double expected;
    };
    // Inside, the distance is that to the nearest face, with a minus sign: at z = 0.9 the top face
    // is 0.1 away. At (1.5, 1.5, 0.5) the nearest edge is sqrt(0.25 + 0.25), about 0.707, away,
    // which is still under the 0.75 cap below; the corner cases at sqrt(3) are cut to 0.75.
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, -0.5},
        {{0.5, 0.5, 0.9}, -0.1},
        {{2.0, 0.5, 0.5}, 1.0},
        {{1.5, 1.5, 0.5}, std::sqrt(0.5)}, // closest to an edge
        {{2.0, 2.0, 2.0}, std::sqrt(3.0)}, // closest to a corner
        {{-1.0, -1.0, -1.0}, std::sqrt(3.0)},
        {{1.0, 1.0, 1.0}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(distance.evaluate(c.point.data()), c.expected, 1e-12) << c.point[0] << " " << c.point[1];
        EXPECT_NEAR(distance.distanceWithin(c.point.data(), 0.75), std::min(0.75, std::abs(c.expected)), 1e-12);
    }
}

TEST(SurfaceSignedDistance, ManyThreadsAtOnceGiveTheSerialAnswers)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 90.0, 100.0, 120, 240);
    corpus::addScanNoise(head, 0.3, 0.4, 21);
    const SurfaceSignedDistance distance(head);
    const std::vector<ProbePoint> probes = signedDistanceProbes(head, 5000, 6);
    std::vector<double> serial(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        serial[i] = distance.evaluate(probes[i].data());
    }
    // NaN compares unequal to everything, so a slot that no thread filled fails the comparison at
    // the end.
    std::vector<double> parallel(probes.size(), std::numeric_limits<double>::quiet_NaN());
    // The ranges handed to the body do not overlap, so each slot has one writer and needs no lock;
    // only the distance object is shared.
    vtkSMPTools::For(0, static_cast<vtkIdType>(probes.size()), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            parallel[static_cast<std::size_t>(i)] = distance.evaluate(probes[static_cast<std::size_t>(i)].data());
        }
    });
    std::vector<double> threaded(probes.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<std::thread> threads;
    const std::size_t threadCount = 8;
    for (std::size_t t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        // Thread 3 takes probes 3, 11, 19 and so on, which spreads neighbouring probes over
        // different threads.
        threads.emplace_back([&, t]() {
            for (std::size_t i = t; i < probes.size(); i += threadCount) {
                threaded[i] = distance.evaluate(probes[i].data());
            }
        });
    }
    // The joins come before any assertion: the results are complete only then, and a fatal
    // assertion that returned early would destroy running threads, which terminates the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Equality is exact, so an answer may not depend on which queries ran before it or beside it.
    for (std::size_t i = 0; i < probes.size(); ++i) {
        ASSERT_EQ(parallel[i], serial[i]) << i;
        ASSERT_EQ(threaded[i], serial[i]) << i;
    }
}

TEST(SurfaceSignedDistance, ASearchStartedFromAnyTriangleGivesTheSameAnswer)
{
    // Probes in order (the previous nearest triangle as the start, as a brush measures), and
    // from a far or an out-of-range triangle: the values are the unstarted ones to the bit,
    // also on the vertices and edges where several triangles are nearest at once.
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 90.0, 100.0, 60, 120);
    corpus::addScanNoise(head, 0.3, 0.4, 23);
    head = corpus::withSliversAndNeedles(head, 30, 4u);
    const SurfaceSignedDistance distance(head);
    const std::vector<ProbePoint> probes = signedDistanceProbes(head, 3000, 9);
    vtkIdType previous = -1;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const double plain = distance.evaluate(probes[i].data());
        // The first call starts from -1, and the next line checks that a valid triangle was stored
        // in its place.
        ASSERT_EQ(distance.evaluate(probes[i].data(), previous), plain) << i;
        ASSERT_GE(previous, 0);
        // The start jumps about within 0 to 999: probe 1 begins at triangle 919, probe 2 at 838.
        // Both this variable and the next are set afresh for each probe, since the call overwrites
        // them with the nearest triangle.
        vtkIdType far = static_cast<vtkIdType>((i * 7919) % 1000);
        ASSERT_EQ(distance.evaluate(probes[i].data(), far), plain) << i;
        vtkIdType outside = 1 << 30;
        ASSERT_EQ(distance.evaluate(probes[i].data(), outside), plain) << i;
    }
}

TEST(SurfaceSignedDistance, LaterChangesToTheSurfaceAreNotSeenAndEmptySurfacesAnswerInfinity)
{
    vtkSmartPointer<vtkPolyData> sphere = corpus::sphere(10.0, 20, 40);
    const SurfaceSignedDistance distance(sphere);
    const double centre[3] = {0.0, 0.0, 0.0};
    const double before = distance.evaluate(centre);
    // The faces of the approximated sphere lie slightly closer to the centre than its radius of
    // 10, hence the wide tolerance.
    EXPECT_NEAR(before, -10.0, 0.2);
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The original surface doubles in size in place. An object that still read these points
        // would now answer about -20 at the centre.
        points->SetPoint(i, 2.0 * p[0], 2.0 * p[1], 2.0 * p[2]);
    }
    points->Modified();
    EXPECT_EQ(distance.evaluate(centre), before);

    vtkNew<vtkPolyData> onlyLines;
    vtkNew<vtkPoints> linePoints;
    linePoints->InsertNextPoint(0.0, 0.0, 0.0);
    linePoints->InsertNextPoint(1.0, 0.0, 0.0);
    vtkNew<vtkCellArray> lines;
    const vtkIdType line[2] = {0, 1};
    lines->InsertNextCell(2, line);
    onlyLines->SetPoints(linePoints);
    onlyLines->SetLines(lines);
    // A null surface and one that has points and a line but no polygons count as equally empty.
    // Infinity is positive, so code that tests for a negative distance sees such points as
    // outside.
    for (vtkPolyData* empty : {static_cast<vtkPolyData*>(nullptr), static_cast<vtkPolyData*>(onlyLines)}) {
        const SurfaceSignedDistance none(empty);
        EXPECT_TRUE(none.isEmpty());
        EXPECT_EQ(none.surface(), nullptr);
        EXPECT_EQ(none.evaluate(centre), std::numeric_limits<double>::infinity());
    }
}

} // namespace
} // namespace fendral::mesh::geom
