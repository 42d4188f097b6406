/*
 * Checks the normal and edge-length helpers on spheres, noisy ellipsoids and a hand-built mesh.
 * Meshes come from the corpus and reversed-winding helpers, go through the function under test,
 * and are judged by a measure that does not depend on winding: the share of outward normals, the
 * signed volume, or a full recomputation. Null and mismatched inputs are checked next to the
 * normal cases. Input meshes must stay without normals, so results are read from the returned
 * array or the returned copy.
 */
#include "geometry/helmet/SurfaceNormals.h"

#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// Share of points whose normal points away from `centre` by more than 60 degrees' cosine.
double surfaceNormalsOutwardShare(vtkPolyData* mesh, vtkDataArray* normals, const double centre[3])
{
    int outward = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        double n[3];
        mesh->GetPoint(i, p);
        normals->GetTuple(i, n);
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        // Only d is divided by its length, so n must already be a unit vector for 0.5 to mean 60
        // degrees. A point lying on the centre gives 0/0, a NaN that fails the comparison and
        // counts as not outward.
        const double cosine =
            (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        outward += cosine > 0.5 ? 1 : 0;
    }
    // The mesh must have points, since zero points would give 0/0 here.
    return static_cast<double>(outward) / static_cast<double>(mesh->GetNumberOfPoints());
}

} // namespace

TEST(HelmetSurfaceNormals, PointNormalsAreUnitAndOutwardWhateverTheWinding)
{
    const double centre[3] = {0.0, 0.0, 0.0};
    auto sphere = corpus::sphere(80.0, 24, 48);
    // Both windings must give outward normals, so the direction cannot simply follow the order of
    // the polygon's points.
    for (const bool reversed : {false, true}) {
        auto mesh = reversed ? test::reversedWinding(sphere) : sphere;
        auto normals = computePointNormals(mesh);
        ASSERT_NE(normals, nullptr);
        EXPECT_EQ(normals->GetNumberOfTuples(), mesh->GetNumberOfPoints());
        EXPECT_EQ(normals->GetNumberOfComponents(), 3);
        EXPECT_EQ(mesh->GetPointData()->GetNormals(), nullptr) << "the array is not attached";
        double n[3];
        normals->GetTuple(7, n);
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);
        // Exact equality works because the share is a ratio of two counts: it is 1.0 only when no
        // point at all fails.
        EXPECT_DOUBLE_EQ(surfaceNormalsOutwardShare(mesh, normals, centre), 1.0) << "reversed " << reversed;
    }
}

