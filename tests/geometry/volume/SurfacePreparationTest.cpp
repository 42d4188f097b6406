#include "geometry/volume/SurfacePreparation.h"

#include "ScanCorpus.h"
#include "WallTestSupport.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/holes/CellPointIteration.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <array>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

TEST(SurfacePreparation, CompactUnusedPointsRenumbersByFirstUse)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkDoubleArray> tag;
    tag->SetName("tag");
    for (int i = 0; i < 10; ++i) {
        points->InsertNextPoint(i, 2.0 * i, 0.0);
        tag->InsertNextValue(100.0 + i);
    }
    vtkNew<vtkDoubleArray> cellTag;
    cellTag->SetName("cellTag");
    vtkNew<vtkCellArray> polys;
    const vtkIdType a[3] = {5, 3, 9};
    const vtkIdType b[3] = {9, 3, 1};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    cellTag->InsertNextValue(7.0);
    cellTag->InsertNextValue(8.0);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->GetPointData()->AddArray(tag);
    mesh->GetCellData()->AddArray(cellTag);

    const auto compact = compactUnusedPoints(mesh);
    ASSERT_EQ(compact->GetNumberOfPoints(), 4);
    const std::array<int, 4> old{5, 3, 9, 1};
    auto* compactTag = vtkDoubleArray::SafeDownCast(compact->GetPointData()->GetArray("tag"));
    ASSERT_NE(compactTag, nullptr);
    for (vtkIdType i = 0; i < 4; ++i) {
        EXPECT_EQ(test::pointAt(compact, i)[0], old[static_cast<std::size_t>(i)]);
        EXPECT_EQ(compactTag->GetValue(i), 100.0 + old[static_cast<std::size_t>(i)]);
    }
    vtkNew<vtkIdList> ids;
    compact->GetCellPoints(1, ids);
    EXPECT_EQ(ids->GetId(0), 2);
    EXPECT_EQ(ids->GetId(1), 1);
    EXPECT_EQ(ids->GetId(2), 3);
    EXPECT_EQ(compact->GetCellData()->GetArray("cellTag")->GetTuple1(1), 8.0);

    // Every point used and first met in id order: an equal copy, not the input itself.
    vtkNew<vtkCellArray> inOrderPolys;
    const vtkIdType c[3] = {0, 1, 2};
    const vtkIdType d[3] = {2, 1, 3};
    inOrderPolys->InsertNextCell(3, c);
    inOrderPolys->InsertNextCell(3, d);
    vtkNew<vtkPoints> fourPoints;
    fourPoints->SetDataTypeToDouble();
    for (int i = 0; i < 4; ++i) {
        fourPoints->InsertNextPoint(i % 2, i / 2, 0.5 * i);
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(fourPoints);
    grid->SetPolys(inOrderPolys);
    const auto copy = compactUnusedPoints(grid);
    ASSERT_NE(copy.Get(), grid.Get());
    ASSERT_EQ(copy->GetNumberOfPoints(), grid->GetNumberOfPoints());
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        EXPECT_EQ(test::pointAt(copy, i), test::pointAt(grid, i));
    }
}

namespace {

// A noisy scan with small holes, appended to a copy of itself whose even points lie within the
// merge tolerance of the originals (they merge) and whose odd ones lie three tolerances off
// (they stay), with triangles whose corners merge into two points and into one.
vtkSmartPointer<vtkPolyData> scanAndItsNearCopy()
{
    auto tube = corpus::openCylinder(50.0, 160.0, 80, 160);
    corpus::addScanNoise(tube, 0.3, 0.3, 9u);
    const vtkSmartPointer<vtkPolyData> scan = corpus::punchHoles(tube, {40, 2, 0}, 5u).mesh;
    const vtkIdType n = scan->GetNumberOfPoints();
    double box[6];
    scan->GetBounds(box);
    // The tolerance of the merged whole: the copy reaches a little farther along x.
    const double tolerance =
        1e-6 * std::sqrt((box[1] - box[0]) * (box[1] - box[0]) + (box[3] - box[2]) * (box[3] - box[2]) +
                         (box[5] - box[4]) * (box[5] - box[4]));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < n; ++i) {
        points->InsertNextPoint(scan->GetPoint(i));
    }
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        scan->GetPoint(i, p);
        p[0] += (i % 2 == 0 ? 0.4 : 3.0) * tolerance;
        points->InsertNextPoint(p);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    mesh::forEachCell(scan->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        polys->InsertNextCell(size, ids);
        std::vector<vtkIdType> copy(ids, ids + size);
        for (vtkIdType& id : copy) {
            id += n;
        }
        polys->InsertNextCell(size, copy.data());
    });
    for (vtkIdType i = 0; i + 4 < n; i += 997) {
        const vtkIdType even = i - i % 2;
        const vtkIdType toTwo[3] = {even, even + n, even + 1};
        const vtkIdType toOne[3] = {even, even + n, even};
        polys->InsertNextCell(3, toTwo);
        polys->InsertNextCell(3, toOne);
    }
    auto appended = vtkSmartPointer<vtkPolyData>::New();
    appended->SetPoints(points);
    appended->SetPolys(polys);
    return appended;
}

} // namespace

