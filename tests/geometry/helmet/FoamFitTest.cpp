/*
 * Checks how the gap between a head surface and a helmet foam is measured and judged, mostly on
 * spheres whose radii give the expected gap by subtraction. The usual path is that mapZoneTypes
 * turns the foam's zone codes into the considered and hold masks, analyzeFoamFit judges the head
 * with them, and the results are read back both from the report and from the arrays fitClearanceMm
 * and fitPressureProxy on the head. The seating check also leaves fitClearanceMm on the head it is
 * given, and the gradient check takes that array as its input. Further tests cover the distance
 * functions underneath, the parallel loop helper, and the whole chain from zones to liner to fit.
 */
#include "geometry/helmet/FoamFit.h"

#include "ScanCorpus.h"
#include "ZoneTestMeshes.h"
#include "geometry/helmet/LinerOffset.h"
#include "geometry/helmet/ParallelSlots.h"
#include "geometry/helmet/SurfaceNormals.h"
#include "geometry/helmet/ZoneClearance.h"
#include "support/PlagiocephalicHead.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::validation;

namespace {

// A liner 2 mm outside a round head of radius 60: held above z = 20, growth band between,
// unzoned below z = -30.
vtkSmartPointer<vtkPolyData> foamZonedContact(double radius = 62.0)
{
    auto contact = corpus::sphere(radius, 60, 120);
    auto zones = vtkSmartPointer<vtkUnsignedCharArray>::New();
    zones->SetName("helmetZoneType");
    zones->SetNumberOfTuples(contact->GetNumberOfPoints());
    for (vtkIdType i = 0; i < contact->GetNumberOfPoints(); ++i) {
        const double z = contact->GetPoint(i)[2];
        // Code 0 is held, 1 is the growth band and 255 is unzoned. Both comparisons are strict, so
        // a point at exactly z = 20 or z = -30 belongs to the growth band.
        zones->SetValue(i, z > 20.0 ? 0 : (z < -30.0 ? 255 : 1));
    }
    contact->GetPointData()->AddArray(zones);
    return contact;
}

// Gives null both when the array is missing and when it does not hold doubles, so callers assert
// on it before reading. The mesh keeps ownership: the pointer is good only while the mesh still
// holds that array.
vtkDoubleArray* foamArray(vtkPolyData* mesh, const char* name)
{
    return vtkDoubleArray::SafeDownCast(mesh->GetPointData()->GetArray(name));
}

// Returns the first issue with the code, or null when there is none. The pointer goes into the
// caller's vector, so the report must outlive it and its issues must not be changed meanwhile.
const HelmetFitIssue* foamIssue(const std::vector<HelmetFitIssue>& issues, const std::string& code)
{
    for (const auto& issue : issues) {
        if (issue.code == code) {
            return &issue;
        }
    }
    return nullptr;
}

} // namespace

TEST(FoamFit, ZonesMapToMasksAndTheFitReportsTheGap)
{
    auto head = corpus::sphere(60.0, 50, 100);
    auto contact = foamZonedContact();
    // The masks start with the wrong length and a value that is neither 0 nor 1, so the checks
    // below pass only if mapZoneTypes resizes them and overwrites what they held.
    PointMask considered{9, 9};
    PointMask hold{9};
    mapZoneTypes(head, contact, considered, hold, 30.0);
    ASSERT_EQ(considered.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
    FoamFitParams params; // 0.75, 4.5, 1.0, 6.0, 2.0, 1.0
    const HelmetFitReport report = analyzeFoamFit(head, contact, nullptr, &hold, params, &considered);
    ASSERT_TRUE(report.valid);
    // The spheres are made of flat facets that cut slightly inside the true radius, so the gap
    // reads a little under 62 - 60 = 2. The smallest gap shows this most and gets the wider
    // tolerance.
    EXPECT_NEAR(report.minClearanceMm, 2.0, 0.1);
    EXPECT_NEAR(report.medianClearanceMm, 2.0, 0.05);
    EXPECT_EQ(report.penetrationCount, 0);
    EXPECT_EQ(report.maxPenetrationMm, 0.0);
    EXPECT_EQ(report.penetrationAreaMm2, 0.0);
    // Only the growth band's 2 mm gap falls short of the 6 - 1 mm wanted there.
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.issues[0].code, "INSUFFICIENT_CLEARANCE");
    EXPECT_EQ(report.issues[0].severity, 1);
    EXPECT_NEAR(report.issues[0].value, 2.0, 0.05);

    vtkDoubleArray* clearance = foamArray(head, "fitClearanceMm");
    vtkDoubleArray* pressure = foamArray(head, "fitPressureProxy");
    ASSERT_NE(clearance, nullptr);
    ASSERT_NE(pressure, nullptr);
    // Points within 2 mm of the borders at z = 20 and z = -30 are passed over. Head and foam
    // points do not sit at the same heights, so the zone a head point gets there depends on which
    // foam point it is matched with.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const double z = head->GetPoint(i)[2];
        if (z < -32.0) {
            ASSERT_EQ(considered[static_cast<std::size_t>(i)], 0) << i;
            ASSERT_TRUE(std::isnan(clearance->GetValue(i)));
            ASSERT_EQ(pressure->GetValue(i), 0.0);
        } else if (z > 22.0) {
            ASSERT_EQ(hold[static_cast<std::size_t>(i)], 1) << i;
            // Held points count double: a 2 mm gap against the default target of 6 gives 2 * (6 -
            // 2) = 8, while the same gap in the growth band gives 4.
            ASSERT_NEAR(pressure->GetValue(i), 2.0 * (6.0 - clearance->GetValue(i)), 1e-9);
        } else if (z > -28.0 && z < 18.0) {
            ASSERT_EQ(considered[static_cast<std::size_t>(i)], 1) << i;
            ASSERT_EQ(hold[static_cast<std::size_t>(i)], 0) << i;
            ASSERT_NEAR(pressure->GetValue(i), 6.0 - clearance->GetValue(i), 1e-9);
        }
    }

    // A per-point target clearance replaces the default one in the pressure proxy.
    auto tau = vtkSmartPointer<vtkDoubleArray>::New();
    tau->SetNumberOfTuples(head->GetNumberOfPoints());
    tau->Fill(1.0);
    // With a target of 1 and a gap of about 2 the difference is about -1, so the zeros expected
    // below also show that the proxy stops at 0 and does not go negative.
    analyzeFoamFit(head, contact, tau, &hold, params, &considered);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        ASSERT_EQ(foamArray(head, "fitPressureProxy")->GetValue(i), 0.0);
    }
}

