/*
 * Follows a target mesh through the clearance steps, which pass data on as named point arrays.
 * Classification writes helmetZoneId, the distance to the scan writes helmetGrowthMm,
 * applyHelmetZones turns these two into helmetClearanceMm and helmetZoneType, and
 * computeClearanceMm then smooths and clamps the clearance in place. The order matters, because
 * the zone step refuses a target whose growth array is not of the float type. Most tests check one
 * step on hand-placed points or prepared arrays, and one runs the whole chain on a scan-like head.
 */
#include "geometry/helmet/ZoneClearance.h"

#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"
#include "ZoneTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// A point at the azimuth (degrees from the front axis +y towards the lateral axis +x) and height.
std::array<double, 3> zoneAt(double azimuthDeg, double height, double radius = 50.0)
{
    // Azimuth 0 gives (0, 50, height) and 90 gives (50, 0, height). Sine goes with x because the
    // angle starts at +y.
    const double a = azimuthDeg * M_PI / 180.0;
    return {radius * std::sin(a), radius * std::cos(a), height};
}

// Use only after a classification that succeeded: the cast yields null when the array is missing
// or of another type, and the result is dereferenced at once.
int zoneIdAt(vtkPolyData* mesh, vtkIdType i)
{
    return vtkUnsignedCharArray::SafeDownCast(mesh->GetPointData()->GetArray("helmetZoneId"))->GetValue(i);
}

// Gives null for a missing array and also for one of another type, so callers check before
// reading. The mesh keeps ownership of the array.
vtkFloatArray* zoneFloatArray(vtkPolyData* mesh, const char* name)
{
    return vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(name));
}

// Keeps the default origin and axes, which the points from zoneAt are laid out for: front +y,
// lateral +x, heights from z = 0.
HelmetZoneFrame zoneStandardFrame(vtkPolyData* scan = nullptr)
{
    HelmetZoneFrame frame;
    frame.headScan = scan;
    return frame;
}

} // namespace

TEST(ZoneClearanceParams, SanitizeClampsInOrderAndFlagsEveryChange)
{
    struct Case {
        ZoneClearanceParams in;
        ZoneClearanceParams expected;
    };
    // Arguments come in the order active min and max, passive min and max, sigma; fields not
    // listed keep their defaults.
    auto with = [](double amin, double amax, double pmin, double pmax, double sigma) {
        ZoneClearanceParams p;
        p.activeMinMm = amin;
        p.activeMaxMm = amax;
        p.passiveMinMm = pmin;
        p.passiveMaxMm = pmax;
        p.smoothingSigmaMm = sigma;
        return p;
    };
    // The first case is the only one already in range. The next three change one value each: 0.3
    // rises to 0.5, an active maximum of 1.8 rises to the active minimum of 2.0, and a sigma of 25
    // drops to 20. The minimum has to be settled before the maximum, or a maximum raised to an
    // unclamped 9 would end up wrong.
    const std::vector<Case> cases = {
        {with(1.5, 2.5, 6.0, 8.0, 8.0), with(1.5, 2.5, 6.0, 8.0, 8.0)},
        {with(0.3, 2.5, 6.0, 8.0, 8.0), with(0.5, 2.5, 6.0, 8.0, 8.0)},
        {with(2.0, 1.8, 6.0, 8.0, 8.0), with(2.0, 2.0, 6.0, 8.0, 8.0)},
        {with(1.5, 2.5, 6.0, 8.0, 25.0), with(1.5, 2.5, 6.0, 8.0, 20.0)},
        // activeMin to 5, then activeMax up to it, passiveMin up to activeMax.
        {with(9.0, 2.0, 3.0, 30.0, 1.0), with(5.0, 5.0, 5.0, 20.0, 2.0)},
        {with(1.5, 2.5, std::nan(""), 8.0, 8.0), with(1.5, 2.5, std::nan(""), 8.0, 8.0)},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ZoneClearanceParams in = cases[i].in;
        in.extraMm = 7.0;
        // Starts as false, so the true expected for the first case has to be set by the function
        // itself.
        in.withinRange = false;
        const ZoneClearanceParams out = sanitizeZoneClearanceParams(in);
        // The NaN case must be flagged as well, although its other four values are in range.
        EXPECT_EQ(out.withinRange, i == 0) << "case " << i;
        EXPECT_EQ(out.activeMinMm, cases[i].expected.activeMinMm) << "case " << i;
        EXPECT_EQ(out.activeMaxMm, cases[i].expected.activeMaxMm) << "case " << i;
        // NaN is not equal to itself, so an equality check would fail whatever came back. For that
        // case only the flag and the other values are checked.
        if (!std::isnan(cases[i].expected.passiveMinMm)) {
            EXPECT_EQ(out.passiveMinMm, cases[i].expected.passiveMinMm) << "case " << i;
        }
        EXPECT_EQ(out.passiveMaxMm, cases[i].expected.passiveMaxMm) << "case " << i;
        EXPECT_EQ(out.smoothingSigmaMm, cases[i].expected.smoothingSigmaMm) << "case " << i;
        // A field outside the clamped set must pass through unchanged.
        EXPECT_EQ(out.extraMm, 7.0);
    }
}