TEST(HelmetSurfaceNormals, ScanLikeHeadGetsOutwardNormalsAndCopy)
{
    // A noisy head-sized ellipsoid with holes and pinches, wound inward.
    auto head = corpus::ellipsoid(75.0, 95.0, 80.0, 40, 80);
    corpus::addScanNoise(head, 0.3, 0.4, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.pinchCount = 2;
    auto punched = corpus::punchHoles(head, layout, 11);
    auto inward = test::reversedWinding(punched.mesh);
    // The centre is measured after noise and holes have changed the mesh, as the middle of its
    // bounding box.
    double bounds[6];
    inward->GetBounds(bounds);
    const double centre[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                              0.5 * (bounds[4] + bounds[5])};

    auto normals = computePointNormals(inward);
    ASSERT_NE(normals, nullptr);
    // Noise and hole rims may tilt some normals past 60 degrees, so just under 3 percent of the
    // points may fail. A wrong overall sign would bring the share close to 0.
    EXPECT_GT(surfaceNormalsOutwardShare(inward, normals, centre), 0.97);

    auto copy = copyWithOutwardNormals(inward);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(copy->GetNumberOfCells(), inward->GetNumberOfCells());
    // The copy is measured with its own points and its own normals, so the check does not rely on
    // the copy keeping the input's point order.
    EXPECT_GT(surfaceNormalsOutwardShare(copy, copy->GetPointData()->GetNormals(), centre), 0.97);
    EXPECT_FALSE(normalsPointInward(copy, copy->GetPointData()->GetNormals()));
    EXPECT_EQ(inward->GetPointData()->GetNormals(), nullptr) << "the input is not changed";
}

TEST(HelmetSurfaceNormals, CopyWithOutwardNormalsOrientsEveryShell)
{
    auto first = corpus::sphere(40.0, 16, 32);
    // This shell starts inward, so its signed volume is negative and subtracting it below adds its
    // size.
    auto second = test::reversedWinding(corpus::sphere(20.0, 12, 24));
    auto both = corpus::twoShells(first, second);
    auto copy = copyWithOutwardNormals(both);
    ASSERT_NE(copy, nullptr);
    // Outward winding on both shells makes the signed volume the sum of the two balls.
    const double expected = corpus::enclosedVolume(first) - corpus::enclosedVolume(second);
    // For ideal balls of radius 40 and 20 the sum is about 268083 + 33510 = 301593. Leaving the
    // small shell inward would give about 234573, 22 percent less, far outside the tolerance.
    EXPECT_NEAR(corpus::enclosedVolume(copy), expected, 1e-6 * expected);
}

TEST(HelmetSurfaceNormals, InwardTestRejectsMismatchedInput)
{
    auto sphere = corpus::sphere(10.0, 8, 16);
    auto shortArray = vtkSmartPointer<vtkFloatArray>::New();
    shortArray->SetNumberOfComponents(3);
    // One tuple fewer than the points: the answer must be false because of the size, whatever the
    // values say.
    shortArray->SetNumberOfTuples(sphere->GetNumberOfPoints() - 1);
    shortArray->FillValue(-1.0f);
    EXPECT_FALSE(normalsPointInward(sphere, shortArray));
    EXPECT_FALSE(normalsPointInward(nullptr, shortArray));
    EXPECT_FALSE(normalsPointInward(sphere, nullptr));

    // Normals all towards the centre are inward.
    auto inward = vtkSmartPointer<vtkFloatArray>::New();
    inward->SetNumberOfComponents(3);
    inward->SetNumberOfTuples(sphere->GetNumberOfPoints());
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        // These vectors have the length of the radius, 10, so the inward test has to work without
        // unit normals.
        inward->SetTuple3(i, -p[0], -p[1], -p[2]);
    }
    EXPECT_TRUE(normalsPointInward(sphere, inward));
    EXPECT_EQ(computePointNormals(nullptr), nullptr);
}

TEST(HelmetSurfaceNormals, EdgeLengthsPerCellInPointOrder)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    points->InsertNextPoint(3.0, 0.0, 0.0);
    points->InsertNextPoint(3.0, 4.0, 0.0);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The polygon is set first and the vertex last, the reverse of the expected result, so the
    // order of the lengths cannot come from the order of the Set calls.
    mesh->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangle[3] = {0, 1, 2};
    polys->InsertNextCell(3, triangle);
    mesh->SetPolys(polys);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 2};
    lines->InsertNextCell(2, line);
    mesh->SetLines(lines);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vertex[1] = {1};
    verts->InsertNextCell(1, vertex);
    mesh->SetVerts(verts);

    // Cell order of a polydata: vertices, lines, polygons.
    const std::vector<double> expected = {0.0, 5.0, 5.0, 3.0, 4.0, 5.0};
    const std::vector<double> lengths = collectCellEdgeLengths(mesh);
    // A fatal check, because the loop below indexes both vectors by the expected size.
    ASSERT_EQ(lengths.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(lengths[i], expected[i]) << i;
    }
    EXPECT_TRUE(collectCellEdgeLengths(nullptr).empty());

    auto sphere = corpus::sphere(10.0, 8, 16);
    // An edge shared by two triangles is listed once for each of them, hence three lengths per
    // cell.
    EXPECT_EQ(collectCellEdgeLengths(sphere).size(), static_cast<std::size_t>(3 * sphere->GetNumberOfCells()));
}