// The merge of our own gives what VTK's cleaner gives, point for point (same order, same
// coordinates) and cell for cell (polygons, the lines and vertices merged corners leave), on one
// thread and on eight.
TEST(SurfacePreparation, MergeNearPointsGivesWhatVtksCleanerGivesOnAnyThreadCount)
{
    const vtkSmartPointer<vtkPolyData> input = scanAndItsNearCopy();
    for (const bool polysToLines : {true, false}) {
        SCOPED_TRACE(polysToLines);
        const vtkSmartPointer<vtkPolyData> byVtk = mergedByVtk(input, polysToLines);
        ASSERT_GT(byVtk->GetNumberOfPoints(), input->GetNumberOfPoints() / 2 + 1000) << "the odd copies stay";
        ASSERT_LT(byVtk->GetNumberOfPoints(), input->GetNumberOfPoints() - 1000) << "the even copies merge";
        EXPECT_EQ(byVtk->GetNumberOfVerts() > 0, true);
        EXPECT_EQ(byVtk->GetNumberOfLines() > 0, polysToLines);
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            vtkSmartPointer<vtkPolyData> ours;
            const auto merge = [&] { ours = mergeNearPoints(input, polysToLines); };
            if (threads == 1) {
                mesh::geom::runInOneThreadScope(merge);
            } else {
                vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, merge);
            }
            ASSERT_EQ(ours->GetNumberOfPoints(), byVtk->GetNumberOfPoints());
            vtkIdType differing = 0;
            for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
                differing += test::pointAt(ours, i) == test::pointAt(byVtk, i) ? 0 : 1;
            }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(ours->GetPoints()->GetDataType(), byVtk->GetPoints()->GetDataType());
            EXPECT_EQ(test::cellsOf(ours->GetPolys()), test::cellsOf(byVtk->GetPolys()));
            EXPECT_EQ(test::cellsOf(ours->GetLines()), test::cellsOf(byVtk->GetLines()));
            EXPECT_EQ(test::cellsOf(ours->GetVerts()), test::cellsOf(byVtk->GetVerts()));
        }
    }
}

namespace {

// The edge table's boundary of a mesh, read as the rim reads it: edges used once, in their
// direction, by (smaller id, larger id).
std::vector<mesh::geom::Edge> tableBoundary(vtkPolyData* mesh)
{
    return mesh::geom::EdgeTable::fromPolyData(mesh).boundaryEdges(false);
}

vtkSmartPointer<vtkPolyData> withExtraCells(vtkPolyData* scan, const std::vector<std::vector<vtkIdType>>& polys,
                                            const std::vector<vtkIdType>& strip = {})
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(scan);
    for (const std::vector<vtkIdType>& ids : polys) {
        copy->GetPolys()->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    }
    if (!strip.empty()) {
        vtkNew<vtkCellArray> strips;
        strips->InsertNextCell(static_cast<vtkIdType>(strip.size()), strip.data());
        copy->SetStrips(strips);
    }
    return copy;
}

} // namespace

