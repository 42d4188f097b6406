#include "HeadTestMeshes.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"
#include "tools/head/HeadSlicer.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

// Ellipse perimeter by Ramanujan's second approximation (relative error below 1e-6 for the
// eccentricities of heads).
double ramanujanPerimeter(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return kPi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

// A head of ellipsoid slices turned about the vertical axis: the diagonals 30 degrees either
// side of AP differ as in a positional plagiocephaly, and every measure of a slice has a
// closed form.
struct SkewedHead {
    const char* name;
    double a; // semi-axis before the turn, along x (ML)
    double b; // along y (AP)
    double c; // vertical
    double turnDeg;
};

struct ClosedForm {
    double perimeter;
    double ap;
    double ml;
    double diagonal1;
    double diagonal2;
};

ClosedForm closedFormAt(const SkewedHead& head, double z)
{
    const double s = std::sqrt(1.0 - (z / head.c) * (z / head.c));
    const double a = head.a * s;
    const double b = head.b * s;
    auto chord = [&](double deg) { return 2.0 * test::ellipseHalfChord(a, b, head.turnDeg, deg); };
    return {ramanujanPerimeter(a, b), chord(90.0), chord(0.0), chord(60.0), chord(120.0)};
}

vtkSmartPointer<vtkPolyData> scanOf(const SkewedHead& head, double noiseMm)
{
    test::EllipsoidShape shape;
    shape.a = head.a;
    shape.b = head.b;
    shape.c = head.c;
    shape.rotationDeg = head.turnDeg;
    shape.noiseMm = noiseMm;
    shape.rings = 240;
    shape.segments = 720;
    shape.holeShare = 0.002;
    shape.seed = 23;
    return test::makeEllipsoid(shape);
}

// Infant (about 6 months, 43 cm) and toddler (about 2 years, 49 cm) heads, from symmetric to
// severe asymmetry.
const SkewedHead kHeads[] = {
    {"infant_symmetric", 60.0, 72.0, 62.0, 0.0}, {"infant_moderate", 60.0, 72.0, 62.0, 12.0},
    {"infant_severe", 58.0, 74.0, 62.0, 22.0},   {"toddler_mild", 70.0, 83.0, 70.0, 7.0},
    {"toddler_severe", 68.0, 85.0, 70.0, 20.0},
};

// Noise that makes the raw outline of a slice several percent longer than the head, and the
// noise of a good scanner, under which the chords of a slice move by a few tenths of a mm.
constexpr double kRoughScanNoiseMm = 0.6;
constexpr double kScannerNoiseMm = 0.2;

class TapeCircumferenceOfNoisyHeads : public ::testing::TestWithParam<SkewedHead> { };

TEST_P(TapeCircumferenceOfNoisyHeads, EveryCircumferenceOfASliceIsTheEllipsePerimeter)
{
    const SkewedHead head = GetParam();
    const auto mesh = scanOf(head, kRoughScanNoiseMm);
    const MaxCircumferenceScanResult widest = scanMaxCircumference(mesh);
    ASSERT_TRUE(widest.found);
    const SliceContourMetrics& slice = widest.slice;
    const double exact = closedFormAt(head, slice.cutZ).perimeter;

    // The fixture really is noisy: the outline itself is far longer than a tape would read.
    EXPECT_GT(loopPerimeter(slice.contour), 1.03 * exact);
    EXPECT_NEAR(slice.perimeter, exact, 0.01 * exact);

    // Every other path to a circumference of this scan and level gives the same value.
    EXPECT_DOUBLE_EQ(assessCranialDeformity(mesh, EarLandmarks{}).circumference, slice.perimeter);
    HeadSlicer slicer;
    setHeadSlicerMesh(slicer, mesh, false);
    slicer.addSlice(slice.cutZ);
    const std::vector<HeadSliceMetrics> rows = slicer.collectSliceMetrics();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].row.circumference, slice.perimeter);
    EXPECT_DOUBLE_EQ(measureSliceContour(mesh, slice.cutZ - slice.baseZ, slice.baseZ).perimeter, slice.perimeter);

    // The fallback scan of whole-head cuts reads the tape length too.
    const LargestContourResult largest = scanLargestContourPerimeter(mesh, 41);
    ASSERT_TRUE(largest.found);
    const double atLargest = closedFormAt(head, largest.height).perimeter;
    EXPECT_NEAR(largest.perimeter, atLargest, 0.01 * atLargest);
}

TEST_P(TapeCircumferenceOfNoisyHeads, IndicesOfTheWidestSliceMatchTheClosedForm)
{
    const SkewedHead head = GetParam();
    const auto mesh = scanOf(head, kScannerNoiseMm);
    const CranialDeformityAssessment assessment = assessCranialDeformity(mesh, EarLandmarks{});
    ASSERT_TRUE(assessment.valid);
    const MaxCircumferenceScanResult widest = scanMaxCircumferenceCached(mesh);
    ASSERT_TRUE(widest.found);
    const ClosedForm exact = closedFormAt(head, widest.slice.cutZ);
    const double ci = 100.0 * exact.ml / exact.ap;
    const double shorter = std::min(exact.diagonal1, exact.diagonal2);
    const double cva = std::abs(exact.diagonal1 - exact.diagonal2);
    const double cvai = 100.0 * cva / shorter;
    // CI within 0.5 % of its value; CVAI (itself a percentage) within 0.5 points; CVA within
    // 0.5 % of the diagonal it is the difference of.
    EXPECT_NEAR(assessment.cephalicIndex, ci, 0.005 * ci);
    EXPECT_NEAR(assessment.cvai, cvai, 0.5);
    EXPECT_NEAR(assessment.cva, cva, 0.005 * shorter);
    EXPECT_NEAR(assessment.circumference, exact.perimeter, 0.01 * exact.perimeter);
    EXPECT_EQ(assessment.cvaiClass, cvaiClass(cvai));
}

INSTANTIATE_TEST_SUITE_P(Heads, TapeCircumferenceOfNoisyHeads, ::testing::ValuesIn(kHeads),
                         [](const ::testing::TestParamInfo<SkewedHead>& info) { return info.param.name; });

TEST(TapeCircumference, BridgesNotchesAndIgnoresDegenerateOutlines)
{
    // A 100 mm square with two notches cut into its sides: a tape still reads 400 mm.
    const Loop2 notched{{0.0, 0.0},   {50.0, 0.0},    {52.0, 8.0},  {54.0, 0.0},
                        {100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}, {6.0, 50.0}};
    EXPECT_NEAR(tapeCircumference(notched), 400.0, 1e-9);
    EXPECT_GT(loopPerimeter(notched), 410.0);
    EXPECT_EQ(tapeCircumference(Loop2{}), 0.0);
    EXPECT_EQ(tapeCircumference(Loop2{{0.0, 0.0}, {1.0, 1.0}}), 0.0);
    EXPECT_EQ(tapeCircumference(Loop2{{0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}}), 0.0);
    EXPECT_EQ(tapeCircumference(Loop2{{3.0, 3.0}, {3.0, 3.0}, {3.0, 3.0}}), 0.0);
}

} // namespace
