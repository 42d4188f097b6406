#pragma once

// The cranial step of the helmet design: its requests (from the cross-section panel, through
// the tool wiring) and the slice handler's answers. Lengths are millimetres in the mesh's
// coordinates. The slice state the input router follows is viewport::HsdSliceStateEvent.

#include "tools/shellfeatures/cranial/CranialSectionContours.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fendral::tools::shellfeatures {

// True when the cranial step becomes active, false when it is left.
struct HsdCranialStepActiveChangedEvent {
    bool active = false;
};

// Take the working mesh as it is now as the "before" shape of the symmetry view.
struct HsdSymmetryRecaptureRequestedEvent { };

// Cutting planes of the cranial step (their states go to the input router as
// viewport::HsdCranialCuttingStatesEvent). Indices count from 0 in the order of adding.
struct HsdCranialAddCuttingPlaneEvent { };

struct HsdCranialRemoveCuttingPlaneEvent {
    std::int32_t index = 0;
};

// Tilt from +z and azimuth about z from +x, in degrees.
struct HsdCranialSetCuttingAngleEvent {
    std::int32_t index = 0;
    double tiltDeg = 0.0;
    double azimuthDeg = 0.0;
};

// The starting angles of a plane just added.
struct HsdCranialCuttingAngleReadyEvent {
    std::int32_t index = 0;
    double tiltDeg = 0.0;
    double azimuthDeg = 0.0;
};

// Once per activation: the head's extent.
struct HsdHeadMetricsEvent {
    double heightMm = 0.0; // highest minus lowest slice height
    double widthMm = 0.0; // x extent
    double depthMm = 0.0; // y extent
};

// The preparation of the cranial step. done with ok: ready; done without ok: failed with
// textKey as the reason; not done: running at percent with textKey as the step.
struct HsdCranialPrepProgressEvent {
    std::int32_t percent = 0; // 0..100
    bool done = false;
    bool ok = true;
    std::string textKey;
};

// The head measurement of a preparation; the numbers are stale or 0 unless valid.
struct HsdCranialClassificationReadyEvent {
    double cvaiPercent = 0.0;
    double cephalicIndex = 0.0;
    double reserved = 0.0;
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    bool valid = false;
};


// One section view: 0 the plane normal to x (points (y, z)), 1 normal to y (points (x, z)),
// 2 the transverse slice (points (x, y)), 3 + i cutting plane i. Contours by ascending key.
struct HsdSectionContourReadyEvent {
    std::int32_t viewIndex = 0;
    std::vector<SectionContour> contours;
};

} // namespace fendral::tools::shellfeatures
