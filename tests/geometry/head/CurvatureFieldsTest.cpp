/*
 * Runs computeCurvatureFields on meshes whose curvature is known, such as a sphere, an open tube
 * and a dented sphere, then on a damaged scan-like mesh and on refused input. The call writes
 * named point arrays onto the mesh it is given, and the helpers read them back by name. It must
 * therefore succeed before a helper touches the mesh, which is why its result is asserted first.
 * The last test covers two ways of setting the input of a vtkImplicitPolyDataDistance, and the
 * process-wide thread settings that both must leave as they were.
 */
#include "geometry/head/CurvatureFields.h"

#include "ScanCorpus.h"
#include "geometry/head/DistanceInputSetup.h"
#include "geometry/helmet/HelmetSurfaceTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::head;

namespace {

// Gives null when the array is absent or does not hold floats. The callers dereference the result
// unchecked, so the names they pass must match the arrays written.
vtkFloatArray* curvatureArray(vtkPolyData* mesh, const char* name)
{
    return vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(name));
}

// Splits each polygon into a fan from its first corner and adds half the length of each cross
// product, so a quad counts as two triangles.
double curvatureTriangleArea(vtkPolyData* mesh)
{
    double total = 0.0;
    // NewIterator hands over a reference the caller owns; TakeSmartPointer adopts it without
    // adding another, so the iterator is freed at the end of the scope.
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        double a[3], b[3], c[3];
        mesh->GetPoint(ids[0], a);
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            mesh->GetPoint(ids[k], b);
            mesh->GetPoint(ids[k + 1], c);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double x = u[1] * v[2] - u[2] * v[1];
            const double y = u[2] * v[0] - u[0] * v[2];
            const double z = u[0] * v[1] - u[1] * v[0];
            total += 0.5 * std::sqrt(x * x + y * y + z * z);
        }
    }
    return total;
}

// Adds in double, because a float total over thousands of points could drift past the 1e-6
// relative tolerance used on it.
double curvatureArraySum(vtkFloatArray* array)
{
    double sum = 0.0;
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i) {
        sum += array->GetValue(i);
    }
    return sum;
}

// Takes its own copy because nth_element reorders it. An even count gives the upper median: with 4
// values, index 2 is the third smallest. The list must not be empty.
double curvatureMedian(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Keeps point order, so the same index in two of these lists means the same point.
std::vector<double> curvatureValues(vtkPolyData* mesh, const char* name)
{
    vtkFloatArray* array = curvatureArray(mesh, name);
    std::vector<double> values;
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i) {
        values.push_back(array->GetValue(i));
    }
    return values;
}

} // namespace

// For radius 50 the expected values are H = 0.02 and K = 0.0004. Both windings must give the same
// positive sign, so the sign cannot come from triangle order alone.
TEST(CurvatureFields, SphereGivesItsRadiusWhicheverWayItIsWound)
{
    const double radius = 50.0;
    auto sphere = corpus::sphere(radius, 60, 120);
    auto reversed = test::reversedWinding(sphere);
    for (vtkPolyData* mesh : {sphere.Get(), reversed.Get()}) {
        ASSERT_TRUE(computeCurvatureFields(mesh));
        // The per-point areas must share out the surface with nothing lost or counted twice, so
        // their sum is the area of the triangles.
        EXPECT_NEAR(curvatureArraySum(curvatureArray(mesh, "curvatureAmixed")), curvatureTriangleArea(mesh),
                    1e-6 * curvatureTriangleArea(mesh));
        EXPECT_NEAR(curvatureMedian(curvatureValues(mesh, "curvatureH")), 1.0 / radius, 0.02 / radius);
        EXPECT_NEAR(curvatureMedian(curvatureValues(mesh, "curvatureK")), 1.0 / (radius * radius),
                    0.03 / (radius * radius));
        EXPECT_NEAR(curvatureMedian(curvatureValues(mesh, "curvatureK1")), 1.0 / radius, 0.05 / radius);
        EXPECT_NEAR(curvatureMedian(curvatureValues(mesh, "curvatureK2")), 1.0 / radius, 0.05 / radius);
        // A median would hide a few points with the wrong sign, so the smaller curvature is
        // checked at each point.
        for (double k2 : curvatureValues(mesh, "curvatureK2")) {
            ASSERT_GT(k2, 0.0);
        }
    }
}

// A tube of radius 30 bends by 1/30 around its axis and not at all along it.
TEST(CurvatureFields, OpenTubeHasOneZeroPrincipalCurvatureAndNoneOnItsRims)
{
    const double radius = 30.0;
    auto tube = corpus::openCylinder(radius, 60.0, 30, 90);
    ASSERT_TRUE(computeCurvatureFields(tube));
    vtkFloatArray* k1 = curvatureArray(tube, "curvatureK1");
    vtkFloatArray* k2 = curvatureArray(tube, "curvatureK2");
    int interior = 0;
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        double p[3];
        tube->GetPoint(i, p);
        const bool onRim = p[2] < 1e-9 || p[2] > 60.0 - 1e-9;
        if (onRim) {
            // Compared exactly: a rim point must hold plain zero, not a small estimate from its
            // one-sided neighbourhood.
            EXPECT_EQ(k1->GetValue(i), 0.0f);
            EXPECT_EQ(k2->GetValue(i), 0.0f);
        } else {
            ++interior;
            EXPECT_NEAR(k1->GetValue(i), 1.0 / radius, 0.03 / radius);
            EXPECT_NEAR(k2->GetValue(i), 0.0, 0.03 / radius);
        }
    }
    // Without an interior point the curvature checks above would never have run, and the test
    // would pass on nothing.
    EXPECT_GT(interior, 0);
}

