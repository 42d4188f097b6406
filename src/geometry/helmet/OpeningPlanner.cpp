/*
 * Plans where strap slots and vents go on a liner mesh; it produces placements and counts but cuts
 * nothing. planStrapSlots snaps each requested centre to the surface and drops bad sizes, centres
 * too far off and outlines too close to a hole boundary. planVents spreads directions over a
 * spherical cap, casts a ray along each, gates and sizes every hit by its distance to edges,
 * forbidden points, mirror plane and slots, then thins out crowded vents. The slot plan has to
 * exist first if vents are to avoid it, because planVents learns of slots through slotList alone.
 * Both planners read the same LinerContext and report skipped items through counters and an
 * optional log.
 */
#include "geometry/helmet/OpeningPlanner.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/crop/vtkStadiumPrism.h"

#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace fendral::tools::helmet::shell {

namespace {

constexpr double kPlannerPi = 3.14159265358979323846;
// Stands for "nothing of this kind to keep away from": clearanceGate skips infinite distances, and
// planVents tests for finiteness before capping a radius with one.
constexpr double kPlannerInfinity = std::numeric_limits<double>::infinity();
// The rejection text in planStrapSlots spells out 7.5 as a literal, so a change here must be made
// there too.
constexpr double kSlotSurfaceReachMm = 7.5;

std::string plannerFixed(double value, int decimals)
{
    char text[64];
    // snprintf cuts output that exceeds the buffer, so a huge value yields shortened text, not an
    // overrun.
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// A null log drops the line; the counters in the results are kept either way.
void plannerLog(std::vector<std::string>* log, std::string line)
{
    if (log != nullptr) {
        log->push_back(std::move(line));
    }
}

double plannerDot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 plannerCross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double plannerDistance(const Vec3& a, const Vec3& b)
{
    const Vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(plannerDot(d, d));
}

// planStrapSlots tests a slot with this prism and planVents rebuilds it from the stored plan, so
// both must pass the same centre, axis, up vector and sizes to work with the same shape.
vtkSmartPointer<vtkStadiumPrism> plannerPrism(const Vec3& centre, const Vec3& axis, const Vec3& up, double length,
                                              double width, double depth)
{
    auto prism = vtkSmartPointer<vtkStadiumPrism>::New();
    prism->SetCenter(centre[0], centre[1], centre[2]);
    prism->SetAxis(axis[0], axis[1], axis[2]);
    prism->SetUpVector(up[0], up[1], up[2]);
    prism->SetLength(length);
    prism->SetWidth(width);
    prism->SetDepth(depth);
    return prism;
}

// Callers use the value as a distance in mm. The point is copied because EvaluateFunction takes a
// non-const array.
double plannerPrismValue(vtkStadiumPrism* prism, const Vec3& p)
{
    double x[3] = {p[0], p[1], p[2]};
    return prism->EvaluateFunction(x);
}

} // namespace

StrapSlotPlanResult planStrapSlots(const LinerContext& context, const std::vector<SlotSiteRequest>& requests,
                                   const HelmetAssemblyParams& params, std::vector<std::string>* log)
{
    StrapSlotPlanResult result;
    result.requestedCount = static_cast<std::int32_t>(requests.size());
    const double web = params.webMm > 0.0 ? params.webMm : 0.0;
    int number = 0;
    for (const SlotSiteRequest& request : requests) {
        // Counted before any check can skip the request, so the number in a message is the
        // position in the request list, not an index into slotList.
        ++number;
        const std::string label = "Yuva " + std::to_string(number);
        // A length equal to the width passes, so 12×12 is accepted while 10×12 is rejected.
        if (request.lengthMm <= 0.0 || request.widthMm <= 0.0 || request.depthMm <= 0.0 ||
            request.lengthMm < request.widthMm) {
            ++result.rejectedCount;
            plannerLog(log, label + ": geçersiz boyut (" + plannerFixed(request.lengthMm, 1) + "×" +
                                plannerFixed(request.widthMm, 1) + "×" + plannerFixed(request.depthMm, 1) +
                                " mm), atlandı");
            continue;
        }
        double query[3] = {request.centre[0], request.centre[1], request.centre[2]};
        Vec3 q{0.0, 0.0, 0.0};
        // Stays -1 when there is no locator or no cells. The check below needs it, since distance2
        // is then still 0 and the reach alone would look perfect.
        vtkIdType cell = -1;
        int subId = 0;
        double distance2 = 0.0;
        if (context.locator != nullptr && context.liner != nullptr && context.liner->GetNumberOfCells() > 0) {
            context.locator->FindClosestPoint(query, q.data(), cell, subId, distance2);
        }
        const double reach = distance2 > 0.0 ? std::sqrt(distance2) : 0.0;
        if (cell < 0 || reach > kSlotSurfaceReachMm) {
            ++result.rejectedCount;
            plannerLog(log, label + ": merkez yüzeye " + plannerFixed(reach, 1) + " mm uzak (> 7.5), yüzeye " +
                                "değmiyor, atlandı");
            continue;
        }
        // An explicit axis is used with the sign it was given; just a missing or near-zero one is
        // replaced by the surface normal pointing away from the sphere centre.
        Vec3 axis;
        if (std::sqrt(plannerDot(request.axis, request.axis)) > 1e-9) {
            axis = geometry::head::normalizedOr(request.axis, {1.0, 0.0, 0.0});
        } else {
            axis = outwardCellNormal(context.liner, cell, q, context.sphereCentre);
        }
        const Vec3 up = perpendicularUnit(axis, request.upHint);
        if (!context.holes.empty()) {
            auto prism = plannerPrism(q, axis, up, request.lengthMm, request.widthMm, request.depthMm);
            // The smallest prism value over all boundary points is compared with the web, the
            // material that must remain between slot and edge. With a web of 3 mm, a nearest value
            // of 2.4 drops the slot and exactly 3.0 keeps it.
            double nearest = kPlannerInfinity;
            for (const BoundaryHole& hole : context.holes) {
                for (const Vec3& p : hole.points) {
                    nearest = std::min(nearest, plannerPrismValue(prism, p));
                }
            }
            if (nearest < web) {
                ++result.nearEdgeCount;
                plannerLog(log, label + ": dış hattı trim/açık kenara " + plannerFixed(nearest, 1) + " mm (< web " +
                                    plannerFixed(web, 1) + "), atlandı");
                continue;
            }
        }
        // Stores the snapped surface point q, not the requested centre, so the slot sits on the
        // mesh even when the request was a few millimetres off.
        result.slotList.push_back({q, axis, up, request.lengthMm, request.widthMm, request.depthMm, 0.0});
    }
    return result;
}

// Must run before anything else in planVents, as capacity, ray origins and spacing all come from
// these fields. The pitch is the centre distance of two largest vents with one web between them:
// radius 5 and web 3 give 13 mm.
void fillVentCap(VentPlanResult& plan, const LinerContext& context, const HelmetAssemblyParams& params)
{
    plan.capCentre = context.sphereCentre;
    plan.capRadiusMm = context.sphereRadiusMm;
    plan.capAxis = geometry::head::normalizedOr(params.capAxis, {0.0, 0.0, 1.0});
    // Keeps the cap open and smaller than a hemisphere, so the cap area is positive whenever the
    // radius is.
    plan.capHalfAngleRad = std::clamp(params.capHalfAngleRad, 0.05, kPlannerPi / 2.0 - 0.001);
    plan.capAreaMm2 = sphericalCapArea(plan.capRadiusMm, plan.capHalfAngleRad);
    plan.pitchMm = 2.0 * params.maxVentRadiusMm + params.webMm;
}

// The early returns still hand back the cap fields and the capacity, with an empty vent list.
// Candidates pass through two stages: each is first judged alone against the liner, then against
// the vents already accepted.
VentPlanResult planVents(const LinerContext& context, const HelmetAssemblyParams& params,
                         const std::vector<StrapSlotPlan>* slotList, std::vector<std::string>* log)
{
    VentPlanResult plan;
    fillVentCap(plan, context, params);
    plan.capacity = plan.pitchMm > 1e-9 ? hexCellCapacity(plan.capAreaMm2, plan.pitchMm) : 0;
    if (params.requestedVents < 1) {
        return plan;
    }
    if (params.maxVentRadiusMm <= 0.0 || params.maxVentRadiusMm < params.minVentRadiusMm) {
        plannerLog(log, "Vent: maxRadiusMm=" + plannerFixed(params.maxVentRadiusMm, 2) +
                            " (minRadiusMm=" + plannerFixed(params.minVentRadiusMm, 2) + ") geçersiz → vent yok");
        return plan;
    }
    // hexCellCapacity gives at least 1 for a usable pitch, so a capacity of 0 means that the pitch
    // is practically zero.
    if (plan.capacity < 1) {
        plannerLog(log, "Vent: kap kapasitesi 0 (A_cap=" + plannerFixed(plan.capAreaMm2, 0) +
                            " mm², pitch=" + plannerFixed(plan.pitchMm, 1) + ") → vent yok");
        return plan;
    }
    int n = params.requestedVents;
    if (plan.capacity < n) {
        plannerLog(log, "maxVents=" + std::to_string(params.requestedVents) + " kap kapasitesini aşıyor (" +
                            std::to_string(plan.capacity) + " @ pitch " + plannerFixed(plan.pitchMm, 1) + " mm) → " +
                            std::to_string(plan.capacity));
        n = plan.capacity;
    }
    plan.targetCount = n;

    const std::vector<Vec3> directions = fibonacciCapDirections(n, plan.capHalfAngleRad);
    const Vec3 a = plan.capAxis;
    // Picks a reference that is not nearly parallel to the axis, so the cross product cannot
    // collapse. For the axis (0, 0, 1) the reference is (1, 0, 0), u becomes (0, 1, 0) and v (1,
    // 0, 0), so local x, y, z map to v, u, a without any turn.
    const Vec3 reference = std::abs(a[0]) >= 0.9 ? Vec3{0.0, 1.0, 0.0} : Vec3{1.0, 0.0, 0.0};
    const Vec3 u = geometry::head::normalizedOr(plannerCross(a, reference), {0.0, 1.0, 0.0});
    const Vec3 v = geometry::head::normalizedOr(plannerCross(u, a), {1.0, 0.0, 0.0});

    // Null when there is nothing forbidden; no locator is then built and the forbidden distance
    // stays infinite.
    const auto forbidden = buildForbiddenPoints(context.liner, params);
    vtkSmartPointer<vtkStaticPointLocator> forbiddenLocator;
    if (forbidden != nullptr) {
        forbiddenLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
        forbiddenLocator->SetDataSet(forbidden);
        forbiddenLocator->BuildLocator();
    }
    std::vector<vtkSmartPointer<vtkStadiumPrism>> slotPrisms;
    if (slotList != nullptr) {
        for (const StrapSlotPlan& slot : *slotList) {
            slotPrisms.push_back(
                plannerPrism(slot.centre, slot.axis, slot.up, slot.lengthMm, slot.widthMm, slot.depthMm));
        }
    }
    // The normal is scaled to unit length but mirrorOffsetMm is used as given, so the offset must
    // belong to the unit normal. With normal (0, 0, 2) and offset 5 the plane is z = -5, and a
    // point at z = 1 is 6 mm away.
    const double mirrorLength = std::sqrt(plannerDot(params.mirrorNormal, params.mirrorNormal));
    const bool mirrorUsed = params.mirrorEnabled && mirrorLength >= 1e-12;
    const Vec3 mirrorNormal = mirrorUsed
                                  ? Vec3{params.mirrorNormal[0] / mirrorLength, params.mirrorNormal[1] / mirrorLength,
                                         params.mirrorNormal[2] / mirrorLength}
                                  : Vec3{0.0, 0.0, 1.0};
    const double fallbackCurvature = plan.capRadiusMm > 1e-9 ? 1.0 / plan.capRadiusMm : 0.0;
    const double web = params.webMm > 0.0 ? params.webMm : 0.0;
    // Edge, forbidden, mirror, slot: these two lists and the distances passed to clearanceGate are
    // matched by position, so all three must keep this order.
    const std::vector<double> clearances{params.edgeClearanceMm, params.forbiddenClearanceMm, params.mirrorClearanceMm,
                                         params.slotClearanceMm};
    const std::vector<double> bands{params.edgeFalloffMm, params.forbiddenFalloffMm, params.mirrorFalloffMm,
                                    params.slotFalloffMm};
    const bool canCast =
        context.locator != nullptr && context.liner != nullptr && context.liner->GetNumberOfCells() > 0;

    std::vector<VentPlan> kept;
    for (int i = 0; i < n; ++i) {
        const Vec3& d = directions[static_cast<std::size_t>(i)];
        Vec3 w{d[0] * v[0] + d[1] * u[0] + d[2] * a[0], d[0] * v[1] + d[1] * u[1] + d[2] * a[1],
               d[0] * v[2] + d[1] * u[2] + d[2] * a[2]};
        w = geometry::head::normalizedOr(w, a);
        double p0[3];
        double p1[3] = {plan.capCentre[0], plan.capCentre[1], plan.capCentre[2]};
        for (int k = 0; k < 3; ++k) {
            // The ray runs inwards from three cap radii to the centre, so the outer surface is met
            // first. Liner parts beyond that start point cannot be hit.
            p0[k] = plan.capCentre[k] + 3.0 * plan.capRadiusMm * w[k];
        }
        Vec3 x{0.0, 0.0, 0.0};
        double t = 0.0;
        double pcoords[3];
        int subId = 0;
        vtkIdType cell = -1;
        const int hit =
            canCast ? context.locator->IntersectWithLine(p0, p1, 1e-6, t, x.data(), pcoords, subId, cell) : 0;
        if (hit == 0 || cell < 0) {
            ++plan.missedCount;
            continue;
        }
        const Vec3 normal = outwardCellNormal(context.liner, cell, x, plan.capCentre);
        const double dEdge = context.holes.empty() ? kPlannerInfinity : distanceToHoleEdges(x, context.holes);
        double dForbidden = kPlannerInfinity;
        if (forbiddenLocator != nullptr) {
            const vtkIdType nearest = forbiddenLocator->FindClosestPoint(x.data());
            if (nearest >= 0) {
                Vec3 f;
                forbidden->GetPoint(nearest, f.data());
                dForbidden = plannerDistance(x, f);
            }
        }
        const double dMirror =
            mirrorUsed ? std::abs(plannerDot(mirrorNormal, x) + params.mirrorOffsetMm) : kPlannerInfinity;
        // Negative prism values are raised to 0, so a point within a slot counts as touching it,
        // however deep it lies.
        double dSlot = kPlannerInfinity;
        for (const auto& prism : slotPrisms) {
            dSlot = std::min(dSlot, std::max(0.0, plannerPrismValue(prism, x)));
        }
        // Distances are measured from the vent centre, so the gate does not yet know the radius;
        // the caps further down account for it.
        const ClearanceGate gate = clearanceGate({dEdge, dForbidden, dMirror, dSlot}, clearances, bands);
        if (gate.blocked) {
            ++plan.blockedCount;
            continue;
        }
        const double curvature = maxAbsCurvatureAt(context.liner, cell, x, fallbackCurvature);
        double r = ventRadius(gate.weight, curvature, params.minVentRadiusMm, params.maxVentRadiusMm, params.maxSagMm);
        // Leaves a full web between the vent rim and the edge: at 8 mm from the edge with a 3 mm
        // web the radius is at most 5. Slots get the same cap, while forbidden points and the
        // mirror plane act through the gate alone.
        if (std::isfinite(dEdge)) {
            r = std::min(r, dEdge - web);
        }
        if (std::isfinite(dSlot)) {
            r = std::min(r, dSlot - web);
        }
        // The small tolerance keeps a radius that equals the minimum apart from rounding. The caps
        // above can even make r negative, which also ends here.
        if (r < params.minVentRadiusMm - 1e-9) {
            ++plan.smallRadiusCount;
            continue;
        }
        kept.push_back({x, normal, r, gate.weight, curvature, dEdge, dForbidden, dSlot, dMirror, i, 0.0});
    }

    // Greedy and order-dependent: the earlier candidate wins. Directions start near the cap axis
    // and move towards the rim, so central vents are preferred.
    for (const VentPlan& candidate : kept) {
        bool crowded = false;
        for (const VentPlan& accepted : plan.vents) {
            // No radius exceeds the maximum, so for a non-negative web the pitch term decides:
            // radius 5 and web 3 give at most 13 mm against 13.26.
            const double spacing = std::max(accepted.radiusMm + candidate.radiusMm + web, 1.02 * plan.pitchMm);
            if (plannerDistance(candidate.centre, accepted.centre) < spacing) {
                crowded = true;
                break;
            }
        }
        if (crowded) {
            ++plan.dedupCount;
        } else {
            plan.vents.push_back(candidate);
        }
    }
    double openArea = 0.0;
    for (const VentPlan& vent : plan.vents) {
        openArea += kPlannerPi * vent.radiusMm * vent.radiusMm;
    }
    // Flat disc areas are divided by the curved cap area, and a zero-area cap reports 0.
    plan.openAreaRatio = plan.capAreaMm2 > 1e-9 ? openArea / plan.capAreaMm2 : 0.0;
    return plan;
}

// The placed count comes from the caller, not from plan.vents. planVents does not fill in
// notCutCount, so it has to be set beforehand to show up in the text.
std::string ventShortfallReport(const HelmetAssemblyParams& params, const VentPlanResult& plan, int placed)
{
    return "maxVents=" + std::to_string(params.requestedVents) + " istendi, " + std::to_string(placed) +
           " vent yerleştirildi (kapasite " + std::to_string(plan.capacity) + ", aday " +
           std::to_string(plan.targetCount) + ", yansıtma-dışı " + std::to_string(plan.missedCount) + ", yasak-bölge " +
           std::to_string(plan.blockedCount) + ", yarıçap<min " + std::to_string(plan.smallRadiusCount) + ", dedup " +
           std::to_string(plan.dedupCount) + ", kesmeyen " + std::to_string(plan.notCutCount) + ")";
}

// The angle is in radians, measured from the axis to the rim. Radius 100 and π/3 give 2π · 10000 ·
// 0.5, about 31416 mm².
double sphericalCapArea(double radius, double halfAngle)
{
    return 2.0 * kPlannerPi * radius * radius * (1.0 - std::cos(halfAngle));
}

// Divides the area by that of a hexagon whose opposite sides are one pitch apart. An area of 31416
// mm² at pitch 13 gives 31416 / 146.4 = 214.6, rounded up to 215, so the result is an estimate and
// not a promise that all fit.
int hexCellCapacity(double area, double pitch)
{
    if (pitch <= 1e-9) {
        return 0;
    }
    const double cells = std::ceil(area / (std::sqrt(3.0) / 2.0 * pitch * pitch));
    // Written as a negation so that NaN, which fails every comparison, also ends up as 1.
    if (!(cells >= 1.0)) {
        return 1;
    }
    // The limit is applied before the cast because converting an out-of-range double to int is
    // undefined.
    return cells > static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<int>(cells);
}

// Returns unit vectors around local +z; the caller rotates them onto the cap axis. Equal steps in
// z cut a sphere into bands of equal area, so one point per step spreads them evenly. With n = 4
// and a cosine of 0.5 the step is 0.125 and z runs 0.9375, 0.8125, 0.6875, 0.5625; the half step
// keeps points off both the axis and the rim.
std::vector<Vec3> fibonacciCapDirections(int n, double halfAngle)
{
    std::vector<Vec3> directions;
    if (n <= 0) {
        return directions;
    }
    directions.reserve(static_cast<std::size_t>(n));
    // The golden angle, about 137.5 degrees. Turning by it each time keeps successive points from
    // lining up in spokes.
    const double golden = 2.0 * kPlannerPi * (2.0 - (1.0 + std::sqrt(5.0)) / 2.0);
    const double step = (1.0 - std::cos(halfAngle)) / n;
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - (i + 0.5) * step;
        const double rho = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double phi = i * golden;
        directions.push_back({rho * std::cos(phi), rho * std::sin(phi), z});
    }
    return directions;
}

