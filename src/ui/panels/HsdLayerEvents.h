#pragma once

// Design layers of the helmet workspace: the layer list's requests and the announcement that
// layer geometry changed. Layer 1 is the working mesh; layer n > 1 is the mesh "hsd_layer_<n>".

#include <cstdint>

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

// Layer geometry changed (published by the layer manager and the symmetry handler).
struct HsdLayersChangedEvent { };

} // namespace fendral::ui
