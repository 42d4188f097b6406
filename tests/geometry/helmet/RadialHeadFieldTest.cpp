/*
 * Checks the radial head field from its building blocks up to the whole build. Ray casting,
 * polygon centroid and winding, spine fit, height range and lookups run on small inputs with
 * hand-computed answers; buildRadialField then runs on synthetic meshes, where those results meet
 * as planned slice heights, one centre per slice and one row of radii per slice in a flat array.
 * Ray 0 points along +y and the index grows towards +x, so with 64 rays entry 16 of a row is +x.
 * Failures show up as return values, the valid flag and diagnostics compared as whole strings, so
 * rewording a message breaks tests.
 */
#include "geometry/helmet/RadialHeadField.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

constexpr double kRadialTestPi = 3.14159265358979323846;

// The build tests count on 64 rays, a band starting at 0.15 of the robust height span and a
// minimum of six usable slices. Each call returns a fresh value, so a test may overwrite fields
// without affecting the others.
RadialFieldParams radialTestParams()
{
    return headScanFieldParams(64, 4.0, 0.15, 0.85, 1.0, 6);
}

// The Z-shaped fold: the ray along +y from the origin crosses it at y = 6, 8 and 10, every
// other ray of 16 exactly once.
std::vector<Point2> radialTestFold()
{
    // Listed counter-clockwise. The slot between y = 6 and y = 8 is open to the left and ends at x
    // = 1, so the +y ray leaves the shape at 6, re-enters at 8 and leaves again at 10. Ray 1 is
    // already at x = 2.49 when y = 6 and passes the slot.
    return {{-10.0, -10.0}, {10.0, -10.0}, {10.0, 10.0}, {-1.0, 10.0},
            {-1.0, 8.0},    {1.0, 8.0},    {1.0, 6.0},   {-10.0, 6.0}};
}

// Compares entire lines at any position, so a caller need not know which other diagnostics were
// recorded or in what order.
bool radialTestHasLine(const RadialField& field, const std::string& line)
{
    return std::find(field.diagnostics.begin(), field.diagnostics.end(), line) != field.diagnostics.end();
}

// Points shifted by (dx, dy) and the mesh leaned so the axis centre moves with height.
vtkSmartPointer<vtkPolyData> radialTestLeaningCopy(vtkPolyData* mesh, double dx, double dy, double leanPerMm)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy gives the result its own points; moving them leaves the input mesh as it was.
    copy->DeepCopy(mesh);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        // The shift depends on height alone and z is kept, so each horizontal section moves
        // without changing shape. With dx = 12 and a lean of 0.1, points at z = 30 move by 15 in
        // x.
        copy->GetPoints()->SetPoint(i, p[0] + dx + leanPerMm * p[2], p[1] + dy, p[2]);
    }
    return copy;
}

} // namespace