TEST(FoamFit, ThePlannedGapIsReadAtTheNearestFoamPointWithinReach)
{
    // A planned gap rising with height on the foam, as the zones leave it (float), and head
    // points inside it, on it and 40 mm beyond it.
    auto contact = foamZonedContact();
    auto planned = vtkSmartPointer<vtkFloatArray>::New();
    planned->SetName("helmetClearanceMm");
    planned->SetNumberOfTuples(contact->GetNumberOfPoints());
    for (vtkIdType i = 0; i < contact->GetNumberOfPoints(); ++i) {
        // The plan runs from 1 at the bottom (z = -62) through 3 at the equator to 5 at the crown
        // (z = 62), so reading the wrong foam point gives a visibly different value.
        planned->SetValue(i, static_cast<float>(3.0 + contact->GetPoint(i)[2] / 31.0));
    }
    contact->GetPointData()->AddArray(planned);
    // The first two points lie 2 mm inside the foam, the third about 0.8 mm inside (its radius is
    // about 61.2), the fourth on the foam's lowest point. The last is 102 - 62 = 40 mm away,
    // beyond the reach of 30.
    auto head = test::pointCloud({{0, 0, 60.0}, {60.0, 0, 0}, {0, -61.0, 5.0}, {0, 0, -62.0}, {102.0, 0, 0}});
    auto gap = plannedClearanceOnAnalysed(head, contact, 30.0);
    ASSERT_NE(gap, nullptr);
    EXPECT_STREQ(gap->GetName(), "helmetClearanceMm");
    ASSERT_EQ(gap->GetNumberOfTuples(), head->GetNumberOfPoints());
    for (vtkIdType i = 0; i < 4; ++i) {
        // The nearest foam point, found by looking at every one.
        double p[3];
        head->GetPoint(i, p);
        vtkIdType nearest = 0;
        double best = 1e30;
        for (vtkIdType j = 0; j < contact->GetNumberOfPoints(); ++j) {
            const double* q = contact->GetPoint(j);
            const double d = std::pow(p[0] - q[0], 2) + std::pow(p[1] - q[1], 2) + std::pow(p[2] - q[2], 2);
            if (d < best) {
                best = d;
                nearest = j;
            }
        }
        // Exact equality is possible because widening a float to double loses nothing. It also
        // requires the value to be taken from one foam point; a blend of neighbours would differ.
        EXPECT_DOUBLE_EQ(gap->GetValue(i), planned->GetValue(nearest)) << i;
    }
    EXPECT_TRUE(std::isnan(gap->GetValue(4))) << "no foam within reach";

    // Judged by it: pressure only where the head is nearer the foam than planned for it; a point
    // whose plan is unknown (NaN) by the default target, not spared.
    PointMask considered;
    PointMask hold;
    mapZoneTypes(head, contact, considered, hold, 30.0);
    // This point's plan was about 3, which would give a pressure near 3 - 2 = 1. With the plan
    // unknown the target becomes 6 and the pressure about 4, so the two outcomes cannot be
    // confused.
    gap->SetValue(1, std::nan(""));
    const FoamFitParams params; // default target 6, hold weight 2
    ASSERT_TRUE(analyzeFoamFit(head, contact, gap, &hold, params, &considered).valid);
    vtkDoubleArray* clearance = foamArray(head, "fitClearanceMm");
    vtkDoubleArray* pressure = foamArray(head, "fitPressureProxy");
    // The expected pressure is weight * (target - clearance). The crown gives about 2 * (5 - 2) =
    // 6, and the third point about 3.2 - 0.8 = 2.4.
    const struct {
        vtkIdType point;
        double weight;
        double target;
    } judged[] = {
        {0, 2.0, gap->GetValue(0)}, // held crown, planned 5
        {1, 1.0, 6.0}, // growth band, plan unknown
        {2, 1.0, gap->GetValue(2)}, // growth band, planned about 3.2
    };
    for (const auto& j : judged) {
        const double c = clearance->GetValue(j.point);
        ASSERT_TRUE(std::isfinite(c)) << j.point;
        // Makes sure the point really is nearer than its target. Without this the formula could be
        // compared in a case where the proxy has already stopped at 0.
        EXPECT_GT(j.target - c, 0.5) << j.point;
        EXPECT_NEAR(pressure->GetValue(j.point), j.weight * (j.target - c), 1e-9) << j.point;
    }
    // This point touches the foam although 1 mm was planned there, so it would show pressure if it
    // were considered. The 0 comes from its zone code 255.
    EXPECT_EQ(pressure->GetValue(3), 0.0) << "unzoned neck";

    auto bare = foamZonedContact();
    // Three inputs give null instead of an array: a foam without the planned gap array, a missing
    // head, and a foam with no points.
    EXPECT_EQ(plannedClearanceOnAnalysed(head, bare, 30.0), nullptr);
    EXPECT_EQ(plannedClearanceOnAnalysed(nullptr, contact, 30.0), nullptr);
    EXPECT_EQ(plannedClearanceOnAnalysed(head, vtkSmartPointer<vtkPolyData>::New(), 30.0), nullptr);
}

