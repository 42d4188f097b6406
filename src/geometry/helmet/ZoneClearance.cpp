/*
 * Plans the foam gap at each target point from where the point lies on the head and how far it
 * stands outside the scan. classifyHelmetZones and computeGrowthMm each write one input array and
 * do not depend on each other, so they may run in either order. applyHelmetZones needs both arrays
 * and turns them into a clearance and a type, and computeClearanceMm then smooths that clearance
 * in place. The steps share state only through named arrays on the target's point data, so a
 * renamed array or a changed element type makes a later step stop early.
 */
#include "geometry/helmet/ZoneClearance.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/helmet/OutwardDistance.h"
#include "geometry/helmet/ScalarFieldSmoothing.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::tools::helmet {

namespace {

constexpr double kZoneDegreesPerRadian = 57.29577951308232;

// The flag is only ever cleared, so one flag can collect the outcome of several clamps. Raising hi
// to at least lo keeps std::clamp's precondition; were hi below lo, the value would end at lo.
void zoneClampInto(double& value, double lo, double hi, bool& withinRange)
{
    const double clamped = std::clamp(value, lo, std::max(lo, hi));
    if (clamped != value) {
        withinRange = false;
    }
    value = clamped;
}

// The values start uninitialised, so the caller has to set every index below count.
template <typename ArrayType> vtkSmartPointer<ArrayType> zoneNewPointArray(const char* name, vtkIdType count)
{
    auto array = vtkSmartPointer<ArrayType>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(count);
    return array;
}

// The point data holds its own reference, so the array outlives the caller's smart pointer. A raw
// pointer to a replaced array of the same name may dangle afterwards.
void zoneReplaceArray(vtkPolyData* target, vtkDataArray* array)
{
    target->GetPointData()->RemoveArray(array->GetName());
    target->GetPointData()->AddArray(array);
}

} // namespace

ZoneClearanceParams sanitizeZoneClearanceParams(const ZoneClearanceParams& in)
{
    ZoneClearanceParams out = in;
    // Reset first, so the flag describes this check and not whatever the input carried.
    out.withinRange = true;
    zoneClampInto(out.activeMinMm, 0.5, 5.0, out.withinRange);
    // Each lower bound is the value clamped just before, which keeps the bands ordered. With
    // activeMinMm 3.0 and activeMaxMm 2.5, the latter becomes 3.0 and the flag turns false.
    zoneClampInto(out.activeMaxMm, out.activeMinMm, 6.0, out.withinRange);
    zoneClampInto(out.passiveMinMm, out.activeMaxMm, 15.0, out.withinRange);
    zoneClampInto(out.passiveMaxMm, out.passiveMinMm, 20.0, out.withinRange);
    zoneClampInto(out.smoothingSigmaMm, 2.0, 20.0, out.withinRange);
    return out;
}

bool classifyHelmetZones(vtkPolyData* target, const HelmetZoneFrame& frame, const ZoneClassifyThresholds& thresholds)
{
    if (!target || target->GetNumberOfPoints() == 0) {
        return false;
    }
    const vtkIdType count = target->GetNumberOfPoints();
    std::vector<double> azimuth(static_cast<std::size_t>(count));
    std::vector<double> height(static_cast<std::size_t>(count));
    std::vector<double> positiveHeights;
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        target->GetPoint(i, p);
        double a = 0.0;
        double b = 0.0;
        double h = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = p[k] - frame.origin[static_cast<std::size_t>(k)];
            a += d * frame.lateralAxis[static_cast<std::size_t>(k)];
            b += d * frame.frontAxis[static_cast<std::size_t>(k)];
            h += d * frame.upAxis[static_cast<std::size_t>(k)];
        }
        // The lateral part comes first, so a point straight ahead has azimuth 0 and one straight
        // along the lateral axis has 90.
        azimuth[static_cast<std::size_t>(i)] = std::atan2(a, b) * kZoneDegreesPerRadian;
        height[static_cast<std::size_t>(i)] = h;
        if (h > 0.0) {
            positiveHeights.push_back(h);
        }
    }
    // A high quantile instead of the maximum keeps a few stray high points from shifting the
    // low-side limit. Without positive heights the value has no effect, because every point then
    // takes the first branch below.
    const double topHeight = geometry::head::quantile(std::move(positiveHeights), 0.99);

    auto zones = zoneNewPointArray<vtkUnsignedCharArray>("helmetZoneId", count);
    for (vtkIdType i = 0; i < count; ++i) {
        const double az = azimuth[static_cast<std::size_t>(i)];
        const double h = height[static_cast<std::size_t>(i)];
        HelmetZoneId zone = kZoneNone;
        // The order of the tests matters: front and back are decided by angle alone, and height
        // splits only what is left. With thresholds 60, 50 and 0.35, azimuth 100 is a side point;
        // at a top height of 120 mm it counts as low side below 42 mm.
        if (h <= 0.0) {
            zone = kZoneNone;
        } else if (std::abs(az) <= thresholds.frontHalfAngleDeg) {
            zone = kZoneFront;
        } else if (std::abs(az) >= 180.0 - thresholds.backHalfAngleDeg) {
            zone = kZoneBack;
        } else if (h < thresholds.lowSideFraction * topHeight) {
            zone = az > 0.0 ? kZoneLowSidePositive : kZoneLowSideNegative;
        } else {
            zone = az > 0.0 ? kZoneUpperSidePositive : kZoneUpperSideNegative;
        }
        zones->SetValue(i, zone);
    }
    zoneReplaceArray(target, zones);
    return true;
}

