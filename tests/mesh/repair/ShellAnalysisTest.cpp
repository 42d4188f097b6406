#include "mesh/repair/ShellAnalysis.h"

#include "mesh/repair/RepairTestMeshes.h"
#include "support/VtkMessagesFail.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::mesh;

namespace {

using repairtest::Triangle;

const Triangle kFragment{{{40, 0, 0}, {41, 0, 0}, {40, 1, 0}}};

} // namespace

TEST(ShellAnalysis, OneClosedSphereIsOneWholeShell)
{
    auto sphere = repairtest::sphere(10.0, 1, 2, 3, 48);
    const vtkIdType cellsBefore = sphere->GetNumberOfCells();
    const mesh::ShellReport report = mesh::analyzeShells(sphere);

    EXPECT_EQ(report.shellCount, 1);
    ASSERT_EQ(report.shells.size(), 1u);
    const mesh::ShellInfo& shell = report.shells.front();
    EXPECT_EQ(shell.regionId, 0);
    EXPECT_EQ(shell.cellCount, cellsBefore);
    EXPECT_EQ(shell.pointCount, sphere->GetNumberOfPoints());
    EXPECT_DOUBLE_EQ(shell.cellFraction, 1.0);
    EXPECT_NEAR(shell.surfaceArea, 4.0 * M_PI * 100.0, 4.0 * M_PI * 100.0 * 0.01);
    EXPECT_NEAR(shell.centroid[0], 1.0, 1e-6);
    EXPECT_NEAR(shell.centroid[1], 2.0, 1e-6);
    EXPECT_NEAR(shell.centroid[2], 3.0, 0.2);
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
    EXPECT_EQ(report.shells[0].regionId, 1);
    EXPECT_FALSE(report.shells[0].enclosed);
    EXPECT_TRUE(report.shells[1].enclosed);
    EXPECT_TRUE(report.hasEnclosedShells);
    EXPECT_TRUE(report.hasSignificantExtraShells);
}

TEST(ShellAnalysis, EmptyInputGivesTheDefaultReport)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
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
    const vtkIdType a = first[0];
    const vtkIdType b = first[1];
    const vtkIdType copyOfB = scan->GetPoints()->InsertNextPoint(scan->GetPoint(b));
    const vtkIdType collapsed[3] = {a, b, copyOfB};
    scan->GetPolys()->InsertNextCell(3, collapsed);
    scan->Modified();
    mesh::ShellReport report;
    {
        fendral::test::VtkMessagesFail vtkMessagesFail;
        report = mesh::analyzeShells(scan);
    }
    ASSERT_EQ(report.shells.size(), 1u) << "the collapsed triangle hangs on the sphere";
    EXPECT_NEAR(report.shells.front().surfaceArea, 4.0 * M_PI * 100.0, 4.0 * M_PI * 100.0 * 0.01);
}