namespace {

// Every point moved outward by a few millimetres, unevenly, as a grown target moves a scan.
vtkSmartPointer<vtkPolyData> surfaceNormalsMovedCopy(vtkPolyData* surface)
{
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy is needed because SetPoint below would otherwise move the caller's points too.
    // It also keeps the cells identical, which the reference path depends on.
    moved->DeepCopy(surface);
    for (vtkIdType i = 0; i < moved->GetNumberOfPoints(); ++i) {
        double p[3];
        moved->GetPoint(i, p);
        // The factor runs from 1.02 to 1.06, and y is scaled by its mirror, 0.98 to 0.94. Point 0
        // gets 1.04 in x and z and 0.96 in y. Such uneven scaling turns the normals, so those of
        // the unmoved surface would not pass.
        const double grow = 1.04 + 0.02 * std::sin(0.37 * static_cast<double>(i));
        moved->GetPoints()->SetPoint(i, p[0] * grow, p[1] * (2.0 - grow), p[2] * grow);
    }
    return moved;
}

// Compares two copies polygon by polygon and normal by normal. A failed ASSERT leaves this helper
// only, and the calling test goes on.
void expectSameOutwardCopy(vtkPolyData* expected, vtkPolyData* actual)
{
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(actual->GetNumberOfPoints(), expected->GetNumberOfPoints());
    ASSERT_EQ(actual->GetNumberOfPolys(), expected->GetNumberOfPolys());
    vtkIdType na = 0;
    vtkIdType nb = 0;
    const vtkIdType* a = nullptr;
    const vtkIdType* b = nullptr;
    // Polygon ids start at 0 only when the mesh has no vertex or line cells, as those come first
    // in a polydata.
    for (vtkIdType c = 0; c < expected->GetNumberOfPolys(); ++c) {
        expected->GetCellPoints(c, na, a);
        actual->GetCellPoints(c, nb, b);
        // The ids are compared in sequence, so a triangle 0, 1, 2 does not match 1, 2, 0 even
        // though both wind the same way.
        ASSERT_EQ(std::vector<vtkIdType>(a, a + na), std::vector<vtkIdType>(b, b + nb)) << "cell " << c;
    }
    vtkDataArray* ne = expected->GetPointData()->GetNormals();
    vtkDataArray* nc = actual->GetPointData()->GetNormals();
    ASSERT_NE(ne, nullptr);
    ASSERT_NE(nc, nullptr);
    for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(nc->GetComponent(i, k), ne->GetComponent(i, k), 1e-5) << "point " << i;
        }
    }
}

} // namespace

// The moved copy on the unmoved surface's consistent cell order is the full outward copy of
// the moved surface, also for a scan with noise and a second, inward-wound shell; a pair that
// does not share its cells falls back to the full computation.
TEST(HelmetSurfaceNormals, OutwardCopyLikeAReferenceMatchesTheFullComputation)
{
    auto noisy = corpus::ellipsoid(70.0, 85.0, 75.0, 40, 80);
    for (vtkIdType i = 0; i < noisy->GetNumberOfPoints(); ++i) {
        double p[3];
        noisy->GetPoint(i, p);
        // The jitter is a function of the point id, so each run builds the same noisy surface: up
        // to 0.2 mm in x and y and 0.1 mm in z.
        const double jitter = 0.2 * std::sin(12.9898 * static_cast<double>(i));
        noisy->GetPoints()->SetPoint(i, p[0] + jitter, p[1] - jitter, p[2] + 0.5 * jitter);
    }
    auto scan = corpus::twoShells(noisy, test::reversedWinding(corpus::sphere(20.0, 12, 24)));
    auto reference = copyWithOutwardNormals(scan);
    auto moved = surfaceNormalsMovedCopy(scan);
    // Both results are temporaries that live until the call ends, long enough for the raw pointers
    // the helper takes.
    expectSameOutwardCopy(copyWithOutwardNormals(moved), copyWithOutwardNormalsLike(moved, reference));

    auto other = corpus::sphere(40.0, 16, 32);
    expectSameOutwardCopy(copyWithOutwardNormals(moved), copyWithOutwardNormalsLike(moved, other));
    // No reference at all must also lead to the full computation, while a null surface gives null.
    auto lone = copyWithOutwardNormalsLike(moved, nullptr);
    expectSameOutwardCopy(copyWithOutwardNormals(moved), lone);
    EXPECT_EQ(copyWithOutwardNormalsLike(nullptr, reference), nullptr);
}