TEST(FoamFit, PenetrationIsACollisionAtItsDeepestPoint)
{
    auto head = corpus::sphere(60.0, 40, 80);
    // One head point is moved outwards from radius 60 to 65. Against foam at radius 62 it sits 3
    // mm too far out, while its neighbours keep their 2 mm gap, so exactly one point penetrates.
    const vtkIdType pushed = head->GetNumberOfPoints() / 3;
    double p[3];
    head->GetPoint(pushed, p);
    const double scale = 65.0 / 60.0;
    head->GetPoints()->SetPoint(pushed, p[0] * scale, p[1] * scale, p[2] * scale);
    auto contact = corpus::sphere(62.0, 80, 160); // no zone array: all in reach considered, none held
    PointMask considered;
    PointMask hold;
    mapZoneTypes(head, contact, considered, hold, 30.0);
    const HelmetFitReport report = analyzeFoamFit(head, contact, nullptr, &hold, FoamFitParams{}, &considered);
    ASSERT_TRUE(report.valid);
    EXPECT_EQ(report.penetrationCount, 1);
    EXPECT_NEAR(report.maxPenetrationMm, 3.0, 0.05);
    EXPECT_NEAR(report.minClearanceMm, -report.maxPenetrationMm, 1e-12);
    // The area counted is the share of the surface belonging to the one penetrating point. It is
    // computed here on the head after the point was moved, because the stretched triangles around
    // it have larger areas.
    EXPECT_NEAR(report.penetrationAreaMm2, vertexAreas(head)[static_cast<std::size_t>(pushed)], 1e-9);
    EXPECT_GT(report.penetrationAreaMm2, 0.0);
    ASSERT_FALSE(report.issues.empty());
    EXPECT_EQ(report.issues[0].code, "COLLISION");
    EXPECT_EQ(report.issues[0].severity, 2);
    // The message is compared byte for byte, including its non-ASCII letters, so a change of
    // wording or of source encoding fails here.
    EXPECT_EQ(report.issues[0].message, "Köpük kafanın içine giriyor (baskı) — basılamaz.");
    EXPECT_NEAR(report.issues[0].position[0], p[0] * scale, 1e-9);
    EXPECT_NEAR(report.issues[0].position[2], p[2] * scale, 1e-9);
    // The zoneless foam leaves the hold mask at 0 throughout, so neither of the two hold zone
    // issues can come up, however deep the penetration is.
    EXPECT_EQ(foamIssue(report.issues, "OVER_COMPRESSION"), nullptr);
    EXPECT_EQ(foamIssue(report.issues, "LOOSE_HOLD"), nullptr);
}