TEST(HelmetZones, LabelsByAzimuthAndHeight)
{
    // The tallest point sets M (the 0.99 quantile of the positive heights) to 100.
    auto target = test::pointCloud({
        zoneAt(0.0, 100.0), // 0 front, the top
        zoneAt(60.0, 50.0), // 0 front at exactly the half angle
        zoneAt(60.1, 50.0), // 2 upper side, positive lateral
        zoneAt(-60.1, 50.0), // 1 upper side, negative lateral
        zoneAt(130.0, 50.0), // 3 back (180 - 50)
        zoneAt(-131.0, 10.0), // 3 back, also when low
        zoneAt(90.0, 34.0), // 5 low side, positive
        zoneAt(-90.0, 34.0), // 4 low side, negative
        zoneAt(90.0, 36.0), // 2
        zoneAt(0.0, 0.0), // 255 at the origin's height
        zoneAt(90.0, -5.0), // 255 below
    });
    ASSERT_TRUE(classifyHelmetZones(target, zoneStandardFrame(), ZoneClassifyThresholds{}));
    // With M = 100, height 34 is low and 36 is upper, so the split lies between them. The back
    // label holds at height 10 too, so azimuth decides there before height does. Height at or
    // below the origin overrides even the front direction, as the point at azimuth 0 and height 0
    // shows.
    const std::vector<int> expected{0, 0, 2, 1, 3, 3, 5, 4, 2, 255, 255};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(zoneIdAt(target, static_cast<vtkIdType>(i)), expected[i]) << "point " << i;
    }
}

TEST(HelmetZones, FollowsAShiftedAndTurnedFrame)
{
    // The frame turned 90 degrees about z: front is -x, lateral +y; origin raised to z = 10.
    HelmetZoneFrame frame;
    frame.origin = {0.0, 0.0, 10.0};
    frame.frontAxis = {-1.0, 0.0, 0.0};
    frame.upAxis = {0.0, 0.0, 1.0};
    frame.lateralAxis = {0.0, 1.0, 0.0}; // front x up = (-1,0,0) x (0,0,1) = (0,1,0)
    auto target = test::pointCloud({{-50.0, 0.0, 60.0}, {50.0, 0.0, 60.0}, {0.0, 50.0, 60.0}, {0.0, -50.0, 5.0}});
    // Point 0 minus the origin is (-50, 0, 50), straight along the front axis, so zone 0; point 1
    // is opposite, so 3. Point 2 is (0, 50, 50), at +90 degrees and full height, so 2. Point 3 has
    // a positive z of 5 but lies 5 below the raised origin, so it is unzoned.
    ASSERT_TRUE(classifyHelmetZones(target, frame, ZoneClassifyThresholds{}));
    EXPECT_EQ(zoneIdAt(target, 0), 0);
    EXPECT_EQ(zoneIdAt(target, 1), 3);
    EXPECT_EQ(zoneIdAt(target, 2), 2);
    EXPECT_EQ(zoneIdAt(target, 3), 255);
}

