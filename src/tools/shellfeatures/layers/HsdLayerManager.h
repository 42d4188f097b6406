#pragma once

#include "core/events/BusSubscriptions.h"

#include <cstdint>
#include <functional>
#include <string>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools::shellfeatures {

// What the layer manager works with: plain pointers that outlive it. Without the bus nothing
// is heard or published; without the mesh model there are no layers; without the scene
// nothing is shown or rendered.
struct HsdLayerManagerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* view = nullptr;
};

// The meshes behind the helmet design's layer list. Layer 1 is the working mesh "default",
// which the manager copies but never changes or removes; layer n != 1 is the mesh
// "hsd_layer_<n>" of the mesh model. The list itself (names, ids, which layer is active)
// lives in the layers panel; the manager carries out its requests on the bus: copy a layer
// under a new id (shown hidden), mirror, turn or scale a layer about its bounds centre,
// remove it, show or hide it. Every change of layer geometry is announced with
// HsdLayersChangedEvent. Layer edits are not undoable and do not enter the history.
// GUI thread only; the transforms run synchronously over the whole layer.
class HsdLayerManager {
public:
    explicit HsdLayerManager(HsdLayerManagerDeps deps);
    HsdLayerManager(const HsdLayerManager&) = delete;
    HsdLayerManager& operator=(const HsdLayerManager&) = delete;

    // Subscribes once for the workspace; later calls do nothing.
    void subscribeToEvents();

    static std::string meshNameForLayer(std::int32_t layerId);
    // The layer's mesh, or null when it has none (always null for layer 1).
    mesh::Mesh* layerMesh(std::int32_t layerId) const;

    // Copies the source layer (the working mesh when the source has no mesh) under the new
    // id, replacing any mesh of that name. The copy is in the scene but hidden. Nothing when
    // neither mesh exists or the new id is 1.
    void duplicateLayer(std::int32_t sourceLayerId, std::int32_t newLayerId);
    // Nothing for a layer without mesh or polydata; otherwise the layer's own polydata object
    // takes the transformed surface.
    void mirrorLayer(std::int32_t layerId, std::int32_t axis);
    void rotateLayer(std::int32_t layerId, std::int32_t axis, double degrees);
    void scaleLayer(std::int32_t layerId, double factor);
    // Removes the layer's mesh and its actor; layer 1 is ignored. Announced even when the
    // layer had no mesh, so the panel's list and the sections agree again.
    void deleteLayer(std::int32_t layerId);
    // Shows or hides the layer's actor; not a geometry change, so nothing is announced.
    void setLayerVisible(std::int32_t layerId, bool visible);

    std::int32_t activeLayer() const { return activeLayer_; }

private:
    template <typename Transform> void transformLayer(std::int32_t layerId, Transform transform);
    void render();
    void announceLayersChanged();

    HsdLayerManagerDeps deps_;
    bool subscribed_ = false;
    std::int32_t activeLayer_ = 1;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
