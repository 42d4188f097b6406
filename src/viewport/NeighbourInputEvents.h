#pragma once

#include <vector>

// Events that the input router and the interaction layer receive from tools whose own
// event headers do not exist yet. Each is owned by its publisher and moves to that
// publisher's events header when the publisher is built.

namespace fendral::viewport {

// Crop tool: true while it drags a spline segment.
struct CropSegmentDragStateChangedEvent {
    bool dragging = false;
};

// Finger rotation selection tool: lasso edit mode and add-joint mode switched.
struct FingerRotationLassoEditModeChangedEvent {
    bool enabled = false;
};

struct FingerRotationAddJointModeChangedEvent {
    bool enabled = false;
    int targetId = -1;
};

// Leg edge tool, during the router's press delivery: the press grabbed a handle.
struct LegEdgeHandleGrabbedEvent {
    bool grabbed = false;
};

// Tool switches of the measurement panels and the finger rotation panel.
struct AngleMeasurementToolToggleRequestedEvent {
    bool enabled = false;
};

struct DistanceMeasurementToolToggleRequestedEvent {
    bool enabled = false;
};

struct PerimeterMeasurementToolToggleRequestedEvent {
    bool enabled = false;
};

struct VolumeMeasurementToolToggleRequestedEvent {
    bool enabled = false;
};

struct FingerRotationSelectionToggleRequestedEvent {
    bool enabled = false;
};

struct FingerRotationActivateRequestedEvent {
    bool enabled = false;
};

// Any tool: add a spline marker at this world position (millimetres).
struct MarkerAddRequestedEvent {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Helmet slice tool: the slice and its two section handles (millimetres, mesh coordinates).
struct HsdSliceStateEvent {
    double height = 0.0;
    double minHeight = 0.0;
    double maxHeight = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
    double xValue = 0.0;
    double xMin = 0.0;
    double xMax = 0.0;
    double yValue = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
};

// Helmet cranial cutting: the current cutting planes.
struct HsdCuttingPlane {
    int id = 0;
    double origin[3] = {0.0, 0.0, 0.0};
    double normal[3] = {0.0, 0.0, 1.0};
    double colour[3] = {0.0, 0.0, 0.0}; // of its line, so the panel's list can show it
};

struct HsdCranialCuttingStatesEvent {
    std::vector<HsdCuttingPlane> planes;
};

// Tool wiring: a section handle of the helmet slice moved (0 the x-handle, 1 the y-handle).
struct HsdSlicePlaneMovedEvent {
    int handle = 0;
    double value = 0.0;
};

} // namespace fendral::viewport
