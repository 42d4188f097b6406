#include "mesh/repair/SelfIntersectionTest.h"

#include "mesh/geom/OneThreadScope.h"
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/RawMeshPolyData.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/TriangleContact.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

using repairtest::Triangle;

namespace {

std::vector<int> progressOf(vtkPolyData* mesh, mesh::SelfIntersectionReport* report = nullptr)
{
    std::mutex mutex;
    std::vector<int> reports;
    const mesh::SelfIntersectionReport result = mesh::detectSelfIntersections(mesh, [&](int percent) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(percent);
    });
    if (report) {
        *report = result;
    }
    return reports;
}

// The point ids of the mesh's triangle polygons, in cell order.
std::vector<std::array<vtkIdType, 3>> triangleIds(vtkPolyData* mesh)
{
    std::vector<std::array<vtkIdType, 3>> triangles;
    auto iterator = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(size, ids);
        if (size == 3) {
            triangles.push_back({ids[0], ids[1], ids[2]});
        }
    }
    return triangles;
}

// Every pair of triangles that share no point id, tested exactly: the answer the grid
// must reproduce on meshes whose points are welded.
std::int64_t bruteForceCrossingPairs(vtkPolyData* mesh)
{
    const std::vector<std::array<vtkIdType, 3>> triangles = triangleIds(mesh);
    const auto corners = [mesh](const std::array<vtkIdType, 3>& t, double(&out)[3][3]) {
        for (int c = 0; c < 3; ++c) {
            mesh->GetPoint(t[c], out[c]);
        }
    };
    std::int64_t crossing = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (std::size_t j = i + 1; j < triangles.size(); ++j) {
            bool shared = false;
            for (vtkIdType p : triangles[i]) {
                shared = shared || p == triangles[j][0] || p == triangles[j][1] || p == triangles[j][2];
            }
            if (shared) {
                continue;
            }
            double a[3][3];
            double b[3][3];
            corners(triangles[i], a);
            corners(triangles[j], b);
            crossing += mesh::contactHasExtent(mesh::classifyTriangleContact(a, b)) ? 1 : 0;
        }
    }
    return crossing;
}

// A disc of slivers round one centre point, in the plane spanned by the unit vectors u and v.
vtkSmartPointer<vtkPolyData> sliverFan(const std::array<double, 3>& centre, const std::array<double, 3>& u,
                                       const std::array<double, 3>& v, double radius, int slivers)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(centre.data());
    for (int i = 0; i < slivers; ++i) {
        const double angle = 2.0 * M_PI * i / slivers;
        const double c = radius * std::cos(angle);
        const double s = radius * std::sin(angle);
        points->InsertNextPoint(centre[0] + c * u[0] + s * v[0], centre[1] + c * u[1] + s * v[1],
                                centre[2] + c * u[2] + s * v[2]);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < slivers; ++i) {
        const vtkIdType ids[3] = {0, 1 + i, 1 + (i + 1) % slivers};
        polys->InsertNextCell(3, ids);
    }
    auto fan = vtkSmartPointer<vtkPolyData>::New();
    fan->SetPoints(points);
    fan->SetPolys(polys);
    return fan;
}

// The pole of a scan: rings of points round a centre on a slightly curved cap (normal w), the
// centre joined to the first ring and each ring to the next by two triangles per segment. Near
// the centre the triangles are long thin slivers whose boxes overlap many others of the next
// rings.
vtkSmartPointer<vtkPolyData> polarCap(const std::array<double, 3>& centre, const std::array<double, 3>& u,
                                      const std::array<double, 3>& v, const std::array<double, 3>& w, double ringStep,
                                      int rings, int segments)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(centre.data());
    for (int ring = 1; ring <= rings; ++ring) {
        const double radius = ring * ringStep;
        const double sag = -radius * radius / 40.0;
        for (int i = 0; i < segments; ++i) {
            // Each ring a little turned against the one before, as on a scan's grid.
            const double angle = 2.0 * M_PI * (i + 0.37 * ring) / segments;
            const double c = radius * std::cos(angle);
            const double s = radius * std::sin(angle);
            points->InsertNextPoint(centre[0] + c * u[0] + s * v[0] + sag * w[0],
                                    centre[1] + c * u[1] + s * v[1] + sag * w[1],
                                    centre[2] + c * u[2] + s * v[2] + sag * w[2]);
        }
    }
    const auto at = [segments](int ring, int i) {
        return static_cast<vtkIdType>(1 + (ring - 1) * segments + (i % segments));
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < segments; ++i) {
        const vtkIdType fan[3] = {0, at(1, i), at(1, i + 1)};
        polys->InsertNextCell(3, fan);
        for (int ring = 1; ring < rings; ++ring) {
            const vtkIdType lower[3] = {at(ring, i), at(ring + 1, i), at(ring + 1, i + 1)};
            const vtkIdType upper[3] = {at(ring, i), at(ring + 1, i + 1), at(ring, i + 1)};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    auto cap = vtkSmartPointer<vtkPolyData>::New();
    cap->SetPoints(points);
    cap->SetPolys(polys);
    return cap;
}

} // namespace