TEST(HelmetZones, TargetAtOrBelowTheOriginIsUnzonedAndEmptyTargetsAreRefused)
{
    auto low = test::pointCloud({zoneAt(0.0, 0.0), zoneAt(90.0, -1.0), zoneAt(180.0, -20.0)});
    // Without a positive height there is nothing to take the quantile of, yet this is a valid
    // result: the call succeeds and labels each point 255.
    ASSERT_TRUE(classifyHelmetZones(low, zoneStandardFrame(), ZoneClassifyThresholds{}));
    for (vtkIdType i = 0; i < 3; ++i) {
        EXPECT_EQ(zoneIdAt(low, i), 255);
    }
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(classifyHelmetZones(empty, zoneStandardFrame(), ZoneClassifyThresholds{}));
    EXPECT_FALSE(classifyHelmetZones(nullptr, zoneStandardFrame(), ZoneClassifyThresholds{}));
    // A refused target must not be left with a zone array.
    EXPECT_EQ(empty->GetPointData()->GetArray("helmetZoneId"), nullptr);
}

TEST(HelmetGrowth, SignedDistanceToTheScan)
{
    // Whichever way the scan is wound, outside is positive.
    auto scan = corpus::sphere(60.0, 60, 120);
    auto inwardScan = test::reversedWinding(scan);
    for (vtkPolyData* wound : {scan.Get(), inwardScan.Get()}) {
        // Built anew for each winding, so growth values from the first pass cannot satisfy the
        // second.
        auto target = test::pointCloud({{0.0, 0.0, 65.0}, {0.0, 58.0, 0.0}, {-70.0, 0.0, 0.0}});
        ASSERT_TRUE(computeGrowthMm(target, wound));
        vtkFloatArray* growth = zoneFloatArray(target, "helmetGrowthMm");
        ASSERT_NE(growth, nullptr);
        // On a sphere of radius 60 the expected values are 65 - 60 = 5, 58 - 60 = -2 and 70 - 60 =
        // 10. The tolerances allow for flat triangles lying slightly inside the round surface.
        EXPECT_NEAR(growth->GetValue(0), 5.0, 0.05);
        EXPECT_NEAR(growth->GetValue(1), -2.0, 0.1);
        EXPECT_NEAR(growth->GetValue(2), 10.0, 0.1);
    }
    auto target = test::pointCloud({{0.0, 0.0, 65.0}});

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // Each of these calls has one unusable argument and one good one, so the refusal can be traced
    // to that argument.
    EXPECT_FALSE(computeGrowthMm(target, empty));
    EXPECT_FALSE(computeGrowthMm(empty, scan));
    EXPECT_FALSE(computeGrowthMm(nullptr, scan));
    EXPECT_FALSE(computeGrowthMm(target, nullptr));
}

