#include "geometry/volume/VolumeSolid.h"

#include "ScanCorpus.h"
#include "geometry/volume/VolumeRefinement.h"
#include "mesh/ExportGate.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/StlWallReading.h"
#include "tools/cutting/PatternCuttingService.h"
#include "geometry/volume/MainShells.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::surface;
using namespace fendral::geometry::volume;
using namespace fendral::tools::volume;
using corpus::eulerCharacteristic;

namespace {

const double kPi = std::acos(-1.0);

std::array<double, 3> onSphere(double radius, double polar, double azimuth)
{
    return {radius * std::sin(polar) * std::cos(azimuth), radius * std::sin(polar) * std::sin(azimuth),
            radius * std::cos(polar)};
}

// count directions spread evenly over the band of polar angles from minPolar to maxPolar (a
// Fibonacci spiral), shifted along it by phase.
std::vector<std::array<double, 3>> spiralDirections(int count, double minPolar, double maxPolar, double phase)
{
    std::vector<std::array<double, 3>> directions;
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double z = std::cos(minPolar) - (std::cos(minPolar) - std::cos(maxPolar)) * (i + phase) / count;
        directions.push_back(onSphere(1.0, std::acos(z), golden * (i + phase)));
    }
    return directions;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Where the segment from a to b crosses the surface, nearest to a first.
std::vector<std::array<double, 3>> crossings(vtkOBBTree* tree, const std::array<double, 3>& a,
                                             const std::array<double, 3>& b)
{
    vtkNew<vtkPoints> hits;
    double from[3] = {a[0], a[1], a[2]};
    double to[3] = {b[0], b[1], b[2]};
    tree->IntersectWithLine(from, to, hits, nullptr);
    std::vector<std::array<double, 3>> result;
    for (vtkIdType i = 0; i < hits->GetNumberOfPoints(); ++i) {
        const double* p = hits->GetPoint(i);
        result.push_back({p[0], p[1], p[2]});
    }
    std::sort(result.begin(), result.end(),
              [&](const auto& p, const auto& q) { return distance(p, a) < distance(q, a); });
    return result;
}

vtkSmartPointer<vtkPolyData> cappedTube()
{
    // A noisy open tube whose lower end a scanner closed with one fan of long thin triangles.
    auto tube = corpus::openCylinder(40.0, 120.0, 80, 160);
    corpus::addScanNoise(tube, 0.2, 0.05, 9u);
    vtkNew<vtkPoints> points;
    points->DeepCopy(tube->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(tube->GetPolys());
    const vtkIdType centre = points->InsertNextPoint(0.0, 0.0, 0.0);
    std::vector<vtkIdType> rim;
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        double p[3];
        tube->GetPoint(i, p);
        if (std::abs(p[2]) < 1e-9) {
            rim.push_back(i);
        }
    }
    std::sort(rim.begin(), rim.end(), [&](vtkIdType a, vtkIdType b) {
        double p[3], q[3];
        tube->GetPoint(a, p);
        tube->GetPoint(b, q);
        return std::atan2(p[1], p[0]) < std::atan2(q[1], q[0]);
    });
    for (std::size_t k = 0; k < rim.size(); ++k) {
        const vtkIdType fan[3] = {centre, rim[(k + 1) % rim.size()], rim[k]};
        polys->InsertNextCell(3, fan);
    }
    auto capped = vtkSmartPointer<vtkPolyData>::New();
    capped->SetPoints(points);
    capped->SetPolys(polys);
    return capped;
}

// Triangles whose corners all lie above the height z.
vtkIdType trianglesAbove(vtkPolyData* mesh, double z)
{
    vtkIdType count = 0;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        bool above = true;
        for (vtkIdType k = 0; k < size; ++k) {
            double p[3];
            mesh->GetPoint(ids[k], p);
            above = above && p[2] > z;
        }
        count += above ? 1 : 0;
    }
    return count;
}

double longestEdge(vtkPolyData* mesh)
{
    return measureVolumeSampling(mesh, 0.0).longestEdgeLength;
}

} // namespace

