#include "tools/shellfeatures/layers/HsdLayerManager.h"

#include "core/events/EventBus.h"
#include "geometry/shellfeatures/LayerTransforms.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "ui/panels/HsdLayerEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <functional>
#include <utility>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

constexpr std::int32_t kLayerOfWorkingMesh = 1;
constexpr const char* kLayerWorkingMeshName = "default";

} // namespace

HsdLayerManager::HsdLayerManager(HsdLayerManagerDeps deps)
    : deps_(deps)
{ }

void HsdLayerManager::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.listen<ui::HsdLayerDuplicatedEvent>(
        deps_.bus, [this](ui::HsdLayerDuplicatedEvent& e) { duplicateLayer(e.sourceLayerId, e.newLayerId); });
    subscriptions_.listen<ui::HsdLayerMirrorRequestedEvent>(
        deps_.bus, [this](ui::HsdLayerMirrorRequestedEvent& e) { mirrorLayer(e.layerId, e.axis); });
    subscriptions_.listen<ui::HsdLayerRotateRequestedEvent>(
        deps_.bus, [this](ui::HsdLayerRotateRequestedEvent& e) { rotateLayer(e.layerId, e.axis, e.angleDeg); });
    subscriptions_.listen<ui::HsdLayerScaleRequestedEvent>(
        deps_.bus, [this](ui::HsdLayerScaleRequestedEvent& e) { scaleLayer(e.layerId, e.factor); });
    subscriptions_.listen<ui::HsdLayerDeleteRequestedEvent>(
        deps_.bus, [this](ui::HsdLayerDeleteRequestedEvent& e) { deleteLayer(e.layerId); });
    subscriptions_.listen<ui::HsdLayerVisibilityChangedEvent>(
        deps_.bus, [this](ui::HsdLayerVisibilityChangedEvent& e) { setLayerVisible(e.layerId, e.visible); });
    subscriptions_.listen<ui::HsdLayerActiveChangedEvent>(
        deps_.bus, [this](ui::HsdLayerActiveChangedEvent& e) { activeLayer_ = e.layerId; });
}

std::string HsdLayerManager::meshNameForLayer(std::int32_t layerId)
{
    return "hsd_layer_" + std::to_string(layerId);
}

mesh::Mesh* HsdLayerManager::layerMesh(std::int32_t layerId) const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (!meshes || layerId == kLayerOfWorkingMesh) {
        return nullptr;
    }
    return meshes->getMesh(meshNameForLayer(layerId));
}

void HsdLayerManager::duplicateLayer(std::int32_t sourceLayerId, std::int32_t newLayerId)
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    // Storing under layer 1's id would put a second working mesh beside "default".
    if (!meshes || newLayerId == kLayerOfWorkingMesh) {
        return;
    }
    mesh::Mesh* source = layerMesh(sourceLayerId);
    if (!source) {
        source = meshes->getMesh(kLayerWorkingMeshName);
    }
    if (!source) {
        return;
    }
    const std::string name = meshNameForLayer(newLayerId);
    // The mesh this copy replaces leaves the scene with it (setMesh copies before replacing,
    // so the source may be that mesh).
    if (mesh::Mesh* replaced = meshes->getMesh(name); replaced && deps_.view) {
        deps_.view->removeProp(replaced->actor);
    }
    meshes->setMesh(name, *source);
    mesh::Mesh* stored = meshes->getMesh(name);
    if (stored && stored->actor && deps_.view) {
        deps_.view->addProp(stored->actor);
        stored->actor->VisibilityOff();
    }
    activeLayer_ = newLayerId;
    render();
    announceLayersChanged();
}

template <typename Transform> void HsdLayerManager::transformLayer(std::int32_t layerId, Transform transform)
{
    mesh::Mesh* layer = layerMesh(layerId);
    if (!layer || !layer->polyData) {
        return;
    }
    const vtkSmartPointer<vtkPolyData> result = transform(layer->polyData.Get());
    if (!result) {
        return;
    }
    layer->polyData->DeepCopy(result);
    layer->polyData->Modified();
    if (layer->mapper) {
        layer->mapper->Update();
    }
    render();
    announceLayersChanged();
}

void HsdLayerManager::mirrorLayer(std::int32_t layerId, std::int32_t axis)
{
    transformLayer(layerId,
                   [axis](vtkPolyData* surface) { return shellfeatures::mirroredAboutBoundsCentre(surface, axis); });
}

void HsdLayerManager::rotateLayer(std::int32_t layerId, std::int32_t axis, double degrees)
{
    transformLayer(layerId, [axis, degrees](vtkPolyData* surface) {
        return shellfeatures::rotatedAboutBoundsCentre(surface, axis, degrees);
    });
}

void HsdLayerManager::scaleLayer(std::int32_t layerId, double factor)
{
    transformLayer(layerId,
                   [factor](vtkPolyData* surface) { return shellfeatures::scaledAboutBoundsCentre(surface, factor); });
}

void HsdLayerManager::deleteLayer(std::int32_t layerId)
{
    if (layerId == kLayerOfWorkingMesh) {
        return;
    }
    mesh::Mesh* layer = layerMesh(layerId);
    if (layer && layer->actor && deps_.view) {
        deps_.view->removeProp(layer->actor);
    }
    if (mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr) {
        meshes->removeMesh(meshNameForLayer(layerId));
    }
    render();
    announceLayersChanged();
}

void HsdLayerManager::setLayerVisible(std::int32_t layerId, bool visible)
{
    mesh::Mesh* layer = layerMesh(layerId);
    if (!layer || !layer->actor) {
        return;
    }
    layer->actor->SetVisibility(visible);
    render();
}

void HsdLayerManager::render()
{
    if (deps_.view) {
        deps_.view->render();
    }
}

void HsdLayerManager::announceLayersChanged()
{
    if (deps_.bus) {
        deps_.bus->publish(ui::HsdLayersChangedEvent{});
    }
}

} // namespace fendral::tools::shellfeatures