TEST(FoamFit, HoldZoneLimitsAreStrict)
{
    auto head = corpus::sphere(60.0, 40, 80);
    auto contact = foamZonedContact(64.0); // a 4 mm gap everywhere
    PointMask considered;
    PointMask hold;
    mapZoneTypes(head, contact, considered, hold, 30.0);
    FoamFitParams params;
    // The limits are crossed over on purpose: a gap of 4 is below the compression limit of 5 and
    // above the loose limit of 3, so one head raises both hold issues in one run. The growth band
    // also falls short of its target of 6.
    params.overCompressionMm = 5.0;
    params.looseHoldMm = 3.0;
    params.defaultTauMm = 6.0;
    const HelmetFitReport loose = analyzeFoamFit(head, contact, nullptr, &hold, params, &considered);
    const HelmetFitIssue* looseIssue = foamIssue(loose.issues, "LOOSE_HOLD");
    const HelmetFitIssue* tight = foamIssue(loose.issues, "OVER_COMPRESSION");
    const HelmetFitIssue* growth = foamIssue(loose.issues, "INSUFFICIENT_CLEARANCE");
    ASSERT_NE(looseIssue, nullptr);
    ASSERT_NE(tight, nullptr);
    ASSERT_NE(growth, nullptr);
    EXPECT_EQ(looseIssue->severity, 2);
    EXPECT_NEAR(looseIssue->value, 4.0, 0.05);
    EXPECT_NEAR(tight->value, 4.0, 0.1);
    EXPECT_GT(tight->position[2], 20.0);

    // Exactly at the limits nothing is raised.
    params.looseHoldMm = looseIssue->value;
    params.overCompressionMm = tight->value;
    // The wanted gap is the target less the margin, so this makes it equal to the reported value:
    // for a value of 4 the margin is 2, and 6 - 2 is 4 again. Both subtractions are exact for
    // values this close to 6, so no rounding error tips the comparison.
    params.insufficientMarginMm = params.defaultTauMm - growth->value;
    const HelmetFitReport atLimits = analyzeFoamFit(head, contact, nullptr, &hold, params, &considered);
    EXPECT_TRUE(atLimits.valid);
    EXPECT_TRUE(atLimits.issues.empty());

    // Without a hold mask the growth check never runs and nothing is held.
    params.insufficientMarginMm = 0.0;
    // A target of 100 would leave the 4 mm gap far short if the growth check ran, so an empty
    // issue list can only mean that it was skipped.
    params.defaultTauMm = 100.0;
    const HelmetFitReport noHold = analyzeFoamFit(head, contact, nullptr, nullptr, params, &considered);
    EXPECT_TRUE(noHold.issues.empty());
}

TEST(FoamFit, MedianIsTheUpperOneAndFarContactConsidersNothing)
{
    auto contact = corpus::sphere(62.0, 80, 160);
    // The gaps are 1, 2, 3 and 4 mm. With an even count the upper of the two middle values is
    // taken, giving 3, where averaging them would give 2.5. Null masks mean that each of the
    // points is considered.
    auto four = test::pointCloud({{0, 0, 61.0}, {0, 0, 60.0}, {0, 0, 59.0}, {0, 0, 58.0}});
    const HelmetFitReport report = analyzeFoamFit(four, contact, nullptr, nullptr, FoamFitParams{}, nullptr);
    ASSERT_TRUE(report.valid);
    EXPECT_NEAR(report.medianClearanceMm, 3.0, 0.01);
    EXPECT_NEAR(report.minClearanceMm, 1.0, 0.01);

    auto head = corpus::sphere(60.0, 20, 40);
    auto far = corpus::sphere(60.0, 20, 40);
    for (vtkIdType i = 0; i < far->GetNumberOfPoints(); ++i) {
        double p[3];
        far->GetPoint(i, p);
        // The shifted sphere starts at x = 440 and the head ends at x = 60, leaving 380 mm between
        // them against a reach of 30.
        far->GetPoints()->SetPoint(i, p[0] + 500.0, p[1], p[2]);
    }
    PointMask considered;
    PointMask hold;
    mapZoneTypes(head, far, considered, hold, 30.0);
    const HelmetFitReport none = analyzeFoamFit(head, far, nullptr, &hold, FoamFitParams{}, &considered);
    EXPECT_FALSE(none.valid);
    EXPECT_TRUE(none.issues.empty());
    // Even a refused analysis writes both arrays, with NaN for the gap and 0 for the pressure, so
    // values from an earlier run cannot linger on the head.
    ASSERT_NE(foamArray(head, "fitClearanceMm"), nullptr);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        ASSERT_TRUE(std::isnan(foamArray(head, "fitClearanceMm")->GetValue(i)));
        ASSERT_EQ(foamArray(head, "fitPressureProxy")->GetValue(i), 0.0);
    }

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // The masks still have one entry per head point from the call above, so their being empty
    // afterwards shows that a foam without points clears them.
    mapZoneTypes(head, empty, considered, hold, 30.0);
    EXPECT_TRUE(considered.empty());
    EXPECT_TRUE(hold.empty());
    EXPECT_FALSE(analyzeFoamFit(head, empty, nullptr, nullptr, FoamFitParams{}, nullptr).valid);
}

