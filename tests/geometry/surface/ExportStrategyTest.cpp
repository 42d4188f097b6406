/*
 * Checks how a mesh is prepared for export: product name and CNC mode choose a strategy, and the
 * strategy either hands the mesh back untouched or repairs it into one closed piece. The repair
 * reports its progress through a callback and the number of removed pieces through an optional
 * pointer. Scan-like meshes are built, damaged and repaired here, then judged by edge and shell
 * counts and by the measurement of the export gate.
 */
#include "geometry/surface/ExportStrategy.h"

#include "ScanCorpus.h"
#include "mesh/ExportGate.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

TEST(ExportStrategy, ChosenByExactProductNameAndCncMode)
{
    struct Case {
        const char* product;
        bool cnc;
        bool watertight;
    };
    // Only the exact names "AFO" and "Lower Extremity" ask for a watertight mesh, and only with
    // CNC on; "afo" differs in case alone and already falls back to the standard strategy.
    for (const Case& c : {Case{"AFO", false, false}, Case{"AFO", true, true}, Case{"afo", true, false},
                          Case{"Lower Extremity", true, true}, Case{"Lower Extremity", false, false},
                          Case{"Upper Extremity", true, false}, Case{"", true, false}})
        EXPECT_EQ(makeExportStrategy(c.product, c.cnc)->requiresWatertight(), c.watertight)
            << c.product << " " << c.cnc;

    auto sphere = corpus::sphere(20.0, 10, 20);
    // Starting at -1 shows that the call really writes the count, since 0 is the expected answer.
    int dropped = -1;
    EXPECT_EQ(StandardExportStrategy().makeWatertight(sphere, {}, &dropped), sphere) << "the mesh itself, unchanged";
    EXPECT_EQ(dropped, 0);
}

TEST(ExportStrategy, ScanWithHolesAndPinchesBecomesClosedAndManifold)
{
    auto sphere = corpus::sphere(50.0, 40, 80);
    corpus::addScanNoise(sphere, 0.2, 0.1, 4);
    const corpus::PunchedHoles punched = corpus::punchHoles(sphere, {12, 2, 2}, 8);
    ASSERT_GT(corpus::countEdges(punched.mesh).boundary, 0);
    std::vector<int> reports;
    int dropped = -1;
    const auto closed = CncWatertightExportStrategy().makeWatertight(
        punched.mesh, [&](int percent) { reports.push_back(percent); }, &dropped);
    ASSERT_TRUE(closed);
    const corpus::EdgeCounts edges = corpus::countEdges(closed);
    EXPECT_EQ(edges.boundary, 0) << "watertight";
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(corpus::countShells(closed), 1);
    EXPECT_EQ(dropped, 0);
    // The size is asserted first because reports[1] below would read past the end of a shorter
    // list.
    ASSERT_GE(reports.size(), 6u);
    EXPECT_EQ(reports.front(), 1);
    EXPECT_EQ(reports[1], 8);
    EXPECT_EQ(reports.back(), 100);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_NE(std::find(reports.begin(), reports.end(), 48), reports.end()) << "the last hole reports 48";
}