TEST(CurvatureFields, DentInASphereIsConcave)
{
    const double radius = 60.0;
    auto head = corpus::sphere(radius, 120, 240);
    // A dimple 6 mm deep and about 10 mm wide at the top.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double lateral = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        // The lateral distance is the same at top and bottom, so without this test the lower pole
        // would be dented too. At the equator the depth is 6 exp(-72), practically zero, so the
        // dent ends without a step.
        if (p[2] > 0.0) {
            const double depth = 6.0 * std::exp(-lateral * lateral / 50.0);
            // Moves the point along its radius: at the centre the depth is 6, the scale 0.9 and
            // the point lands 54 from the origin.
            const double scale = (radius - depth) / radius;
            head->GetPoints()->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
        }
    }
    ASSERT_TRUE(computeCurvatureFields(head));
    vtkFloatArray* k2 = curvatureArray(head, "curvatureK2");
    vtkFloatArray* h = curvatureArray(head, "curvatureH");
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double lateral = std::sqrt(p[0] * p[0] + p[1] * p[1]);
        if (p[2] > 0.0 && lateral < 2.0) {
            // The dent's curvature at its centre is roughly -0.28, far beyond this limit. The
            // negative mean shows that the surface really is a bowl there and not just a saddle.
            EXPECT_LT(k2->GetValue(i), -0.02) << "dent centre point " << i;
            EXPECT_LT(h->GetValue(i), 0.0);
        } else if (p[2] < -radius * 0.5) {
            EXPECT_GT(k2->GetValue(i), 0.0) << "undented point " << i;
        }
    }
}

TEST(CurvatureFields, ScanLikeSurfaceKeepsItsAreaAndFiniteValues)
{
    auto sphere = corpus::sphere(70.0, 80, 160);
    corpus::addScanNoise(sphere, 0.3, 0.05, 3);
    auto punched = corpus::punchHoles(sphere, corpus::HoleLayout{12, 2, 3}, 11).mesh;
    auto slivered = corpus::withSliversAndNeedles(punched, 20, 5);
    // The small shell has H = 0.1 but far fewer points than the large one, so the median below
    // still reads about 1/70.
    auto scan = corpus::twoShells(slivered, corpus::sphere(10.0, 12, 24));
    ASSERT_TRUE(computeCurvatureFields(scan));
    const double area = curvatureTriangleArea(scan);
    EXPECT_NEAR(curvatureArraySum(curvatureArray(scan, "curvatureAmixed")), area, 1e-6 * area);
    for (const char* name : {"curvatureK", "curvatureH", "curvatureK1", "curvatureK2", "curvatureAmixed"}) {
        // Comes before the median because a NaN would break the ordering that nth_element relies
        // on.
        for (double v : curvatureValues(scan, name)) {
            ASSERT_TRUE(std::isfinite(v)) << name;
        }
    }
    EXPECT_NEAR(curvatureMedian(curvatureValues(scan, "curvatureH")), 1.0 / 70.0, 0.15 / 70.0);
    const auto k1 = curvatureValues(scan, "curvatureK1");
    const auto k2 = curvatureValues(scan, "curvatureK2");
    for (std::size_t i = 0; i < k1.size(); ++i) {
        // Equality is allowed, since both values are the same where the surface bends equally in
        // each direction or where both are zero.
        ASSERT_GE(k1[i], k2[i]);
    }
}

TEST(CurvatureFields, RefusesMissingPointsAndReplacesEarlierArrays)
{
    EXPECT_FALSE(computeCurvatureFields(nullptr));
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(computeCurvatureFields(empty));
    EXPECT_EQ(empty->GetPointData()->GetNumberOfArrays(), 0);

    auto sphere = corpus::sphere(20.0, 10, 20);
    ASSERT_TRUE(computeCurvatureFields(sphere));
    // The second run must replace the arrays of the first; adding to them would leave ten instead
    // of five.
    ASSERT_TRUE(computeCurvatureFields(sphere));
    EXPECT_EQ(sphere->GetPointData()->GetNumberOfArrays(), 5);
}

TEST(DistanceInputSetup, AnswersSignedDistancesAndRestoresTheParallelSettings)
{
    auto sphere = corpus::sphere(40.0, 40, 80);
    // Switched on first, so a setter that turns nesting off and does not put it back is noticed.
    vtkSMPTools::SetNestedParallelism(true);
    const int threadsBefore = vtkSMPTools::GetEstimatedNumberOfThreads();
    for (int variant = 0; variant < 2; ++variant) {
        // A new object for each variant, so the second cannot answer from the input the first one
        // set.
        auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
        if (variant == 0) {
            setDistanceInputSingleThreaded(distance, sphere);
        } else {
            setDistanceInputInSingleThreadScope(distance, sphere);
        }
        double inside[3] = {0.0, 0.0, 0.0};
        double outside[3] = {0.0, 0.0, 100.0};
        // Distances are negative inside: the centre lies 40 deep, and the point at z = 100 is 100
        // - 40 = 60 outside. The 0.5 leaves room for the flat facets.
        EXPECT_NEAR(distance->EvaluateFunction(inside), -40.0, 0.5);
        EXPECT_NEAR(distance->EvaluateFunction(outside), 60.0, 0.5);
        EXPECT_TRUE(vtkSMPTools::GetNestedParallelism());
        EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);
    }
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    // A null mesh or distance object must be tolerated, and the thread count must still be the
    // earlier one afterwards.
    setDistanceInputSingleThreaded(distance, nullptr);
    setDistanceInputInSingleThreadScope(nullptr, sphere);
    setDistanceInputInSingleThreadScope(distance, nullptr);
    EXPECT_EQ(vtkSMPTools::GetEstimatedNumberOfThreads(), threadsBefore);
}
