/*
 * Tests point normals that stay consistent when some triangles are wound the wrong way, and the
 * winding check that decides whether triangles need turning. Helpers damage a generated surface in
 * a known way, by reversing triangles or by hanging an extra one on an edge, and the results are
 * judged either by geometry (normals point away from the origin) or against a reference run of
 * vtkPolyDataNormals. The last test adds thousands of copies of one face and bounds both the
 * result and the running time.
 */
#include "mesh/geom/PointNormals.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace fendral;

namespace {

// Every fourth triangle of the surface wound the other way round.
vtkSmartPointer<vtkPolyData> withEveryFourthTriangleFlipped(vtkPolyData* surface)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType index = 0;
    for (surface->GetPolys()->InitTraversal(); surface->GetPolys()->GetNextCell(n, ids); ++index) {
        // Swapping the last two corners reverses the winding and keeps the same three points.
        // Triangles 3, 7, 11 and so on are turned while triangle 0 keeps its direction; cells that
        // are not triangles pass through but still advance the index.
        if (n == 3 && index % 4 == 3) {
            const vtkIdType flipped[3] = {ids[0], ids[2], ids[1]};
            polys->InsertNextCell(3, flipped);
        } else {
            polys->InsertNextCell(n, ids);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the input, not copied, so point ids and positions match it
    // exactly. Moving a point in one surface would move it in the other.
    result->SetPoints(surface->GetPoints());
    result->SetPolys(polys);
    return result;
}

// The share of points whose normal is a unit vector pointing away from the origin.
double outwardUnitShare(vtkPolyData* surface, vtkFloatArray* normals)
{
    int outward = 0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        double v[3];
        surface->GetPoint(i, p);
        normals->GetTuple(i, v);
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The test for outward is a positive dot product with the position, which is meaningful
        // only for shapes around the origin such as these spheres. The length tolerance leaves
        // room for normals stored as floats.
        if (std::abs(length - 1.0) < 1e-4 && v[0] * p[0] + v[1] * p[1] + v[2] * p[2] > 0.0) {
            ++outward;
        }
    }
    return static_cast<double>(outward) / static_cast<double>(surface->GetNumberOfPoints());
}

} // namespace

TEST(ConsistentPointNormals, WrongWoundTrianglesAreTurnedToTheirNeighboursOnCleanAndScanLikeSpheres)
{
    vtkSmartPointer<vtkPolyData> clean = corpus::sphere(40.0, 24, 48);
    vtkSmartPointer<vtkPolyData> scanLike = corpus::sphere(40.0, 60, 120);
    corpus::addScanNoise(scanLike, 0.2, 0.3, 7);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
        double outward;
    };
    // The last number is the smallest accepted share: 1.0 demands an outward normal at each point,
    // while 0.99 lets one point in a hundred of the noisy sphere miss.
    const Case cases[] = {
        {"clean sphere", clean, 1.0},
        {"clean sphere, every fourth triangle flipped", withEveryFourthTriangleFlipped(clean), 1.0},
        {"noisy sphere, every fourth triangle flipped", withEveryFourthTriangleFlipped(scanLike), 0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkFloatArray> normals = mesh::consistentPointNormals(c.surface);
        ASSERT_TRUE(normals);
        EXPECT_EQ(normals->GetNumberOfComponents(), 3);
        ASSERT_EQ(normals->GetNumberOfTuples(), c.surface->GetNumberOfPoints()) << "one normal per point, none split";
        EXPECT_GE(outwardUnitShare(c.surface, normals), c.outward);
    }
}

TEST(ConsistentPointNormals, NothingForANullSurface)
{
    EXPECT_FALSE(mesh::consistentPointNormals(nullptr));
}

namespace {

// The same triangles with two more over the edge (0, 1) of the first: that edge is then
// shared by three.
vtkSmartPointer<vtkPolyData> withAFinOnTheFirstEdge(vtkPolyData* surface)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy keeps the added point and triangle out of the caller's surface, which other
    // cases use as well.
    result->DeepCopy(surface);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    result->GetPolys()->InitTraversal();
    result->GetPolys()->GetNextCell(n, ids);
    // The two ids are copied out before anything is inserted, because ids may point into the cell
    // array's own storage and an insertion can reallocate it.
    const vtkIdType a = ids[0], b = ids[1];
    const vtkIdType tip = result->GetPoints()->InsertNextPoint(100.0, 100.0, 100.0);
    // On a closed surface the edge a-b already has two triangles, so this one is the third. It
    // runs from b to a, opposite to the first triangle.
    const vtkIdType fin[3] = {b, a, tip};
    result->GetPolys()->InsertNextCell(3, fin);
    result->Modified();
    return result;
}

} // namespace

