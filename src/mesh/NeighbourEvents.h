#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fendral::mesh {

class Attachment;

// Events that the mesh model, the mesh file store and quick save receive from subsystems
// whose own event headers do not exist yet. Each is owned by its publisher and moves to
// that publisher's events header when the publisher is built.

// Workspace framework: the workspace moved to another step (no fields are read).
struct workspaceStepChangedEvent { };

// Workspace window: Ctrl+S (saveAs false) or Ctrl+Shift+S (saveAs true).
struct MeshQuickSaveRequestedEvent {
    bool saveAs = false;
};

// Session controller: an undo or redo happened.
struct UndoRedoPerformedEvent { };

// Smoothing requests of the mesh editing operations and the tool wiring.
struct SmoothingRequestedEvent {
    std::int32_t iterations = 0;
    double factor = 0.0;
    // -1 when the parameter mode is used.
    std::int32_t level = -1;
};

struct SmoothingRequestedWithoutCommandEvent {
    std::int32_t iterations = 0;
    double factor = 0.0;
};

// Angle measurement tool: a finished measurement (angles in degrees) and its clearing.
struct AngleMeasureCalculatedEvent {
    std::optional<double> angle3d;
    std::optional<double> angleXY;
    std::optional<double> angleYZ;
    std::optional<double> angleXZ;
    double pointA[3] = {0.0, 0.0, 0.0};
    double vertex[3] = {0.0, 0.0, 0.0};
    double pointC[3] = {0.0, 0.0, 0.0};
};

struct AngleMeasureClearedEvent { };

struct AngleMeasureVisualizationToggleEvent {
    bool visible = true;
};

// A plane row of the angle card is hovered ("XY", "YZ" or "XZ").
struct AngleMeasurePlaneHoverEvent {
    std::string plane;
    bool hovered = false;
};

// Crop tool: insert a spline marker at a surface point.
struct MarkerInsertOnSplineRequestedEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double markerRadius = 4.0;
};

// Ring tool: new constriction percentage for the current ring.
struct RingConstrictionValueChangedEvent {
    double value = 0.0;
};

// Ring label builders: hang the attachment on ring ringId (ownerRingId is the same id).
struct RingAttachmentRequestedEvent {
    std::int32_t ringId = 0;
    std::int32_t ownerRingId = 0;
    std::shared_ptr<Attachment> attachment;
};

// Backend services.

// The patient now open; empty when none.
struct CurrentPatientChangedEvent {
    std::string patientId;
};

} // namespace fendral::mesh