bool computeGrowthMm(vtkPolyData* target, vtkPolyData* scan)
{
    if (!target || !scan || target->GetNumberOfPoints() == 0 || scan->GetNumberOfPoints() == 0) {
        return false;
    }
    const std::vector<double> distances = outwardSignedDistances(target, scan);
    const vtkIdType count = target->GetNumberOfPoints();
    auto growth = zoneNewPointArray<vtkFloatArray>("helmetGrowthMm", count);
    for (vtkIdType i = 0; i < count; ++i) {
        // Stored as float because applyHelmetZones accepts only a vtkFloatArray here. Negative
        // distances are kept as they are.
        growth->SetValue(i, static_cast<float>(distances[static_cast<std::size_t>(i)]));
    }
    zoneReplaceArray(target, growth);
    return true;
}

bool applyHelmetZones(vtkPolyData* target, const ZoneClearanceParams& params)
{
    if (!target) {
        return false;
    }
    auto* zones = vtkUnsignedCharArray::SafeDownCast(target->GetPointData()->GetArray("helmetZoneId"));
    auto* growth = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetGrowthMm"));
    if (!zones || !growth) {
        return false;
    }
    const vtkIdType count = target->GetNumberOfPoints();
    if (zones->GetNumberOfTuples() < count || growth->GetNumberOfTuples() < count) {
        return false;
    }
    auto clearance = zoneNewPointArray<vtkFloatArray>("helmetClearanceMm", count);
    auto types = zoneNewPointArray<vtkUnsignedCharArray>("helmetZoneType", count);
    // The floor avoids a division by zero. A ramp whose end is not above its start becomes
    // practically a step at growthRampStartMm.
    const double rampLength = std::max(params.growthRampEndMm - params.growthRampStartMm, 1e-6);
    const double holdingClearance = 0.5 * (params.activeMinMm + params.activeMaxMm);
    for (vtkIdType i = 0; i < count; ++i) {
        if (zones->GetValue(i) == kZoneNone) {
            clearance->SetValue(i, static_cast<float>(params.passiveMaxMm));
            types->SetValue(i, kZoneTypeNone);
            continue;
        }
        const double g = std::max(static_cast<double>(growth->GetValue(i)), 0.0);
        const double t = std::clamp((g - params.growthRampStartMm) / rampLength, 0.0, 1.0);
        // Smoothstep falling from 1 at the ramp start to 0 at its end, with no kink at either.
        // With the default bands, growth 2.5 gives t 0.5 and weight 0.5; the gap is 3.5, the
        // holding clearance 2.0, and the result 2.75 is a transition point.
        const double holdingWeight = 1.0 - t * t * (3.0 - 2.0 * t);
        double gap = params.passiveMinMm - g;
        // Large growth would push the gap towards zero or below: at growth 5.0 the default bands
        // leave 1.0, which is raised to 1.5.
        if (gap < params.activeMinMm) {
            gap = params.activeMinMm;
        }
        if (gap > params.passiveMaxMm) {
            gap = params.passiveMaxMm;
        }
        clearance->SetValue(i, static_cast<float>((1.0 - holdingWeight) * gap + holdingWeight * holdingClearance));
        types->SetValue(i, holdingWeight >= 2.0 / 3.0   ? kZoneTypeHolding
                           : holdingWeight <= 1.0 / 3.0 ? kZoneTypeGrowth
                                                        : kZoneTypeTransition);
    }
    zoneReplaceArray(target, clearance);
    zoneReplaceArray(target, types);
    return true;
}

void computeClearanceMm(vtkPolyData* target, const ZoneClearanceParams& params)
{
    if (!target) {
        return;
    }
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    if (!clearance || clearance->GetNumberOfTuples() == 0) {
        return;
    }
    geom::ScalarFieldSmoothParams smoothing;
    smoothing.sigmaMm = params.smoothingSigmaMm;
    smoothing.lambda = 0.8;
    smoothing.maxIterations = 512;
    // Works on the attached array, so a second call smooths the already smoothed values; run
    // applyHelmetZones again to start afresh. The zone types are not recomputed and still reflect
    // the weights before smoothing.
    geom::smoothPointScalarField(target, clearance, smoothing);
    for (vtkIdType i = 0; i < clearance->GetNumberOfTuples(); ++i) {
        const float v = clearance->GetValue(i);
        if (v < params.activeMinMm) {
            clearance->SetValue(i, static_cast<float>(params.activeMinMm));
        } else if (v > params.passiveMaxMm) {
            clearance->SetValue(i, static_cast<float>(params.passiveMaxMm));
        }
    }
    // SetValue does not touch the modification time, so VTK consumers would otherwise keep using
    // stale values.
    clearance->Modified();
}

} // namespace fendral::tools::helmet
