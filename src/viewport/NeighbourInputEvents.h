#pragma once

// Events that the input router and the interaction layer receive from tools whose own
// event headers do not exist yet. Each is owned by its publisher and moves to that
// publisher's events header when the publisher is built.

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