TEST(SelfIntersection, ClosedSphereHasNoCrossingAndReportsRisingProgress)
{
    auto sphere = repairtest::sphere(10.0, 0, 0, 0, 40);
    mesh::SelfIntersectionReport report;
    const std::vector<int> progress = progressOf(sphere, &report);

    EXPECT_FALSE(report.hasIntersections);
    EXPECT_EQ(report.intersectingPairs, 0);
    EXPECT_EQ(report.processedCells, sphere->GetNumberOfCells());
    EXPECT_GE(report.elapsedMs, 0.0);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 100) << "the last report comes from the calling thread";
    // Worker threads may deliver their reports out of order; the values themselves are
    // distinct and at least 2 apart.
    std::vector<int> fromWorkers(progress.begin(), progress.end() - 1);
    std::sort(fromWorkers.begin(), fromWorkers.end());
    for (std::size_t i = 1; i < fromWorkers.size(); ++i) {
        EXPECT_GE(fromWorkers[i] - fromWorkers[i - 1], 2);
    }
    EXPECT_GE(fromWorkers.front(), 0);
    EXPECT_LE(fromWorkers.back(), 100);
}

// Scanners that write every triangle on points of its own used to make each pair of
// neighbours count as crossing at their shared corners: thousands of false pairs.
TEST(SelfIntersection, DuplicatedCornerPointsOfNeighboursAreNotCrossings)
{
    auto sphere = repairtest::unwelded(repairtest::sphere(10.0, 0, 0, 0, 40));
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(sphere, {});
    EXPECT_EQ(report.intersectingPairs, 0);
    EXPECT_FALSE(report.hasIntersections);
    EXPECT_EQ(report.testedPairs, mesh::detectSelfIntersections(repairtest::sphere(10.0, 0, 0, 0, 40), {}).testedPairs)
        << "welded and unwelded copies test the same pairs";
}

TEST(SelfIntersection, FoldAcrossASharedEdgeIsNotReportedButCrossingShellsAre)
{
    // The second triangle shares the first one's edge and lies folded back over it.
    const Triangle first{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};
    const Triangle foldedOver{{{0, 0, 0}, {4, 0, 0}, {1, 1, 0}}};
    auto fold = repairtest::soup({first, foldedOver});
    EXPECT_EQ(mesh::detectSelfIntersections(fold, {}).intersectingPairs, 0);
    EXPECT_EQ(mesh::detectSelfIntersections(fold, {}).testedPairs, 0) << "neighbours are never tested";

    const Triangle standing{{{1, 1, -1}, {2, 1, 1}, {1, 2, 1}}};
    const mesh::SelfIntersectionReport crossing =
        mesh::detectSelfIntersections(repairtest::soup({first, standing}), {});
    EXPECT_TRUE(crossing.hasIntersections);
    EXPECT_EQ(crossing.intersectingPairs, 1);
    EXPECT_EQ(crossing.testedPairs, 1);
}