TEST(HelmetZones, ClearanceAndTypeFollowGrowth)
{
    struct Case {
        unsigned char zone;
        float growth;
        double clearance;
        int type;
    };
    // Growth up to 1 holds at 2.0, the middle of the active band 1.5 to 2.5. From 4 on, the
    // clearance is 6 minus growth, so 4 gives 2.0 and 4.5 gives 1.5, while 12 would give -6 and is
    // raised to 1.5. Growth 2.5 lies between: 2.75 is halfway from 2.0 to 6 - 2.5 = 3.5, with type
    // 2. Unzoned points get 8.0 whatever their growth.
    const std::vector<Case> cases = {
        {0, -3.0f, 2.0, 0}, {0, 0.0f, 2.0, 0},  {3, 1.0f, 2.0, 0},     {1, 2.5f, 2.75, 2},    {2, 4.0f, 2.0, 1},
        {4, 4.5f, 1.5, 1},  {5, 12.0f, 1.5, 1}, {255, 0.0f, 8.0, 255}, {255, 9.0f, 8.0, 255},
    };
    // The points all coincide at the origin, so the results can only come from the two arrays.
    std::vector<std::array<double, 3>> positions(cases.size(), {0.0, 0.0, 0.0});
    auto target = test::pointCloud(positions);
    auto zones = vtkSmartPointer<vtkUnsignedCharArray>::New();
    zones->SetName("helmetZoneId");
    auto growth = vtkSmartPointer<vtkFloatArray>::New();
    growth->SetName("helmetGrowthMm");
    for (const Case& c : cases) {
        // Values are appended in case order, so tuple i belongs to point i and to case i.
        zones->InsertNextValue(c.zone);
        growth->InsertNextValue(c.growth);
    }
    target->GetPointData()->AddArray(zones);
    target->GetPointData()->AddArray(growth);
    ASSERT_TRUE(applyHelmetZones(target, ZoneClearanceParams{}));
    vtkFloatArray* clearance = zoneFloatArray(target, "helmetClearanceMm");
    auto* types = vtkUnsignedCharArray::SafeDownCast(target->GetPointData()->GetArray("helmetZoneType"));
    ASSERT_NE(clearance, nullptr);
    ASSERT_NE(types, nullptr);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(clearance->GetValue(static_cast<vtkIdType>(i)), cases[i].clearance, 1e-6) << "case " << i;
        EXPECT_EQ(types->GetValue(static_cast<vtkIdType>(i)), cases[i].type) << "case " << i;
    }

    // Arrays of another type count as missing.
    target->GetPointData()->RemoveArray("helmetGrowthMm");
    // Same name and right length, but double instead of float. The zone array is still in place,
    // so the growth array alone causes the refusal.
    auto doubles = vtkSmartPointer<vtkDoubleArray>::New();
    doubles->SetName("helmetGrowthMm");
    doubles->SetNumberOfTuples(target->GetNumberOfPoints());
    doubles->Fill(0.0);
    target->GetPointData()->AddArray(doubles);
    EXPECT_FALSE(applyHelmetZones(target, ZoneClearanceParams{}));
    EXPECT_FALSE(applyHelmetZones(nullptr, ZoneClearanceParams{}));
}

