#pragma once

// Design layers of the helmet workspace: the layer list's requests and the announcement that
// layer geometry changed. Layer 1 is the working mesh; layer n > 1 is the mesh "hsd_layer_<n>".

#include <cstdint>
#include <string>

namespace fendral::ui {

// The layer list has already made the new layer active.
struct HsdLayerDuplicatedEvent {
    std::int32_t sourceLayerId = 0;
    std::int32_t newLayerId = 0;
};

struct HsdLayerMirrorRequestedEvent {
    std::int32_t layerId = 0;
    std::int32_t axis = 0; // 0 x, 1 y, 2 z
};

struct HsdLayerRotateRequestedEvent {
    std::int32_t layerId = 0;
    std::int32_t axis = 0; // 0 x, 1 y, 2 z
    double angleDeg = 0.0;
};

struct HsdLayerScaleRequestedEvent {
    std::int32_t layerId = 0;
    double factor = 1.0;
};

// Never sent for layer 1.
struct HsdLayerDeleteRequestedEvent {
    std::int32_t layerId = 0;
};

struct HsdLayerVisibilityChangedEvent {
    std::int32_t layerId = 0;
    bool visible = true;
};

struct HsdLayerActiveChangedEvent {
    std::int32_t layerId = 0;
};

// The symmetry view on or off.
struct HsdSymmetryToggleRequestedEvent {
    bool enabled = false;
};

// The symmetry view's buttons: record the sanded shape in the history, throw uncommitted
// strokes away, fill the upper head automatically.
struct HsdSymmetryCommitRequestedEvent { };
struct HsdSymmetryResetRequestedEvent { };
struct HsdSymmetryAutoFillRequestedEvent { };

// The shape sliders of the cranial cross-section panel: weights of the predicted symmetric head.
struct HsdCranialShapeParamsEvent {
    double sym = 1.0;
    double ratio = 0.0;
    double local = 0.0;
};

// The sanded shape could not be recorded; the strokes stay uncommitted. textKey says why.
struct HsdSymmetryCommitRefusedEvent {
    std::string textKey;
};

// Layer geometry changed (published by the layer manager and the symmetry handler).
struct HsdLayersChangedEvent { };

} // namespace fendral::ui
