#include "geometry/volume/LocalCrossingRepair.h"

// Before the headers that bring in Qt, whose emit keyword breaks the TBB headers it includes.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "ScanCorpus.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/VolumeBuilder.h"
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

#include <vtkAlgorithm.h>
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>

#include <algorithm>
#include <atomic>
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
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(
        fendral::test::dataFile(QStringLiteral("geometry/wall_patch_crossing_once_rounded_to_floats.vtk"))
            .toStdString()
            .c_str());
    reader->Update();
    vtkPolyData* patch = reader->GetOutput();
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

namespace {

using Corner3 = std::array<double, 3>;

double orientation(const Corner3& a, const Corner3& b, const Corner3& c, const Corner3& d)
{
    const Corner3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Corner3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Corner3 w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// Whether segment p-q passes strictly through the inside of triangle t.
bool piercesTriangle(const Corner3& p, const Corner3& q, const std::array<Corner3, 3>& t)
{
    const double sp = orientation(t[0], t[1], t[2], p);
    const double sq = orientation(t[0], t[1], t[2], q);
    if (!(sp > 0.0 && sq < 0.0) && !(sp < 0.0 && sq > 0.0)) {
        return false;
    }
    const double a = orientation(p, q, t[0], t[1]);
    const double b = orientation(p, q, t[1], t[2]);
    const double c = orientation(p, q, t[2], t[0]);
    return (a > 0.0 && b > 0.0 && c > 0.0) || (a < 0.0 && b < 0.0 && c < 0.0);
}

// The test's own crossing pairs (smaller triangle index first): two triangles sharing no corner
// position cross when an edge of one passes strictly through the inside of the other. Candidates
// from a sweep along x over the triangles' boxes. Touching and coplanar overlaps are not counted.
std::set<std::pair<std::int64_t, std::int64_t>> piercingPairs(vtkPolyData* mesh)
{
    std::vector<std::array<Corner3, 3>> triangles;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdList* ids = cells->GetCurrentCell();
        std::array<Corner3, 3> t;
        for (int k = 0; k < 3; ++k) {
            mesh->GetPoint(ids->GetId(k), t[static_cast<std::size_t>(k)].data());
        }
        triangles.push_back(t);
    }
    std::vector<std::array<double, 6>> boxes(triangles.size());
    std::vector<std::size_t> byLowX(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        for (int a = 0; a < 3; ++a) {
            boxes[i][2 * a] = std::min({triangles[i][0][a], triangles[i][1][a], triangles[i][2][a]});
            boxes[i][2 * a + 1] = std::max({triangles[i][0][a], triangles[i][1][a], triangles[i][2][a]});
        }
        byLowX[i] = i;
    }
    std::sort(byLowX.begin(), byLowX.end(), [&](std::size_t a, std::size_t b) { return boxes[a][0] < boxes[b][0]; });
    std::set<std::pair<std::int64_t, std::int64_t>> pairs;
    for (std::size_t m = 0; m < byLowX.size(); ++m) {
        const std::size_t i = byLowX[m];
        for (std::size_t n = m + 1; n < byLowX.size() && boxes[byLowX[n]][0] <= boxes[i][1]; ++n) {
            const std::size_t j = byLowX[n];
            if (boxes[j][2] > boxes[i][3] || boxes[i][2] > boxes[j][3] || boxes[j][4] > boxes[i][5] ||
                boxes[i][4] > boxes[j][5]) {
                continue;
            }
            bool sharesCorner = false;
            for (const Corner3& p : triangles[i]) {
                for (const Corner3& q : triangles[j]) {
                    sharesCorner = sharesCorner || p == q;
                }
            }
            if (sharesCorner) {
                continue;
            }
            bool crossing = false;
            for (int k = 0; k < 3 && !crossing; ++k) {
                const auto e = static_cast<std::size_t>(k);
                crossing = piercesTriangle(triangles[i][e], triangles[i][(e + 1) % 3], triangles[j]) ||
                           piercesTriangle(triangles[j][e], triangles[j][(e + 1) % 3], triangles[i]);
            }
            if (crossing) {
                pairs.insert({static_cast<std::int64_t>(std::min(i, j)), static_cast<std::int64_t>(std::max(i, j))});
            }
        }
    }
    return pairs;
}

} // namespace

