#include "geometry/volume/LocalCrossingRepair.h"

// Before the headers that bring in Qt, whose emit keyword breaks the TBB headers it includes.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/FlatSurface.h"
#include "support/StlCrossingReading.h"
#include "support/TestEnvironment.h"
#include "support/WrittenStl.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

namespace {

std::set<std::array<double, 3>> positions(vtkPolyData* mesh)
{
    std::set<std::array<double, 3>> result;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        std::array<double, 3> p;
        mesh->GetPoint(i, p.data());
        result.insert(p);
    }
    return result;
}

// A patch of a leg's wall as the volume step built it in double precision, which crosses itself
// once its corners are rounded to floats.
vtkSmartPointer<vtkPolyData> wallPatchCrossingOnceRoundedToFloats()
{
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(
        fendral::test::dataFile(QStringLiteral("geometry/wall_patch_crossing_once_rounded_to_floats.vtk"))
            .toStdString()
            .c_str());
    reader->Update();
    return reader->GetOutput();
}

// The pairs as (first, second) rows, sorted.
std::vector<std::array<std::int64_t, 2>> pairRows(const std::vector<std::int64_t>& pairs)
{
    std::vector<std::array<std::int64_t, 2>> rows;
    for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
        rows.push_back({pairs[k], pairs[k + 1]});
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::array<std::int64_t, 2>> wholeWallPairs(vtkPolyData* mesh)
{
    std::vector<std::int64_t> pairs;
    mesh::detectSelfIntersections(mesh, {}, &pairs);
    return pairRows(pairs);
}

double summedArea(vtkPolyData* mesh)
{
    double area = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        std::array<double, 3> p[3];
        for (int k = 0; k < 3; ++k) {
            mesh->GetPoint(ids->GetId(k), p[k].data());
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        area += 0.5 * std::sqrt(std::pow(u[1] * v[2] - u[2] * v[1], 2) + std::pow(u[2] * v[0] - u[0] * v[2], 2) +
                                std::pow(u[0] * v[1] - u[1] * v[0], 2));
    }
    return area;
}

} // namespace

// Dents of the outer skin through the inner one (crossings between two shells of one wall):
// each dent's patch is refilled, the wall stays two closed spheres without a crossing by our
// own test, and points away from the dents keep their exact positions.
TEST(LocalCrossingRepair, DentsThroughTheOtherSkinAreRefilledPatchByPatch)
{
    for (int dentEvery : {997, 211}) {
        SCOPED_TRACE(dentEvery);
        const auto wall = repairtest::dentedWall(1.4, dentEvery);
        const std::int64_t before = mesh::detectSelfIntersections(wall, {}).intersectingPairs;
        ASSERT_GT(before, 0) << "the fixture folds";
        std::vector<int> heard;
        const LocalCrossingRepairResult repaired =
            repairCrossingsLocally(wall, nullptr, [&](int percent) { heard.push_back(percent); });
        ASSERT_NE(repaired.mesh, nullptr);
        ASSERT_NE(repaired.mesh.Get(), wall.Get());
        EXPECT_EQ(repaired.crossingPairsBefore, before);
        EXPECT_EQ(repaired.patchesTooTangled, 0);
        repairtest::expectTwoClosedSpheresWithoutCrossings(repaired.mesh);
        const auto kept = positions(repaired.mesh);
        const auto original = positions(wall);
        std::size_t same = 0;
        for (const auto& p : original) {
            same += kept.count(p);
        }
        EXPECT_GT(same, original.size() * 8 / 10) << "only the dents' patches are rebuilt";
        ASSERT_FALSE(heard.empty());
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        EXPECT_EQ(heard.back(), 100);

        // Given the crossings just found, the wall is mended alike without a test of its own.
        std::vector<std::int64_t> pairs;
        mesh::detectSelfIntersections(wall, {}, &pairs);
        const LocalCrossingRepairResult known = repairKnownCrossingsLocally(wall, pairs, nullptr);
        EXPECT_EQ(known.crossingPairsBefore, before);
        ASSERT_NE(known.mesh, nullptr);
        EXPECT_EQ(known.mesh->GetNumberOfPolys(), repaired.mesh->GetNumberOfPolys());
        repairtest::expectTwoClosedSpheresWithoutCrossings(known.mesh);
    }
}