TEST(ExportStrategy, ProgressOfAClosedMeshAndOfTwoHolesAndTheLargestPieceKept)
{
    std::vector<int> reports;
    auto sphere = corpus::sphere(30.0, 20, 40);
    ASSERT_TRUE(CncWatertightExportStrategy().makeWatertight(sphere, [&](int p) { reports.push_back(p); }));
    // With no hole to fill, the steps between 8 and 92 are not reported at all.
    EXPECT_EQ(reports, (std::vector<int>{1, 8, 92, 100}));

    const corpus::PunchedHoles two = corpus::punchHoles(corpus::sphere(30.0, 20, 40), {2, 1, 0}, 3);
    ASSERT_EQ(two.holes, 2);
    // The callback appends to the same vector, so the reports of the closed sphere must go first.
    reports.clear();
    ASSERT_TRUE(CncWatertightExportStrategy().makeWatertight(two.mesh, [&](int p) { reports.push_back(p); }));
    ASSERT_GE(reports.size(), 9u);
    // Filling holes takes progress from 8 to 48 in equal shares: with two holes the first ends at
    // 8 + 40 / 2 = 28 and the second at 48.
    EXPECT_EQ(std::vector<int>(reports.begin(), reports.begin() + 5), (std::vector<int>{1, 8, 28, 48, 50}));
    EXPECT_EQ(std::vector<int>(reports.end() - 2, reports.end()), (std::vector<int>{92, 100}));
    EXPECT_EQ(reports[reports.size() - 3], 88);

    const auto big = corpus::sphere(30.0, 20, 40);
    const auto small = corpus::sphere(5.0, 10, 20);
    int dropped = -1;
    // The larger sphere is passed second, so the piece has to be chosen by size and not by its
    // place in the mesh.
    const auto kept = CncWatertightExportStrategy().makeWatertight(corpus::twoShells(small, big), {}, &dropped);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetNumberOfPolys(), big->GetNumberOfPolys()) << "only the larger part survives";
    EXPECT_EQ(dropped, 1) << "and the repair says one piece was removed";

    auto triangle = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    triangle->SetPoints(points);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    cells->InsertNextCell(3, ids);
    triangle->SetPolys(cells);
    // A lone triangle has three open edges and encloses no volume, so the repair gives null, as it
    // does for a null mesh.
    EXPECT_FALSE(CncWatertightExportStrategy().makeWatertight(triangle, {}));
    EXPECT_FALSE(CncWatertightExportStrategy().makeWatertight(nullptr, {}));
}

namespace {

// Moves a deep copy, so the mesh passed in keeps its place.
vtkSmartPointer<vtkPolyData> shifted(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        copy->GetPoints()->SetPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    return copy;
}

} // namespace

// What the mill is sent: scan-like inputs repaired for milling, then the export gate with a reader
// of this test's own edge and shell counts.
TEST(ExportStrategy, MilledScansPassTheExportGate)
{
    struct Case {
        const char* name;
        // A function rather than a finished mesh, so each scan is built only when its case runs,
        // under that case's trace.
        std::function<vtkSmartPointer<vtkPolyData>()> make;
    };
    const std::vector<Case> cases = {
        {"leg with 20 scan holes and open ends",
         [] {
             auto leg = corpus::openCylinder(45.0, 380.0, 90, 72);
             corpus::addScanNoise(leg, 0.2, 0.2, 21);
             return corpus::punchHoles(leg, {20, 1, 2}, 22).mesh;
         }},
        {"holes at the base rim of a dome",
         [] {
             auto dome = corpus::openDome(60.0, 30, 72);
             corpus::addScanNoise(dome, 0.2, 0.2, 31);
             return corpus::punchHoles(dome, {12, 2, 1}, 32).mesh;
         }},
        {"three pieces with 400 tiny holes",
         [] {
             auto body = corpus::ellipsoid(50.0, 40.0, 190.0, 120, 160);
             corpus::addScanNoise(body, 0.2, 0.2, 41);
             auto holed = corpus::punchHoles(body, {400, 0, 0}, 42).mesh;
             // The body reaches at most 190 mm along z and 50 mm along x, apart from noise, so
             // crumbs centred at 230 and 90 lie clear of it and must be dropped for a single shell
             // to remain.
             auto crumbs = corpus::twoShells(shifted(corpus::sphere(2.0, 6, 8), 0, 0, 230),
                                             shifted(corpus::sphere(1.5, 6, 8), 90, 0, 0));
             return corpus::twoShells(holed, crumbs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> scan = c.make();
        // Guards the test itself: an input without open edges would pass the checks below without
        // any repair.
        ASSERT_GT(corpus::countEdges(scan).boundary, 0);
        const auto milled = CncWatertightExportStrategy().makeWatertight(scan, {}, nullptr);
        ASSERT_TRUE(milled);
        const corpus::EdgeCounts edges = corpus::countEdges(milled);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
        EXPECT_EQ(corpus::countShells(milled), 1);
        // The sign of the volume tells the facing only for a closed surface, which the edge counts
        // above have established.
        EXPECT_GT(corpus::enclosedVolume(milled), 0.0) << "faces outwards";
        const mesh::SolidMeasure measure = mesh::measureSolid(milled);
        EXPECT_EQ(measure.wronglyWoundEdges, 0);
        EXPECT_EQ(measure.crossingPairs, 0);
        EXPECT_EQ(measure.inwardPieces, 0);
    }
}