// One distance below its clearance blocks at once; otherwise the tightest constraint alone sets
// the weight, as the minimum and not a product. For clearance 5 and band 6, a distance of 8 gives
// t = 0.5 and weight 0.5, while 6.5 gives t = 0.25 and about 0.16. A distance equal to the
// clearance passes with weight 0. Entries beyond the shortest list are ignored.
ClearanceGate clearanceGate(const std::vector<double>& distances, const std::vector<double>& clearances,
                            const std::vector<double>& bands)
{
    const std::size_t count = std::min({distances.size(), clearances.size(), bands.size()});
    double weight = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (distances[i] < clearances[i]) {
            return {true, 1.0};
        }
        if (std::isinf(distances[i])) {
            continue;
        }
        // The floor on the band avoids division by zero and turns a zero band into a step: full
        // weight just above the clearance.
        const double t = std::clamp((distances[i] - clearances[i]) / std::max(bands[i], 1e-9), 0.0, 1.0);
        weight = std::min(weight, t * t * (3.0 - 2.0 * t));
    }
    return {false, std::clamp(weight, 0.0, 1.0)};
}

// A flat disc of radius r on a surface of curvature k stands off by about k r² / 2, so the sag
// limit gives r = √(2 sag / k). Curvature 0.01 and sag 0.5 allow 10 mm. With limits 4 and 12, t is
// 10/12: weight 0.5 gives 4 + 8 · 0.5 · 0.833 = 7.33, and weight 1 gives 10.67, cut back to 10.
double ventRadius(double weight, double curvature, double minRadius, double maxRadius, double sag)
{
    double rc = maxRadius;
    if (curvature > 1e-9) {
        rc = std::min(maxRadius, std::sqrt(2.0 * sag / curvature));
    }
    // May return less than minRadius on purpose: planVents then drops the candidate as too small
    // instead of exceeding the sag.
    if (rc <= minRadius) {
        return rc;
    }
    const double t = std::clamp(rc / std::max(maxRadius, 1e-9), 0.0, 1.0);
    const double w = std::clamp(weight, 0.0, 1.0);
    return std::min(rc, std::max(minRadius, minRadius + (maxRadius - minRadius) * w * t));
}

