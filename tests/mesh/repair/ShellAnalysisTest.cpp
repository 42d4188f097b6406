/*
 * Builds small triangle meshes whose separate parts are known in advance, runs the shell analysis
 * on them and compares the report with numbers that follow from the construction. Two orders run
 * through the tests: a region id follows the order in which the parts were put into the mesh,
 * while the report lists shells from largest to smallest, so a position in the list is not a
 * region id. The extraction tests take region ids. The last test covers progress and cancellation,
 * and that analysis leaves its input unmodified.
 */
#include "mesh/repair/ShellAnalysis.h"

#include "mesh/repair/RepairTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <atomic>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

using repairtest::Triangle;

// Lies at x 40 to 41, well outside the spheres of radius 10 around the origin it is combined with,
// so it can neither join them nor be enclosed by them.
const Triangle kFragment{{{40, 0, 0}, {41, 0, 0}, {40, 1, 0}}};

} // namespace

TEST(ShellAnalysis, OneClosedSphereIsOneWholeShell)
{
    auto sphere = repairtest::sphere(10.0, 1, 2, 3, 48);
    const vtkIdType cellsBefore = sphere->GetNumberOfCells();
    const mesh::ShellReport report = mesh::analyzeShells(sphere);

    EXPECT_EQ(report.shellCount, 1);
    // ASSERT rather than EXPECT, because front() on an empty vector would be undefined behaviour.
    ASSERT_EQ(report.shells.size(), 1u);
    const mesh::ShellInfo& shell = report.shells.front();
    EXPECT_EQ(shell.regionId, 0);
    EXPECT_EQ(shell.cellCount, cellsBefore);
    EXPECT_EQ(shell.pointCount, sphere->GetNumberOfPoints());
    EXPECT_DOUBLE_EQ(shell.cellFraction, 1.0);
    // The exact sphere has an area of about 1256.6; flat facets only approximate it, hence the
    // tolerance of one percent, about 12.6.
    EXPECT_NEAR(shell.surfaceArea, 4.0 * M_PI * 100.0, 4.0 * M_PI * 100.0 * 0.01);
    EXPECT_NEAR(shell.centroid[0], 1.0, 1e-6);
    EXPECT_NEAR(shell.centroid[1], 2.0, 1e-6);
    EXPECT_NEAR(shell.centroid[2], 3.0, 0.2);
    // VTK orders bounds as xmin, xmax, ymin and so on, so this difference is the extent in x: the
    // diameter, 20.
    EXPECT_NEAR(shell.bounds[1] - shell.bounds[0], 20.0, 0.1);
    EXPECT_FALSE(shell.enclosed);
    EXPECT_DOUBLE_EQ(report.largestShellPercent, 100.0);
    EXPECT_DOUBLE_EQ(report.otherShellsPercent, 0.0);
    EXPECT_FALSE(report.hasSignificantExtraShells);
    EXPECT_FALSE(report.hasEnclosedShells);
    EXPECT_EQ(sphere->GetNumberOfCells(), cellsBefore) << "input untouched";
}

TEST(ShellAnalysis, SmallStrayFragmentIsNeitherSignificantNorEnclosed)
{
    // The sphere goes in first and becomes region 0, the fragment region 1. Here the size order
    // happens to agree with the region order; the next test separates the two.
    auto scan = repairtest::combined({repairtest::sphere(10.0, 0, 0, 0, 48), repairtest::soup({kFragment})});
    const mesh::ShellReport report = mesh::analyzeShells(scan);

    EXPECT_EQ(report.shellCount, 2);
    ASSERT_EQ(report.shells.size(), 2u);
    EXPECT_EQ(report.shells[1].cellCount, 1);
    EXPECT_EQ(report.shells[1].regionId, 1) << "regions are numbered in discovery order";
    EXPECT_FALSE(report.hasSignificantExtraShells);
    EXPECT_GT(report.otherShellsPercent, 0.0);
    EXPECT_NEAR(report.largestShellPercent + report.otherShellsPercent, 100.0, 1e-9);
    EXPECT_FALSE(report.hasEnclosedShells);
}

TEST(ShellAnalysis, InnerWallOfADoubleWalledScanIsEnclosed)
{
    // Inner wall first, so region 0 is not the largest.
    auto scan = repairtest::combined({repairtest::sphere(6.0, 0, 0, 0, 20), repairtest::sphere(10.0, 0, 0, 0, 48)});
    const mesh::ShellReport report = mesh::analyzeShells(scan);

    ASSERT_EQ(report.shells.size(), 2u);
    // The outer sphere was added second but has more cells, so it leads the list while keeping
    // region id 1.
    EXPECT_EQ(report.shells[0].regionId, 1);
    EXPECT_FALSE(report.shells[0].enclosed);
    EXPECT_TRUE(report.shells[1].enclosed);
    EXPECT_TRUE(report.hasEnclosedShells);
    EXPECT_TRUE(report.hasSignificantExtraShells);
}