TEST(ClearanceGradient, SteepStepsAndSmallContactAreRaised)
{
    auto head = corpus::sphere(60.0, 60, 120);
    auto clearance = vtkSmartPointer<vtkDoubleArray>::New();
    clearance->SetName("fitClearanceMm");
    clearance->SetNumberOfTuples(head->GetNumberOfPoints());
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        // The upper half touches and the lower half stands 5 mm off. The gradient is the
        // difference in gap over the edge length, so an edge shorter than 5 mm that crosses the
        // step gives more than 1, and about half the area counts as contact.
        clearance->SetValue(i, head->GetPoint(i)[2] > 0.0 ? 0.0 : 5.0);
    }
    head->GetPointData()->AddArray(clearance);
    const ClearanceGradientReport steep = checkClearanceGradient(head, 0.5, 0.35, 0.15);
    ASSERT_TRUE(steep.valid);
    EXPECT_GT(steep.maxGradient, 1.0);
    EXPECT_NEAR(std::abs(steep.maxGradientPosition[2]), 0.0, 5.0);
    EXPECT_NEAR(steep.measuredAreaMm2, 4.0 * M_PI * 3600.0, 0.01 * 4.0 * M_PI * 3600.0);
    EXPECT_NEAR(steep.contactFraction, 0.5, 0.03);
    // Only the ring on either side of the step is steep: its 0.95 quantile stays 0.
    EXPECT_EQ(foamIssue(steep.issues, "POINT_CONTACT"), nullptr);
    ASSERT_NE(foamArray(head, "fitClearanceGradient"), nullptr);

    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        // The gap now rises from 0 at the bottom to 60 at the top, with a steepest slope of 0.5
        // where the surface is vertical. Only a small patch at the bottom is near contact, which
        // raises the second issue too. The mesh shares this array, so changing its values in place
        // is enough.
        clearance->SetValue(i, head->GetPoint(i)[2] * 0.5 + 30.0);
    }
    const ClearanceGradientReport sloped = checkClearanceGradient(head, 0.5, 0.35, 0.15);
    const HelmetFitIssue* steepIssue = foamIssue(sloped.issues, "STEEP_CLEARANCE_GRADIENT");
    ASSERT_NE(steepIssue, nullptr);
    EXPECT_NEAR(steepIssue->value, 0.5, 0.02);
    ASSERT_NE(foamIssue(sloped.issues, "POINT_CONTACT"), nullptr);

    // All NaN: valid, nothing measured, point contact raised.
    clearance->Fill(std::nan(""));
    const ClearanceGradientReport unmeasured = checkClearanceGradient(head, 0.5, 0.35, 0.15);
    EXPECT_TRUE(unmeasured.valid);
    EXPECT_EQ(unmeasured.p95Gradient, 0.0);
    EXPECT_EQ(unmeasured.contactFraction, 0.0);
    ASSERT_EQ(unmeasured.issues.size(), 1u);
    EXPECT_EQ(unmeasured.issues[0].code, "POINT_CONTACT");

    // A missing or short clearance array refuses.
    head->GetPointData()->RemoveArray("fitClearanceMm");
    EXPECT_FALSE(checkClearanceGradient(head, 0.5, 0.35, 0.15).valid);
}

TEST(ClearanceGradient, CoincidentPointsGiveNoInfiniteGradient)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    polys->InsertNextCell(3, ids);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    auto clearance = vtkSmartPointer<vtkDoubleArray>::New();
    clearance->SetName("fitClearanceMm");
    clearance->InsertNextValue(0.0);
    clearance->InsertNextValue(3.0);
    clearance->InsertNextValue(1.0);
    mesh->GetPointData()->AddArray(clearance);
    const ClearanceGradientReport report = checkClearanceGradient(mesh, 0.5, 0.35, 0.0);
    ASSERT_TRUE(report.valid);
    // The edge between the two coincident points has a gap difference of 3 over a length of 0 and
    // must be left out. The other two edges, both of length 1, give 1 and 2, so the largest is 2.
    EXPECT_DOUBLE_EQ(report.maxGradient, 2.0);
}

