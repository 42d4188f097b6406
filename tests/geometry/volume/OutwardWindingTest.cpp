#include "geometry/volume/OutwardWinding.h"

#include "ScanCorpus.h"
#include "WallTestSupport.h"
#include "mesh/geom/OneThreadScope.h"
#include "mesh/holes/CellPointIteration.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

namespace {

// The pieces of a wall as they are appended before the closing pass: a noisy closed body wound
// outwards, a second one nested in it wound outwards too (so the pass must turn it), an open
// noisy tube with small holes, and a fifth of every piece's triangles turned at random.
vtkSmartPointer<vtkPolyData> piecesWoundAnyWay()
{
    auto outer = corpus::sphere(60.0, 120, 240);
    corpus::addScanNoise(outer, 0.3, 0.3, 3u);
    auto inner = corpus::sphere(55.0, 120, 240);
    corpus::addScanNoise(inner, 0.3, 0.3, 4u);
    auto tube = corpus::openCylinder(30.0, 100.0, 60, 120);
    corpus::addScanNoise(tube, 0.3, 0.3, 5u);
    vtkNew<vtkTransform> aside;
    aside->Translate(150.0, 10.0, -20.0);
    aside->RotateY(33.0);
    vtkNew<vtkTransformPolyDataFilter> moved;
    moved->SetTransform(aside);
    moved->SetInputData(corpus::punchHoles(tube, {12, 1, 0}, 6u).mesh);
    moved->Update();
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(outer);
    append->AddInputData(inner);
    append->AddInputData(moved->GetOutput());
    append->Update();
    auto pieces = vtkSmartPointer<vtkPolyData>::New();
    pieces->DeepCopy(append->GetOutput());
    std::mt19937 random(7u);
    for (vtkIdType c = 0; c < pieces->GetNumberOfCells(); ++c) {
        if (random() % 5 == 0) {
            pieces->ReverseCell(c);
        }
    }
    return pieces;
}

} // namespace

// Our pass turns the same triangles as VTK's normals filter with consistency and auto-orientation
// (each triangle's corners in the filter's order) and gives its point normals to the bit, on one
// thread and on eight.
TEST(OutwardWinding, TurnsWhatVtksNormalsFilterTurnsAndGivesItsNormals)
{
    const vtkSmartPointer<vtkPolyData> pieces = piecesWoundAnyWay();
    vtkNew<vtkPolyDataNormals> filter;
    filter->SetInputData(pieces);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOn();
    filter->NonManifoldTraversalOff();
    filter->Update();
    vtkPolyData* byVtk = filter->GetOutput();
    const auto expectedCells = test::cellsOf(byVtk->GetPolys());
    ASSERT_NE(expectedCells, test::cellsOf(pieces->GetPolys())) << "the filter turns triangles";
    vtkDataArray* expectedNormals = byVtk->GetPointData()->GetNormals();
    ASSERT_NE(expectedNormals, nullptr);
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        vtkSmartPointer<vtkPolyData> ours;
        std::vector<double> heard;
        const auto orient = [&] {
            ours = orientedOutwardWithNormals(pieces, nullptr, [&](double share) { heard.push_back(share); });
        };
        if (threads == 1) {
            mesh::geom::runInOneThreadScope(orient);
        } else {
            vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, orient);
        }
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(test::cellsOf(ours->GetPolys()), expectedCells);
        ASSERT_EQ(ours->GetNumberOfPoints(), byVtk->GetNumberOfPoints());
        vtkDataArray* normals = ours->GetPointData()->GetNormals();
        ASSERT_NE(normals, nullptr);
        vtkIdType differing = 0;
        for (vtkIdType i = 0; i < byVtk->GetNumberOfPoints(); ++i) {
            for (int c = 0; c < 3; ++c) {
                differing += normals->GetComponent(i, c) == expectedNormals->GetComponent(i, c) ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0);
        ASSERT_FALSE(heard.empty());
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        // Half way at the turn of our own pass: the filter's traversal was not what ran.
        EXPECT_GE(std::count(heard.begin(), heard.end(), 0.5), 1);
    }
    std::atomic<bool> cancel{true};
    EXPECT_EQ(orientedOutwardWithNormals(pieces, &cancel), nullptr);
}

// Triangles that repeat a corner, each on an open edge of the holed tube: the filter counts
// such a triangle twice among those at its repeated corner, and so does our pass.
TEST(OutwardWinding, TrianglesRepeatingACornerAreTurnedAsTheFilterTurnsThem)
{
    const vtkSmartPointer<vtkPolyData> pieces = piecesWoundAnyWay();
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    std::vector<std::pair<vtkIdType, vtkIdType>> directed;
    mesh::forEachCell(pieces->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType a = ids[k];
            const vtkIdType b = ids[(k + 1) % size];
            ++uses[{std::min(a, b), std::max(a, b)}];
            directed.emplace_back(a, b);
        }
    });
    int added = 0;
    for (const auto& [a, b] : directed) {
        if (uses[{std::min(a, b), std::max(a, b)}] != 1 || added == 40) {
            continue;
        }
        // Either corner repeated, wound with the edge or against it.
        const vtkIdType variants[4][3] = {{a, a, b}, {b, a, a}, {b, b, a}, {a, b, b}};
        pieces->GetPolys()->InsertNextCell(3, variants[added % 4]);
        ++added;
    }
    ASSERT_EQ(added, 40);
    vtkNew<vtkPolyDataNormals> filter;
    filter->SetInputData(pieces);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOn();
    filter->NonManifoldTraversalOff();
    filter->Update();
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        vtkSmartPointer<vtkPolyData> ours;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads},
                                [&] { ours = orientedOutwardWithNormals(pieces, nullptr); });
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(test::cellsOf(ours->GetPolys()), test::cellsOf(filter->GetOutput()->GetPolys()));
    }
}