TEST(ShellAnalysis, EmptyInputGivesTheDefaultReport)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // The cast gives both list elements the same type; with a bare nullptr the loop's list type
    // could not be deduced. A null mesh and one without cells must give the same report, in which
    // the largest shell counts as 100 percent although there is none.
    for (vtkPolyData* input : {static_cast<vtkPolyData*>(nullptr), empty.GetPointer()}) {
        const mesh::ShellReport report = mesh::analyzeShells(input);
        EXPECT_EQ(report.shellCount, 0);
        EXPECT_TRUE(report.shells.empty());
        EXPECT_DOUBLE_EQ(report.largestShellPercent, 100.0);
        EXPECT_DOUBLE_EQ(report.otherShellsPercent, 0.0);
    }
    EXPECT_EQ(mesh::extractRegion(nullptr, 0), nullptr);
}

TEST(ShellAnalysis, ExtractRegionReturnsThatRegionCleaned)
{
    auto scan = repairtest::combined({repairtest::sphere(10.0, 0, 0, 0, 20), repairtest::soup({kFragment})});
    const vtkSmartPointer<vtkPolyData> fragment = mesh::extractRegion(scan, 1);
    ASSERT_TRUE(fragment);
    EXPECT_EQ(fragment->GetNumberOfCells(), 1);
    // Just the triangle's own corners remain: cleaning drops the sphere's points, which the
    // extracted cell does not use.
    EXPECT_EQ(fragment->GetNumberOfPoints(), 3);
    EXPECT_NE(fragment.GetPointer(), scan.GetPointer());
}

// A triangle on the sphere whose third corner is a copy of its second is a line once the
// sphere's region is cleaned: the region's area leaves it out, without VTK warning about a
// cell that is not a triangle.
TEST(ShellAnalysis, TriangleWithTwoCornersAtOnePlaceAddsNoAreaAndNoWarning)
{
    auto scan = repairtest::sphere(10.0, 0, 0, 0, 48);
    vtkIdType size = 0;
    const vtkIdType* first = nullptr;
    scan->GetCellPoints(0, size, first);
    // The ids are copied out before anything is inserted, because the pointer may refer to the
    // cell array's own storage, which an insertion can reallocate.
    const vtkIdType a = first[0];
    const vtkIdType b = first[1];
    // The new point has its own id but the coordinates of b, so the triangle has three distinct
    // ids and collapses only when coincident points are merged.
    const vtkIdType copyOfB = scan->GetPoints()->InsertNextPoint(scan->GetPoint(b));
    const vtkIdType collapsed[3] = {a, b, copyOfB};
    scan->GetPolys()->InsertNextCell(3, collapsed);
    // Inserting into the cell array does not update the mesh's own modification time, so it is
    // marked by hand.
    scan->Modified();
    // A VTK warning fails the test (the test main watches VTK's messages).
    const mesh::ShellReport report = mesh::analyzeShells(scan);
    // Sharing the ids a and b with a sphere triangle is enough to connect it, so no second shell
    // appears.
    ASSERT_EQ(report.shells.size(), 1u) << "the collapsed triangle hangs on the sphere";
    EXPECT_NEAR(report.shells.front().surfaceArea, 4.0 * M_PI * 100.0, 4.0 * M_PI * 100.0 * 0.01);
}

// Every triangle on points of its own is a shell of its own: a conversion's soup has as many
// shells as triangles, and one labelling pass finds them all (the count the analysis reports
// is checked against the construction, each shell's size against its one triangle).
TEST(ShellAnalysis, ATriangleSoupHasOneShellPerTriangle)
{
    constexpr int kTriangles = 20000;
    const vtkSmartPointer<vtkPolyData> soup = repairtest::separateTriangles(kTriangles);
    const mesh::ShellReport report = mesh::analyzeShells(soup);

    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.shellCount, kTriangles);
    ASSERT_EQ(report.shells.size(), std::size_t{kTriangles});
    for (const mesh::ShellInfo& shell : report.shells) {
        // ASSERT ends the test at the first bad shell instead of printing up to 20000 failures.
        ASSERT_EQ(shell.cellCount, 1);
        ASSERT_EQ(shell.pointCount, 3);
        ASSERT_NEAR(shell.surfaceArea, 0.5, 1e-12);
    }
    EXPECT_EQ(report.shells[0].regionId, 0) << "equal sizes keep the discovery order";
    EXPECT_NEAR(report.shells[0].centroid[0], 1.0 / 3.0, 1e-12);
    // The other 19999 shells together hold 99.995 percent of the cells, yet the flag stays false,
    // so it must not be raised by their sum alone.
    EXPECT_FALSE(report.hasSignificantExtraShells);
    EXPECT_FALSE(report.hasEnclosedShells);
}

