#pragma once

// What the trim-line handler, the product strategies and their geometry share: the strategy
// interface, its result and status keys, and the parameter records the crop page fills.

#include "core/geometry/Vec3.h"

#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::trimlines {

// Translation keys a strategy's handler publishes at fixed moments.
struct TrimLineStatusKeys {
    std::string cleared; // the line was cleared
    std::string off; // the line was toggled off
    std::string needReference; // generate was asked for with too few reference points
    std::string pickReference; // reference picking started
    std::string referenceSet; // a reference point was picked
};

struct TrimLineResult {
    std::vector<core::Vec3> points; // closed line in order, world mm, first point not repeated
    bool ok = false;
    std::string status; // translation key of the outcome
    bool hasCircle = false;
    core::Vec3 circleCentre{};
    core::Vec3 circleNormal{}; // unit axis; the record carries no radius
    // true: on success the handler publishes status; false: it names the ready state by the
    // surface the line was made on.
    bool useStatus = false;
};

// A product's trim line. The handler owns one at a time and calls it on the GUI thread;
// failures come back as ok false with a status key, never as exceptions.
class ITrimLineStrategy {
public:
    virtual ~ITrimLineStrategy() = default;
    // Reference points the handler must hold before generate may run.
    virtual int requiredReferenceCount() const = 0;
    // Value i of the crop page's list sets the field of index i; a shorter list leaves the
    // remaining fields alone, extra values are ignored.
    virtual void setParameters(const std::vector<double>& values) = 0;
    // Resets out, then fills it from the surface and the reference points.
    virtual void generate(TrimLineResult& out, vtkPolyData* surface,
                          const std::vector<core::Vec3>& referencePoints) = 0;
    virtual const TrimLineStatusKeys& statusKeys() const = 0;
};

// Helmet line settings; lengths in mm, angles in degrees. Index: place in the page's list.
struct TrimParams {
    double earDip = 32.0; // 0, clamped to 26..60
    double earNotchWidth = 26.0; // 1, clamped to 18..40
    double wallSteepness = 9.0; // 2
    double frontTab = 28.0; // 8
    double frontTabWidth = 12.0; // 9
    double foreheadRise = 20.0; // 3, clamped to 12..45
    double foreheadWidth = 40.0; // 4
    double napeRise = 10.0; // 5, clamped to -20..35
    double angleStep = 1.5; // fixed
    double rayLengthFactor = 2.0; // fixed
    bool snapToSurface = true; // set again by every change
    int smoothing = 8; // 6, truncated toward zero
    double roundness = 0.2; // 7
};

// Leg line settings; no value is clamped.
struct LegTrimParams {
    double upOffset = 15.0; // 0, percent of the mesh height
    double front = 0.0; // 1, mm relative to the base height
    double side = 44.0; // 2
    double back = -38.0; // 3
    double backDip = 15.0; // 4
    int smoothing = 6; // 5, truncated toward zero
    int sampleCount = 12; // fixed
};

// Insole outline settings.
struct InsoleOutlineParams {
    int lengthMode = 2; // 0: 3/4, 1: sulcus, 2: full; rounded half away from zero, clamped 0..2
    double allowance = -2.0; // 1, mm
    double setback = 5.0; // 2, mm
    double sulcusForward = 15.0; // 3, mm
    double footprintHeight = 30.0; // 5, mm; values not above 1 become 1
    int controlPoints = 24; // 4, rounded, clamped to 8..96
    bool shapeToes = true; // fixed
};

// Head landmarks of the helmet line, world mm; a point whose flag is false is undefined.
struct TrimLandmarks {
    core::Vec3 leftEar{};
    bool hasLeftEar = false;
    core::Vec3 rightEar{};
    bool hasRightEar = false;
    core::Vec3 front{};
    bool hasFront = false;
    core::Vec3 back{};
    bool hasBack = false;
};

// The crop page's values applied to the records (index i to the field of index i).
void applyTrimParams(TrimParams& params, const std::vector<double>& values);
void applyLegTrimParams(LegTrimParams& params, const std::vector<double>& values);
void applyInsoleOutlineParams(InsoleOutlineParams& params, const std::vector<double>& values);

} // namespace fendral::geometry::trimlines
