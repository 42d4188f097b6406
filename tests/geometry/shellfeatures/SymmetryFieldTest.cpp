#include "geometry/shellfeatures/SymmetryField.h"

#include "ScanCorpus.h"
#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cmath>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

// Signed volume from the triangle orientation: positive when the surface faces outwards.
double fieldTestSignedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
        for (vtkIdType k = 1; k + 1 < n; ++k) {
            double a[3], b[3], c[3];
            mesh->GetPoint(ids[0], a);
            mesh->GetPoint(ids[k], b);
            mesh->GetPoint(ids[k + 1], c);
            volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) /
                      6.0;
        }
    }
    return volume;
}

} // namespace

TEST(SymmetryMirror, TwiceAcrossTiltedPlaneGivesTheInputAndStaysOutwardFacing)
{
    test::FlatHeadShape shape;
    shape.noiseMm = 0.5;
    shape.holeShare = 0.01;
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead(shape);
    const core::Vec3 origin{3.0, -2.0, 55.0};
    const core::Vec3 normal{0.9, 0.3, -0.2}; // not unit on purpose
    vtkSmartPointer<vtkPolyData> once = mirrorAcrossPlane(head, origin, normal);
    ASSERT_TRUE(once);
    vtkSmartPointer<vtkPolyData> twice = mirrorAcrossPlane(once, origin, normal);
    ASSERT_TRUE(twice);
    ASSERT_EQ(twice->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_LT(test::largestPointDistance(head, twice), 1e-9);

    // Every mirrored point lies as far from the plane as its source, on the other side.
    const core::Vec3 unit = core::normalized(normal);
    double p[3], q[3];
    head->GetPoint(123, p);
    once->GetPoint(123, q);
    const double before = core::dot(unit, core::Vec3{p[0], p[1], p[2]} - origin);
    const double after = core::dot(unit, core::Vec3{q[0], q[1], q[2]} - origin);
    EXPECT_NEAR(before, -after, 1e-9);

    // Triangles turned with the reflection: the copy encloses the same volume, facing outwards
    // (the scan's holes make the signed volume depend a little on where the surface lies).
    const double volume = fieldTestSignedVolume(head);
    EXPECT_GT(volume, 0.0);
    EXPECT_NEAR(fieldTestSignedVolume(once), volume, 1e-3 * volume);
}

TEST(SymmetryMirror, RefusesNullSurfaceAndVanishingNormal)
{
    vtkSmartPointer<vtkPolyData> sphere = corpus::sphere(10.0, 8, 16);
    EXPECT_FALSE(mirrorAcrossPlane(nullptr, {0, 0, 0}, {1, 0, 0}));
    EXPECT_FALSE(mirrorAcrossPlane(sphere, {0, 0, 0}, {1e-13, 0, 0}));
    EXPECT_TRUE(mirrorAcrossPlane(sphere, {0, 0, 0}, {1e-11, 0, 0}));
}

TEST(SymmetryDistanceField, UnionOfSlotsAndRebuilds)
{
    SymmetryDistanceField field;
    EXPECT_FALSE(field.isReady());
    EXPECT_EQ(field.evaluate({0.0, 0.0, 0.0}), 0.0);

    vtkSmartPointer<vtkPolyData> left = corpus::sphere(20.0, 30, 60);
    vtkSmartPointer<vtkPolyData> rightSphere = test::makeSphereAt(20.0, 30, 60, 50.0);

    field.build(left, rightSphere, nullptr);
    ASSERT_TRUE(field.isReady());
    struct Case {
        core::Vec3 point;
        double expected;
    };
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, -20.0}, // centre of slot 0
        {{50.0, 0.0, 0.0}, -20.0}, // centre of slot 1
        {{25.0, 0.0, 0.0}, 5.0}, // between them, outside both
        {{-30.0, 0.0, 0.0}, 10.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(field.evaluate(c.point), c.expected, 0.2) << c.point[0];
    }

    // A null first surface keeps what was built; an empty second one clears its slot.
    field.build(nullptr, nullptr, nullptr);
    EXPECT_NEAR(field.evaluate({50.0, 0.0, 0.0}), -20.0, 0.2);
    vtkNew<vtkPolyData> empty;
    field.build(left, empty, nullptr);
    EXPECT_FALSE(field.surface(1));
    EXPECT_NEAR(field.evaluate({50.0, 0.0, 0.0}), 30.0, 0.2);
}

TEST(SymmetryDeviationArray, FlattenedSideIsNegativeAndArrayIsReplaced)
{
    test::FlatHeadShape shape;
    shape.noiseMm = 0.3;
    shape.holeShare = 0.005;
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead(shape);
    vtkSmartPointer<vtkPolyData> mirror = mirrorAcrossPlane(head, {0.0, 0.0, 60.0}, {1.0, 0.0, 0.0});

    // A stale array of the same name with the wrong length must go.
    vtkNew<vtkFloatArray> stale;
    stale->SetName(kCranialSymmetryArray);
    stale->SetNumberOfTuples(3);
    head->GetPointData()->AddArray(stale);

    SymmetryDistanceField field;
    computeSymmetryDeviationArray(field, head, mirror, nullptr, nullptr);
    ASSERT_TRUE(field.isReady());
    auto* values = vtkFloatArray::SafeDownCast(head->GetPointData()->GetArray(kCranialSymmetryArray));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->GetNumberOfTuples(), head->GetNumberOfPoints());
    int named = 0;
    for (int i = 0; i < head->GetPointData()->GetNumberOfArrays(); ++i) {
        named += std::string(head->GetPointData()->GetArrayName(i) ? head->GetPointData()->GetArrayName(i) : "") ==
                 kCranialSymmetryArray;
    }
    EXPECT_EQ(named, 1);

    // The point nearest the back-right diagonal lies ~flatMm inside the mirrored back-left.
    double deepest = 0.0;
    double oppositeMax = -1e9;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double v = values->GetValue(i);
        if (p[0] > 20.0 && p[1] < -20.0 && std::abs(p[2] - 60.0) < 10.0) {
            deepest = std::min(deepest, v);
        }
        if (p[0] < -20.0 && p[1] < -20.0 && std::abs(p[2] - 60.0) < 10.0) {
            oppositeMax = std::max(oppositeMax, v);
        }
    }
    EXPECT_LT(deepest, -6.0);
    // The full side lies outside the mirror of the flattened one.
    EXPECT_GT(oppositeMax, 3.0);
}

TEST(SymmetryDeviationArray, NothingWithoutPointsOrMirror)
{
    vtkSmartPointer<vtkPolyData> head = test::makeFlatHead({});
    SymmetryDistanceField field;
    computeSymmetryDeviationArray(field, head, nullptr, nullptr, nullptr);
    EXPECT_FALSE(field.isReady());
    EXPECT_FALSE(head->GetPointData()->GetArray(kCranialSymmetryArray));
    vtkNew<vtkPolyData> empty;
    computeSymmetryDeviationArray(field, empty, head, nullptr, nullptr);
    EXPECT_FALSE(field.isReady());
}