TEST(HelmetZones, ScanLikeHeadGetsAHeldFrontAndARoomyBack)
{
    // A noisy head scan with holes and slivers; the target lies on it at the front and grows
    // 6 mm beyond it behind.
    auto scan = corpus::ellipsoid(70.0, 85.0, 75.0, 80, 160);
    corpus::addScanNoise(scan, 0.2, 0.1, 21);
    scan = corpus::withSliversAndNeedles(corpus::punchHoles(scan, corpus::HoleLayout{10, 1, 1}, 3).mesh, 10, 7);
    auto target = corpus::ellipsoid(70.0, 85.0, 75.0, 80, 160);
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        double p[3];
        target->GetPoint(i, p);
        if (p[1] < 0.0) {
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // The lift grows with distance behind the centre: 3 mm at y = -20 and the full 6 mm
            // from y = -40 on. It starts at 0 where y = 0, so the target has no step there. Points
            // move along the ray from the origin.
            const double lift = 6.0 * std::min(1.0, -p[1] / 40.0);
            target->GetPoints()->SetPoint(i, p[0] * (r + lift) / r, p[1] * (r + lift) / r, p[2] * (r + lift) / r);
        }
    }
    const ZoneClearanceParams params;
    // Zones and growth can be computed in either order, but both must exist before
    // applyHelmetZones, and the smoothing needs the clearance that step writes.
    ASSERT_TRUE(classifyHelmetZones(target, zoneStandardFrame(scan), ZoneClassifyThresholds{}));
    ASSERT_TRUE(computeGrowthMm(target, scan));
    ASSERT_TRUE(applyHelmetZones(target, params));
    computeClearanceMm(target, params);

    vtkFloatArray* clearance = zoneFloatArray(target, "helmetClearanceMm");
    auto* types = vtkUnsignedCharArray::SafeDownCast(target->GetPointData()->GetArray("helmetZoneType"));
    ASSERT_NE(clearance, nullptr);
    int front = 0;
    int back = 0;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        double p[3];
        target->GetPoint(i, p);
        const float c = clearance->GetValue(i);
        // The outer limits must hold at each point, including the transitions that the region
        // checks below leave out.
        ASSERT_GE(c, params.activeMinMm);
        ASSERT_LE(c, params.passiveMaxMm);
        // The front and back samples stay well away from the zone borders, where smoothing mixes
        // neighbouring clearances and the expected values would no longer hold.
        if (p[2] > 20.0 && p[1] > 60.0) {
            ++front;
            EXPECT_EQ(types->GetValue(i), kZoneTypeHolding) << i;
            EXPECT_NEAR(c, 2.0, 0.1) << i;
        } else if (p[2] > 20.0 && p[1] < -60.0) {
            ++back;
            EXPECT_EQ(types->GetValue(i), kZoneTypeGrowth) << i;
            // The growth band fills the 6 mm growth: passiveMin - 6 = 0, raised to activeMin.
            EXPECT_NEAR(c, params.activeMinMm, 0.2) << i;
        } else if (p[2] < -10.0) {
            // Only the type is checked below the head's origin, since smoothing may have altered
            // the clearance near the border.
            EXPECT_EQ(types->GetValue(i), kZoneTypeNone) << i;
        }
    }
    // Without these counts the test would also pass if no point fell into the two regions.
    EXPECT_GT(front, 50);
    EXPECT_GT(back, 50);
}

TEST(HelmetZones, SmoothingBlendsUnzonedPointsAndTheClampHoldsTheBands)
{
    // The target carries no zone or growth arrays: this step works from the clearance array alone.
    auto target = corpus::sphere(60.0, 60, 120);
    auto clearance = vtkSmartPointer<vtkFloatArray>::New();
    clearance->SetName("helmetClearanceMm");
    clearance->SetNumberOfTuples(target->GetNumberOfPoints());
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        // Unzoned below the equator (8), held above (2), and a few out-of-band values.
        const double z = target->GetPoint(i)[2];
        // The cap above z = 55 starts at 0.2, below the active minimum of 1.5, so the lower limit
        // checked further down depends on the clamp.
        clearance->SetValue(i, z < 0.0 ? 8.0f : (z > 55.0 ? 0.2f : 2.0f));
    }
    target->GetPointData()->AddArray(clearance);
    ZoneClearanceParams params;
    // The result replaces the values in the same array, so the pointer held here can be read again
    // afterwards.
    computeClearanceMm(target, params);
    int blended = 0;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        const float c = clearance->GetValue(i);
        ASSERT_GE(c, 1.5f);
        ASSERT_LE(c, 8.0f);
        const double z = target->GetPoint(i)[2];
        if (std::abs(z) < 3.0) {
            // The input holds no value between 3 and 7, so anything counted here comes from
            // smoothing across the jump from 8 to 2 at the equator.
            blended += c > 3.0f && c < 7.0f ? 1 : 0;
        }
    }
    EXPECT_GT(blended, 100);

    // Without a float clearance array nothing happens.
    auto other = corpus::sphere(10.0, 8, 16);
    computeClearanceMm(other, params);
    computeClearanceMm(nullptr, params);
    // The call must not create the missing array either.
    EXPECT_EQ(other->GetPointData()->GetNumberOfArrays(), 0);
}