// Ventilation holes cut through a helmet-sized dome before the wall is added stay open
// through the whole wall: every hole is a handle of the closed shell, and the line through
// each hole's centre along the surface normal meets no wall.
TEST(VolumeSolid, EveryCutHoleStaysAThroughOpeningAndTheWallHasTheSetThickness)
{
    constexpr int kHoles = 500;
    constexpr double kRadius = 100.0;
    constexpr double kWall = 4.0;
    constexpr double kHoleRadius = 1.5;
    auto dome = corpus::openDome(kRadius, 100, 400);
    corpus::addScanNoise(dome, 0.2, 0.03, 17u);
    // Away from the pole's fan of slivers, which is the cutter's business, not the wall's.
    const auto directions = spiralDirections(kHoles, 10.0 * kPi / 180.0, 75.0 * kPi / 180.0, 0.5);
    std::vector<PatternPoint> openings;
    for (const auto& d : directions) {
        PatternPoint opening;
        for (int k = 0; k < 3; ++k) {
            opening.position[k] = kRadius * d[static_cast<std::size_t>(k)];
            opening.normal[k] = d[static_cast<std::size_t>(k)];
        }
        openings.push_back(opening);
    }
    auto cut = PatternCuttingService::cut(dome, openings, kHoleRadius, kHoleRadius, kHoleRadius / 12.0, 1, {}, nullptr);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(eulerCharacteristic(cut), 1 - kHoles)
        << "an open dome with 500 holes " << corpus::countShells(cut) << " shells " << corpus::countPinchVertices(cut)
        << " pinches " << corpus::countEdges(cut).boundary << " " << corpus::countEdges(cut).nonManifold;

    VolumeSolidParams params;
    params.thickness = kWall;
    params.helmetMode = 1;
    auto solid = buildVolumeSolid(cut, params, {}, nullptr);
    ASSERT_NE(solid, nullptr);
    // The cutter samples each hole's edge finely; a flat rim row per edge keeps the shell
    // within three times the cut surface (32 rows per edge made it 19 times).
    EXPECT_LE(solid->GetNumberOfCells(), 3 * cut->GetNumberOfCells());
    const corpus::EdgeCounts edges = corpus::countEdges(solid);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    ASSERT_EQ(corpus::countShells(solid), 1);
    EXPECT_EQ((2 - eulerCharacteristic(solid)) / 2, kHoles) << "one handle of the shell per hole";

    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(solid);
    tree->BuildLocator();
    int blocked = 0;
    for (const auto& d : directions) {
        const std::array<double, 3> outside{(kRadius + 8.0) * d[0], (kRadius + 8.0) * d[1], (kRadius + 8.0) * d[2]};
        const std::array<double, 3> inside{(kRadius - 12.0) * d[0], (kRadius - 12.0) * d[1], (kRadius - 12.0) * d[2]};
        blocked += crossings(tree, outside, inside).empty() ? 0 : 1;
    }
    EXPECT_EQ(blocked, 0) << "holes closed by the wall";

    // The wall along the normal at 20 places between the holes.
    int measured = 0;
    for (const auto& d : spiralDirections(kHoles, 10.0 * kPi / 180.0, 70.0 * kPi / 180.0, 0.0)) {
        double nearestHole = 1e9;
        for (const auto& h : directions) {
            nearestHole = std::min(nearestHole, kRadius * distance(h, d));
        }
        if (nearestHole < kHoleRadius + 2.5) {
            continue;
        }
        const std::array<double, 3> outside{(kRadius + 5.0) * d[0], (kRadius + 5.0) * d[1], (kRadius + 5.0) * d[2]};
        const std::array<double, 3> inside{(kRadius - 20.0) * d[0], (kRadius - 20.0) * d[1], (kRadius - 20.0) * d[2]};
        const auto hits = crossings(tree, outside, inside);
        ASSERT_EQ(hits.size(), 2u) << "the outer and the inner face";
        EXPECT_NEAR(distance(hits[0], hits[1]), kWall, 0.1);
        if (++measured == 20) {
            break;
        }
    }
    EXPECT_EQ(measured, 20);
}