// Two upright triangles facing each other across a gap along x, at coordinates that floats
// round coarsely or cannot hold: the pair is tested exactly when the boxes, the first
// triangle's widened by 1e-6, overlap in doubles, whichever comes first, and a pair at no gap
// (one lying on the other) still counts as crossing.
TEST(SelfIntersection, BoxesApartByAboutTheToleranceAreTestedAsInDoublesAtAnyMagnitude)
{
    struct Case {
        double x;
        double gap;
    };
    // Halfway between the floats 1e6 + 0.25 and 1e6 + 0.3125.
    constexpr double kHalfway = 1e6 + 0.28125;
    const Case cases[] = {
        {1e6 + 0.3, 0.999e-6},
        {1e6 + 0.3, 1.001e-6},
        {-1e6 - 0.3, 0.999e-6},
        {-1e6 - 0.3, 1.001e-6},
        {16777217.0, 0.99e-6},
        {16777217.0, 1.01e-6},
        {1e-40, 0.999e-6},
        {-1e-40, 1.001e-6},
        {1e-40, 0.0},
        {1e39, 0.0},
        {1e39, 3e23},
        {-1e39, 0.0},
        {-1e39, 3e23},
        {-1e39 - 3e23, 6e23},
        {1.0 / 3.0, 1e-6},
        {-1.0 / 3.0, 1e-6},
        // Just below a value halfway between two floats, the gap reaching past it.
        {kHalfway - 0.4e-6, 0.999e-6},
        {-kHalfway - 0.6e-6, 0.999e-6},
        {kHalfway - 0.4e-6, 1.001e-6},
    };
    for (const Case& c : cases) {
        const Triangle near{{{c.x, 0.0, 0.0}, {c.x, 1.0, 0.0}, {c.x, 0.0, 1.0}}};
        const double far = c.x + c.gap;
        const Triangle across{{{far, 0.1, 0.1}, {far, 0.9, 0.1}, {far, 0.1, 0.9}}};
        for (const bool nearFirst : {true, false}) {
            auto pair = nearFirst ? repairtest::soup({near, across}) : repairtest::soup({across, near});
            // Along y and z the boxes overlap; along x the first one's box is widened.
            const double firstLow = nearFirst ? c.x : far;
            const double firstHigh = firstLow;
            const double secondLow = nearFirst ? far : c.x;
            const double secondHigh = secondLow;
            const bool overlap = firstLow - 1e-6 <= secondHigh && secondLow <= firstHigh + 1e-6;
            const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(pair, {});
            EXPECT_EQ(report.testedPairs, overlap ? 1 : 0)
                << "x " << c.x << ", gap " << c.gap << (nearFirst ? ", nearer first" : ", farther first");
            EXPECT_EQ(report.intersectingPairs, bruteForceCrossingPairs(pair)) << "x " << c.x << ", gap " << c.gap;
            EXPECT_EQ(report.intersectingPairs, far == c.x ? 1 : 0) << "x " << c.x << ", gap " << c.gap;
        }
    }
}

// Pairs of triangles meeting along a line that lies in a plane x = c, one triangle standing on
// that plane from either side, at values c that floats cannot hold and that fall at every place
// within a float step: the boxes, held in floats rounded outward, keep every such pair wherever
// the grid's cubes part, so each pair is found once.
TEST(SelfIntersection, TrianglesMeetingAtAPlaneFloatsCannotHoldAreEachFoundOnce)
{
    for (const double magnitude : {1e6 + 0.3, -1e6 - 0.3, 16777217.0, 0.123456789}) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        const auto add = [&](const std::array<std::array<double, 3>, 3>& corners) {
            vtkIdType ids[3];
            for (int c = 0; c < 3; ++c) {
                ids[c] = points->InsertNextPoint(corners[c].data());
            }
            polys->InsertNextCell(3, ids);
        };
        constexpr int kPairs = 80;
        for (int i = 0; i < kPairs; ++i) {
            // Steps of a few thousandths of a float step apart, so that c falls below, on and
            // above halfway between two floats.
            const double c = magnitude + i * 0.0137 * std::fabs(magnitude) * 1e-7;
            const double y = 2.0 * i;
            const double side = i % 2 == 0 ? 1.0 : -1.0;
            add({{{c, y, 0.0}, {c, y + 1.0, 0.0}, {c, y, 1.0}}});
            add({{{c, y + 0.2, 0.2}, {c, y + 0.4, 0.2}, {c + side, y + 0.3, 0.3}}});
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        for (const bool oneThread : {true, false}) {
            std::vector<std::int64_t> pairs;
            const auto run = [&] { return mesh::detectSelfIntersections(mesh, {}, &pairs); };
            mesh::SelfIntersectionReport report;
            if (oneThread) {
                mesh::geom::runInOneThreadScope([&] { report = run(); });
            } else {
                report = run();
            }
            EXPECT_EQ(report.intersectingPairs, kPairs) << "at " << magnitude;
            EXPECT_EQ(report.testedPairs, kPairs) << "at " << magnitude;
            std::vector<std::int64_t> expected;
            for (int i = 0; i < kPairs; ++i) {
                expected.push_back(2 * i);
                expected.push_back(2 * i + 1);
            }
            EXPECT_EQ(pairs, expected) << "at " << magnitude;
        }
        EXPECT_EQ(bruteForceCrossingPairs(mesh), kPairs) << "at " << magnitude;
    }
}