// Takes the values at the cell corner nearest to x, without interpolation, and returns the larger
// magnitude of the two. One array is enough; with neither, or with an infinite value, the fallback
// is used, which planVents sets to the curvature of the cap sphere.
double maxAbsCurvatureAt(vtkPolyData* liner, vtkIdType cellId, const Vec3& x, double fallback)
{
    if (liner == nullptr || cellId < 0 || cellId >= liner->GetNumberOfCells()) {
        return fallback;
    }
    vtkDataArray* k1 = liner->GetPointData()->GetArray("curvatureK1");
    vtkDataArray* k2 = liner->GetPointData()->GetArray("curvatureK2");
    if (k1 == nullptr && k2 == nullptr) {
        return fallback;
    }
    vtkNew<vtkIdList> ids;
    liner->GetCellPoints(cellId, ids);
    if (ids->GetNumberOfIds() == 0) {
        return fallback;
    }
    vtkIdType nearest = ids->GetId(0);
    double best = kPlannerInfinity;
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
        Vec3 p;
        liner->GetPoint(ids->GetId(k), p.data());
        const double d = plannerDistance(p, x);
        if (d < best) {
            best = d;
            nearest = ids->GetId(k);
        }
    }
    double value = 0.0;
    if (k1 != nullptr) {
        value = std::max(value, std::abs(k1->GetComponent(nearest, 0)));
    }
    if (k2 != nullptr) {
        value = std::max(value, std::abs(k2->GetComponent(nearest, 0)));
    }
    return std::isfinite(value) ? value : fallback;
}

