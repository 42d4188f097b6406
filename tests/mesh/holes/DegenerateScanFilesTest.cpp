/*
 * Reads small scan files, checks that each has the defects listed for it, then fills its holes and
 * measures the result again. The counts taken before filling serve as the baseline: shells and
 * self-intersections must come out unchanged, while boundary edges must drop to zero. Closed scans
 * go through the same steps and must report no hole filled.
 */
#include "ScanCorpus.h"
#include "mesh/holes/HoleFilling.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkMath.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

namespace {

vtkSmartPointer<vtkPolyData> readScan(const std::string& name)
{
    auto reader = vtkSmartPointer<vtkPLYReader>::New();
    // The temporary string lives until the end of this statement, long enough because the reader
    // keeps its own copy of the name.
    reader->SetFileName(fendral::test::dataFile(QString::fromStdString("geometry/" + name)).toStdString().c_str());
    reader->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(reader->GetOutput());
    return mesh;
}

// Shortest edge over the median edge: tiny where needles are.
double shortestToTypicalEdge(vtkPolyData* mesh)
{
    // An edge shared by two polygons is entered twice, which leaves the shortest length as it is.
    std::vector<double> lengths;
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        for (vtkIdType c = 0; c < size; ++c) {
            double p[3];
            double q[3];
            mesh->GetPoint(ids[c], p);
            // The modulo joins the last corner back to the first, so a triangle gives 3 edges.
            mesh->GetPoint(ids[(c + 1) % size], q);
            lengths.push_back(std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
        }
    }
    std::sort(lengths.begin(), lengths.end());
    // Needs at least one polygon, as an empty list has no front. Sorted lengths 0.001, 1, 2, 4
    // give 0.001 / 2 = 0.0005, which the test below counts as needles.
    return lengths.front() / lengths[lengths.size() / 2];
}

} // namespace

// The small degenerate scans kept as files: each still shows what it was made for, and hole
// filling closes what is open without adding a crossing.
TEST(DegenerateScanFiles, EachShowsItsFaultAndHoleFillingClosesItCleanly)
{
    // The two flags are compared for equality, so a false one is checked as well: that scan must
    // have no boundary edges, or no needles.
    const struct {
        const char* file;
        std::int64_t pinchVertices;
        int shells;
        bool open;
        bool needles;
    } cases[] = {
        {"pinched_holes.ply", 2, 1, true, false},
        {"slivers_and_needles.ply", 0, 1, false, true},
        {"two_shells.ply", 0, 2, false, false},
        {"noisy_open_cylinder.ply", 0, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto scan = readScan(c.file);
        ASSERT_GT(scan->GetNumberOfCells(), 0);
        EXPECT_EQ(corpus::countPinchVertices(scan), c.pinchVertices);
        EXPECT_EQ(corpus::countShells(scan), c.shells);
        EXPECT_EQ(corpus::countEdges(scan).boundary > 0, c.open);
        EXPECT_EQ(corpus::countEdges(scan).nonManifold, 0);
        EXPECT_EQ(shortestToTypicalEdge(scan) < 1e-3, c.needles);

        // A scan may cross itself already, so the count after filling is held against this one and
        // not against zero.
        const std::int64_t crossingsBefore = mesh::detectSelfIntersections(scan, {}).intersectingPairs;
        const auto filled = fillHoles(scan, {});
        // Stops here on failure, since the checks below read the filled surface and its report.
        ASSERT_TRUE(filled.ok());
        EXPECT_TRUE(filled.value.report.unfilled.empty());
        EXPECT_EQ(filled.value.report.holesFilled > 0, c.open);
        EXPECT_EQ(corpus::countEdges(filled.value.surface).boundary, 0);
        EXPECT_EQ(corpus::countShells(filled.value.surface), c.shells);
        EXPECT_EQ(mesh::detectSelfIntersections(filled.value.surface, {}).intersectingPairs, crossingsBefore);
    }
}