// Two skins of one size, one of them rough, cross each other all over (a part thickened a
// second time): no fold to refill. The wall is handed back as built, with its crossings
// counted, instead of being rebuilt for minutes.
TEST(LocalCrossingRepair, AWallTangledAllOverIsKeptAsBuiltAndCounted)
{
    auto rough = corpus::sphere(40.0, 150, 300);
    corpus::addScanNoise(rough, 0.1, 0.6, 3u);
    const auto wall = corpus::twoShells(corpus::sphere(40.0, 150, 300), rough);
    const LocalCrossingRepairResult result = repairCrossingsLocally(wall, nullptr);
    EXPECT_EQ(result.mesh.Get(), wall.Get());
    EXPECT_GE(result.patchesTooTangled, 1);
    EXPECT_GT(result.crossingPairsAfter, 0);
    EXPECT_EQ(result.crossingPairsAfter, mesh::detectSelfIntersections(wall, {}).intersectingPairs);
}

// A dented wall beside one tangled all over: the dents are mended, the tangle kept as built. The
// crossings the repair hands on (the wall's between the triangles it kept, with the pairs the
// put-in triangles take part in) are the very pairs a test of the whole mended wall finds.
TEST(LocalCrossingRepair, TheKeptCrossingsAndThoseOfTheMendsAreTheMendedWallsCrossings)
{
    auto rough = repairtest::sphere(40.0, 300.0, 0.0, 0.0, 150);
    corpus::addScanNoise(rough, 0.1, 0.6, 3u);
    const auto wall =
        repairtest::combined({repairtest::dentedWall(1.4, 211), repairtest::sphere(40.0, 300.0, 0.0, 0.0, 150), rough});
    const LocalCrossingRepairResult repaired = repairCrossingsLocally(wall, nullptr);
    ASSERT_NE(repaired.mesh, nullptr);
    ASSERT_NE(repaired.mesh.Get(), wall.Get()) << "the dents are mended";
    EXPECT_GE(repaired.patchesTooTangled, 1);
    ASSERT_EQ(repaired.putIn.size(), static_cast<std::size_t>(repaired.mesh->GetNumberOfPolys()));
    ASSERT_FALSE(repaired.keptCrossingPairs.empty()) << "the tangle still crosses";
    std::vector<std::int64_t> whole;
    mesh::detectSelfIntersections(repaired.mesh, {}, &whole);
    std::vector<std::int64_t> handedOn;
    mesh::detectSelfIntersectionsTouching(repaired.mesh, repaired.putIn, &handedOn);
    handedOn.insert(handedOn.end(), repaired.keptCrossingPairs.begin(), repaired.keptCrossingPairs.end());
    std::set<std::pair<std::int64_t, std::int64_t>> wholePairs;
    std::set<std::pair<std::int64_t, std::int64_t>> handedOnPairs;
    for (std::size_t k = 0; k + 1 < whole.size(); k += 2) {
        wholePairs.insert({whole[k], whole[k + 1]});
    }
    for (std::size_t k = 0; k + 1 < handedOn.size(); k += 2) {
        handedOnPairs.insert({handedOn[k], handedOn[k + 1]});
    }
    EXPECT_EQ(handedOnPairs.size() * 2, handedOn.size()) << "no pair twice";
    EXPECT_EQ(handedOnPairs, wholePairs);
}

// Dents all round a small wall make one patch, repaired by one library call (about 0.4 s): the
// progress still moves while that call runs (the repair's share passed on from its thread),
// and a stop heard there gives nothing at once.
TEST(LocalCrossingRepair, OnePatchReportsWhileItIsRepairedAndAStopThereGivesNothing)
{
    const auto wall = repairtest::dentedWall(1.4, 29);
    ASSERT_GT(mesh::detectSelfIntersections(wall, {}).intersectingPairs, 0) << "the dents fold";
    std::vector<int> heard;
    const LocalCrossingRepairResult repaired =
        repairCrossingsLocally(wall, nullptr, [&](int percent) { heard.push_back(percent); });
    ASSERT_NE(repaired.mesh, nullptr);
    repairtest::expectTwoClosedSpheresWithoutCrossings(repaired.mesh);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(std::adjacent_find(heard.begin(), heard.end()), heard.end()) << "each percentage once";
    EXPECT_EQ(heard.back(), 100);
    // After the crossing test (20 %) and before the patches end (80 %).
    EXPECT_GE(std::count_if(heard.begin(), heard.end(), [](int percent) { return percent > 20 && percent < 80; }), 1);

    std::atomic<bool> cancel{false};
    int lastHeard = 0;
    const LocalCrossingRepairResult stopped = repairCrossingsLocally(wall, &cancel, [&](int percent) {
        lastHeard = percent;
        if (percent > 20) {
            cancel.store(true);
        }
    });
    EXPECT_EQ(stopped.mesh, nullptr);
    EXPECT_GT(lastHeard, 20);
    EXPECT_LT(lastHeard, 80) << "stopped inside the patch";
}