// What the wall is built on follows the scan's own detail and the wall: fine scans are used
// as they are, long edges are split at their midpoints without moving the surface, and the
// closed shell of a noisy open limb scan stays within three times the scan's triangles.
TEST(VolumeSolid, RefinementSplitsOnlyEdgesLongerThanTheScansDetailAndTheWall)
{
    // Unit squares split into two triangles: edges 1 (twice per triangle) and sqrt 2.
    auto grid = corpus::flatGrid(20, 1.0);
    struct Row {
        double wall;
        double target;
    };
    for (const Row& row : {Row{0.5, 2.0}, Row{3.0, 3.0}, Row{-1.0, 2.0}}) {
        const VolumeSampling sampling = measureVolumeSampling(grid, row.wall);
        EXPECT_DOUBLE_EQ(sampling.medianEdgeLength, 1.0);
        EXPECT_DOUBLE_EQ(sampling.longestEdgeLength, std::sqrt(2.0));
        EXPECT_DOUBLE_EQ(sampling.targetEdgeLength, row.target) << "wall " << row.wall;
    }
    EXPECT_EQ(refineLongEdges(grid, 2.0, 1000000, {}).Get(), grid.Get()) << "nothing to split: the scan itself";

    // A coarse flat square: split until no edge is longer than the target, no crack, every
    // triangle still facing +z, the area unchanged.
    auto coarse = corpus::flatGrid(4, 10.0);
    auto fine = refineLongEdges(coarse, 2.5, 1000000, {});
    ASSERT_NE(fine, nullptr);
    EXPECT_LE(longestEdge(fine), 2.5);
    EXPECT_EQ(corpus::countEdges(fine).nonManifold, 0);
    EXPECT_EQ(corpus::countEdges(fine).boundary, 4 * 4 * 4) << "every 10 mm rim edge halved twice";
    double area = 0.0;
    auto cells = vtk::TakeSmartPointer(fine->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        double a[3], b[3], c[3];
        fine->GetPoint(ids[0], a);
        fine->GetPoint(ids[1], b);
        fine->GetPoint(ids[2], c);
        const double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(z, 0.0);
        area += 0.5 * z;
    }
    EXPECT_NEAR(area, 1600.0, 1e-9);

    // A closed noisy sphere: the split surface is the same surface, so it encloses the same
    // volume; the cap stops before a pass that would pass it.
    auto sphere = corpus::sphere(50.0, 20, 40);
    corpus::addScanNoise(sphere, 0.2, 0.3, 3u);
    auto split = refineLongEdges(sphere, 2.0, 1000000, {});
    EXPECT_EQ(corpus::countEdges(split).boundary, 0);
    EXPECT_EQ(corpus::countEdges(split).nonManifold, 0);
    EXPECT_NEAR(corpus::enclosedVolume(split), corpus::enclosedVolume(sphere), 1e-9 * corpus::enclosedVolume(sphere));
    // Nearly every edge is long: the first pass makes almost 4 x the triangles, the second
    // would pass 5 x.
    const vtkIdType cap = 5 * sphere->GetNumberOfCells();
    auto capped = refineLongEdges(sphere, 2.0, cap, {});
    EXPECT_GT(capped->GetNumberOfCells(), 3 * sphere->GetNumberOfCells());
    EXPECT_LE(capped->GetNumberOfCells(), cap);
    EXPECT_LT(capped->GetNumberOfCells(), split->GetNumberOfCells());

    GeometryJobControl stop;
    stop.cancelled = [] { return true; };
    EXPECT_EQ(refineLongEdges(sphere, 2.0, 1000000, stop), nullptr);

    // A limb scan closed at one end by a fan of 160 long triangles: only the fan is split,
    // every triangle of the tube is built on as scanned.
    auto scan = cappedTube();
    VolumeSolidParams params;
    params.thickness = 3.0;
    const double target = measureVolumeSampling(scan, params.thickness).targetEdgeLength;
    EXPECT_GT(target, params.thickness) << "the scan's own detail decides here";
    auto refined = refineForVolume(scan, params, nullptr);
    EXPECT_LE(longestEdge(refined), target);
    EXPECT_EQ(trianglesAbove(refined, 0.5), trianglesAbove(scan, 0.5));
    EXPECT_GT(refined->GetNumberOfCells(), scan->GetNumberOfCells());
    auto solid = buildVolumeSolid(scan, params, {}, nullptr);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(corpus::countEdges(solid).boundary, 0);
    EXPECT_EQ(corpus::countEdges(solid).nonManifold, 0);
}

