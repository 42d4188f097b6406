#include "geometry/shellfeatures/HoleRegions.h"
#include "support/ScanCorpus.h"
#include "tools/shellfeatures/holes/HoleTestScene.h"

#include <gtest/gtest.h>

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// A closed polyline of `samples` points around the pole at the polar angle, each moved onto
// the surface, as the drawn outline of a region.
RegionLoop capLoop(vtkPolyData* surface, double polarDeg, int samples)
{
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(surface);
    locator->BuildLocator();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(samples + 1);
    for (int i = 0; i < samples; ++i) {
        const std::array<double, 3> ideal = test::domePoint(polarDeg, 360.0 * i / samples);
        double onSurface[3];
        vtkIdType cell = -1;
        int sub = 0;
        double d2 = 0.0;
        locator->FindClosestPoint(ideal.data(), onSurface, cell, sub, d2);
        line->InsertCellPoint(points->InsertNextPoint(onSurface));
    }
    line->InsertCellPoint(0);
    RegionLoop loop;
    loop.outline = vtkSmartPointer<vtkPolyData>::New();
    loop.outline->SetPoints(points);
    loop.outline->SetLines(line);
    loop.seed = test::domePoint(polarDeg / 3.0, 10.0);
    return loop;
}

std::array<double, 3> cellMean(vtkPolyData* mesh, vtkIdType id)
{
    std::array<double, 3> centroid{0.0, 0.0, 0.0};
    vtkCell* cell = mesh->GetCell(id);
    for (vtkIdType k = 0; k < cell->GetNumberOfPoints(); ++k) {
        const double* p = mesh->GetPoint(cell->GetPointId(k));
        for (int a = 0; a < 3; ++a) {
            centroid[a] += p[a] / static_cast<double>(cell->GetNumberOfPoints());
        }
    }
    return centroid;
}

} // namespace

// On a noisy, holed dome scanned together with a second, separate shell (a head-sized piece
// 200 mm away), a loop 30 degrees from the pole takes the cap inside it and nothing else.
TEST(HoleRegionCells, ALoopOnOneShellTakesTheCapInsideItOnly)
{
    vtkSmartPointer<vtkPolyData> other = corpus::openDome(60.0, 24, 96);
    for (vtkIdType i = 0; i < other->GetNumberOfPoints(); ++i) {
        double p[3];
        other->GetPoint(i, p);
        other->GetPoints()->SetPoint(i, p[0] + 200.0, p[1], p[2]);
    }
    vtkSmartPointer<vtkPolyData> scan = corpus::twoShells(test::noisyPunchedHoleDome(), other);
    const vtkIdType firstShellCells = test::noisyPunchedHoleDome()->GetNumberOfCells();

    const HoleCellSet cells = regionCellSet(scan, capLoop(scan, 30.0, 72));
    ASSERT_FALSE(cells.empty());
    int insideMissing = 0;
    int outsideTaken = 0;
    for (vtkIdType id = 0; id < scan->GetNumberOfCells(); ++id) {
        const std::array<double, 3> c = cellMean(scan, id);
        const bool onFirst = id < firstShellCells;
        const double polar = test::polarAngleDeg(c.data());
        insideMissing += onFirst && polar < 27.0 && cells.count(id) == 0;
        outsideTaken += (!onFirst || polar > 33.0) && cells.count(id) > 0;
    }
    EXPECT_EQ(insideMissing, 0);
    EXPECT_EQ(outsideTaken, 0);

    // The same loop with its seed outside it takes the rest of that shell instead.
    RegionLoop outside = capLoop(scan, 30.0, 72);
    outside.seed = test::domePoint(60.0, 200.0);
    const HoleCellSet band = regionCellSet(scan, outside);
    for (vtkIdType id : cells) {
        EXPECT_EQ(band.count(id), 0u);
    }
    EXPECT_GT(band.size(), cells.size());
}

TEST(HoleRegionCells, AnOutlineOrMeshMissingGivesNoCells)
{
    RegionLoop loop;
    EXPECT_TRUE(regionCellSet(corpus::openDome(10.0, 4, 16), loop).empty());
    loop.outline = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_TRUE(regionCellSet(nullptr, loop).empty());
}