// The solid closed from two tested skins takes the pairs of the triangles it kept as they were
// from the skins' test and tests only the rest (rims, moved rows, merged corners): on scan-like
// walls whose rims cross the skins (narrow slits, pinched holes, many small holes, noise and
// slivers) its list is the whole test's, and every pair the test's own counter finds is in it.
TEST(LocalCrossingRepair, TheSolidsPairsTakenFromItsTestedSkinsMissNoCrossing)
{
    vtkSmartPointer<vtkPolyData> holed = corpus::openCylinder(30.0, 90.0, 60, 96);
    corpus::addScanNoise(holed, 0.25, 0.5, 21u);
    holed = corpus::punchHoles(holed, {120, 1, 0}, 22u).mesh;
    holed = corpus::withSliversAndNeedles(holed, 30, 23u);
    const std::vector<std::pair<const char*, vtkSmartPointer<vtkPolyData>>> scans{
        {"leg with awkward holes", corpus::legWithAwkwardHoles(3u).mesh},
        {"noisy limb with many small holes and slivers", holed},
    };
    std::int64_t crossingPairs = 0;
    std::int64_t piercedPairs = 0;
    std::int64_t rimPairs = 0;
    for (const auto& [name, scan] : scans) {
        SCOPED_TRACE(name);
        VolumeBuildInput input;
        input.surface = scan;
        input.thickness = 5.0;
        const VolumeBuildOutput skins = VolumeBuilder::build(input);
        ASSERT_NE(skins.outer, nullptr);
        ASSERT_TRUE(skins.skinsTested);
        vtkNew<vtkAppendPolyData> both;
        both->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
        both->AddInputData(skins.inner);
        both->AddInputData(skins.outer);
        both->Update();
        std::vector<std::int64_t> skinPairs;
        mesh::detectSelfIntersections(both->GetOutput(), {}, &skinPairs);
        EXPECT_EQ(skins.skinCrossingPairs, skinPairs) << "the skins' pairs are those of the skins as returned";

        const vtkSmartPointer<vtkPolyData> solid =
            buildRimSolid(skins.inner, skins.outer, 0.55, 32, false, nullptr, RimSmoothing::skinsAsBuilt);
        ASSERT_NE(solid, nullptr);
        const std::vector<std::int64_t> pairs =
            solidCrossingPairsFromSkins(solid, skins.inner, skins.outer, skins.skinCrossingPairs, {}, nullptr);
        std::vector<std::int64_t> whole;
        mesh::detectSelfIntersections(solid, {}, &whole);
        EXPECT_EQ(pairs, whole);
        crossingPairs += static_cast<std::int64_t>(pairs.size() / 2);
        std::set<std::pair<std::int64_t, std::int64_t>> listed;
        const auto skinCells = 2 * skins.inner->GetNumberOfPolys();
        for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) {
            listed.insert({std::min(pairs[k], pairs[k + 1]), std::max(pairs[k], pairs[k + 1])});
            rimPairs += (std::min(pairs[k], pairs[k + 1]) < skinCells && std::max(pairs[k], pairs[k + 1]) >= skinCells);
        }
        const std::set<std::pair<std::int64_t, std::int64_t>> pierced = piercingPairs(solid);
        piercedPairs += static_cast<std::int64_t>(pierced.size());
        for (const auto& pair : pierced) {
            EXPECT_TRUE(listed.count(pair)) << "missed: triangles " << pair.first << " and " << pair.second;
        }
    }
    EXPECT_GT(crossingPairs, 0) << "walls that cross themselves";
    EXPECT_GT(piercedPairs, 0);
    EXPECT_GT(rimPairs, 0) << "rims crossing the skins";
}