// The repair's work is bounded by counts, not by a clock: with every core kept busy by other
// work, so that each repair takes several times as long, the patch is still mended and the wall
// comes out as on an idle machine, point for point and triangle for triangle.
TEST(LocalCrossingRepair, AWallMendedOnABusyMachineIsTheWallAnIdleOneMends)
{
    const auto wall = repairtest::dentedWall(1.4, 29);
    ASSERT_GT(mesh::detectSelfIntersections(wall, {}).intersectingPairs, 0) << "the dents fold";
    const LocalCrossingRepairResult idle = repairCrossingsLocally(wall, nullptr);
    ASSERT_NE(idle.mesh, nullptr);
    repairtest::expectTwoClosedSpheresWithoutCrossings(idle.mesh);

    std::atomic<bool> done{false};
    std::vector<std::thread> load;
    for (unsigned k = 0; k < 2 * std::max(1u, std::thread::hardware_concurrency()); ++k) {
        load.emplace_back([&done] {
            volatile double sink = 0.0;
            while (!done.load()) {
                for (int i = 0; i < 100000; ++i) {
                    sink = sink + 1e-9 * i;
                }
            }
        });
    }
    const LocalCrossingRepairResult busy = repairCrossingsLocally(wall, nullptr);
    done.store(true);
    for (std::thread& thread : load) {
        thread.join();
    }
    ASSERT_NE(busy.mesh, nullptr);
    EXPECT_EQ(busy.crossingPairsAfter, idle.crossingPairsAfter);
    ASSERT_EQ(busy.mesh->GetNumberOfPoints(), idle.mesh->GetNumberOfPoints());
    ASSERT_EQ(busy.mesh->GetNumberOfCells(), idle.mesh->GetNumberOfCells());
    EXPECT_TRUE(fendral::test::flatSurfaceOf(idle.mesh) == fendral::test::flatSurfaceOf(busy.mesh));
}

TEST(LocalCrossingRepair, ACleanWallIsReturnedAsItIsAndAStopGivesNothing)
{
    const auto clean = repairtest::dentedWall(0.0, 0);
    const LocalCrossingRepairResult result = repairCrossingsLocally(clean, nullptr);
    EXPECT_EQ(result.mesh.Get(), clean.Get());
    EXPECT_EQ(result.crossingPairsBefore, 0);

    std::atomic<bool> cancel{true};
    EXPECT_EQ(repairCrossingsLocally(repairtest::dentedWall(1.4, 211), &cancel).mesh, nullptr);
    EXPECT_EQ(repairCrossingsLocally(nullptr, nullptr).mesh, nullptr);
}

// The patches are mended side by side: on one thread and on the pool the wall comes out the
// same, point for point and triangle for triangle, with the new points numbered in patch order.
TEST(LocalCrossingRepair, ManyPatchesMendedSideBySideGiveTheWallOneThreadGives)
{
    const auto wall = repairtest::dentedWall(1.4, 211);
    ASSERT_GT(mesh::detectSelfIntersections(wall, {}).intersectingPairs, 0) << "the fixture folds";
    LocalCrossingRepairResult alone;
    mesh::geom::runInOneThreadScope([&] { alone = repairCrossingsLocally(wall, nullptr); });
    LocalCrossingRepairResult pooled;
    vtkSMPTools::LocalScope(vtkSMPTools::Config{8}, [&] { pooled = repairCrossingsLocally(wall, nullptr); });
    ASSERT_NE(alone.mesh, nullptr);
    ASSERT_NE(pooled.mesh, nullptr);
    repairtest::expectTwoClosedSpheresWithoutCrossings(pooled.mesh);
    EXPECT_EQ(pooled.crossingPairsBefore, alone.crossingPairsBefore);
    EXPECT_EQ(pooled.crossingPairsAfter, alone.crossingPairsAfter);
    ASSERT_EQ(pooled.mesh->GetNumberOfPoints(), alone.mesh->GetNumberOfPoints());
    ASSERT_EQ(pooled.mesh->GetNumberOfPolys(), alone.mesh->GetNumberOfPolys());
    EXPECT_TRUE(fendral::test::flatSurfaceOf(alone.mesh) == fendral::test::flatSurfaceOf(pooled.mesh));
}

