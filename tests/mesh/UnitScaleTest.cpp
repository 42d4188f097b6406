/*
 * Checks how a mesh's size is turned into a factor to millimetres, and how such a factor is
 * applied to its points. detectUnitScale measures a mesh and proposes a factor;
 * scalePolyDataPoints multiplies the points in place and returns false when it refuses. The two
 * are separate steps, and a refused scaling has to leave the coordinates as they were.
 */
#include "mesh/UnitScale.h"

#include "mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>

#include <cmath>
#include <limits>

using namespace fendral;
using namespace fendral::mesh;

TEST(UnitScale, BringsMetresAndCentimetresIntoMillimetres)
{
    struct Case {
        double extent;
        double factor;
    };
    // The factor does not fall steadily with size: 1.4 gives 1000, 1.6 and 2 give 1, 3 gives 10,
    // and 30 gives 1 again. The pairs 1.4/1.6 and 29.99/30 bracket two of the switches, and 0.02
    // keeps 1 although 0.04 gets 1000.
    const Case cases[] = {
        {0.2, 1000}, {0.21, 1000}, {20, 10},    {2, 1},   {2000, 1}, {30, 1},  {1500, 1}, {1501, 1},
        {29.99, 10}, {0.04, 1000}, {1.4, 1000}, {1.6, 1}, {3, 10},   {150, 1}, {0.02, 1},
    };
    for (const Case& c : cases) {
        auto square = meshtest::makeSquare(c.extent);
        const UnitScaleResult result = detectUnitScale(square);
        EXPECT_DOUBLE_EQ(result.factor, c.factor) << c.extent;
        // Points are stored as floats.
        EXPECT_NEAR(result.extentBefore, c.extent, 1e-6 * c.extent) << c.extent;
        EXPECT_NEAR(result.extentAfter, c.factor * c.extent, 1e-6 * c.factor * c.extent) << c.extent;
    }
}

TEST(UnitScale, DegenerateInputsKeepFactorOne)
{
    EXPECT_DOUBLE_EQ(detectUnitScale(nullptr).factor, 1.0);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const UnitScaleResult none = detectUnitScale(empty);
    EXPECT_DOUBLE_EQ(none.factor, 1.0);
    EXPECT_DOUBLE_EQ(none.extentBefore, 0.0);

    auto point = meshtest::makeSquare(0.0);
    EXPECT_DOUBLE_EQ(detectUnitScale(point).factor, 1.0) << "zero extent";
}

TEST(UnitScale, ScalingMultipliesEveryPointAndMarksItModified)
{
    auto square = meshtest::makeSquare(0.2, 0.1, 0.1, 0.05);
    const vtkMTimeType before = square->GetPoints()->GetMTime();
    ASSERT_TRUE(scalePolyDataPoints(square, 1000.0));
    // VTK compares modification times to decide what to recompute, so points scaled without a
    // newer time could leave cached bounds and drawings at the old size.
    EXPECT_GT(square->GetPoints()->GetMTime(), before);
    double p[3];
    square->GetPoint(2, p);
    EXPECT_NEAR(p[0], 200.0, 1e-3);
    EXPECT_NEAR(p[1], 200.0, 1e-3);
    EXPECT_NEAR(p[2], 50.0, 1e-3);

    auto doubles = vtkSmartPointer<vtkPoints>::New();
    doubles->SetDataTypeToDouble();
    doubles->InsertNextPoint(1, 2, 3);
    auto withDoubles = vtkSmartPointer<vtkPolyData>::New();
    withDoubles->SetPoints(doubles);
    ASSERT_TRUE(scalePolyDataPoints(withDoubles, 10.0));
    withDoubles->GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[2], 30.0);
}

TEST(UnitScale, ScalingRefusesBadFactorsAndMissingPoints)
{
    auto square = meshtest::makeSquare(1.0);
    for (const double factor :
         {0.0, -10.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(scalePolyDataPoints(square, factor)) << factor;
    }
    EXPECT_FALSE(scalePolyDataPoints(nullptr, 10.0));
    auto noPoints = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(scalePolyDataPoints(noPoints, 10.0));
    double bounds[6];
    square->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[1] - bounds[0], 1.0);
}

TEST(UnitScale, ScalingThatWouldLeaveFloatRangeChangesNoPoint)
{
    // Half a millimetre wide in metres, but 3e37 from the origin: x1000 would overflow floats.
    auto farSquare = meshtest::makeSquare(0.5, 3e37, 0.0);
    // Floats near 3e37 lie about 2.5e30 apart, so the width of 0.5 is lost along the far axis and
    // survives in the other one, which still yields 1000.
    ASSERT_DOUBLE_EQ(detectUnitScale(farSquare).factor, 1000.0);
    double before[3];
    farSquare->GetPoint(0, before);
    EXPECT_FALSE(scalePolyDataPoints(farSquare, 1000.0));
    double after[3];
    farSquare->GetPoint(0, after);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_TRUE(scalePolyDataPoints(farSquare, 10.0)) << "3e38 is still a float";

    auto doubles = vtkSmartPointer<vtkPoints>::New();
    doubles->SetDataTypeToDouble();
    doubles->InsertNextPoint(1, 2, 1e36);
    doubles->InsertNextPoint(1, std::numeric_limits<double>::quiet_NaN(), 3);
    auto withDoubles = vtkSmartPointer<vtkPolyData>::New();
    withDoubles->SetPoints(doubles);
    EXPECT_FALSE(scalePolyDataPoints(withDoubles, 1000.0)) << "beyond float range in doubles too";
    // At x10 the first point would reach just 1e37, so the NaN in the second causes this refusal.
    // The first must still read 1e36 below, which rules out scaling point by point until a bad one
    // turns up.
    EXPECT_FALSE(scalePolyDataPoints(withDoubles, 10.0)) << "a NaN point";
    double p[3];
    withDoubles->GetPoint(0, p);
    EXPECT_EQ(p[2], 1e36);
}