TEST(FoamSeating, ToleranceIsInclusiveAndMissingSurfacesFail)
{
    auto head = corpus::sphere(60.0, 40, 80);
    const vtkIdType pushed = 17;
    double p[3];
    head->GetPoint(pushed, p);
    // The point goes from radius 60 to 63, about 1 mm through the foam at 62, which is too much
    // for a tolerance of 0.2.
    head->GetPoints()->SetPoint(pushed, p[0] * 63.0 / 60.0, p[1] * 63.0 / 60.0, p[2] * 63.0 / 60.0);
    auto contact = corpus::sphere(62.0, 80, 160);
    double minimum = 99.0;
    EXPECT_FALSE(isFoamSeatingClean(head, contact, 0.2, &minimum));
    ASSERT_LT(minimum, -0.5);
    // The tolerance equals the measured depth exactly, so this passes only if the limit itself is
    // allowed. The negated value is worked out before the call, so writing the result back to the
    // same variable does not disturb it.
    EXPECT_TRUE(isFoamSeatingClean(head, contact, -minimum, &minimum));
    EXPECT_TRUE(isFoamSeatingClean(head, contact, 5.0, nullptr));

    double untouched = 42.0;
    EXPECT_FALSE(isFoamSeatingClean(nullptr, contact, 0.2, &untouched));
    // A missing surface leaves the output as it was, whereas foam that is present but out of reach
    // sets it to 0. Both return false, so the minimum means something only when a gap was
    // measured.
    EXPECT_EQ(untouched, 42.0);
    auto far = corpus::sphere(10.0, 10, 20);
    for (vtkIdType i = 0; i < far->GetNumberOfPoints(); ++i) {
        double q[3];
        far->GetPoint(i, q);
        far->GetPoints()->SetPoint(i, q[0] + 400.0, q[1], q[2]);
    }
    EXPECT_FALSE(isFoamSeatingClean(head, far, 0.2, &untouched));
    EXPECT_EQ(untouched, 0.0);
}

// A foam 2 mm outside a noisy plagiocephalic head everywhere, the head's crown a fan of 120
// slivers round one point: the pseudo-normals of that fan once turned the crown's gap into a
// press of the full 2 mm, and which of its points came out pressing changed with the slightest
// difference in the input. The gap is read from the head's middle outwards.
TEST(FoamSeating, AFoamRoundAHeadWithAFanAtItsCrownSitsClearAndAPressThroughItIsFound)
{
    const vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(60, 120, 0.0887, 5, true);
    const vtkSmartPointer<vtkFloatArray> normals = computePointNormals(head);
    ASSERT_NE(normals, nullptr);
    const vtkSmartPointer<vtkPolyData> foam = offsetPointsAlongNormals(
        head, normals, std::vector<double>(static_cast<std::size_t>(head->GetNumberOfPoints()), 2.0));
    ASSERT_NE(foam, nullptr);

    // The check writes its gap array onto the head it is given, so each run gets its own deep copy
    // and the results can be compared side by side.
    auto seated = vtkSmartPointer<vtkPolyData>::New();
    seated->DeepCopy(head);
    double minimum = -99.0;
    EXPECT_TRUE(isFoamSeatingClean(seated, foam, 0.15, &minimum)) << minimum;
    EXPECT_GT(minimum, 1.0);
    EXPECT_LT(minimum, 2.0 + 1e-6);
    vtkDoubleArray* clearance = foamArray(seated, "fitClearanceMm");
    ASSERT_NE(clearance, nullptr);
    double crownTop = -1e9;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        crownTop = std::max(crownTop, head->GetPoint(i)[2]);
    }
    int crownPoints = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        if (head->GetPoint(i)[2] > crownTop - 5.0) {
            ++crownPoints;
            EXPECT_GT(clearance->GetValue(i), 1.0) << "crown point " << i;
        }
    }
    // Guards against an empty check: if too few points lay within 5 mm of the top, the loop above
    // would pass without having tested the fan.
    EXPECT_GT(crownPoints, 50);

    // The same figures whatever the thread count, bit for bit.
    auto once = vtkSmartPointer<vtkPolyData>::New();
    once->DeepCopy(head);
    double sequentialMinimum = 0.0;
    // The sequential backend applies only while the lambda runs; afterwards the former setting is
    // back.
    vtkSMPTools::LocalScope(vtkSMPTools::Config{std::string("Sequential")},
                            [&] { isFoamSeatingClean(once, foam, 0.15, &sequentialMinimum); });
    EXPECT_EQ(sequentialMinimum, minimum);
    vtkDoubleArray* sequential = foamArray(once, "fitClearanceMm");
    ASSERT_NE(sequential, nullptr);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const double a = sequential->GetValue(i);
        const double b = clearance->GetValue(i);
        // NaN never equals itself, so a point without a reading in both runs has to be accepted
        // separately.
        ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << i;
    }

    // A patch of the right side pushed 4 mm out goes 2 mm through the foam.
    auto pressed = vtkSmartPointer<vtkPolyData>::New();
    pressed->DeepCopy(head);
    int pushed = 0;
    for (vtkIdType i = 0; i < pressed->GetNumberOfPoints(); ++i) {
        double p[3];
        pressed->GetPoint(i, p);
        if (p[0] > 55.0 && std::abs(p[2] - 60.0) < 12.0 && std::abs(p[1]) < 15.0) {
            // The directions come from the undisturbed head, the same normals the foam was offset
            // along. A 4 mm push against a 2 mm offset therefore ends about 2 mm beyond the foam,
            // which is the -2 expected below.
            const double n[3] = {normals->GetComponent(i, 0), normals->GetComponent(i, 1), normals->GetComponent(i, 2)};
            pressed->GetPoints()->SetPoint(i, p[0] + 4.0 * n[0], p[1] + 4.0 * n[1], p[2] + 4.0 * n[2]);
            ++pushed;
        }
    }
    ASSERT_GT(pushed, 10);
    EXPECT_FALSE(isFoamSeatingClean(pressed, foam, 0.15, &minimum));
    EXPECT_NEAR(minimum, -2.0, 0.3);
}