TEST(RadialHeadField, CastsRaysOntoASquareAndItsCorners)
{
    const std::vector<Point2> square{{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}};
    std::vector<double> row(8, -1.0);
    // Odd rays run exactly through a corner, which belongs to two edges. Counting both hits would
    // make the ray look like a double crossing and the result would no longer be 0 failed rays.
    EXPECT_EQ(castStarRays(square, {0.0, 0.0}, 8, true, 2, row.data()), 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(row[k], k % 2 == 0 ? 1.0 : std::sqrt(2.0), 1e-12) << k; // corners count once

    // No rays, or nowhere to write them, reports 0 failures.
    EXPECT_EQ(castStarRays(square, {0.0, 0.0}, 0, false, 0, row.data()), 0);
    EXPECT_EQ(castStarRays(square, {0.0, 0.0}, 8, false, 0, nullptr), 0);
}

TEST(RadialHeadField, FillsAFoldedRayFromItsNeighboursAndWidensOnlyForFilling)
{
    const auto fold = radialTestFold();
    const double r1 = 10.0 / std::cos(kRadialTestPi / 8.0); // ray 1 meets the top edge
    const double r15 = 6.0 / std::cos(kRadialTestPi / 8.0); // ray 15 meets the fold's lowest edge

    // Only ray 0 crosses more than once. Even without widening it is refilled from its nearest
    // good neighbours, here the average of 10.82 and 6.49, about 8.66.
    std::vector<double> row(16, 0.0);
    ASSERT_EQ(castStarRays(fold, {0.0, 0.0}, 16, false, 0, row.data()), 1);
    EXPECT_NEAR(row[1], r1, 1e-9);
    EXPECT_NEAR(row[15], r15, 1e-9);
    EXPECT_NEAR(row[0], 0.5 * r1 + 0.5 * r15, 1e-9);

    std::vector<double> raw(16, 0.0);
    castStarRays(fold, {0.0, 0.0}, 16, false, 0, raw.data());
    std::vector<double> widened(16, 0.0);
    // Widening by 2 also replaces two good rays on either side of the failed one, yet the returned
    // count stays 1: it reports rays that really failed, not rays that were refilled.
    ASSERT_EQ(castStarRays(fold, {0.0, 0.0}, 16, true, 2, widened.data()), 1);
    // Rays 14, 15, 0, 1, 2 are refilled from rays 13 and 3.
    for (int k = 3; k <= 13; ++k)
        EXPECT_DOUBLE_EQ(widened[k], raw[k]) << k;
    // The gap runs across the end of the row, so the indices are listed in circular order. With
    // five rays to fill the weights go in sixths: ray 14 takes 5/6 of ray 13 and 1/6 of ray 3, and
    // ray 0 takes half of each.
    const int filled[] = {14, 15, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        const double f = (i + 1) / 6.0;
        EXPECT_NEAR(widened[filled[i]], (1.0 - f) * raw[13] + f * raw[3], 1e-9) << filled[i];
    }
}

TEST(RadialHeadField, SliceWhoseRaysAllFailKeepsItsRawRadii)
{
    // The centre lies outside: only the ray along +x meets the square, twice.
    const std::vector<Point2> away{{10.0, -5.0}, {20.0, -5.0}, {20.0, 5.0}, {10.0, 5.0}};
    std::vector<double> row(8, -1.0);
    // No crossing and two crossings both count as failures, so no good ray is left to interpolate
    // from. The +x ray keeps the farther of its hits at 10 and 20, and the rest hold 0 instead of
    // the initial -1.
    EXPECT_EQ(castStarRays(away, {0.0, 0.0}, 8, true, 2, row.data()), 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(row[k], k == 2 ? 20.0 : 0.0, 1e-12) << k;
}

TEST(RadialHeadField, PolygonCentroidAndOrientation)
{
    struct Case {
        const char* name;
        std::vector<Point2> polygon;
        Point2 centroid;
    };
    const std::vector<Point2> lShape{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
    std::vector<Point2> lShapeClockwise(lShape.rbegin(), lShape.rend());
    // Area 4 + 2 = 6; centroid (4 * (2, 0.5) + 2 * (0.5, 2)) / 6.
    const Point2 lCentroid{(8.0 + 1.0) / 6.0, (2.0 + 4.0) / 6.0};
    // Shapes without area fall back to the mean of their vertices, as dividing by a zero area
    // would give no usable point: the collinear case yields (0 + 1 + 5) / 3 = 2. The L shape must
    // give (1.5, 1) for either winding.
    for (const Case& c : {Case{"empty", {}, {0.0, 0.0}}, Case{"one point", {{3.0, 4.0}}, {3.0, 4.0}},
                          Case{"two points", {{0.0, 0.0}, {2.0, 6.0}}, {1.0, 3.0}},
                          Case{"collinear", {{0.0, 0.0}, {1.0, 0.0}, {5.0, 0.0}}, {2.0, 0.0}},
                          Case{"L shape", lShape, lCentroid}, Case{"L shape clockwise", lShapeClockwise, lCentroid}}) {
        const Point2 c2 = polygonAreaCentroid(c.polygon);
        EXPECT_NEAR(c2[0], c.centroid[0], 1e-12) << c.name;
        EXPECT_NEAR(c2[1], c.centroid[1], 1e-12) << c.name;
    }

    // The clockwise list is an exact reversal, so turning it round restores the same starting
    // vertex and plain equality works. A second call must change nothing, and two points have no
    // winding, so their order stays.
    auto polygon = lShapeClockwise;
    orientCounterClockwise(polygon);
    EXPECT_EQ(polygon, lShape);
    orientCounterClockwise(polygon);
    EXPECT_EQ(polygon, lShape);
    std::vector<Point2> two{{1.0, 0.0}, {0.0, 0.0}};
    orientCounterClockwise(two);
    EXPECT_EQ(two, (std::vector<Point2>{{1.0, 0.0}, {0.0, 0.0}}));
}

TEST(RadialHeadField, SpineFitNeedsMoreHeightsThanCoefficients)
{
    const std::vector<double> z{0.0, 10.0, 20.0, 30.0};
    std::vector<Point2> centroids;
    for (double h : z)
        centroids.push_back({1.0 + 0.1 * h + 0.002 * h * h, -2.0 + 0.05 * h}); // exactly quadratic
    std::vector<Point2> centres;

    // A cubic has four coefficients, as many as there are heights, so the fit is refused. The
    // output is still filled, with the raw centroids, and callers can use it either way.
    EXPECT_FALSE(fitSpinePolynomial(z, centroids, 3, centres));
    EXPECT_EQ(centres, centroids);

    ASSERT_TRUE(fitSpinePolynomial(z, centroids, 2, centres));
    for (std::size_t i = 0; i < z.size(); ++i) {
        EXPECT_NEAR(centres[i][0], centroids[i][0], 1e-9);
        EXPECT_NEAR(centres[i][1], centroids[i][1], 1e-9);
    }
    // A straight line through a bent axis: least squares, not interpolation.
    ASSERT_TRUE(fitSpinePolynomial(z, centroids, 1, centres));
    // The linear part is matched exactly, but the quadratic part 0, 0.2, 0.8, 1.8 has the best
    // line -0.2 + 0.06 h, which leaves the first centre off by 0.2.
    EXPECT_GT(std::abs(centres[0][0] - centroids[0][0]), 1e-3);

    // With four heights and one centroid there is nothing to pair up; the output still gets one
    // entry per height, all zero, so later indexing by slice stays in range.
    EXPECT_FALSE(fitSpinePolynomial(z, {{0.0, 0.0}}, 2, centres));
    EXPECT_EQ(centres, std::vector<Point2>(4, Point2{0.0, 0.0}));
    EXPECT_FALSE(fitSpinePolynomial({}, {}, 2, centres));
    EXPECT_TRUE(centres.empty());
    // Identical heights make the normal matrix singular.
    EXPECT_FALSE(fitSpinePolynomial({5.0, 5.0, 5.0}, {{1, 1}, {2, 2}, {3, 3}}, 1, centres));
    EXPECT_EQ(centres, (std::vector<Point2>{{1, 1}, {2, 2}, {3, 3}}));
}

TEST(RadialHeadField, InterpolatesCentreAndRadiusAcrossRaysAndSlices)
{
    RadialField field;
    field.angularSamples = 4;
    field.sliceZ = {0.0, 10.0};
    field.spine = {{0.0, 0.0}, {2.0, -4.0}};
    // Radii are stored slice by slice: the first four belong to z = 0 and the last four to z = 10,
    // with rays at 0, 90, 180 and 270 degrees.
    field.radii = {10.0, 20.0, 30.0, 40.0, 110.0, 120.0, 130.0, 140.0};

    // Heights outside the slices take the nearest end instead of extrapolating. In between the
    // blend is linear: 2.5 is a quarter of the way, giving (0.5, -1).
    EXPECT_EQ(field.centreAt(-5.0), (Point2{0.0, 0.0}));
    EXPECT_EQ(field.centreAt(50.0), (Point2{2.0, -4.0}));
    EXPECT_NEAR(field.centreAt(2.5)[0], 0.5, 1e-12);
    EXPECT_NEAR(field.centreAt(2.5)[1], -1.0, 1e-12);

    EXPECT_NEAR(field.radiusAt(0.0, 0.0), 10.0, 1e-12);
    // Halfway between rays 0 and 1 gives (10 + 20) / 2 = 15, and the height -3 clamps to the first
    // slice.
    EXPECT_NEAR(field.radiusAt(kRadialTestPi / 4.0, -3.0), 15.0, 1e-12);
    EXPECT_NEAR(field.radiusAt(7.0 * kRadialTestPi / 4.0, 0.0), 25.0, 1e-12); // wraps from ray 3 to ray 0
    EXPECT_NEAR(field.radiusAt(2.0 * kRadialTestPi, 4.0), field.radiusAt(0.0, 4.0), 1e-12);
    EXPECT_NEAR(field.radiusAt(-kRadialTestPi / 2.0, 4.0), field.radiusAt(1.5 * kRadialTestPi, 4.0), 1e-12);
    // Ray 1 halfway between the slices: (20 + 120) / 2 = 70.
    EXPECT_NEAR(field.radiusAt(kRadialTestPi / 2.0, 5.0), 70.0, 1e-12);
    EXPECT_NEAR(field.radiusAt(kRadialTestPi / 2.0, 99.0), 120.0, 1e-12);

    // Seven radii no longer match two slices of four rays, and one centre no longer matches two
    // heights. Both lookups then answer zero instead of reading past the end.
    RadialField broken = field;
    broken.radii.pop_back();
    broken.spine.pop_back();
    EXPECT_EQ(broken.radiusAt(0.0, 0.0), 0.0);
    EXPECT_EQ(broken.centreAt(0.0), (Point2{0.0, 0.0}));
    EXPECT_EQ(RadialField{}.radiusAt(0.0, 0.0), 0.0);
}

TEST(RadialHeadField, RobustHeightRangeUsesRoundedOrderStatistics)
{
    auto column = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 100; i >= 0; --i) // 101 heights 0..100, out of order
        points->InsertNextPoint(0.0, 0.0, static_cast<double>(i));
    column->SetPoints(points);
    double lo = 0.0;
    double hi = 0.0;
    // The rank is the fraction times 100, the last index of 101 sorted heights, rounded to the
    // nearest whole. Interpolating between ranks would give 1.4 instead of 1.
    ASSERT_TRUE(robustZRange(column, 0.014, 0.986, lo, hi)); // ranks 1.4 -> 1, 98.6 -> 99
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 99.0);
    // Fractions outside 0..1 are clamped, which yields the full range.
    ASSERT_TRUE(robustZRange(column, -1.0, 2.0, lo, hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 100.0);

    auto flat = corpus::flatGrid(10, 2.0);
    // A mesh without height has no range to divide into slices, so it is refused just like a null
    // mesh.
    EXPECT_FALSE(robustZRange(flat, 0.01, 0.99, lo, hi));
    EXPECT_FALSE(robustZRange(nullptr, 0.01, 0.99, lo, hi));
}

TEST(RadialHeadField, BuildsTheRadiiOfAnOffsetLeaningEllipsoid)
{
    // Width 140, length 170, height 150, shifted and leaning 0.1 mm per mm: the spine follows
    // the lean and the radii along x and y are the ellipse's semi-axes at each height.
    auto head = radialTestLeaningCopy(corpus::ellipsoid(70.0, 85.0, 75.0, 150, 360), 12.0, -7.0, 0.1);
    const RadialField field = buildRadialField(head, radialTestParams());

    ASSERT_TRUE(field.valid);
    EXPECT_EQ(field.angularSamples, 64);
    EXPECT_DOUBLE_EQ(field.Q_sec, 1.0);
    ASSERT_GE(field.sliceZ.size(), 6u);
    ASSERT_EQ(field.radii.size(), field.sliceZ.size() * 64);
    ASSERT_EQ(field.spine.size(), field.sliceZ.size());
    EXPECT_TRUE(std::is_sorted(field.sliceZ.begin(), field.sliceZ.end()));
    EXPECT_NEAR(field.zLow, field.robustZMin + 0.15 * field.robustSpan, 1e-9);
    EXPECT_NEAR(field.sliceZ.front(), field.zLow, 1e-9);
    // The planes step up from zLow, and the band need not be a whole number of steps, so the last
    // one may lie below zHigh.
    EXPECT_LE(field.sliceZ.back(), field.zHigh + 1e-9);
    EXPECT_TRUE(field.diagnostics.empty());
    for (std::size_t j = 0; j < field.sliceZ.size(); ++j) {
        const double z = field.sliceZ[j];
        // Scale of the ellipse at height z; at z = 45 it is 0.8, giving radii of 68 along y and 56
        // along x.
        const double s = std::sqrt(1.0 - z * z / (75.0 * 75.0));
        EXPECT_NEAR(field.spine[j][0], 12.0 + 0.1 * z, 0.1) << z;
        EXPECT_NEAR(field.spine[j][1], -7.0, 0.1) << z;
        EXPECT_EQ(field.invalidRays[j], 0);
        const double* row = field.radii.data() + j * 64;
        EXPECT_NEAR(row[0], 85.0 * s, 0.3) << z; // +y
        EXPECT_NEAR(row[16], 70.0 * s, 0.3) << z; // +x
        EXPECT_NEAR(row[32], 85.0 * s, 0.3) << z;
        EXPECT_NEAR(row[48], 70.0 * s, 0.3) << z;
        EXPECT_NEAR(field.radiusAt(kRadialTestPi / 2.0, z), row[16], 1e-9);
    }
}

TEST(RadialHeadField, PlansSlicesFromTheBandAndCapsThemAtTwentyEight)
{
    // An open tube from z = 0 to 200: with percentiles 0 / 1 the band 0.25..0.75 is 50..150.
    auto tube = corpus::openCylinder(60.0, 200.0, 200, 180);
    RadialFieldParams params = radialTestParams();
    params.lowPercentile = 0.0;
    params.highPercentile = 1.0;
    params.zLowFraction = 0.25;
    params.zHighFraction = 0.75;
    params.sliceSpacingMm = 2.0; // 51 planes planned

    // A 100 mm band at 2 mm needs 50 steps. With the cap, 28 planes are spread again over the
    // whole band, about 3.70 mm apart, instead of cutting off its top.
    RadialField capped = buildRadialField(tube, params);
    ASSERT_TRUE(capped.valid);
    ASSERT_EQ(capped.sliceZ.size(), 28u);
    EXPECT_NEAR(capped.sliceZ[1] - capped.sliceZ[0], 100.0 / 27.0, 1e-9);
    EXPECT_NEAR(capped.sliceZ.back(), capped.zHigh, 1e-9);
    EXPECT_EQ(capped.diagnostics, std::vector<std::string>{"RadialField dilim sayisi tavanlandi (28)."});
    for (double r : capped.radii)
        ASSERT_NEAR(r, 60.0, 0.05);

    // The same params object is changed step by step, so the percentiles set above still hold for
    // the builds below and the order of these blocks matters.
    params.angularSamples = 4; // raised to 8
    params.sliceSpacingMm = 0.1; // 0.25 mm
    params.zLowFraction = 0.5;
    params.zHighFraction = 0.52; // a 4 mm band: 17 planes 0.25 mm apart
    params.minValidSlices = 4;
    RadialField fine = buildRadialField(tube, params);
    ASSERT_TRUE(fine.valid);
    EXPECT_EQ(fine.angularSamples, 8);
    ASSERT_EQ(fine.sliceZ.size(), 17u);
    EXPECT_NEAR(fine.sliceZ[1] - fine.sliceZ[0], 0.25, 1e-9);

    // A band narrower than one step: one plane at zLow; no spine polynomial fits one slice.
    params.sliceSpacingMm = 10.0;
    params.minValidSlices = 1;
    // Degree 0 has one coefficient and the fit wants more heights than that. The build stays
    // valid, using the raw centroid and saying so in the diagnostics.
    params.spineDegree = 0;
    RadialField single = buildRadialField(tube, params);
    ASSERT_TRUE(single.valid);
    ASSERT_EQ(single.sliceZ.size(), 1u);
    EXPECT_DOUBLE_EQ(single.sliceZ[0], single.zLow);
    EXPECT_TRUE(radialTestHasLine(single, "Spine polinom fit basarisiz — ham centroid kullanildi."));
    EXPECT_NEAR(single.spine[0][0], 0.0, 0.01);
}

TEST(RadialHeadField, ReportsWhyABuildFailsOrIsUnreliable)
{
    RadialFieldParams params = radialTestParams();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        std::string line;
    };
    auto twoPoints = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(0, 0, 1);
    twoPoints->SetPoints(points);
    for (const Case& c : {Case{"missing", nullptr, "Bos veya gecersiz mesh — radyal alan kurulamadi."},
                          Case{"two points", twoPoints, "Bos veya gecersiz mesh — radyal alan kurulamadi."},
                          Case{"flat", corpus::flatGrid(20, 3.0), "Robust Z araligi cikarilamadi (dejenere mesh)."}}) {
        const RadialField field = buildRadialField(c.mesh, params);
        EXPECT_FALSE(field.valid) << c.name;
        EXPECT_EQ(field.diagnostics, std::vector<std::string>{c.line}) << c.name;
        // The ray count is filled in even when the build stops at its first check.
        EXPECT_EQ(field.angularSamples, 64) << c.name;
        EXPECT_TRUE(field.sliceZ.empty()) << c.name;
    }

    // Five usable slices where six are needed.
    auto tube = corpus::openCylinder(60.0, 200.0, 100, 90);
    params.lowPercentile = 0.0;
    params.highPercentile = 1.0;
    params.zLowFraction = 0.4;
    params.zHighFraction = 0.44; // 8 mm
    params.sliceSpacingMm = 2.0;
    // The band 80..88 mm holds planes at 80, 82, 84, 86 and 88. All of them cut the tube, so Q_sec
    // is 1 although the build fails; the slice heights are kept but no radii are produced.
    const RadialField few = buildRadialField(tube, params);
    EXPECT_FALSE(few.valid);
    EXPECT_EQ(few.sliceZ.size(), 5u);
    EXPECT_TRUE(few.radii.empty());
    EXPECT_DOUBLE_EQ(few.Q_sec, 1.0);
    EXPECT_EQ(few.diagnostics, std::vector<std::string>{"Yeterli gecerli eksenel kesit yok (J=5)."});

    // A band reaching above the tube: the planes there cut nothing.
    params.zLowFraction = 0.5;
    params.zHighFraction = 1.5; // 100..300, 51 planes capped to 28, 13 of them on the tube
    const RadialField partial = buildRadialField(tube, params);
    ASSERT_TRUE(partial.valid);
    EXPECT_LT(partial.Q_sec, 0.7);
    // Q_sec is the share of planned planes that gave a usable slice, counted after the cap. A low
    // share only adds a warning and the field stays valid; the warning comes last, after lines
    // such as the cap notice.
    EXPECT_NEAR(partial.Q_sec, static_cast<double>(partial.sliceZ.size()) / 28.0, 1e-12);
    EXPECT_EQ(partial.diagnostics.back(), "Q_sec < 0.7 — spektral yol guvenilmez, geometrik fallback onerilir.");
}

TEST(RadialHeadField, MasksRaysOfSlicesThatAreNotStarShaped)
{
    // A head-sized prism whose outline folds over itself above the centre, like the fold
    // above: about twenty of 128 rays cross it three times in every slice.
    const std::vector<std::array<double, 2>> outline{{-60.0, -60.0}, {60.0, -60.0}, {60.0, 60.0}, {-20.0, 60.0},
                                                     {-20.0, 45.0},  {20.0, 45.0},  {20.0, 30.0}, {-60.0, 30.0}};
    auto prism = corpus::closedPrism(outline, 100.0, 50);
    RadialFieldParams params = radialTestParams();
    params.angularSamples = 128;
    const RadialField field = buildRadialField(prism, params);

    ASSERT_TRUE(field.valid);
    const int slices = static_cast<int>(field.sliceZ.size());
    ASSERT_GE(slices, 6);
    for (int failed : field.invalidRays)
        EXPECT_GT(failed, 0.05 * 128);
    EXPECT_TRUE(radialTestHasLine(field, "Star-shape ihlali: " + std::to_string(slices) + "/" + std::to_string(slices) +
                                             " dilimde >%5 isin maskelendi."));
}

TEST(RadialHeadField, ScanLikeHeadGivesTheRadiiOfTheCleanShape)
{
    auto head = corpus::ellipsoid(70.0, 85.0, 75.0, 200, 400);
    corpus::addScanNoise(head, 0.3, 0.3, 21);
    head = corpus::withSliversAndNeedles(head, 300, 22);
    corpus::HoleLayout layout;
    layout.holeCount = 6;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    head = corpus::punchHoles(head, layout, 23).mesh;
    // Slices through the fragment contain a second, smaller outline; the radii must still come
    // from the head.
    head = corpus::twoShells(head, corpus::sphere(8.0, 20, 40)); // a loose fragment inside

    const RadialField field = buildRadialField(head, radialTestParams());
    ASSERT_TRUE(field.valid);
    EXPECT_GE(field.Q_sec, 0.9);
    std::vector<double> errors;
    for (std::size_t j = 0; j < field.sliceZ.size(); ++j) {
        const double z = field.sliceZ[j];
        const double s = std::sqrt(1.0 - z * z / (75.0 * 75.0));
        for (int k = 0; k < 64; ++k) {
            const double theta = 2.0 * kRadialTestPi * k / 64;
            const double a = 70.0 * s;
            const double b = 85.0 * s;
            // Polar radius of an ellipse with the angle measured from +y: b at angle 0 and a at a
            // quarter turn. At z = 0 and 45 degrees it is about 76.4.
            const double expected = 1.0 / std::hypot(std::sin(theta) / a, std::cos(theta) / b);
            errors.push_back(std::abs(field.radii[j * 64 + static_cast<std::size_t>(k)] - expected));
        }
    }
    std::sort(errors.begin(), errors.end());
    // Median and 95th percentile instead of the maximum, so a few rays disturbed by holes or
    // needles do not decide the result.
    EXPECT_LT(errors[errors.size() / 2], 0.4);
    EXPECT_LT(errors[errors.size() * 95 / 100], 1.5);
}