// Numbers and sizes as VTK's connectivity filter finds the regions, on a scan with a nested
// wall, stray fragments and a sliver fan sharing one pole point.
TEST(ShellAnalysis, ShellsAreTheConnectivityFiltersRegionsInItsOrder)
{
    const vtkSmartPointer<vtkPolyData> fan = repairtest::soup({
        Triangle{{{0, 0, 30}, {0.01, 0, 31}, {0, 0.01, 31}}},
        Triangle{{{60, 0, 0}, {61, 0, 0}, {60, 1, 0}}},
    });
    // Five regions in this order: the small sphere is 0, the two triangles 1 and 2, the large
    // sphere 3 and the distant sphere 4. The largest is therefore neither first nor last.
    auto scan = repairtest::combined({repairtest::sphere(4.0, 0, 0, 0, 12), fan, repairtest::sphere(10.0, 0, 0, 0, 40),
                                      repairtest::sphere(2.0, 30, 0, 0, 8)});
    auto filter = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    filter->SetInputData(scan);
    filter->SetExtractionModeToAllRegions();
    filter->Update();
    std::vector<vtkIdType> sizes(static_cast<std::size_t>(filter->GetNumberOfExtractedRegions()));
    filter->GetRegionSizes()->GetTypedTuple(0, sizes.data());
    for (int region = 1; region < filter->GetNumberOfExtractedRegions(); ++region) {
        filter->GetRegionSizes()->GetTypedTuple(region, &sizes[static_cast<std::size_t>(region)]);
    }

    const mesh::ShellReport report = mesh::analyzeShells(scan);
    ASSERT_EQ(report.shellCount, filter->GetNumberOfExtractedRegions());
    ASSERT_EQ(report.shells.size(), sizes.size());
    for (const mesh::ShellInfo& shell : report.shells) {
        // Looked up by region id, since the filter's sizes are in region order and the shells are
        // in size order.
        EXPECT_EQ(shell.cellCount, sizes[static_cast<std::size_t>(shell.regionId)]) << "region " << shell.regionId;
    }
    EXPECT_EQ(report.shells[0].cellCount, repairtest::sphere(10.0, 0, 0, 0, 40)->GetNumberOfCells());
    EXPECT_TRUE(report.hasEnclosedShells) << "the small sphere inside the large one";

    // Results come back in the order requested, one per id. The unknown id 99 still takes its
    // slot, as an empty mesh rather than a null pointer, so positions keep matching the request.
    const std::vector<vtkSmartPointer<vtkPolyData>> regions =
        mesh::extractRegions(scan, {report.shells[0].regionId, report.shells[1].regionId, 99});
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0]->GetNumberOfCells(), report.shells[0].cellCount);
    EXPECT_EQ(regions[0]->GetNumberOfPoints(), report.shells[0].pointCount);
    EXPECT_EQ(regions[1]->GetNumberOfCells(), report.shells[1].cellCount);
    EXPECT_EQ(regions[2]->GetNumberOfCells(), 0) << "a number no shell has";
}

TEST(ShellAnalysis, ReportsRisingProgressAndStopsOnItsCancelFlag)
{
    const vtkSmartPointer<vtkPolyData> soup = repairtest::separateTriangles(20000);
    const vtkIdType cellsBefore = soup->GetNumberOfCells();
    // Catches changes made in place that would leave the cell count the same.
    const vtkMTimeType timeBefore = soup->GetMTime();

    std::vector<int> percents;
    const mesh::ShellReport finished = mesh::analyzeShells(soup, [&percents](int p) { percents.push_back(p); });
    ASSERT_FALSE(percents.empty());
    // is_sorted accepts repeated values, so progress may stand still but must not fall.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_FALSE(finished.cancelled);

    const std::atomic<bool> alreadyCancelled{true};
    const mesh::ShellReport stopped = mesh::analyzeShells(soup, {}, &alreadyCancelled);
    // The cancelled flag is what tells this report from that of an empty mesh, which also has no
    // shells.
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.shellCount, 0);
    EXPECT_TRUE(stopped.shells.empty());

    // Cancelled from its own first progress report, as the import does when a newer request comes.
    std::atomic<bool> cancel{false};
    std::vector<int> seen;
    const mesh::ShellReport midway = mesh::analyzeShells(
        soup,
        [&](int p) {
            seen.push_back(p);
            cancel = true;
        },
        &cancel);
    EXPECT_TRUE(midway.cancelled);
    EXPECT_TRUE(midway.shells.empty());
    ASSERT_FALSE(seen.empty());
    // A run that was stopped must not have reported 100; further reports below that are allowed
    // after the flag is set.
    EXPECT_LT(seen.back(), 100);

    EXPECT_EQ(soup->GetNumberOfCells(), cellsBefore) << "input untouched";
    EXPECT_EQ(soup->GetMTime(), timeBefore);
    // Labelling on its own obeys the same flag: cancelled, it returns no cell labels; without a
    // flag it runs to the end and finds one shell per triangle.
    EXPECT_EQ(mesh::labelShells(soup, &alreadyCancelled).shellOfCell.size(), 0u);
    EXPECT_EQ(mesh::labelShells(soup).shellCount, 20000);
}