// The rim's boundary edges are the edge table's, edge for edge and in its order, on one thread
// and on eight: on a noisy scan with small holes, with a fin on an edge (used three times), a
// triangle repeating a corner (refused by the table), a triangle glued back to front over one
// of the scan's (its edges used both ways), and with a quad or a strip among the cells.
TEST(SurfacePreparation, BoundaryEdgesAreTheEdgeTablesOnAnyThreadCount)
{
    auto tube = corpus::openCylinder(40.0, 120.0, 60, 90);
    corpus::addScanNoise(tube, 0.3, 0.2, 17u);
    const vtkSmartPointer<vtkPolyData> scan = corpus::punchHoles(tube, {30, 1, 3}, 7u).mesh;
    vtkNew<vtkIdList> first;
    scan->GetCellPoints(100, first);
    const vtkIdType a = first->GetId(0);
    const vtkIdType b = first->GetId(1);
    const vtkIdType c = first->GetId(2);
    const vtkIdType far = scan->GetNumberOfPoints() - 1;
    const struct {
        const char* what;
        vtkSmartPointer<vtkPolyData> mesh;
    } cases[] = {
        {"scan", scan},
        {"fin", withExtraCells(scan, {{a, b, far}})},
        {"repeated corner", withExtraCells(scan, {{a, a, far}, {far, b, b}})},
        {"back to front", withExtraCells(scan, {{c, b, a}})},
        {"quad", withExtraCells(scan, {{a, far, far - 1, b}})},
        {"strip", withExtraCells(scan, {}, {a, b, far, far - 1})},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        vtkPolyData* const surface = entry.mesh;
        const std::vector<mesh::geom::Edge> expected = tableBoundary(surface);
        ASSERT_GT(expected.size(), 100u);
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            std::vector<mesh::geom::Edge> ours;
            const auto collect = [&] { ours = collectBoundaryEdges(surface); };
            if (threads == 1) {
                mesh::geom::runInOneThreadScope(collect);
            } else {
                vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, collect);
            }
            EXPECT_EQ(ours, expected);
        }
    }
}

// The merge's own result is kept as it is where a compaction would only copy it; any other
// surface gets the compaction's copy, point for point and cell for cell.
TEST(SurfacePreparation, UnusedPointsAreDroppedWithoutACopyOfAMergedSurface)
{
    auto tube = corpus::openCylinder(30.0, 90.0, 40, 60);
    corpus::addScanNoise(tube, 0.3, 0.2, 3u);
    const vtkSmartPointer<vtkPolyData> merged = mergeNearPoints(corpus::punchHoles(tube, {12, 1, 2}, 4u).mesh, false);
    ASSERT_GT(merged->GetNumberOfPolys(), 0);
    ASSERT_EQ(merged->GetNumberOfVerts() + merged->GetNumberOfLines(), 0);
    EXPECT_EQ(withUnusedPointsDropped(merged).Get(), merged.Get());

    const auto expectCompacted = [](vtkPolyData* surface) {
        const vtkSmartPointer<vtkPolyData> compact = compactUnusedPoints(surface);
        const vtkSmartPointer<vtkPolyData> ours = withUnusedPointsDropped(surface);
        ASSERT_NE(ours.Get(), surface);
        ASSERT_EQ(ours->GetNumberOfPoints(), compact->GetNumberOfPoints());
        for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
            ASSERT_EQ(test::pointAt(ours, i), test::pointAt(compact, i)) << i;
        }
        EXPECT_EQ(test::cellsOf(ours->GetPolys()), test::cellsOf(compact->GetPolys()));
        EXPECT_EQ(test::cellsOf(ours->GetLines()), test::cellsOf(compact->GetLines()));
    };
    {
        SCOPED_TRACE("an unused last point");
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->DeepCopy(merged);
        surface->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0);
        expectCompacted(surface);
    }
    {
        SCOPED_TRACE("a point first met out of order");
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->DeepCopy(merged);
        const vtkIdType last = surface->GetNumberOfPoints() - 1;
        const vtkIdType early[3] = {0, last, 1};
        vtkNew<vtkCellArray> polys;
        polys->InsertNextCell(3, early);
        mesh::forEachCell(merged->GetPolys(),
                          [&](vtkIdType size, const vtkIdType* ids) { polys->InsertNextCell(size, ids); });
        surface->SetPolys(polys);
        expectCompacted(surface);
    }
    {
        SCOPED_TRACE("lines beside the polygons");
        const vtkSmartPointer<vtkPolyData> withLines = mergeNearPoints(scanAndItsNearCopy(), true);
        ASSERT_GT(withLines->GetNumberOfLines(), 0);
        expectCompacted(withLines);
    }
}
