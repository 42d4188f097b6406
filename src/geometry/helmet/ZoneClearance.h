#pragma once

// The planned foam gap between the helmet target and the liner, as per-point arrays on the
// target: the head zone of each point ("helmetZoneId"), how far it lies outside the head scan
// ("helmetGrowthMm"), the clearance that follows ("helmetClearanceMm") and whether the point
// is held, left room to grow or in between ("helmetZoneType"). Each function writes its
// arrays onto the target's point data, replacing arrays of the same names, and runs on the
// calling thread; the growth distances and the clearance smoothing spread over vtkSMPTools
// threads, with the same result on any thread count.

#include "geometry/helmet/HelmetZoneFrame.h"

#include <cstdint>

class vtkPolyData;

namespace fendral::tools::helmet {

enum HelmetZoneId : std::uint8_t {
    kZoneFront = 0,
    kZoneUpperSideNegative = 1,
    kZoneUpperSidePositive = 2,
    kZoneBack = 3,
    kZoneLowSideNegative = 4,
    kZoneLowSidePositive = 5,
    kZoneNone = 255,
};

enum HelmetZoneType : std::uint8_t {
    kZoneTypeHolding = 0,
    kZoneTypeGrowth = 1,
    kZoneTypeTransition = 2,
    kZoneTypeNone = 255,
};

// Clearance bands in millimetres.
struct ZoneClearanceParams {
    double activeMinMm = 1.5; // 0.5 .. 5.0
    double activeMaxMm = 2.5; // activeMinMm .. 6.0
    double passiveMinMm = 6.0; // activeMaxMm .. 15.0: growth plus foam gap aimed at
    double passiveMaxMm = 8.0; // passiveMinMm .. 20.0; also the clearance of unzoned points
    double extraMm = 4.0; // carried, not read here
    double smoothingSigmaMm = 8.0; // 2.0 .. 20.0
    double zoneBandFactor = 0.5; // carried, not read here
    double growthRampStartMm = 1.0; // growth up to which a point is fully held
    double growthRampEndMm = 4.0; // growth from which a point is fully in the growth band
    bool withinRange = true;
};

struct ZoneClassifyThresholds {
    double frontHalfAngleDeg = 60.0;
    double backHalfAngleDeg = 50.0;
    double lowSideFraction = 0.35;
};

// A copy with each band value clamped into its range in the order activeMin, activeMax,
// passiveMin, passiveMax, sigma (each lower bound being the clamped value before it);
// withinRange false when any clamp changed a value. Callers refuse out-of-range bands rather
// than compute with the clamped ones.
ZoneClearanceParams sanitizeZoneClearanceParams(const ZoneClearanceParams& in);

// Labels every target point by its azimuth around the up axis (0 deg along the front axis,
// positive towards the lateral axis) and its height above the origin relative to the 0.99
// quantile of the positive heights. False, nothing written, without target points.
bool classifyHelmetZones(vtkPolyData* target, const HelmetZoneFrame& frame, const ZoneClassifyThresholds& thresholds);

// Signed distance of every target point to the scan (positive outside, whichever way the
// scan is wound). False when either is missing or has no points.
bool computeGrowthMm(vtkPolyData* target, vtkPolyData* scan);

// Clearance and zone type from growth and zone: held points get the middle of the holding
// band, growing points the room they still lack to the passive gap, in a smooth ramp between.
// False when the target lacks an unsigned char "helmetZoneId" or a float "helmetGrowthMm".
bool applyHelmetZones(vtkPolyData* target, const ZoneClearanceParams& params);

// Smooths "helmetClearanceMm" over the surface (sigma smoothingSigmaMm, lambda 0.8, at most
// 512 steps) and clamps it to [activeMinMm, passiveMaxMm]. Does nothing without a non-empty
// float "helmetClearanceMm".
void computeClearanceMm(vtkPolyData* target, const ZoneClearanceParams& params);

} // namespace fendral::tools::helmet
