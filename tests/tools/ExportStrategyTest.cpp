/*
 * Checks which export strategy is chosen for a product and CNC flag, then runs the watertight pass
 * on generated meshes. A lambda collects the percentages the pass reports, and an out-parameter
 * receives the number of pieces it left out. The meshes range from punched and closed spheres to
 * inputs that yield no result, where the returned pointer is null.
 */
#include "tools/ExportStrategy.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>

using namespace fendral;
using namespace fendral::tools;

TEST(ExportStrategy, ChosenByExactProductNameAndCncMode)
{
    // A watertight mesh is expected when the CNC flag is on and the name matches exactly: "afo"
    // with the flag on still expects false, as does "Upper Extremity".
    struct Case {
        const char* product;
        bool cnc;
        bool watertight;
    };
    for (const Case& c : {Case{"AFO", false, false}, Case{"AFO", true, true}, Case{"afo", true, false},
                          Case{"Lower Extremity", true, true}, Case{"Lower Extremity", false, false},
                          Case{"Upper Extremity", true, false}, Case{"", true, false}})
        EXPECT_EQ(makeExportStrategy(c.product, c.cnc)->requiresWatertight(), c.watertight)
            << c.product << " " << c.cnc;

    auto sphere = corpus::sphere(20.0, 10, 20);
    // Starting at -1 lets the later 0 prove that the call wrote the count.
    int dropped = -1;
    EXPECT_EQ(StandardExportStrategy().makeWatertight(sphere, {}, &dropped), sphere) << "the mesh itself, unchanged";
    EXPECT_EQ(dropped, 0);
}

TEST(ExportStrategy, ScanWithHolesAndPinchesBecomesClosedAndManifold)
{
    auto sphere = corpus::sphere(50.0, 40, 80);
    corpus::addScanNoise(sphere, 0.2, 0.1, 4);
    const corpus::PunchedHoles punched = corpus::punchHoles(sphere, {12, 2, 2}, 8);
    // Guards the test itself: on a mesh without open edges the closing checks below would pass
    // with no hole filled.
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
    ASSERT_GE(reports.size(), 6u);
    EXPECT_EQ(reports.front(), 1);
    EXPECT_EQ(reports[1], 8);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_NE(std::find(reports.begin(), reports.end(), 48), reports.end()) << "the last hole reports 48";
}

TEST(ExportStrategy, ProgressOfAClosedMeshAndOfTwoHolesAndTheLargestPieceKept)
{
    std::vector<int> reports;
    auto sphere = corpus::sphere(30.0, 20, 40);
    ASSERT_TRUE(CncWatertightExportStrategy().makeWatertight(sphere, [&](int p) { reports.push_back(p); }));
    EXPECT_EQ(reports, (std::vector<int>{1, 8, 92, 100}));

    const corpus::PunchedHoles two = corpus::punchHoles(corpus::sphere(30.0, 20, 40), {2, 1, 0}, 3);
    ASSERT_EQ(two.holes, 2);
    reports.clear();
    ASSERT_TRUE(CncWatertightExportStrategy().makeWatertight(two.mesh, [&](int p) { reports.push_back(p); }));
    // Nine reports keep the five read from the front clear of the three read from the back.
    ASSERT_GE(reports.size(), 9u);
    // Filling holes spans 8 to 48 percent in equal shares: with two holes each takes 40 / 2 = 20,
    // giving 28 and 48 before the next report at 50.
    EXPECT_EQ(std::vector<int>(reports.begin(), reports.begin() + 5), (std::vector<int>{1, 8, 28, 48, 50}));
    EXPECT_EQ(std::vector<int>(reports.end() - 2, reports.end()), (std::vector<int>{92, 100}));
    EXPECT_EQ(reports[reports.size() - 3], 88);

    const auto big = corpus::sphere(30.0, 20, 40);
    const auto small = corpus::sphere(5.0, 10, 20);
    int dropped = -1;
    // The small sphere goes in first, so keeping merely the first piece would fail the count
    // below.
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
    // The triangle's one rim could only be capped by a second triangle on the same three points,
    // which encloses nothing, so a null result is expected.
    EXPECT_FALSE(CncWatertightExportStrategy().makeWatertight(triangle, {}));
    EXPECT_FALSE(CncWatertightExportStrategy().makeWatertight(nullptr, {}));
}