// A patch of a leg's wall as the volume step built it in double precision: no two triangles
// cross, but with its corners rounded to the floats an STL file stores, 4 pairs do. Handed on at
// file precision, the patch is mended there and the count given with it is the count of the
// very triangles returned, which is also what the test's own reader finds in their file.
TEST(LocalCrossingRepair, AWallThatCrossesOnceRoundedToFloatsIsMendedAtFilePrecisionAndCountedThere)
{
    const vtkSmartPointer<vtkPolyData> patch = wallPatchCrossingOnceRoundedToFloats();
    ASSERT_EQ(patch->GetNumberOfPolys(), 114);
    ASSERT_EQ(mesh::detectSelfIntersections(patch, {}).intersectingPairs, 0);
    ASSERT_EQ(mesh::detectSelfIntersections(mesh::withSinglePrecisionPoints(patch), {}).intersectingPairs, 4);

    std::int64_t counted = -2;
    const vtkSmartPointer<vtkPolyData> stored = atFilePrecisionUncrossed(patch, nullptr, &counted);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(mesh::withSinglePrecisionPoints(stored), stored) << "every corner at a float position";
    EXPECT_EQ(counted, mesh::detectSelfIntersections(stored, {}).intersectingPairs);
    EXPECT_EQ(counted, 0);
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("patch.stl")).toStdString();
    fendral::test::writeBinaryStl(stored, path);
    EXPECT_EQ(fendral::test::countStlCrossings(path), 0);

    // A surface that crosses nowhere, rounded or not, is counted from the one test.
    const vtkSmartPointer<vtkPolyData> sphere = corpus::sphere(20.0, 16, 32);
    counted = -2;
    const vtkSmartPointer<vtkPolyData> roundSphere = atFilePrecisionUncrossed(sphere, nullptr, &counted);
    ASSERT_NE(roundSphere, nullptr);
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(roundSphere->GetNumberOfPolys(), sphere->GetNumberOfPolys());
    const std::atomic<bool> stopped{true};
    counted = -2;
    EXPECT_EQ(atFilePrecisionUncrossed(sphere, &stopped, &counted), nullptr);
    EXPECT_EQ(counted, -1);
}