// A build stopped after any stage but the last returns nothing and goes no further.
TEST(VolumeSolid, AStopRequestedAtAnyStageEndsTheBuildWithoutAResult)
{
    auto scan = corpus::openCylinder(40.0, 120.0, 60, 120);
    corpus::addScanNoise(scan, 0.2, 0.05, 4u);
    VolumeSolidParams params;
    params.finish = true;
    std::vector<int> stages;
    ASSERT_NE(buildVolumeSolid(scan, params, {}, nullptr, [&](int percent) { stages.push_back(percent); }), nullptr);
    ASSERT_GE(stages.size(), 3u);
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
    EXPECT_EQ(stages.back(), 100);
    stages.pop_back();
    for (int stopAt : stages) {
        std::atomic<bool> cancel{false};
        std::vector<int> heard;
        auto solid = buildVolumeSolid(scan, params, {}, &cancel, [&](int percent) {
            heard.push_back(percent);
            if (percent >= stopAt) {
                cancel.store(true);
            }
        });
        EXPECT_EQ(solid, nullptr) << "stopped at " << stopAt << "%";
        // Progress read from a worker's thread is sampled, so the report that asks for the stop
        // may lie past stopAt; no later report goes beyond it.
        const auto stopping = std::find_if(heard.begin(), heard.end(), [stopAt](int p) { return p >= stopAt; });
        ASSERT_NE(stopping, heard.end()) << stopAt;
        EXPECT_EQ(heard.back(), *stopping) << "progress went on after the stop at " << stopAt;
        EXPECT_EQ(*std::max_element(stopping, heard.end()), *stopping) << stopAt;
    }
}

TEST(VolumeSolid, TheWallItMadeIsReportedOnlyWhenTheFinishingPassesDoNotMoveIt)
{
    auto dome = corpus::openDome(60.0, 40, 120);
    VolumeSolidParams params;
    params.gradientEnabled = true;
    params.gradientMin = 2.0;
    params.gradientMax = 5.0;
    params.gradientFalloff = 20.0;
    mesh::WallFigures wall;
    ASSERT_NE(buildVolumeSolid(dome, params, {}, nullptr, {}, &wall), nullptr);
    EXPECT_NEAR(wall.thinnestMm, 2.0, 0.05) << "at the open edge";
    EXPECT_NEAR(wall.thickestMm, 5.0, 0.05) << "in the body";

    params.finish = true;
    ASSERT_NE(buildVolumeSolid(dome, params, {}, nullptr, {}, &wall), nullptr);
    EXPECT_FALSE(wall.known());

    // Skins that do not share their points have no wall between them.
    VolumeBuildOutput mismatched;
    mismatched.outer = corpus::openDome(60.0, 40, 120);
    mismatched.inner = corpus::openDome(60.0, 20, 60);
    EXPECT_FALSE(skinWall(mismatched).known());
    EXPECT_FALSE(skinWall({}).known());
}

namespace {

struct LimbShellCase {
    const char* name;
    std::function<vtkSmartPointer<vtkPolyData>()> scan;
    VolumeSolidParams params;
    double lengthMm; // the scan's open ends lie at heights 0 and lengthMm
};

VolumeSolidParams wallOf(double thickness)
{
    VolumeSolidParams params;
    params.thickness = thickness;
    return params;
}

VolumeSolidParams gradedWall(double edge, double body)
{
    VolumeSolidParams params;
    params.gradientEnabled = true;
    params.gradientMin = edge;
    params.gradientMax = body;
    params.gradientFalloff = 20.0;
    return params;
}

vtkSmartPointer<vtkPolyData> noisy(vtkSmartPointer<vtkPolyData> scan, std::uint32_t seed)
{
    corpus::addScanNoise(scan, 0.2, 0.1, seed);
    return scan;
}

} // namespace

