/*
 * Exercises the planning of strap slots and vent holes on a helmet liner, mostly on a synthetic
 * dome of radius 80 mm whose expected positions and distances can be worked out by hand. The small
 * geometric helpers are checked first with plain numbers, then the two planners that combine them.
 * Planner tests prepare a liner, build a context from it, set parameters and compare the resulting
 * plan, its drop counters and its log lines. Log texts are matched literally, so rewording or
 * reformatting a planner message breaks these tests.
 */
#include "geometry/helmet/OpeningPlanner.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellLocator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace fendral;
using namespace fendral::tools::helmet::shell;

namespace {

// Stands for "nothing of this kind nearby" in distance lists; distanceToHoleEdges returns the same
// value when there are no holes.
constexpr double kOpeningInf = std::numeric_limits<double>::infinity();

// Keeps the prepared mesh beside the context built from it, so a test can still change the mesh's
// point arrays before planning.
struct OpeningLiner {
    vtkSmartPointer<vtkPolyData> liner;
    LinerContext context;
};

OpeningLiner openingDome(bool noisy)
{
    auto dome = corpus::openDome(80.0, 30, 96);
    if (noisy) {
        corpus::addScanNoise(dome, 0.3, 0.15, 21);
    }
    OpeningLiner made;
    made.liner = prepareAssemblyLiner(dome);
    // The context comes from the prepared liner, not from the raw dome, so point ids and hole
    // edges refer to the mesh the tests hold.
    made.context = buildLinerContext(made.liner);
    return made;
}

// Looks for a whole line, not a substring; messages containing a measured figure are therefore
// checked by prefix and fragment instead.
bool openingLogHas(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

double openingDistance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Leaves the axis at its default, which makes the planner take the direction from the liner
// surface. The up hint is +y, perpendicular to the outward direction of sites in the xz plane.
SlotSiteRequest openingSlotRequest(const Vec3& centre, double length, double width, double depth)
{
    SlotSiteRequest request;
    request.centre = centre;
    request.upHint = {0.0, 1.0, 0.0};
    request.lengthMm = length;
    request.widthMm = width;
    request.depthMm = depth;
    return request;
}

} // namespace

TEST(OpeningPlanner, CapMeasuresAndDirections)
{
    // The cap area is 2πR²(1 − cos a): 2π · 2500 · (1 − 0.65998) ≈ 5341 mm².
    EXPECT_NEAR(sphericalCapArea(50.0, 0.85), 5341.0, 1.0);
    struct Case {
        double area;
        double pitch;
        int capacity;
    } cases[] = {{sphericalCapArea(50.0, 0.85), 16.0, 25},
                 {sphericalCapArea(80.0, 0.85), 16.0, 62},
                 {0.5, 16.0, 1},
                 {0.0, 16.0, 1},
                 {1000.0, 0.0, 0},
                 {1000.0, -3.0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(hexCellCapacity(c.area, c.pitch), c.capacity) << c.area << " " << c.pitch;
    }

    const auto directions = fibonacciCapDirections(16, 0.85);
    ASSERT_EQ(directions.size(), 16u);
    for (std::size_t i = 0; i < directions.size(); ++i) {
        const Vec3& d = directions[i];
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-12);
        // The cap is centred on +z, so staying within the half angle means z is at least cos(0.85)
        // ≈ 0.66.
        EXPECT_GE(d[2], std::cos(0.85));
        if (i > 0) {
            // Strictly falling z means the index runs from the pole outwards. Vent spacing depends
            // on this order, because earlier candidates win over later ones.
            EXPECT_LT(d[2], directions[i - 1][2]);
        }
    }
    EXPECT_TRUE(fibonacciCapDirections(0, 0.85).empty());
}

// The gate turns distances into a blocked flag and a weight from 0 to 1; the radius function then
// uses such a weight to choose between the minimum and maximum radius.
TEST(OpeningPlanner, ClearanceGateAndVentRadius)
{
    struct GateCase {
        std::vector<double> distances;
        bool blocked;
        double weight;
    } gates[] = {
        {{9.9, kOpeningInf}, true, 1.0},
        {{10.0, kOpeningInf}, false, 0.0}, // exactly at the clearance: open but
                                           // weightless
        {{20.0, kOpeningInf}, false, 0.5}, // half the band
        {{40.0, 50.0}, false, 1.0},
        {{kOpeningInf, kOpeningInf}, false, 1.0},
        {{40.0, 7.0}, true, 1.0},
    };
    for (const auto& g : gates) {
        // The lists are parallel: distances, clearances, then the bands over which the weight
        // rises. For 20.0 the weight is (20 − 10) / 20 = 0.5, and the smallest weight over the
        // entries counts. A blocked gate reports 1.0, so the flag must be read before the weight.
        const ClearanceGate gate = clearanceGate(g.distances, {10.0, 8.0}, {20.0, 12.0});
        EXPECT_EQ(gate.blocked, g.blocked);
        EXPECT_NEAR(gate.weight, g.weight, 1e-12);
    }
    // Only as many entries as the shortest list.
    EXPECT_FALSE(clearanceGate({30.0, 1.0}, {10.0}, {20.0, 12.0}).blocked);

    // The weight interpolates from 2.5 to 6.0, so 0.5 gives 2.5 + 0.5 · 3.5 = 4.25. Curvature caps
    // this at √(2 · 0.35 / k): k = 0.02 gives √35 ≈ 5.92, while k = 1/80 gives about 7.48 and does
    // not bite. For k = 0.2 the result is √3.5 ≈ 1.87, below the minimum and not raised to it,
    // which lets the caller drop the vent.
    struct RadiusCase {
        double weight;
        double curvature;
        double expected;
    } radii[] = {
        {1.0, 1.0 / 80.0, 6.0},     {0.5, 1.0 / 80.0, 4.25}, {0.0, 1.0 / 80.0, 2.5},
        {1.0, 0.2, std::sqrt(3.5)}, {1.0, 0.0, 6.0},         {1.0, 0.02, std::sqrt(35.0)},
    };
    for (const auto& r : radii) {
        EXPECT_NEAR(ventRadius(r.weight, r.curvature, 2.5, 6.0, 0.35), r.expected, 1e-9);
    }
}

TEST(OpeningPlanner, SlotsAreMovedOntoTheLinerOrRejectedWithReasons)
{
    const OpeningLiner dome = openingDome(false);
    HelmetAssemblyParams params;
    // Coordinate of the point at 45° on the dome, 80/√2 ≈ 56.57, used for both x and z.
    const double s = 80.0 / std::sqrt(2.0);
    // One site is good and each of the others fails for its own reason. Log messages number the
    // sites from 1 in this order.
    const std::vector<SlotSiteRequest> requests{
        openingSlotRequest({s + 5.0 / std::sqrt(2.0), 0.0, s + 5.0 / std::sqrt(2.0)}, 20, 4, 15), // 5 mm out
        openingSlotRequest({0.0, 88.0 / std::sqrt(2.0), 88.0 / std::sqrt(2.0)}, 20, 4, 15), // 8 mm out
        openingSlotRequest({0.0, 0.0, 80.0}, 3, 4, 15), // shorter than wide
        openingSlotRequest({-78.0, 0.0, 3.0}, 20, 4, 15), // crosses the trim line
        openingSlotRequest({0.0, 0.0, 80.0}, 20, 4, 0), // no depth
    };
    std::vector<std::string> log;
    const StrapSlotPlanResult result = planStrapSlots(dome.context, requests, params, &log);
    EXPECT_EQ(result.requestedCount, 5);
    // A slot too close to an open edge has its own counter, so the five requests split into 3
    // rejected, 1 near an edge and 1 planned.
    EXPECT_EQ(result.rejectedCount, 3);
    EXPECT_EQ(result.nearEdgeCount, 1);
    ASSERT_EQ(result.slotList.size(), 1u);
    const StrapSlotPlan& slot = result.slotList[0];
    // The request lay 85 mm from the origin; the planned centre has been pulled back to the
    // surface. The tolerances allow for the dome being made of flat triangles.
    EXPECT_NEAR(openingDistance(slot.centre, {0, 0, 0}), 80.0, 0.2);
    EXPECT_NEAR(slot.centre[0], s, 0.5);
    EXPECT_NEAR(slot.axis[0], std::sqrt(0.5), 0.05); // outward
    EXPECT_NEAR(slot.axis[2], std::sqrt(0.5), 0.05);
    EXPECT_NEAR(slot.up[1], 1.0, 1e-3);
    EXPECT_NEAR(slot.axis[0] * slot.up[0] + slot.axis[1] * slot.up[1] + slot.axis[2] * slot.up[2], 0.0, 1e-12);
    EXPECT_TRUE(openingLogHas(log, "Yuva 2: merkez yüzeye 8.0 mm uzak (> 7.5), yüzeye değmiyor, atlandı"));
    EXPECT_TRUE(openingLogHas(log, "Yuva 3: geçersiz boyut (3.0×4.0×15.0 mm), atlandı"));
    EXPECT_TRUE(openingLogHas(log, "Yuva 5: geçersiz boyut (20.0×4.0×0.0 mm), atlandı"));
    // One line for each dropped slot and none for the accepted one, in request order, which is why
    // slot 4 is at index 2.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].rfind("Yuva 4: dış hattı trim/açık kenara ", 0), 0u) << log[2];
    EXPECT_NE(log[2].find("mm (< web 4.0), atlandı"), std::string::npos) << log[2];

    // An explicit axis is taken as given; a null log only silences the lines.
    std::vector<SlotSiteRequest> explicitAxis{openingSlotRequest({0.0, 0.0, 80.0}, 20, 4, 15)};
    explicitAxis[0].axis = {0.0, 0.0, -2.0};
    const auto inward = planStrapSlots(dome.context, explicitAxis, params, nullptr);
    ASSERT_EQ(inward.slotList.size(), 1u);
    // The given axis is scaled to unit length but keeps its sign, so it may point into the dome.
    EXPECT_NEAR(inward.slotList[0].axis[2], -1.0, 1e-12);

    // Without open edges the same trim-line request is accepted.
    auto sphere = prepareAssemblyLiner(corpus::sphere(80.0, 30, 96));
    const LinerContext closed = buildLinerContext(sphere);
    // The web check measures distance to hole edges, and a closed sphere has none, so the request
    // refused on the dome passes here.
    EXPECT_EQ(planStrapSlots(closed, {requests[3]}, params, nullptr).slotList.size(), 1u);
}

// Conditions that rule out or limit the whole vent plan give a single message rather than one per
// candidate. The same parameters object is changed from step to step, so each step restores what
// the previous one spoiled.
TEST(OpeningPlanner, VentWideConditionsAreLoggedOnce)
{
    const OpeningLiner dome = openingDome(false);
    HelmetAssemblyParams params;

    params.requestedVents = 0;
    std::vector<std::string> log;
    VentPlanResult none = planVents(dome.context, params, nullptr, &log);
    // Asking for no vents is a normal choice, not a problem to report, and the cap measures are
    // still filled in.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(none.vents.empty());
    EXPECT_NEAR(none.capRadiusMm, 80.0, 0.1);
    EXPECT_EQ(none.capacity, 62);
    // The pitch is twice the maximum radius plus the web: 2 · 6 + 4 = 16. The same formula gives 2
    // · 6 − 12 = 0 when the web is set to −12 further down.
    EXPECT_DOUBLE_EQ(none.pitchMm, 16.0);
    EXPECT_DOUBLE_EQ(none.capHalfAngleRad, 0.85);

    params.requestedVents = 16;
    params.maxVentRadiusMm = 2.0;
    none = planVents(dome.context, params, nullptr, &log);
    EXPECT_TRUE(none.vents.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Vent: maxRadiusMm=2.00 (minRadiusMm=2.50) geçersiz → vent yok");

    log.clear();
    params.maxVentRadiusMm = 6.0;
    params.webMm = -12.0; // pitch 0: no capacity
    none = planVents(dome.context, params, nullptr, &log);
    EXPECT_EQ(none.capacity, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Vent: kap kapasitesi 0 (A_cap=", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(" mm², pitch=0.0) → vent yok"), std::string::npos) << log[0];

    log.clear();
    params.webMm = 4.0;
    params.requestedVents = 500;
    params.capHalfAngleRad = 5.0; // clamped below a hemisphere
    const VentPlanResult many = planVents(dome.context, params, nullptr, &log);
    EXPECT_DOUBLE_EQ(many.capHalfAngleRad, M_PI / 2.0 - 0.001);
    // Only the first line is fixed here, since further lines may follow the capacity message.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "maxVents=500 kap kapasitesini aşıyor (" + std::to_string(many.capacity) +
                          " @ pitch 16.0 mm) → " + std::to_string(many.capacity));
    EXPECT_EQ(many.targetCount, many.capacity);
}

TEST(OpeningPlanner, VentsKeepTheirClearancesAndSpacingOnAScanLikeLiner)
{
    auto dome = corpus::openDome(80.0, 30, 96);
    corpus::addScanNoise(dome, 0.3, 0.15, 21);
    corpus::HoleLayout layout;
    layout.holeCount = 10;
    layout.ringSteps = 1;
    layout.pinchCount = 1;
    auto liner = prepareAssemblyLiner(corpus::punchHoles(dome, layout, 4).mesh);
    // Forbidden zone: every point with x > 30; an explicit forbidden point at the crown.
    vtkNew<vtkFloatArray> zoneType;
    zoneType->SetName("helmetZoneType");
    for (vtkIdType i = 0; i < liner->GetNumberOfPoints(); ++i) {
        // Zone values are rounded to whole numbers, so 0.1 counts as type 0, which is forbidden,
        // and 2.0 as type 2, which is not.
        zoneType->InsertNextValue(liner->GetPoint(i)[0] > 30.0 ? 0.1f : 2.0f);
    }
    liner->GetPointData()->AddArray(zoneType);
    const LinerContext context = buildLinerContext(liner);

    HelmetAssemblyParams params;
    params.requestedVents = 40;
    params.forbiddenPoints = {{0.0, 0.0, 80.0}};
    params.mirrorEnabled = true;
    // The length of 3 is deliberate: the mirror distance below must equal |y|, which holds only if
    // the normal is brought to unit length.
    params.mirrorNormal = {0.0, 3.0, 0.0}; // the plane y = 0
    std::vector<StrapSlotPlan> ventTestSlots(1);
    // This point is also 80 mm from the origin, as 40² + 40² + 56.57² ≈ 6400, so the slot sits on
    // the nominal dome and really competes with vents.
    ventTestSlots[0].centre = {-40.0, 40.0, 56.57};
    ventTestSlots[0].axis = {-0.5, 0.5, 0.7071};
    ventTestSlots[0].up = perpendicularUnit(ventTestSlots[0].axis, {0, 1, 0});
    ventTestSlots[0].lengthMm = 20.0;
    ventTestSlots[0].widthMm = 4.0;
    ventTestSlots[0].depthMm = 15.0;

    std::vector<std::string> log;
    const VentPlanResult plan = planVents(context, params, &ventTestSlots, &log);
    ASSERT_GE(plan.vents.size(), 3u);
    EXPECT_EQ(plan.targetCount, 40);
    EXPECT_GT(plan.blockedCount, 0);
    // Each candidate ends in exactly one outcome: missed the liner, blocked, radius too small, too
    // close to an earlier vent, or placed. A new reason for dropping candidates has to be added to
    // this sum.
    EXPECT_EQ(plan.missedCount + plan.blockedCount + plan.smallRadiusCount + plan.dedupCount +
                  static_cast<int>(plan.vents.size()),
              plan.targetCount);
    auto forbidden = buildForbiddenPoints(liner, params);
    ASSERT_NE(forbidden, nullptr);
    double openArea = 0.0;
    for (std::size_t i = 0; i < plan.vents.size(); ++i) {
        const VentPlan& vent = plan.vents[i];
        SCOPED_TRACE(i);
        EXPECT_GE(vent.radiusMm, params.minVentRadiusMm - 1e-9);
        EXPECT_LE(vent.radiusMm, params.maxVentRadiusMm);
        // Recomputed independently of the planner's own figures.
        const double edge = distanceToHoleEdges(vent.centre, context.holes);
        EXPECT_GE(edge, params.edgeClearanceMm);
        // The hole's rim, not just its centre, must leave the web of material to the nearest open
        // edge.
        EXPECT_LE(vent.radiusMm, edge - params.webMm + 1e-9);
        EXPECT_GE(std::abs(vent.centre[1]), params.mirrorClearanceMm);
        EXPECT_DOUBLE_EQ(vent.mirrorDistanceMm, std::abs(vent.centre[1]));
        EXPECT_GE(openingDistance(vent.centre, ventTestSlots[0].centre), params.slotClearanceMm);
        double nearestForbidden = kOpeningInf;
        for (vtkIdType f = 0; f < forbidden->GetNumberOfPoints(); ++f) {
            Vec3 q;
            forbidden->GetPoint(f, q.data());
            nearestForbidden = std::min(nearestForbidden, openingDistance(vent.centre, q));
        }
        // The reported distance is to the nearest forbidden point, over zone points and explicit
        // points together.
        EXPECT_NEAR(vent.forbiddenDistanceMm, nearestForbidden, 1e-9);
        EXPECT_GE(nearestForbidden, params.forbiddenClearanceMm);
        EXPECT_NEAR(openingDistance(vent.centre, plan.capCentre), 80.0, 1.0);
        EXPECT_GT(vent.normal[0] * vent.centre[0] + vent.normal[1] * vent.centre[1] + vent.normal[2] * vent.centre[2],
                  0.0);
        for (std::size_t j = 0; j < i; ++j) {
            // Accepted vents are spaced by 1.02 times the pitch, here 1.02 · 16 = 16.32 mm,
            // whatever their own radii are.
            EXPECT_GE(openingDistance(vent.centre, plan.vents[j].centre), 1.02 * plan.pitchMm);
            EXPECT_LT(plan.vents[j].candidateIndex, vent.candidateIndex);
        }
        openArea += M_PI * vent.radiusMm * vent.radiusMm;
    }
    // The ratio sums flat discs of the planned radii over the cap area.
    EXPECT_NEAR(plan.openAreaRatio, openArea / plan.capAreaMm2, 1e-12);
}

TEST(OpeningPlanner, SharpCurvatureAndCrowdedPitchDropCandidates)
{
    OpeningLiner dome = openingDome(false);
    vtkNew<vtkDoubleArray> k2;
    k2->SetName("curvatureK2");
    k2->SetNumberOfValues(dome.liner->GetNumberOfPoints());
    // The sign is negative to show that the magnitude is used. A curvature of 0.2 allows a radius
    // of only √(2 · 0.35 / 0.2) ≈ 1.87 mm, under the 2.5 mm minimum, so all 16 default candidates
    // fail.
    k2->Fill(-0.2);
    // The array is added after the context was built, so this test relies on the context seeing
    // the same mesh rather than a snapshot of its arrays.
    dome.liner->GetPointData()->AddArray(k2);
    HelmetAssemblyParams params;
    const VentPlanResult sharp = planVents(dome.context, params, nullptr, nullptr);
    EXPECT_TRUE(sharp.vents.empty());
    EXPECT_EQ(sharp.smallRadiusCount, 16);
    // With the array present its value wins over the fallback in the last argument; once the array
    // is removed below, the fallback itself comes back.
    EXPECT_NEAR(maxAbsCurvatureAt(dome.liner, 0, {0, 0, 80}, 1.0), 0.2, 1e-12);

    // A pitch far wider than the cap spacing keeps only the first candidate of each crowd.
    dome.liner->GetPointData()->RemoveArray("curvatureK2");
    EXPECT_DOUBLE_EQ(maxAbsCurvatureAt(dome.liner, 0, {0, 0, 80}, 0.0125), 0.0125);
    params.requestedVents = 3;
    params.maxVentRadiusMm = 40.0; // pitch 84: three candidates near the pole crowd each other
    const VentPlanResult crowded = planVents(dome.context, params, nullptr, nullptr);
    // Candidates are accepted greedily in index order. The first is kept, and the other two lie
    // within 1.02 · 84 ≈ 85.7 mm of it and count as duplicates.
    ASSERT_EQ(crowded.vents.size(), 1u);
    EXPECT_EQ(crowded.vents[0].candidateIndex, 0);
    EXPECT_EQ(crowded.dedupCount, 2);
}

TEST(OpeningPlanner, HelpersOnSmallFixtures)
{
    // Forbidden points by zone type (rounded) and by zone id, then the explicit ones.
    auto grid = corpus::flatGrid(2, 1.0); // 9 points
    vtkNew<vtkFloatArray> type;
    type->SetName("helmetZoneType");
    vtkNew<vtkFloatArray> zone;
    zone->SetName("helmetZoneId");
    for (vtkIdType i = 0; i < 9; ++i) {
        // 0.4 rounds to the forbidden type 0 and 1.0 does not, so point 0 alone is selected by
        // type.
        type->InsertNextValue(i == 0 ? 0.4f : 1.0f);
        // 7.2 rounds to id 7, so point 4 joins the set once that id is forbidden.
        zone->InsertNextValue(i == 4 ? 7.2f : 3.0f);
    }
    grid->GetPointData()->AddArray(type);
    grid->GetPointData()->AddArray(zone);
    HelmetAssemblyParams params;
    params.forbiddenPoints = {{5.0, 5.0, 5.0}};
    auto forbidden = buildForbiddenPoints(grid, params);
    ASSERT_NE(forbidden, nullptr);
    EXPECT_EQ(forbidden->GetNumberOfPoints(), 2); // point 0 and the explicit one
    params.forbiddenZoneIds = {7};
    EXPECT_EQ(buildForbiddenPoints(grid, params)->GetNumberOfPoints(), 3);
    params.zoneTypeArrayName.clear();
    params.zoneIdArrayName.clear();
    params.forbiddenPoints.clear();
    // With no array names and no explicit points the result is null, not an empty set, so callers
    // must test for it.
    EXPECT_EQ(buildForbiddenPoints(grid, params), nullptr);

    BoundaryHole hole;
    hole.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}};
    // The second edge has zero length; dividing by its squared length must not spoil the minimum.
    hole.edges = {{0, 1}, {2, 2}};
    // The three probes are 3-4-5 triangles: the first projects inside the segment, the next two
    // fall beyond its start and its end and measure to that end point.
    EXPECT_NEAR(distanceToHoleEdges({5, 3, 4}, {hole}), 5.0, 1e-12);
    EXPECT_NEAR(distanceToHoleEdges({-3, 0, 4}, {hole}), 5.0, 1e-12);
    EXPECT_NEAR(distanceToHoleEdges({13, 4, 0}, {hole}), 5.0, 1e-12);
    EXPECT_EQ(distanceToHoleEdges({0, 0, 0}, {}), kOpeningInf);

    // The grid's triangles face +z; seen from a centre above they are turned down.
    const Vec3 up = outwardCellNormal(grid, 0, {0, 0, 0}, {0, 0, -5});
    const Vec3 down = outwardCellNormal(grid, 0, {0, 0, 0}, {0, 0, 5});
    EXPECT_NEAR(up[2], 1.0, 1e-12);
    EXPECT_NEAR(down[2], -1.0, 1e-12);

    // The counters mostly have different values, so two figures swapped in the message would show.
    // The number of vents placed is passed separately, because the plan's own list is empty here.
    VentPlanResult plan;
    plan.capacity = 62;
    plan.targetCount = 16;
    plan.missedCount = 1;
    plan.blockedCount = 2;
    plan.smallRadiusCount = 3;
    plan.dedupCount = 4;
    plan.notCutCount = 5;
    HelmetAssemblyParams defaults;
    EXPECT_EQ(ventShortfallReport(defaults, plan, 6),
              "maxVents=16 istendi, 6 vent yerleştirildi (kapasite 62, aday 16, yansıtma-dışı 1, yasak-bölge 2, "
              "yarıçap<min 3, dedup 4, kesmeyen 5)");
}