// Built from the first three corners, then flipped if it points towards the centre, so the mesh
// winding does not matter. At p = (0, 0, -50) with the centre at the origin, (0, 0, 1) gives a dot
// product of -50 and becomes (0, 0, -1). This relies on the surface surrounding the centre.
// Invalid cells give (0, 0, 1).
Vec3 outwardCellNormal(vtkPolyData* mesh, vtkIdType cellId, const Vec3& p, const Vec3& centre)
{
    if (mesh == nullptr || cellId < 0 || cellId >= mesh->GetNumberOfCells()) {
        return {0.0, 0.0, 1.0};
    }
    vtkNew<vtkIdList> ids;
    mesh->GetCellPoints(cellId, ids);
    if (ids->GetNumberOfIds() < 3) {
        return {0.0, 0.0, 1.0};
    }
    Vec3 p0;
    Vec3 p1;
    Vec3 p2;
    mesh->GetPoint(ids->GetId(0), p0.data());
    mesh->GetPoint(ids->GetId(1), p1.data());
    mesh->GetPoint(ids->GetId(2), p2.data());
    Vec3 n = plannerCross({p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]});
    n = geometry::head::normalizedOr(n, {0.0, 0.0, 1.0});
    if (plannerDot({p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]}, n) < 0.0) {
        n = {-n[0], -n[1], -n[2]};
    }
    return n;
}

