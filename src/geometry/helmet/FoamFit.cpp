/*
 * Measures the gap between an analysed surface and a contact surface and judges the fit from it.
 * Contact zones and planned gaps are first carried to the analysed points through the nearest
 * contact point, giving the masks and target gaps that analyzeFoamFit takes. That function derives
 * a signed clearance per point, negative where the analysed point lies beyond the contact surface,
 * and stores it on the analysed mesh. checkClearanceGradient reads the stored array, so it has to
 * run afterwards on the same mesh. isFoamSeatingClean runs the zone mapping and the analysis in
 * one call and reduces them to a yes or no.
 */
#include "geometry/helmet/FoamFit.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/helmet/ParallelSlots.h"
#include "mesh/geom/SurfaceSignedDistance.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::helmet {

namespace validation {

namespace {

// Start value of the running minima, far above any real gap. The hold check compares against 1e29
// to tell whether a held point ever replaced it.
constexpr double kFitUnset = 1e30;

// A null mask, a mask too short for i and any value other than 1 all read as not set, so callers
// need not match the sizes first.
bool fitMaskSet(const PointMask* mask, vtkIdType i)
{
    return mask && i >= 0 && static_cast<std::size_t>(i) < mask->size() && (*mask)[static_cast<std::size_t>(i)] == 1;
}

std::array<double, 3> fitPointOf(vtkPolyData* mesh, vtkIdType i)
{
    std::array<double, 3> p{};
    mesh->GetPoint(i, p.data());
    return p;
}

// The issues raised here use severity 2 for COLLISION and LOOSE_HOLD and 1 for the others. Issues
// about a median or an area fraction have no single place and keep the origin as their position.
HelmetFitIssue fitIssue(int severity, const char* code, const char* message, double value,
                        const std::array<double, 3>& position = {0.0, 0.0, 0.0})
{
    HelmetFitIssue issue;
    issue.severity = severity;
    issue.code = code;
    issue.message = message;
    issue.value = value;
    issue.position = position;
    return issue;
}

vtkSmartPointer<vtkDoubleArray> fitPointArray(const char* name, vtkIdType count)
{
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(count);
    return array;
}

// A second run on the same mesh leaves one array per name, so a lookup by name gets the latest
// values.
void fitReplaceArray(vtkPolyData* mesh, vtkDataArray* array)
{
    mesh->GetPointData()->RemoveArray(array->GetName());
    mesh->GetPointData()->AddArray(array);
}

} // namespace

namespace {

// visit(i, nearest) for every analysed point i whose nearest contact point lies within
// searchRadiusMm.
template <typename Visit>
void forNearestContactWithin(vtkPolyData* analysed, vtkPolyData* contact, double searchRadiusMm, const Visit& visit)
{
    // The search runs over the contact's points, not its triangles. On a coarse contact mesh a
    // point close to the middle of a large triangle can therefore still be out of reach.
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(contact);
    locator->BuildLocator();
    const double reachSquared = searchRadiusMm * searchRadiusMm;
    for (vtkIdType i = 0; i < analysed->GetNumberOfPoints(); ++i) {
        double p[3];
        analysed->GetPoint(i, p);
        const vtkIdType nearest = locator->FindClosestPoint(p);
        // The locator answers -1 when it finds no point; such an index must not reach GetPoint.
        if (nearest < 0 || nearest >= contact->GetNumberOfPoints()) {
            continue;
        }
        double q[3];
        contact->GetPoint(nearest, q);
        // Both sides are squared, which saves a root per point. The limit is inclusive: with a
        // radius of 30 a contact point exactly 30 away gives 900 <= 900 and is visited.
        if (vtkMath::Distance2BetweenPoints(p, q) <= reachSquared) {
            visit(i, nearest);
        }
    }
}

} // namespace

void mapZoneTypes(vtkPolyData* analysed, vtkPolyData* contact, PointMask& consideredMask, PointMask& holdMask,
                  double searchRadiusMm)
{
    // Cleared before the input check, so a null surface or an empty contact leaves empty masks and
    // not those of an earlier call. Passed on to analyzeFoamFit, an empty considered mask excludes
    // every point, whereas a null one excludes none.
    consideredMask.clear();
    holdMask.clear();
    if (!analysed || !contact || contact->GetNumberOfPoints() == 0) {
        return;
    }
    const vtkIdType count = analysed->GetNumberOfPoints();
    consideredMask.assign(static_cast<std::size_t>(count), 0);
    holdMask.assign(static_cast<std::size_t>(count), 0);
    vtkDataArray* zones = contact->GetPointData()->GetArray("helmetZoneType");
    forNearestContactWithin(analysed, contact, searchRadiusMm, [&](vtkIdType i, vtkIdType nearest) {
        // Without zone data each point in reach is considered and none is held.
        if (!zones) {
            consideredMask[static_cast<std::size_t>(i)] = 1;
            return;
        }
        if (nearest >= zones->GetNumberOfTuples()) {
            return;
        }
        // Zone 0 sets both masks, 255 sets neither, and another value such as 3 sets only the
        // considered one. A held point is thus always a considered one too.
        const long zone = std::lround(zones->GetComponent(nearest, 0));
        if (zone != 255) {
            consideredMask[static_cast<std::size_t>(i)] = 1;
            holdMask[static_cast<std::size_t>(i)] = zone == 0 ? 1 : 0;
        }
    });
}

vtkSmartPointer<vtkDoubleArray> plannedClearanceOnAnalysed(vtkPolyData* analysed, vtkPolyData* contact,
                                                           double searchRadiusMm)
{
    if (!analysed || !contact || analysed->GetNumberOfPoints() == 0 || contact->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    vtkDataArray* planned = contact->GetPointData()->GetArray("helmetClearanceMm");
    if (!planned || planned->GetNumberOfComponents() != 1) {
        return nullptr;
    }
    auto clearance = fitPointArray("helmetClearanceMm", analysed->GetNumberOfPoints());
    // NaN marks the points without a contact point in reach. When this array is given to
    // analyzeFoamFit as tau, those points fall back to the default gap.
    clearance->Fill(std::numeric_limits<double>::quiet_NaN());
    forNearestContactWithin(analysed, contact, searchRadiusMm, [&](vtkIdType i, vtkIdType nearest) {
        if (nearest < planned->GetNumberOfTuples()) {
            clearance->SetValue(i, planned->GetComponent(nearest, 0));
        }
    });
    return clearance;
}

namespace {

// measure(distance, point, nearTriangle) at every query point, on every vtkSMPTools thread; each
// slot carries the triangle nearest to its previous point, which speeds the next search without
// changing its answer. 0 where not measured (no surface, or cancel set).
template <typename Measure>
std::vector<double> measureOnSurface(vtkDataSet* query, vtkPolyData* surface, const std::atomic<bool>* cancel,
                                     const Measure& measure)
{
    if (!query) {
        return {};
    }
    const vtkIdType count = query->GetNumberOfPoints();
    // Sized before the surface is checked, so for a non-null query the result has one value per
    // point even when nothing could be measured, and callers may index it by point id.
    std::vector<double> values(static_cast<std::size_t>(count), 0.0);
    if (!surface || surface->GetNumberOfCells() == 0 || count == 0) {
        return values;
    }
    const mesh::geom::SurfaceSignedDistance distance(surface);
    if (distance.isEmpty()) {
        return values;
    }
    const int threadSlots = std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
    // One entry per slot, with -1 for no triangle yet. Sharing a single entry would make the
    // threads write to the same variable.
    std::vector<vtkIdType> nearTriangles(static_cast<std::size_t>(threadSlots), -1);
    geom::parallelForSlots(0, count, threadSlots, [&](std::int64_t i, int slot) {
        // Skipped points keep their 0, which looks like exact contact. A caller that passes cancel
        // has to test it again before it trusts the values.
        if (cancel && cancel->load()) {
            return;
        }
        double p[3];
        query->GetPoint(static_cast<vtkIdType>(i), p);
        values[static_cast<std::size_t>(i)] = measure(distance, p, nearTriangles[static_cast<std::size_t>(slot)]);
    });
    return values;
}

} // namespace

std::vector<double> signedPointSurfaceDistances(vtkDataSet* query, vtkPolyData* surface,
                                                const std::atomic<bool>* cancel)
{
    return measureOnSurface(query, surface, cancel,
                            [](const mesh::geom::SurfaceSignedDistance& distance, const double p[3],
                               vtkIdType& nearTriangle) { return distance.evaluate(p, nearTriangle); });
}

// The size of a clearance is the distance to the closest surface point, and its sign comes from
// which of the two lies farther from the centre. With the point 80 from the centre and its closest
// surface point at 85 on the same ray the result is +5; with the point at 88 it is -3. The centre
// must lie inside the surface for the sign to mean anything.
std::vector<double> radialClearances(vtkDataSet* query, vtkPolyData* surface, const std::array<double, 3>& centre,
                                     const std::atomic<bool>* cancel)
{
    const auto fromCentre = [&centre](const double* x) {
        return (x[0] - centre[0]) * (x[0] - centre[0]) + (x[1] - centre[1]) * (x[1] - centre[1]) +
               (x[2] - centre[2]) * (x[2] - centre[2]);
    };
    std::vector<double> clearances = measureOnSurface(
        query, surface, cancel,
        [&fromCentre](const mesh::geom::SurfaceSignedDistance& distance, const double p[3], vtkIdType& nearTriangle) {
            double q[3] = {p[0], p[1], p[2]};
            distance.closestPoint(p, q, nearTriangle);
            const double gap = std::sqrt(vtkMath::Distance2BetweenPoints(p, q));
            // Squared distances are enough to compare the two, and equality counts as inside.
            return fromCentre(q) >= fromCentre(p) ? gap : -gap;
        });
    // A point beyond the surface has its closest surface point nearer the centre, always; a point
    // inside may too, where the surface slopes steeply across the line from the centre (a dome's
    // lower band seen from its middle high above, where the gap narrows upwards): the side of
    // those few is read from the crossings of the segment from the centre, none or an even count
    // for a point inside.
    vtkSmartPointer<vtkOBBTree> crossings;
    vtkNew<vtkPoints> hits;
    for (std::size_t i = 0; i < clearances.size(); ++i) {
        if (clearances[i] >= 0.0) {
            continue;
        }
        // Stopping here leaves some signs unverified, so a cancelled result is no more usable than
        // one cancelled during the measurement.
        if (cancel && cancel->load()) {
            break;
        }
        // The tree is built at the first negative value, so a fit with no negative clearance never
        // pays for it.
        if (!crossings) {
            crossings = vtkSmartPointer<vtkOBBTree>::New();
            crossings->SetDataSet(surface);
            crossings->BuildLocator();
        }
        double p[3];
        query->GetPoint(static_cast<vtkIdType>(i), p);
        double from[3] = {centre[0], centre[1], centre[2]};
        crossings->IntersectWithLine(from, p, hits, nullptr);
        // The segment ends at the point, so surface behind it is not counted. One crossing keeps
        // -3 as it is; none or two turn it into +3.
        if (hits->GetNumberOfPoints() % 2 == 0) {
            clearances[i] = -clearances[i];
        }
    }
    return clearances;
}

// Gives each corner a third of its triangle's area, so on a triangle mesh the values add up to the
// whole surface area and summing over a set of points estimates the area they cover.
std::vector<double> vertexAreas(vtkPolyData* surface)
{
    if (!surface) {
        return {};
    }
    std::vector<double> areas(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0.0);
    if (surface->NeedToBuildCells()) {
        surface->BuildCells();
    }
    for (vtkCellArray* cells : {surface->GetPolys(), surface->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0) {
            continue;
        }
        auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
        for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            iterator->GetCurrentCell(size, ids);
            if (size < 3) {
                continue;
            }
            double p0[3];
            surface->GetPoint(ids[0], p0);
            for (vtkIdType j = 1; j + 1 < size; ++j) {
                double a[3];
                double b[3];
                surface->GetPoint(ids[j], a);
                surface->GetPoint(ids[j + 1], b);
                const double u[3] = {a[0] - p0[0], a[1] - p0[1], a[2] - p0[2]};
                const double v[3] = {b[0] - p0[0], b[1] - p0[1], b[2] - p0[2]};
                const double x = u[1] * v[2] - u[2] * v[1];
                const double y = u[2] * v[0] - u[0] * v[2];
                const double z = u[0] * v[1] - u[1] * v[0];
                // The cross product's length is twice the triangle's area, hence 6 for a third of
                // it. Legs of 3 and 4 at a right angle give 12 / 6 = 2 per corner, 6 in total.
                const double third = std::sqrt(x * x + y * y + z * z) / 6.0;
                areas[static_cast<std::size_t>(ids[0])] += third;
                areas[static_cast<std::size_t>(ids[j])] += third;
                areas[static_cast<std::size_t>(ids[j + 1])] += third;
            }
        }
    }
    return areas;
}

// Writes fitClearanceMm and fitPressureProxy onto the analysed mesh and collects the issues. tau
// and both masks are optional: without tau the default gap applies, without a hold mask no hold or
// growth check is made, and without a considered mask every point counts.
HelmetFitReport analyzeFoamFit(vtkPolyData* analysed, vtkPolyData* contact, vtkAbstractArray* tau,
                               const PointMask* holdMask, const FoamFitParams& params, const PointMask* consideredMask,
                               const std::atomic<bool>* cancel)
{
    HelmetFitReport report;
    if (!analysed || !contact || analysed->GetNumberOfPoints() == 0 || contact->GetNumberOfPoints() == 0) {
        return report;
    }
    const vtkIdType count = analysed->GetNumberOfPoints();
    auto clearanceArray = fitPointArray("fitClearanceMm", count);
    auto pressureArray = fitPointArray("fitPressureProxy", count);
    // The foam surrounds the head and is star-shaped about its middle, as the head is.
    double bounds[6];
    // The middle of the bounding box does not depend on how densely the points are spread, as
    // their mean would.
    contact->GetBounds(bounds);
    const std::array<double, 3> middle{0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                                       0.5 * (bounds[4] + bounds[5])};
    const std::vector<double> clearances = radialClearances(analysed, contact, middle, cancel);
    // Tested before anything is written: a cancelled run returns an invalid report and leaves the
    // arrays on the mesh untouched. Setting cancel later than this has no effect.
    if (cancel && cancel->load()) {
        return report;
    }
    // An array that is not numeric becomes null here and is treated like a missing one.
    auto* tauValues = vtkDataArray::SafeDownCast(tau);

    std::vector<double> all;
    std::vector<double> hold;
    double minimum = kFitUnset;
    std::array<double, 3> minimumPosition{0.0, 0.0, 0.0};
    double deepest = 0.0;
    std::int64_t penetrating = 0;
    double holdMinimum = kFitUnset;
    std::array<double, 3> holdMinimumPosition{0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        if (consideredMask && !fitMaskSet(consideredMask, i)) {
            // NaN, unlike 0, cannot be mistaken for contact. The area, growth and gradient steps
            // all skip points by testing for it.
            clearanceArray->SetValue(i, std::numeric_limits<double>::quiet_NaN());
            pressureArray->SetValue(i, 0.0);
            continue;
        }
        const double c = clearances[static_cast<std::size_t>(i)];
        clearanceArray->SetValue(i, c);
        all.push_back(c);
        const bool held = fitMaskSet(holdMask, i);
        if (held) {
            hold.push_back(c);
        }
        // A point whose planned gap is unknown is judged by the default one, not spared.
        const double planned =
            tauValues && i < tauValues->GetNumberOfTuples() ? tauValues->GetComponent(i, 0) : params.defaultTauMm;
        const double target = std::isfinite(planned) ? planned : params.defaultTauMm;
        const double weight = held ? params.holdPressureWeight : params.otherPressureWeight;
        // Grows linearly with the shortfall against the target and is 0 once the target is met.
        // With target 4 and weight 2, a clearance of 1.5 gives 5, one of 6 gives 0, and a
        // penetration of 1 gives 2 * (4 + 1) = 10.
        pressureArray->SetValue(i, target - c > 0.0 ? weight * (target - c) : 0.0);
        if (c < minimum) {
            minimum = c;
            minimumPosition = fitPointOf(analysed, i);
        }
        // Exact contact, c == 0, is not a penetration.
        if (c < 0.0) {
            ++penetrating;
            deepest = std::max(deepest, -c);
        }
        if (held && c < holdMinimum) {
            holdMinimum = c;
            holdMinimumPosition = fitPointOf(analysed, i);
        }
    }
    fitReplaceArray(analysed, clearanceArray);
    fitReplaceArray(analysed, pressureArray);
    // The arrays are already attached at this point, so with no considered point the mesh holds
    // only NaN clearances while the report stays invalid.
    if (all.empty()) {
        return report;
    }

    report.minClearanceMm = minimum;
    report.maxPenetrationMm = deepest;
    report.penetrationCount = penetrating;
    if (penetrating > 0) {
        const std::vector<double> areas = vertexAreas(analysed);
        for (vtkIdType i = 0; i < count && static_cast<std::size_t>(i) < areas.size(); ++i) {
            const double c = clearanceArray->GetValue(i);
            if (std::isfinite(c) && c < 0.0) {
                report.penetrationAreaMm2 += areas[static_cast<std::size_t>(i)];
            }
        }
    }
    report.medianClearanceMm = geometry::head::quantile(all, 0.5);

    // There is no tolerance here: a clearance of -0.2 is already a COLLISION, although
    // isFoamSeatingClean accepts it with a tolerance of 0.5.
    if (penetrating > 0) {
        report.issues.push_back(fitIssue(2, "COLLISION", "Köpük kafanın içine giriyor (baskı) — basılamaz.",
                                         report.maxPenetrationMm, minimumPosition));
    }
    // The second condition keeps the unset start value from being reported, whatever limit the
    // caller passes.
    if (holdMinimum < params.overCompressionMm && holdMinimum < 1e29) {
        report.issues.push_back(fitIssue(1, "OVER_COMPRESSION",
                                         "Tutma bölgesinde köpük kafaya fazla yakın (aşırı baskı riski).", holdMinimum,
                                         holdMinimumPosition));
    }
    if (!hold.empty()) {
        // The median keeps a few touching points from hiding a loose hold: gaps of 0.5, 5 and 6
        // have the median 5 and fail a limit of 4, though the smallest is well under it.
        const double holdMedian = geometry::head::quantile(hold, 0.5);
        if (holdMedian > params.looseHoldMm) {
            report.issues.push_back(fitIssue(
                2, "LOOSE_HOLD", "Tutma bölgesinde kask gevşek — kafayı tutmuyor (kayma/dönme, düzeltme etkisi yok).",
                holdMedian));
        }
    }
    if (holdMask) {
        std::vector<double> growth;
        for (vtkIdType i = 0; i < count; ++i) {
            const double c = clearanceArray->GetValue(i);
            // The growth region is what was considered but not held; the finite test drops the
            // points left out by the considered mask.
            if (!fitMaskSet(holdMask, i) && std::isfinite(c)) {
                growth.push_back(c);
            }
        }
        if (!growth.empty()) {
            const double growthMedian = geometry::head::quantile(std::move(growth), 0.5);
            // Measured against the default gap, not the planned gap of each point. With a default
            // of 4 and a margin of 1, a median of 2.8 raises the issue and 3.0 does not.
            if (growthMedian < params.defaultTauMm - params.insufficientMarginMm) {
                report.issues.push_back(
                    fitIssue(1, "INSUFFICIENT_CLEARANCE", "Büyüme bölgesinde boşluk yetersiz.", growthMedian));
            }
        }
    }
    // Valid means that the fit was measured, not that it passed; the verdict is in the issues.
    report.valid = true;
    return report;
}

// Needs the fitClearanceMm array that analyzeFoamFit leaves on this mesh. If it is missing or its
// length differs from the point count, the report comes back invalid.
ClearanceGradientReport checkClearanceGradient(vtkPolyData* analysed, double contactBandMm, double gradientLimit,
                                               double minContactFraction)
{
    ClearanceGradientReport report;
    if (!analysed || analysed->GetNumberOfPoints() == 0) {
        return report;
    }
    auto* clearance = vtkDoubleArray::SafeDownCast(analysed->GetPointData()->GetArray("fitClearanceMm"));
    const vtkIdType count = analysed->GetNumberOfPoints();
    if (!clearance || clearance->GetNumberOfTuples() != count) {
        return report;
    }
    // GetPointCells below relies on these point-to-cell links.
    analysed->BuildLinks();
    auto gradient = fitPointArray("fitClearanceGradient", count);
    std::vector<double> gradients;
    auto cells = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < count; ++i) {
        const double ci = clearance->GetValue(i);
        if (!std::isfinite(ci)) {
            // The array needs a value here, but the point stays out of gradients, so unmeasured
            // points do not pull the percentile down.
            gradient->SetValue(i, 0.0);
            continue;
        }
        double pi[3];
        analysed->GetPoint(i, pi);
        double gi = 0.0;
        analysed->GetPointCells(i, cells);
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            analysed->GetCellPoints(cells->GetId(c), size, ids);
            for (vtkIdType k = 0; k < size; ++k) {
                const vtkIdType j = ids[k];
                if (j == i) {
                    continue;
                }
                double pj[3];
                analysed->GetPoint(j, pj);
                const double e = std::sqrt((pj[0] - pi[0]) * (pj[0] - pi[0]) + (pj[1] - pi[1]) * (pj[1] - pi[1]) +
                                           (pj[2] - pi[2]) * (pj[2] - pi[2]));
                const double cj = clearance->GetValue(j);
                // Coincident points would divide by almost zero, and an unmeasured neighbour has
                // no clearance to compare, so the border of the measured region does not count as
                // a jump.
                if (e < 1e-9 || !std::isfinite(cj)) {
                    continue;
                }
                // Millimetres of clearance per millimetre of distance, the steepest over all
                // points sharing a cell with i. Going from 1.0 to 2.2 over 2 mm gives 0.6.
                gi = std::max(gi, std::abs(cj - ci) / e);
            }
        }
        gradient->SetValue(i, gi);
        gradients.push_back(gi);
        if (gi > report.maxGradient) {
            report.maxGradient = gi;
            report.maxGradientPosition = {pi[0], pi[1], pi[2]};
        }
    }
    fitReplaceArray(analysed, gradient);
    // The 95th percentile lets a few isolated steep points pass without raising the issue.
    report.p95Gradient = gradients.empty() ? 0.0 : geometry::head::quantile(std::move(gradients), 0.95);

    const std::vector<double> areas = vertexAreas(analysed);
    for (vtkIdType i = 0; i < count && static_cast<std::size_t>(i) < areas.size(); ++i) {
        const double ci = clearance->GetValue(i);
        if (!std::isfinite(ci)) {
            continue;
        }
        report.measuredAreaMm2 += areas[static_cast<std::size_t>(i)];
        // The band applies on both sides of the surface: with 1 mm, clearances of 0.8 and -0.8
        // count as contact, but -1.5 does not.
        if (std::abs(ci) <= contactBandMm) {
            report.contactAreaMm2 += areas[static_cast<std::size_t>(i)];
        }
    }
    report.contactFraction = report.measuredAreaMm2 > 1e-9 ? report.contactAreaMm2 / report.measuredAreaMm2 : 0.0;

    // The issue's value is the percentile while its position is that of the steepest point, so the
    // gradient at that position is usually higher than the value reported.
    if (report.p95Gradient > gradientLimit) {
        report.issues.push_back(fitIssue(1, "STEEP_CLEARANCE_GRADIENT",
                                         "Ani boşluk geçişi — bası yarası riski; bölge geçişini yumuşatın.",
                                         report.p95Gradient, report.maxGradientPosition));
    }
    // When no area was measured the fraction is 0, which raises this issue for any positive
    // minimum.
    if (report.contactFraction < minContactFraction) {
        report.issues.push_back(fitIssue(1, "POINT_CONTACT",
                                         "Temas alanı çok küçük — yük noktasal; tutma bölgesi boşluğunu azaltın ya "
                                         "da hedefi gözden geçirin.",
                                         report.contactFraction));
    }
    report.valid = true;
    return report;
}

} // namespace validation