TEST(SelfIntersection, TouchingInOnePointIsNotACrossing)
{
    const Triangle floor{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};
    const Triangle tipOnFloor{{{1, 1, 0}, {1, 1, 3}, {2, 1, 3}}};
    const mesh::SelfIntersectionReport report =
        mesh::detectSelfIntersections(repairtest::soup({floor, tipOnFloor}), {});
    EXPECT_EQ(report.testedPairs, 1);
    EXPECT_EQ(report.intersectingPairs, 0);
}

TEST(SelfIntersection, FindsEveryCrossingPairOfTwoOverlappingSpheres)
{
    auto spheres =
        repairtest::combined({repairtest::sphere(5.0, 0, 0, 0, 16), repairtest::sphere(4.0, 4.5, 0.3, 0.2, 14)});
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(spheres, {});
    EXPECT_TRUE(report.hasIntersections);
    EXPECT_EQ(report.intersectingPairs, bruteForceCrossingPairs(spheres));
    EXPECT_GT(report.intersectingPairs, 10);
}

// A stop asked for before the scan starts tests nothing; a flag that stays clear changes nothing.
TEST(SelfIntersection, AStopBeforeTheScanTestsNoTriangleAndAClearFlagChangesNothing)
{
    auto spheres =
        repairtest::combined({repairtest::sphere(5.0, 0, 0, 0, 16), repairtest::sphere(4.0, 4.5, 0.3, 0.2, 14)});
    std::atomic<bool> stop{true};
    std::vector<std::int64_t> pairs;
    const mesh::SelfIntersectionReport stopped = mesh::detectSelfIntersections(spheres, {}, &pairs, &stop);
    EXPECT_EQ(stopped.processedCells, 0);
    EXPECT_TRUE(pairs.empty());
    stop.store(false);
    const mesh::SelfIntersectionReport full = mesh::detectSelfIntersections(spheres, {}, &pairs, &stop);
    EXPECT_EQ(full.processedCells, spheres->GetNumberOfCells());
    EXPECT_EQ(full.intersectingPairs, bruteForceCrossingPairs(spheres));
    EXPECT_EQ(static_cast<std::int64_t>(pairs.size()), 2 * full.intersectingPairs);
}

// The pairs handed back come in one order whatever order the threads finished in, so a repair
// that groups them gives the same surface on every run.
TEST(SelfIntersection, TheCrossingPairsHandedBackAreTheSameSortedListOnEveryRun)
{
    auto spheres =
        repairtest::combined({repairtest::sphere(5.0, 0, 0, 0, 48), repairtest::sphere(4.0, 4.5, 0.3, 0.2, 40)});
    std::vector<std::int64_t> first;
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(spheres, {}, &first);
    ASSERT_EQ(static_cast<std::int64_t>(first.size()), 2 * report.intersectingPairs);
    ASSERT_GT(report.intersectingPairs, 100);
    for (std::size_t i = 2; i < first.size(); i += 2) {
        ASSERT_TRUE(std::make_pair(first[i - 2], first[i - 1]) < std::make_pair(first[i], first[i + 1]))
            << "pair " << i / 2 << " is out of order";
    }
    for (int run = 0; run < 5; ++run) {
        std::vector<std::int64_t> again;
        mesh::detectSelfIntersections(spheres, {}, &again);
        EXPECT_EQ(again, first) << "run " << run;
    }
}

