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
#include <cmath>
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

// VTK's normals filter as our pass follows it: consistency and auto-orientation on, point
// normals, no splitting and no non-manifold traversal.
vtkSmartPointer<vtkPolyData> byVtksFilter(vtkPolyData* pieces)
{
    vtkNew<vtkPolyDataNormals> filter;
    filter->SetInputData(pieces);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOn();
    filter->NonManifoldTraversalOff();
    filter->Update();
    auto output = vtkSmartPointer<vtkPolyData>::New();
    output->ShallowCopy(filter->GetOutput());
    return output;
}

// Components of the point normals that differ from the expected ones by any bit.
vtkIdType differingComponents(vtkDataArray* normals, vtkDataArray* expected)
{
    vtkIdType differing = 0;
    for (vtkIdType i = 0; i < expected->GetNumberOfTuples(); ++i) {
        for (int c = 0; c < 3; ++c) {
            differing += normals->GetComponent(i, c) == expected->GetComponent(i, c) ? 0 : 1;
        }
    }
    return differing;
}

} // namespace

// Our pass turns the same triangles as VTK's normals filter with consistency and auto-orientation
// (each triangle's corners in the filter's order) and gives its point normals to the bit, on one
// thread and on eight.
TEST(OutwardWinding, TurnsWhatVtksNormalsFilterTurnsAndGivesItsNormals)
{
    const vtkSmartPointer<vtkPolyData> pieces = piecesWoundAnyWay();
    const vtkSmartPointer<vtkPolyData> byVtk = byVtksFilter(pieces);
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
        EXPECT_EQ(differingComponents(normals, expectedNormals), 0);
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
    const vtkSmartPointer<vtkPolyData> byVtk = byVtksFilter(pieces);
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        vtkSmartPointer<vtkPolyData> ours;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads},
                                [&] { ours = orientedOutwardWithNormals(pieces, nullptr); });
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(test::cellsOf(ours->GetPolys()), test::cellsOf(byVtk->GetPolys()));
    }
}

// A band with a half twist cannot be wound one way: where the filter's waves meet again, the
// first to arrive decides. Beside the pieces wound any way, our pass turns it as the filter
// does, on one thread and on eight.
TEST(OutwardWinding, ABandThatCannotBeWoundOneWayIsTurnedAsTheFilterTurnsIt)
{
    const vtkSmartPointer<vtkPolyData> pieces = piecesWoundAnyWay();
    constexpr int kAround = 91;
    const vtkIdType first = pieces->GetNumberOfPoints();
    for (int i = 0; i < kAround; ++i) {
        const double turn = 2.0 * M_PI * i / kAround;
        for (const double across : {-8.0, 8.0}) {
            const double r = 40.0 + across * std::cos(turn / 2.0);
            // Turned a little about its axis, so that no two points share the leftmost x.
            pieces->GetPoints()->InsertNextPoint(r * std::cos(turn + 0.3) - 200.0, r * std::sin(turn + 0.3),
                                                 across * std::sin(turn / 2.0));
        }
    }
    std::mt19937 random(11u);
    for (int i = 0; i < kAround; ++i) {
        const vtkIdType a = first + 2 * i;
        const vtkIdType b = a + 1;
        // The last quad joins the first with the half twist: its sides swap.
        const bool last = i + 1 == kAround;
        const vtkIdType c = last ? first + 1 : a + 2;
        const vtkIdType d = last ? first : a + 3;
        vtkIdType one[3] = {a, b, d};
        vtkIdType two[3] = {a, d, c};
        if (random() % 3 == 0) {
            std::swap(one[1], one[2]);
        }
        pieces->GetPolys()->InsertNextCell(3, one);
        pieces->GetPolys()->InsertNextCell(3, two);
    }
    pieces->Modified();
    const vtkSmartPointer<vtkPolyData> byVtk = byVtksFilter(pieces);
    const auto expectedCells = test::cellsOf(byVtk->GetPolys());
    vtkDataArray* expectedNormals = byVtk->GetPointData()->GetNormals();
    ASSERT_NE(expectedNormals, nullptr);
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        vtkSmartPointer<vtkPolyData> ours;
        std::vector<double> heard;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            ours = orientedOutwardWithNormals(pieces, nullptr, [&](double share) { heard.push_back(share); });
        });
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(test::cellsOf(ours->GetPolys()), expectedCells);
        vtkDataArray* normals = ours->GetPointData()->GetNormals();
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(differingComponents(normals, expectedNormals), 0);
        EXPECT_GE(std::count(heard.begin(), heard.end(), 0.5), 1);
    }
}