// Besides answering, this replaces the fit arrays on the analysed mesh. Missing or empty surfaces,
// a cancelled run and a contact out of reach of all points give false.
bool isFoamSeatingClean(vtkPolyData* analysed, vtkPolyData* contact, double toleranceMm, double* minClearanceMm,
                        const std::atomic<bool>* cancel)
{
    if (!analysed || !contact || analysed->GetNumberOfPoints() == 0 || contact->GetNumberOfPoints() == 0) {
        return false;
    }
    validation::PointMask considered;
    validation::PointMask hold;
    // Only points with a contact point within 30 mm take part. The hold mask is required by the
    // call but not passed on, so the hold and growth checks do not run.
    validation::mapZoneTypes(analysed, contact, considered, hold, 30.0);
    // These values affect the pressure array and the issues, not the minimum clearance on which
    // the answer rests.
    const validation::FoamFitParams seating{1.0, 4.5, 1.0, 4.0, 2.0, 1.0};
    const HelmetFitReport report =
        validation::analyzeFoamFit(analysed, contact, nullptr, nullptr, seating, &considered, cancel);
    if (!report.valid) {
        // An invalid report sets the output to 0, so 0 together with a false result does not mean
        // contact. The early return above leaves the caller's value unchanged.
        if (minClearanceMm) {
            *minClearanceMm = 0.0;
        }
        return false;
    }
    if (minClearanceMm) {
        *minClearanceMm = report.minClearanceMm;
    }
    // The issues are ignored and only the deepest point decides: with a tolerance of 0.5 a minimum
    // of -0.3 passes and -0.7 fails.
    return report.minClearanceMm >= -toleranceMm;
}

} // namespace fendral::tools::helmet