// Collects liner points matched by zone type or zone id, plus the explicit points, which count
// even without a liner. The result has points but no cells, which is enough for a point locator.
vtkSmartPointer<vtkPolyData> buildForbiddenPoints(vtkPolyData* liner, const HelmetAssemblyParams& params)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    if (liner != nullptr) {
        vtkDataArray* types = params.zoneTypeArrayName.empty()
                                  ? nullptr
                                  : liner->GetPointData()->GetArray(params.zoneTypeArrayName.c_str());
        // The id array is looked up just when there are ids to match, so an empty id list skips
        // this test.
        vtkDataArray* zoneIds = (params.zoneIdArrayName.empty() || params.forbiddenZoneIds.empty())
                                    ? nullptr
                                    : liner->GetPointData()->GetArray(params.zoneIdArrayName.c_str());
        if (types != nullptr || zoneIds != nullptr) {
            for (vtkIdType i = 0; i < liner->GetNumberOfPoints(); ++i) {
                bool forbidden = false;
                // An array may hold fewer tuples than the liner has points; points past its end
                // are not matched by it.
                if (types != nullptr && i < types->GetNumberOfTuples()) {
                    // Components are read as double, so they are rounded before the integer
                    // comparison.
                    forbidden = std::lround(types->GetComponent(i, 0)) == params.forbiddenZoneType;
                }
                if (!forbidden && zoneIds != nullptr && i < zoneIds->GetNumberOfTuples()) {
                    const long id = std::lround(zoneIds->GetComponent(i, 0));
                    forbidden = std::find(params.forbiddenZoneIds.begin(), params.forbiddenZoneIds.end(), id) !=
                                params.forbiddenZoneIds.end();
                }
                if (forbidden) {
                    points->InsertNextPoint(liner->GetPoint(i));
                }
            }
        }
    }
    for (const Vec3& p : params.forbiddenPoints) {
        points->InsertNextPoint(p.data());
    }
    if (points->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto set = vtkSmartPointer<vtkPolyData>::New();
    set->SetPoints(points);
    return set;
}