TEST(FoamFitDistances, SequentialAndThreadedBackendsAgreeOnAScan)
{
    auto scan = corpus::sphere(60.0, 80, 160);
    corpus::addScanNoise(scan, 0.2, 0.3, 12);
    scan = corpus::withSliversAndNeedles(corpus::punchHoles(scan, corpus::HoleLayout{10, 1, 1}, 2).mesh, 10, 3);
    auto contact = corpus::sphere(62.0, 60, 120);
    const std::vector<double> threaded = signedPointSurfaceDistances(scan, contact);
    std::vector<double> sequential;
    vtkSMPTools::LocalScope(vtkSMPTools::Config{std::string("Sequential")},
                            [&] { sequential = signedPointSurfaceDistances(scan, contact); });
    ASSERT_EQ(threaded.size(), static_cast<std::size_t>(scan->GetNumberOfPoints()));
    // The vectors must match exactly, not within a tolerance. A NaN anywhere would also fail this,
    // so it shows that each scan point got a distance.
    ASSERT_EQ(sequential, threaded);
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); i += 13) {
        double p[3];
        scan->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // These distances are negative inside the foam, the opposite sign to the clearances above:
        // a point at radius 60 gives 60 - 62 = -2. Using the point's own radius keeps the scan
        // noise out of the comparison.
        ASSERT_NEAR(threaded[static_cast<std::size_t>(i)], r - 62.0, 0.05) << i;
    }
}

TEST(ParallelSlots, EveryIndexOnceAndNoSlotSharedAtOnce)
{
    const int slotCount = std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
    std::vector<std::atomic<int>> visits(200000);
    std::vector<std::atomic<int>> inUse(static_cast<std::size_t>(slotCount));
    std::atomic<bool> clash{false};
    std::atomic<bool> outOfRange{false};
    geom::parallelForSlots(0, 200000, slotCount, [&](std::int64_t i, int slot) {
        if (slot < 0 || slot >= slotCount) {
            outOfRange = true;
            return;
        }
        // The counter holds the number of bodies now running in this slot. A previous value other
        // than 0 means another body is still inside, so per-slot scratch data would be shared
        // between threads.
        if (inUse[static_cast<std::size_t>(slot)].fetch_add(1) != 0) {
            clash = true;
        }
        visits[static_cast<std::size_t>(i)].fetch_add(1);
        inUse[static_cast<std::size_t>(slot)].fetch_sub(1);
    });
    EXPECT_FALSE(clash);
    EXPECT_FALSE(outOfRange);
    for (const auto& v : visits) {
        ASSERT_EQ(v.load(), 1);
    }
    int calls = 0;
    geom::parallelForSlots(5, 5, 2, [&](std::int64_t, int) { ++calls; });
    EXPECT_EQ(calls, 0);

    // A throwing body reaches the caller instead of leaving other chunks waiting for its slot.
    EXPECT_THROW(geom::parallelForSlots(0, 100000, 1,
                                        [](std::int64_t i, int) {
                                            // The whole range shares a single slot, so if the
                                            // throw at this index did not give the slot back, any
                                            // chunk waiting for it would hang and the test would
                                            // never finish.
                                            if (i == 777) {
                                                throw std::runtime_error("body failed");
                                            }
                                        }),
                 std::runtime_error);
}