// Limb shells built on scan-like surfaces, from a hand to a 1 m limb, through many tiny holes
// and beside the loose crumbs a scanner leaves, measured by the export gate with the wall they
// were asked for and read back from the written file by the test's own readers: one closed,
// outward piece whose wall is the one asked for, and the gate's figures are the file's.
TEST(VolumeSolid, ScanLikeLimbShellsAreOneClosedPieceWithTheWallTheyWereBuiltWith)
{
    const std::vector<LimbShellCase> cases = {
        {"hand", [] { return noisy(corpus::openCylinder(35.0, 120.0, 40, 72), 3u); }, wallOf(2.5), 120.0},
        {"1 m limb", [] { return noisy(corpus::openCylinder(60.0, 1000.0, 160, 96), 4u); }, wallOf(4.0), 1000.0},
        {"leg with 400 tiny holes",
         [] {
             return corpus::punchHoles(noisy(corpus::openCylinder(50.0, 300.0, 150, 200), 5u), {400, 0, 0}, 6u).mesh;
         },
         wallOf(3.0), 300.0},
        {"leg in three pieces",
         [] {
             auto crumb = corpus::sphere(1.5, 6, 8);
             auto crumbs = corpus::twoShells(crumb, corpus::sphere(2.0, 6, 8));
             return corpus::twoShells(noisy(corpus::openCylinder(50.0, 300.0, 60, 96), 7u), crumbs);
         },
         wallOf(3.0), 300.0},
        {"graded wall 2-5 mm", [] { return noisy(corpus::openCylinder(50.0, 300.0, 60, 96), 8u); },
         gradedWall(2.0, 5.0), 300.0},
    };
    QTemporaryDir folder;
    for (const LimbShellCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptPieces kept = keepMainPieces(c.scan(), 0.05);
        ASSERT_TRUE(kept.surface);
        const auto solid = buildVolumeSolid(kept.surface, c.params, {}, nullptr);
        ASSERT_NE(solid, nullptr);
        const double thinnest = c.params.gradientEnabled ? c.params.gradientMin : c.params.thickness;
        const double thickest = c.params.gradientEnabled ? c.params.gradientMax : c.params.thickness;
        mesh::ExportExpectations expected;
        expected.builtWall = {thinnest, thickest};
        const mesh::ExportVerdict verdict = mesh::checkForExport(solid, expected);
        EXPECT_TRUE(verdict.passed()) << verdict.failures.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(verdict.measure.wall.measured());

        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".stl"));
        vtkNew<vtkSTLWriter> writer;
        writer->SetFileName(path.toLocal8Bit().constData());
        writer->SetInputData(solid);
        writer->SetFileTypeToBinary();
        ASSERT_EQ(writer->Write(), 1);
        const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
        EXPECT_TRUE(file.oneClosedSolid()) << file.text();
        const test::StlWallReading wall = test::readStlWall(path.toStdString(), 300, 3.0 * thickest + 2.0);
        ASSERT_GE(wall.samples, 100);
        EXPECT_GE(wall.percentile5Mm, 0.9 * thinnest);
        EXPECT_LE(wall.percentile95Mm, 1.2 * thickest);
        // Like with like for the gate's figures: a ray along one triangle's normal reads the
        // rounded rim's ends, which leave the skins tangentially, as wall, while the gate's ray
        // along the normal averaged within 1 mm meets them aslant and leaves them out; so the
        // skins only, without the rim strips beyond the open ends.
        const test::StlWallReading skins = test::readStlWall(
            path.toStdString(), 300, 3.0 * thickest + 2.0, [&c](const std::array<double, 3>& middle, int piece) {
                return piece == 0 && middle[2] > 0.01 && middle[2] < c.lengthMm - 0.01;
            });
        ASSERT_GE(skins.samples, 100);
        EXPECT_NEAR(verdict.measure.wall.percentile5Mm, skins.percentile5Mm, 0.1 * thinnest);
        EXPECT_NEAR(verdict.measure.wall.percentile95Mm, skins.percentile95Mm, 0.1 * thickest);
    }
}

// The count the build hands on with its solid is that solid's, also when the last crossing test
// was followed by patches replaced: on a leg whose holes are the hard ones (slits, pinched pairs,
// an island on one point, a fold), where the rims cross and are mended, and on a plain limb.
TEST(VolumeSolid, TheCrossingsItReportsAreCountedOnTheVerySolidItReturns)
{
    for (const bool awkward : {true, false}) {
        SCOPED_TRACE(awkward ? "leg with awkward holes" : "noisy limb");
        vtkSmartPointer<vtkPolyData> scan =
            awkward ? corpus::legWithAwkwardHoles(3u).mesh : noisy(corpus::openCylinder(50.0, 200.0, 60, 96), 9u);
        VolumeSolidParams params;
        params.thickness = 3.0;
        std::int64_t crossings = -2;
        const auto solid = buildVolumeSolid(scan, params, {}, nullptr, {}, nullptr, &crossings);
        ASSERT_NE(solid, nullptr);
        EXPECT_GE(crossings, 0) << "never \"not counted\"";
        EXPECT_EQ(crossings, mesh::detectSelfIntersections(solid, {}).intersectingPairs);
    }
}
