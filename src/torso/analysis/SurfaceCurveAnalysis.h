#pragma once

#include "torso/analysis/TorsoLandmarkEstimate.h"

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::scoliosis {

// Spine curves measured on the surface: coronal curves between the levels where the
// spine's frontal tilt turns (surface Cobb), sagittal kyphosis and lordosis, balance, and
// the angle of trunk rotation (ATR) of horizontal slices, as a scoliometer would read it.
// Pure functions over the estimated landmarks and the aligned surface.

struct SpinalCurve {
    double cobb = 0;
    int upper = 0;
    int lower = 0;
    int apex = 0;
    bool convexRight = true;
    bool structural = false; // cobb >= 25
    std::uint8_t region = 1; // 0 proximal thoracic, 1 main thoracic, 2 thoracolumbar/lumbar
    std::uint8_t source = 0; // 0 none, 1 surface, 2 radiograph
    double surfaceCobb = 0;
    bool endsKnown = true; // false for a radiograph curve entered without its end vertebrae
};

struct AtrSample {
    double z = 0;
    int level = 0;
    double atrDeg = 0; // positive when the right side is prominent
};

struct AtrResult {
    double atrDeg = 0;
    double humpHeightMm = 0;
    bool rightProminent = true;
    double z = 0;
    bool valid = false;
};

struct CurveAnalysis {
    SpinalCurve pt{0, 1, 5, 3, true, false, 0, 0, 0};
    SpinalCurve mt{0, 5, 11, 8, true, false, 1, 0, 0};
    SpinalCurve tl{0, 11, 16, 14, true, false, 2, 0, 0};
    std::vector<SpinalCurve> curves; // from the top down
    std::vector<AtrSample> atrProfile;
    double kyphosisDeg = 0;
    double lordosisDeg = 0;
    double coronalBalanceMm = 0;
    double svaMm = 0;
    double atrDeg = 0;
    double ribHumpMm = 0;
    std::uint8_t lenkeType = 1;
    std::uint8_t lumbarModifier = 0;
    std::uint8_t sagittalModifier = 1; // 0 "-", 1 "N", 2 "+"
    std::uint8_t rigoClass = 0;
    bool ptStructural = false;
    bool radiographApplied = false;
    bool valid = false;
};

enum class SpineComponent { frontal, sagittal };

// C7, T1..T12, L1..L5, sacrum; empty unless the estimate holds 12 thoracic and 5 lumbar points.
std::vector<Vec3> spinePolyline(const TorsoLandmarks& torso);
std::vector<Vec3> smoothSpine(const std::vector<Vec3>& points);
double tiltAngle(const std::vector<Vec3>& points, int i, SpineComponent component);
double sagittalAngleBetween(const std::vector<Vec3>& smoothed, int a, int b);
std::vector<int> turningPoints(const std::vector<double>& values, double minDelta);
std::vector<SpinalCurve> detectCurves(const std::vector<Vec3>& points, double minCobb);
std::uint8_t sagittalModifierOf(double kyphosisDeg);
CurveAnalysis analyseCurves(const TorsoLandmarks& torso);

struct TorsoSlices {
    std::vector<std::vector<Vec3>> slices;
    std::vector<double> heights;
    std::vector<double> midlines; // the spine's x at each height (the slice's mean x without a spine)
};
// Slices of +-3 mm every step (15 below 2) between 12 % and 88 % of the sacrum-C7 height. With
// a spine, each slice's points are carried to its height along the spine's lean there (its
// slope over 20 mm), so the band of a leaning trunk reads as the trunk's section.
TorsoSlices torsoSlices(vtkPolyData* mesh, const TorsoLandmarks& torso, double step);
// The same over a height index already built from the mesh (4 mm bins).
TorsoSlices torsoSlices(const SliceIndex& index, const TorsoLandmarks& torso, double step);
// The scoliometer on one slice, across the spine near midlineX (the estimated spine line;
// where the slice shows the spine's groove or ridge within 5 mm of it, across that): the back
// points 15 to 100 mm to either side behind the slice's mean y are the back it rests on. atrDeg is the angle of
// the line that touches the back from behind on both sides (the edge of their posterior hull
// spanning the spine); humpHeightMm is how far the prominent side stands behind the other at
// the same distance from the spine (5 mm bins from 15 to 90 mm), at the distance where that
// is largest. Not valid with 9 points or fewer, or without back points on both sides.
AtrResult sliceAtr(const std::vector<Vec3>& slice, double z, double midlineX);
// The same about the slice's mean x.
AtrResult sliceAtr(const std::vector<Vec3>& slice, double z);
AtrResult maxAtr(const TorsoSlices& slices);
std::vector<AtrSample> atrProfile(vtkPolyData* mesh, const TorsoLandmarks& torso);
std::uint8_t lumbarModifier(double lateralOffset, double pelvisWidth);

} // namespace fendral::scoliosis