TEST(SelfIntersection, QuadsAreNeitherTestedNorCountedAndOnlyTheFinalProgressIsReported)
{
    auto quads = repairtest::quadGrid(10);
    mesh::SelfIntersectionReport report;
    const std::vector<int> progress = progressOf(quads, &report);
    EXPECT_EQ(report.processedCells, 0);
    EXPECT_EQ(report.testedPairs, 0);
    EXPECT_EQ(progress, std::vector<int>{100});
}

TEST(SelfIntersection, EmptyInputGivesAZeroReportWithoutProgress)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    for (vtkPolyData* input : {static_cast<vtkPolyData*>(nullptr), empty.GetPointer()}) {
        int calls = 0;
        const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(input, [&calls](int) { ++calls; });
        EXPECT_FALSE(report.hasIntersections);
        EXPECT_EQ(report.testedPairs, 0);
        EXPECT_EQ(report.processedCells, 0);
        EXPECT_EQ(report.elapsedMs, 0.0);
        EXPECT_EQ(calls, 0);
    }
}

// A file of many triangles whose points all lie at one place put every triangle into one
// grid cube, and the test then went through every pair of them. Such triangles are points:
// they cross nothing, and they change nothing of a scan's answer.
TEST(SelfIntersection, TrianglesOnIdenticalPointsCrossNothingAndCostNoPairs)
{
    QFile file(fendral::test::dataFile(QStringLiteral("mesh/ply_many_identical_points.ply")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    mesh::RawMeshResult raw = mesh::readPlyMesh(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    ASSERT_TRUE(raw.ok()) << raw.errorKey;
    const vtkSmartPointer<vtkPolyData> pile = mesh::toPolyData(std::move(raw.value));
    ASSERT_EQ(pile->GetNumberOfPolys(), 1000);
    ASSERT_EQ(pile->GetNumberOfPoints(), 3000);

    const mesh::SelfIntersectionReport alone = mesh::detectSelfIntersections(pile, {});
    EXPECT_FALSE(alone.hasIntersections);
    EXPECT_EQ(alone.testedPairs, 0);
    EXPECT_EQ(alone.processedCells, 1000);

    // The same pile inside a scan: the scan's answer as without it.
    auto sphere = repairtest::sphere(10.0, 0, 0, 0, 40);
    auto scan = repairtest::combined({sphere, pile});
    const mesh::SelfIntersectionReport withPile = mesh::detectSelfIntersections(scan, {});
    const mesh::SelfIntersectionReport sphereAlone = mesh::detectSelfIntersections(sphere, {});
    EXPECT_EQ(withPile.intersectingPairs, 0);
    EXPECT_EQ(withPile.testedPairs, sphereAlone.testedPairs);
}

// Copies of a triangle (distinct points at the same places) are neighbours of each other;
// against any other triangle each copy counts, though the pair is examined once.
TEST(SelfIntersection, CopiesOfACrossingTriangleCountOnceForEveryCopy)
{
    const Triangle floor{{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};
    const Triangle standing{{{1, 1, -1}, {2, 1, 1}, {1, 2, 1}}};
    const Triangle apart{{{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}};
    auto mesh = repairtest::soup({floor, standing, floor, apart, floor, standing});
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(mesh, {});
    EXPECT_EQ(report.intersectingPairs, 3 * 2);
    EXPECT_EQ(report.testedPairs, 3 * 2);
    EXPECT_EQ(report.processedCells, 6);
}

// The test limited to marked triangles finds exactly the pairs of the whole test that a marked
// triangle takes part in, wherever the other one lies; a marked copy of a triangle counts for
// the copy that stands for it.
TEST(SelfIntersection, TheTestOfMarkedTrianglesFindsEveryPairTheyTakePartIn)
{
    const auto folded = repairtest::dentedWall(1.4, 37);
    const auto copied = repairtest::combined({folded, folded});
    std::vector<std::int64_t> wholePairs;
    const std::int64_t whole = mesh::detectSelfIntersections(folded, {}, &wholePairs).intersectingPairs;
    ASSERT_GT(whole, 10);
    const auto count = static_cast<std::size_t>(folded->GetNumberOfCells());
    struct Case {
        const char* name;
        std::vector<char> marked;
    };
    std::vector<char> everyFifth(count, 0);
    for (std::size_t t = 0; t < count; t += 5)
        everyFifth[t] = 1;
    std::vector<char> oneOfEachPair(count, 0);
    for (std::size_t i = 0; i < wholePairs.size(); i += 4)
        oneOfEachPair[static_cast<std::size_t>(wholePairs[i + 1])] = 1;
    std::vector<char> innerSkinOnly(count, 0);
    std::fill(innerSkinOnly.begin() + static_cast<std::ptrdiff_t>(count / 2), innerSkinOnly.end(), 1);
    std::vector<char> oneOfAFewPairs(count, 0);
    for (std::size_t i = 0; i < wholePairs.size(); i += 10)
        oneOfAFewPairs[static_cast<std::size_t>(wholePairs[i])] = 1;
    const Case cases[] = {{"none", std::vector<char>(count, 0)},
                          {"all", std::vector<char>(count, 1)},
                          {"every fifth", everyFifth},
                          {"one triangle of every other pair", oneOfEachPair},
                          {"one triangle of every fifth pair", oneOfAFewPairs},
                          {"the inner skin", innerSkinOnly}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> expected;
        for (std::size_t i = 0; i < wholePairs.size(); i += 2)
            if (c.marked[static_cast<std::size_t>(wholePairs[i])] ||
                c.marked[static_cast<std::size_t>(wholePairs[i + 1])])
                expected.insert(expected.end(), {wholePairs[i], wholePairs[i + 1]});
        std::vector<std::int64_t> pairs;
        const mesh::SelfIntersectionReport report = mesh::detectSelfIntersectionsTouching(folded, c.marked, &pairs);
        EXPECT_EQ(report.intersectingPairs, static_cast<std::int64_t>(expected.size() / 2));
        EXPECT_EQ(pairs, expected);
    }
    // A few marked triangles of a wall beside two crossing spheres far from it: only those near
    // the marked ones are read and filed, and the pairs are still the marked ones', numbered as
    // in the whole mesh.
    const auto beside = repairtest::combined(
        {folded, repairtest::sphere(50.0, 1000.0, 0, 0, 120), repairtest::sphere(45.0, 1040.0, 3.0, 2.0, 110)});
    std::vector<char> fewBeside(static_cast<std::size_t>(beside->GetNumberOfCells()), 0);
    std::copy(oneOfAFewPairs.begin(), oneOfAFewPairs.end(), fewBeside.begin());
    std::vector<std::int64_t> expectedBeside;
    for (std::size_t i = 0; i < wholePairs.size(); i += 2)
        if (oneOfAFewPairs[static_cast<std::size_t>(wholePairs[i])] ||
            oneOfAFewPairs[static_cast<std::size_t>(wholePairs[i + 1])])
            expectedBeside.insert(expectedBeside.end(), {wholePairs[i], wholePairs[i + 1]});
    ASSERT_GT(mesh::detectSelfIntersections(beside, {}).intersectingPairs, whole);
    std::vector<std::int64_t> pairsBeside;
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersectionsTouching(beside, fewBeside, &pairsBeside);
    EXPECT_EQ(pairsBeside, expectedBeside);
    EXPECT_EQ(report.intersectingPairs, static_cast<std::int64_t>(expectedBeside.size() / 2));
    EXPECT_LT(report.processedCells, beside->GetNumberOfCells() / 2);

    // The second copy of every triangle marked: each pair stands for its four copies.
    std::vector<char> secondCopies(2 * count, 0);
    std::fill(secondCopies.begin() + static_cast<std::ptrdiff_t>(count), secondCopies.end(), 1);
    EXPECT_EQ(mesh::detectSelfIntersectionsTouching(copied, secondCopies).intersectingPairs, 4 * whole);
}

// Reading, welding, finding copies and filing run in blocks on the pool, each block taking
// the runs of equal points or triangles that start in it: a wall of a welded and an unwelded
// copy of two crossing spheres with quads between them gives the same pairs on one thread as
// on many, and every crossing pair counts for its four copies.
TEST(SelfIntersection, CopiesAndDuplicatedPointsGiveTheSamePairsOnOneThreadAndOnMany)
{
    auto spheres =
        repairtest::combined({repairtest::sphere(5.0, 0, 0, 0, 48), repairtest::sphere(4.0, 4.5, 0.3, 0.2, 40)});
    const std::int64_t once = mesh::detectSelfIntersections(spheres, {}).intersectingPairs;
    ASSERT_GT(once, 100);
    auto wall = repairtest::combined({repairtest::unwelded(spheres), repairtest::quadGrid(40), spheres});
    const auto triangles = static_cast<std::int64_t>(2 * spheres->GetNumberOfCells());

    std::vector<std::int64_t> onOne;
    mesh::SelfIntersectionReport single;
    mesh::geom::runInOneThreadScope([&] { single = mesh::detectSelfIntersections(wall, {}, &onOne); });
    EXPECT_EQ(single.intersectingPairs, 4 * once);
    EXPECT_EQ(single.processedCells, triangles);
    for (const std::int64_t position : onOne) {
        ASSERT_GE(position, 0);
        ASSERT_LT(position, spheres->GetNumberOfCells()) << "a copy is named by the first of its triangles";
    }
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::int64_t> onMany;
        const mesh::SelfIntersectionReport many = mesh::detectSelfIntersections(wall, {}, &onMany);
        EXPECT_EQ(many.intersectingPairs, single.intersectingPairs);
        EXPECT_EQ(many.testedPairs, single.testedPairs);
        EXPECT_EQ(onMany, onOne);
    }
}

namespace {

// Two parts crossing each other, the first of firstCells triangles: every crossing pair of the
// brute force, once, on one thread and on many, in the same sorted list, one triangle of each
// part.
void expectEveryCrossingPairOnceOnOneThreadAndOnMany(vtkPolyData* parts, vtkIdType firstCells)
{
    const std::int64_t expected = bruteForceCrossingPairs(parts);
    ASSERT_GT(expected, 100);

    std::vector<std::int64_t> onOne;
    mesh::SelfIntersectionReport single;
    mesh::geom::runInOneThreadScope([&] { single = mesh::detectSelfIntersections(parts, {}, &onOne); });
    EXPECT_EQ(single.intersectingPairs, expected);
    EXPECT_EQ(single.processedCells, parts->GetNumberOfCells());
    ASSERT_EQ(static_cast<std::int64_t>(onOne.size()), 2 * expected);
    for (std::size_t i = 0; i < onOne.size(); i += 2) {
        ASSERT_TRUE((onOne[i] < firstCells) != (onOne[i + 1] < firstCells)) << "pair " << i / 2 << " lies in one part";
    }
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::int64_t> onMany;
        const mesh::SelfIntersectionReport many = mesh::detectSelfIntersections(parts, {}, &onMany);
        EXPECT_EQ(many.intersectingPairs, expected);
        EXPECT_EQ(many.testedPairs, single.testedPairs);
        EXPECT_EQ(onMany, onOne);
    }
}

} // namespace

// Round the pole of a scan hundreds of slivers meet in one corner and every box holds it: the
// grid cannot part them, so their pairs are shared out between the threads. Two such fans
// crossing each other near their centres give every crossing pair once, on one thread and on
// many, and never a pair of slivers of one fan.
TEST(SelfIntersection, CrossingFansOfSliversGiveEveryPairOnceOnOneThreadAndOnMany)
{
    const double tilt = std::sqrt(0.5);
    auto fans = repairtest::combined({sliverFan({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0, 700),
                                      sliverFan({0.05, 0.02, 0.0}, {tilt, tilt, 0}, {0, 0, 1}, 10.0, 700)});
    expectEveryCrossingPairOnceOnOneThreadAndOnMany(fans, 700);
}

// Two poles of scans crossing each other, their slivers crowding the cubes round both centres:
// the pairs of a crowded cube are sought along one axis only as far as the boxes reach, and
// every crossing pair is still found once, on one thread and on many, none within one cap.
TEST(SelfIntersection, CrossingPolesOfScansGiveEveryPairOnceOnOneThreadAndOnMany)
{
    const double tilt = std::sqrt(0.5);
    const int rings = 8;
    const int segments = 240;
    auto first = polarCap({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5, rings, segments);
    auto second = polarCap({0.11, 0.07, 0.02}, {tilt, tilt, 0}, {0, 0, 1}, {tilt, -tilt, 0}, 0.45, rings, segments);
    ASSERT_EQ(first->GetNumberOfCells(), segments * (2 * rings - 1));
    expectEveryCrossingPairOnceOnOneThreadAndOnMany(repairtest::combined({first, second}), first->GetNumberOfCells());
}

// The pairs that share no point id and whose boxes overlap, the first one's widened by 1e-6:
// every pair the grid would hand to the exact test if only boxes parted triangles.
std::int64_t pairsWithOverlappingBoxes(vtkPolyData* mesh)
{
    const std::vector<std::array<vtkIdType, 3>> triangles = triangleIds(mesh);
    std::vector<std::array<double, 6>> boxes;
    for (const std::array<vtkIdType, 3>& triangle : triangles) {
        std::array<double, 6> box{HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const vtkIdType id : triangle) {
            double p[3];
            mesh->GetPoint(id, p);
            for (int axis = 0; axis < 3; ++axis) {
                box[axis] = std::min(box[axis], p[axis]);
                box[axis + 3] = std::max(box[axis + 3], p[axis]);
            }
        }
        boxes.push_back(box);
    }
    std::int64_t pairs = 0;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (std::size_t j = i + 1; j < triangles.size(); ++j) {
            bool apart = false;
            for (int axis = 0; axis < 3; ++axis) {
                apart =
                    apart || boxes[i][axis] - 1e-6 > boxes[j][axis + 3] || boxes[j][axis] > boxes[i][axis + 3] + 1e-6;
            }
            bool shared = false;
            for (vtkIdType p : triangles[i]) {
                shared = shared || p == triangles[j][0] || p == triangles[j][1] || p == triangles[j][2];
            }
            pairs += !apart && !shared ? 1 : 0;
        }
    }
    return pairs;
}

// Round the pole of a cap in the x-y plane, the slivers halfway between the axes have boxes
// as wide as they are long along both, and lie apart only along a diagonal: a crowded cube of
// them is swept along it, so fewer pairs than overlap by their boxes reach the exact test,
// and every crossing with a second cap through the pole is still found once.
TEST(SelfIntersection, CrowdedSliversSlantwiseToTheAxesArePartedAlongADiagonalAndEveryCrossingIsStillFound)
{
    const double tilt = std::sqrt(0.5);
    const int rings = 6;
    const int segments = 360;
    auto first = polarCap({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5, rings, segments);
    auto second = polarCap({0.09, -0.04, 0.01}, {tilt, tilt, 0}, {0, 0, 1}, {tilt, -tilt, 0}, 0.5, rings, segments);
    auto caps = repairtest::combined({first, second});
    expectEveryCrossingPairOnceOnOneThreadAndOnMany(caps, first->GetNumberOfCells());

    mesh::SelfIntersectionReport single;
    mesh::geom::runInOneThreadScope([&] { single = mesh::detectSelfIntersections(caps, {}); });
    const std::int64_t overlapping = pairsWithOverlappingBoxes(caps);
    EXPECT_LT(single.testedPairs, overlapping);
}

// Two noisy scans with small holes passing through each other, as a wall that crosses itself
// looks after a careless offset: every crossing pair once, on one thread and on many.
TEST(SelfIntersection, CrossingNoisyScansWithHolesGiveEveryPairOnceOnOneThreadAndOnMany)
{
    const auto scan = [](std::uint32_t seed, double shift) {
        auto surface = corpus::ellipsoid(15.0, 11.0, 10.0, 31, 64);
        corpus::addScanNoise(surface, 0.3, 0.08, seed);
        auto holed = corpus::punchHoles(surface, {12, 1, 0}, seed + 1).mesh;
        vtkPoints* points = holed->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            points->SetPoint(i, p[0] + shift, p[1] + 0.2 * shift, p[2]);
        }
        return holed;
    };
    auto first = scan(3u, 0.0);
    expectEveryCrossingPairOnceOnOneThreadAndOnMany(corpus::twoShells(first, scan(11u, 11.0)),
                                                    first->GetNumberOfCells());
}