// Measures to the boundary segments, not just their end points, and returns infinity when no hole
// has an edge. It visits every edge on each call, so the cost grows with the number of rays that
// hit times the edge count. Edge indices must be valid for the points of their own hole.
double distanceToHoleEdges(const Vec3& p, const std::vector<BoundaryHole>& holes)
{
    double best = kPlannerInfinity;
    for (const BoundaryHole& hole : holes) {
        for (const auto& [ia, ib] : hole.edges) {
            const Vec3& a = hole.points[static_cast<std::size_t>(ia)];
            const Vec3& b = hole.points[static_cast<std::size_t>(ib)];
            const Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double length2 = plannerDot(ab, ab);
            Vec3 closest = a;
            // An edge of practically zero length is treated as its first point, which avoids
            // dividing by zero.
            if (length2 > 1e-18) {
                // Clamping keeps the foot point on the segment. For an edge from (0, 0, 0) to (10,
                // 0, 0) and p = (12, 3, 0), t is 1.2, cut to 1, and the distance is √13, about
                // 3.6, not 3.
                const double t =
                    std::clamp(plannerDot({p[0] - a[0], p[1] - a[1], p[2] - a[2]}, ab) / length2, 0.0, 1.0);
                closest = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
            }
            best = std::min(best, plannerDistance(p, closest));
        }
    }
    return best;
}

} // namespace fendral::tools::helmet::shell