TEST(FoamFit, LinerBuiltFromTheZonesSitsOnAScanAsPlanned)
{
    // The zone chain on a noisy head scan with holes, then the liner, then its fit.
    auto scan = corpus::ellipsoid(70.0, 85.0, 75.0, 80, 160);
    corpus::addScanNoise(scan, 0.2, 0.1, 31);
    scan = corpus::punchHoles(scan, corpus::HoleLayout{6, 1, 1}, 8).mesh;
    auto target = corpus::ellipsoid(70.0, 85.0, 75.0, 80, 160);
    HelmetZoneFrame frame;
    frame.headScan = scan;
    const ZoneClearanceParams zones;
    // The order matters: classification, growth, zones and planned gap each add to the target, and
    // the liner is built from the result. The target is the smooth ellipsoid, while the scan has
    // noise and holes.
    ASSERT_TRUE(classifyHelmetZones(target, frame, ZoneClassifyThresholds{}));
    ASSERT_TRUE(computeGrowthMm(target, scan));
    ASSERT_TRUE(applyHelmetZones(target, zones));
    computeClearanceMm(target, zones);
    LinerOffsetParams linerParams;
    linerParams.foamThicknessMm = 10.0;
    const LinerOffsetResult liner = applyLinerContactFloor(target, linerParams, scan);
    ASSERT_TRUE(liner.ok);

    PointMask considered;
    PointMask hold;
    mapZoneTypes(scan, liner.contactSurface, considered, hold, 30.0);
    FoamFitParams fit;
    // The fit limits are derived from the same zone parameters that shaped the liner, so the fit
    // is judged against the plan it was built to.
    fit.overCompressionMm = zones.activeMinMm * 0.5;
    fit.looseHoldMm = zones.activeMaxMm + 2.0;
    fit.defaultTauMm = zones.passiveMinMm;
    const HelmetFitReport report = analyzeFoamFit(scan, liner.contactSurface, nullptr, &hold, fit, &considered);
    ASSERT_TRUE(report.valid);
    EXPECT_EQ(report.penetrationCount, 0);
    EXPECT_GT(report.minClearanceMm, 0.5 - 0.2);
    EXPECT_NEAR(report.medianClearanceMm, 2.0, 0.3);
    EXPECT_EQ(foamIssue(report.issues, "COLLISION"), nullptr);
    EXPECT_EQ(foamIssue(report.issues, "LOOSE_HOLD"), nullptr);
    EXPECT_EQ(foamIssue(report.issues, "OVER_COMPRESSION"), nullptr);
}

TEST(FoamFitDistances, APointInsideWhoseClosestFoamPointLiesNearerTheCentreKeepsItsGap)
{
    // A foam sheet sloping steeply across the lines from the centre, 2 mm from it: the closest
    // sheet point of a far point inside lies nearer the centre than the point itself does.
    const double n[3] = {0.5, 0.0, std::sqrt(0.75)};
    const double u[3] = {0.0, 1.0, 0.0};
    // Together n, u and v form a right-angled set of unit vectors: n . v = -0.5 * n[2] + n[2] *
    // 0.5 = 0. The corners 2n ± 150u ± 150v thus span a 300 mm square lying 2 mm from the centre.
    const double v[3] = {-n[2], 0.0, n[0]};
    auto sheet = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> corners;
    for (const auto& [a, b] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        corners->InsertNextPoint(2.0 * n[0] + 150.0 * (a * u[0] + b * v[0]), 2.0 * n[1] + 150.0 * (a * u[1] + b * v[1]),
                                 2.0 * n[2] + 150.0 * (a * u[2] + b * v[2]));
    }
    sheet->SetPoints(corners);
    vtkNew<vtkCellArray> cells;
    // Both triangles run from u towards v, and u x v = n, so they face away from the centre.
    const vtkIdType first[3] = {0, 1, 2};
    const vtkIdType second[3] = {0, 2, 3};
    cells->InsertNextCell(3, first);
    cells->InsertNextCell(3, second);
    sheet->SetPolys(cells);

    struct Case {
        const char* name;
        std::array<double, 3> at;
        double clearance; // 2 - n . at: positive on the centre's side of the sheet
    };
    const std::vector<Case> cases{
        {"inside, far down the slope", {60.0, 0.0, -41.6}, 2.0 - (30.0 - 41.6 * n[2])},
        {"inside, near the centre", {0.0, 0.0, -1.0}, 2.0 + n[2]},
        {"beyond the sheet", {60.0, 0.0, -28.9}, 2.0 - (30.0 - 28.9 * n[2])},
    };
    vtkNew<vtkPoints> points;
    for (const Case& c : cases) {
        points->InsertNextPoint(c.at.data());
    }
    auto query = vtkSmartPointer<vtkPolyData>::New();
    query->SetPoints(points);
    const std::vector<double> clearances = radialClearances(query, sheet, {0.0, 0.0, 0.0});
    ASSERT_EQ(clearances.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // The tolerance leaves room for vtkPoints storing coordinates as floats by default, which
        // rounds the corners and the query points slightly.
        EXPECT_NEAR(clearances[k], cases[k].clearance, 1e-4) << cases[k].name;
    }
}