// The turning pass is skipped only where it would turn nothing: the normals of a consistently
// wound surface are exactly those the full pass gives, and any other surface still gets it.
TEST(ConsistentPointNormals, TheWindingCheckSkipsTheTurningPassOnlyWhereItChangesNothing)
{
    vtkSmartPointer<vtkPolyData> scanLike = corpus::sphere(40.0, 60, 120);
    corpus::addScanNoise(scanLike, 0.2, 0.3, 7);
    vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(30.0, 80.0, 20, 48);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
        bool consistent;
    };
    const Case cases[] = {
        {"noisy closed sphere", scanLike, true},
        {"open tube", tube, true},
        {"every fourth triangle flipped", withEveryFourthTriangleFlipped(scanLike), false},
        {"an edge of three triangles", withAFinOnTheFirstEdge(scanLike), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mesh::windingIsConsistent(c.surface), c.consistent);
        // Surfaces that fail the check have no exact reference here, so only the check's answer is
        // tested for them.
        if (!c.consistent) {
            continue;
        }
        // Progress must be reported at least once and must not go backwards; equal successive
        // values are accepted.
        std::vector<double> heard;
        const vtkSmartPointer<vtkFloatArray> normals =
            mesh::consistentPointNormals(c.surface, [&](double done) { heard.push_back(done); });
        ASSERT_TRUE(normals);
        EXPECT_FALSE(heard.empty());
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        // The full pass, turning included.
        auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
        filter->SetInputData(c.surface);
        filter->ComputePointNormalsOn();
        filter->ComputeCellNormalsOff();
        // With splitting on, the filter could duplicate points at sharp edges, and the tuples
        // would no longer match the surface's points one to one.
        filter->SplittingOff();
        filter->ConsistencyOn();
        filter->AutoOrientNormalsOff();
        filter->Update();
        vtkDataArray* full = filter->GetOutput()->GetPointData()->GetNormals();
        ASSERT_EQ(full->GetNumberOfTuples(), normals->GetNumberOfTuples());
        for (vtkIdType i = 0; i < full->GetNumberOfTuples(); ++i) {
            // The comparison is exact, without a tolerance: skipping the turning pass may not
            // change even the last bit of a normal.
            ASSERT_EQ(full->GetComponent(i, 0), normals->GetComponent(i, 0)) << i;
            ASSERT_EQ(full->GetComponent(i, 1), normals->GetComponent(i, 1)) << i;
            ASSERT_EQ(full->GetComponent(i, 2), normals->GetComponent(i, 2)) << i;
        }
    }
    EXPECT_FALSE(mesh::windingIsConsistent(nullptr));
}

// The turning pass visited every polygon on an edge from every other there: 1,000 copies of
// one face took half a second, 10,000 minutes. A copy counts once, so the normals are those of
// the surface without its copies.
TEST(ConsistentPointNormals, CopiesOfOneFaceCountOnceAndCostNoMoreThanTheSurface)
{
    auto sphere = corpus::sphere(40.0, 20, 40);
    const vtkSmartPointer<vtkFloatArray> plain = mesh::consistentPointNormals(sphere);
    ASSERT_TRUE(plain);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The faces are appended to a deep copy, so the sphere keeps its own polygons and ids, which
    // points at them, is not disturbed by the insertions.
    polys->DeepCopy(sphere->GetPolys());
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    sphere->GetPolys()->GetCellAtId(0, size, ids);
    ASSERT_EQ(size, 3);
    const vtkIdType face[3] = {ids[0], ids[1], ids[2]};
    const vtkIdType turned[3] = {ids[1], ids[0], ids[2]};
    // Of the 3000 copies, 1000 have the reversed winding and 2000 the original one, so copies must
    // be recognised whichever way they are wound.
    for (int copy = 0; copy < 3000; ++copy) {
        polys->InsertNextCell(3, copy % 3 == 0 ? turned : face);
    }
    auto withCopies = vtkSmartPointer<vtkPolyData>::New();
    withCopies->SetPoints(sphere->GetPoints());
    withCopies->SetPolys(polys);

    const auto start = std::chrono::steady_clock::now();
    const vtkSmartPointer<vtkFloatArray> normals = mesh::consistentPointNormals(withCopies);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_TRUE(normals);
    ASSERT_EQ(normals->GetNumberOfTuples(), sphere->GetNumberOfPoints());
    for (vtkIdType p = 0; p < sphere->GetNumberOfPoints(); ++p) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(normals->GetComponent(p, axis), plain->GetComponent(p, axis), 1e-6) << p;
        }
    }
}