// What the repair hands on about its mends stands for measures of the whole mended wall: the
// crossings left (from the triangles near the mends), the open and non-manifold edges gained and
// the area changed, on walls of two dented skins, with a tangle kept beside them, and as an open
// patch mended at file precision; the crossings also of each wall mended at file precision and
// rounded to floats again, as a device file is.
TEST(LocalCrossingRepair, WhatTheMendsHandOnIsWhatTheWholeMendedWallMeasures)
{
    auto rough = repairtest::sphere(40.0, 300.0, 0.0, 0.0, 150);
    corpus::addScanNoise(rough, 0.1, 0.6, 3u);
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> wall;
    } walls[] = {
        {"dents", repairtest::dentedWall(1.4, 211)},
        {"dents all round", repairtest::dentedWall(1.4, 29)},
        {"dents beside a tangle", repairtest::combined({repairtest::dentedWall(1.4, 211),
                                                        repairtest::sphere(40.0, 300.0, 0.0, 0.0, 150), rough})},
        {"open patch at file precision", mesh::withSinglePrecisionPoints(wallPatchCrossingOnceRoundedToFloats())},
    };
    int roundedAgain = 0;
    for (const auto& [name, wall] : walls) {
        SCOPED_TRACE(name);
        const LocalCrossingRepairResult repaired = repairCrossingsLocally(wall, nullptr);
        ASSERT_NE(repaired.mesh, nullptr);
        ASSERT_NE(repaired.mesh.Get(), wall.Get()) << "mended";
        ASSERT_EQ(repaired.putIn.size(), static_cast<std::size_t>(repaired.mesh->GetNumberOfPolys()));
        EXPECT_EQ(pairRows(crossingPairsAfterMends(repaired.mesh, repaired.putIn, repaired.keptCrossingPairs)),
                  wholeWallPairs(repaired.mesh));
        const corpus::EdgeCounts before = corpus::countEdges(wall);
        const corpus::EdgeCounts after = corpus::countEdges(repaired.mesh);
        EXPECT_EQ(repaired.openEdgesGained, after.boundary - before.boundary);
        EXPECT_EQ(repaired.nonManifoldEdgesGained, after.nonManifold - before.nonManifold);
        const double areaBefore = summedArea(wall);
        EXPECT_NEAR(repaired.areaPutIn - repaired.areaTakenOut, summedArea(repaired.mesh) - areaBefore,
                    1e-9 * areaBefore);
        EXPECT_GT(repaired.areaTakenOut, 0.0);

        // A wall at file precision mended and rounded again: rounding moves only the mends' new
        // points, so the kept triangles' pairs still hold.
        const LocalCrossingRepairResult atFloats =
            repairCrossingsLocally(mesh::withSinglePrecisionPoints(wall), nullptr);
        ASSERT_NE(atFloats.mesh, nullptr);
        if (!atFloats.putIn.empty()) {
            const vtkSmartPointer<vtkPolyData> rounded = mesh::withSinglePrecisionPoints(atFloats.mesh);
            EXPECT_EQ(pairRows(crossingPairsAfterMends(rounded, atFloats.putIn, atFloats.keptCrossingPairs)),
                      wholeWallPairs(rounded));
            ++roundedAgain;
        }
    }
    EXPECT_EQ(roundedAgain, static_cast<int>(std::size(walls))) << "every wall is mended at file precision too";
}

// Put-in triangles that do cross the kept ones: every triangle of one part of a tangled wall
// marked as put in, the pairs between the others handed on as kept. The pairs given are the whole
// wall's, and the test read only the triangles near the marked ones to find them.
TEST(LocalCrossingRepair, TheCrossingsOfPutInTrianglesAreFoundAmongTheTrianglesNearThem)
{
    auto rough = corpus::sphere(40.0, 150, 300);
    corpus::addScanNoise(rough, 0.1, 0.6, 3u);
    const auto wall = repairtest::combined({corpus::twoShells(corpus::sphere(40.0, 150, 300), rough).Get(),
                                            repairtest::sphere(10.0, 200.0, 0.0, 0.0, 48).Get()});
    std::vector<std::int64_t> all;
    mesh::detectSelfIntersections(wall, {}, &all);
    ASSERT_GT(all.size(), 100u) << "the shells cross all over";
    // The triangles on the upper side of the rough shell's first half, as if mended.
    std::vector<char> putIn(static_cast<std::size_t>(wall->GetNumberOfPolys()), 0);
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < wall->GetNumberOfPolys(); ++c) {
        wall->GetCellPoints(c, ids);
        double p[3];
        wall->GetPoint(ids->GetId(0), p);
        putIn[static_cast<std::size_t>(c)] = p[2] > 25.0 && p[0] < 100.0 ? 1 : 0;
    }
    std::vector<std::int64_t> kept;
    std::size_t touchingPutIn = 0;
    for (std::size_t k = 0; k + 1 < all.size(); k += 2) {
        if (!putIn[static_cast<std::size_t>(all[k])] && !putIn[static_cast<std::size_t>(all[k + 1])]) {
            kept.insert(kept.end(), {all[k], all[k + 1]});
        } else {
            ++touchingPutIn;
        }
    }
    ASSERT_GT(touchingPutIn, 10u);
    ASSERT_GT(kept.size(), 20u);
    EXPECT_EQ(pairRows(crossingPairsAfterMends(wall, putIn, kept)), pairRows(all));
    // Nothing put in: the kept pairs alone; everything put in: the whole wall's.
    EXPECT_EQ(pairRows(crossingPairsAfterMends(wall, std::vector<char>(putIn.size(), 0), kept)), pairRows(kept));
    EXPECT_EQ(pairRows(crossingPairsAfterMends(wall, std::vector<char>(putIn.size(), 1), {})), pairRows(all));
}
