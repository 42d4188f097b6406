#pragma once

#include "geometry/volume/VolumeSolid.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The wall-thickness (volume) step on the workspace bus: the volume page's binder publishes
// its value changes and the apply request, which carries the page's whole parameter record,
// so the handler always builds with what the page shows; the volume handler answers with
// started, progress and finished.

namespace fendral::tools {

namespace volume {

// Uniform wall thickness, millimetres.
struct VolumeWallThicknessChangedEvent {
    double value = 3.0;
};

// Rim shape of the closed edge (0 flat, larger rounder).
struct VolumeRimBulgeChangedEvent {
    double value = 0.55;
};

// Number of segments across the rounded rim.
struct VolumeRimResolutionChangedEvent {
    std::int32_t value = 32;
};

// Build the wall with the page's parameters: the thickness or its gradient from the open
// edges, the rim and the finishing passes. The handler keeps its product's own mode
// (helmetMode) whatever the record says.
struct VolumeApplyRequestedEvent {
    geometry::volume::VolumeSolidParams params;
};

// Stop the running build (the page's Cancel); nothing happens when none runs.
struct VolumeCancelRequestedEvent { };

// Answers of the volume handler.
struct VolumeApplyStartedEvent { };

// percent 0..100; text already translated.
struct VolumeApplyProgressEvent {
    std::int32_t percent = 0;
    QString text;
};

// message already translated: what was built, or why nothing was. success: a solid replaced the
// working surface. wallFaults: what that solid fails of a sound solid (open or non-manifold
// edges, wrong winding, inward pieces, crossing triangles, a wall thinner than built), one
// translated line each; a solid with faults was built but its step's work is not done.
struct VolumeApplyFinishedEvent {
    bool success = false;
    QString message;
    QStringList wallFaults;

    bool soundSolid() const { return success && wallFaults.isEmpty(); }
};

} // namespace volume

} // namespace fendral::tools
