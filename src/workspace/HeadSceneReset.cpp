/*
 * Empties the head marker and head slice stores of the mesh module, then announces each reset on
 * the event bus and asks the view for a new frame. The module, view and bus may each be null, and
 * the steps that need them are skipped.
 */
#include "workspace/HeadSceneReset.h"

#include "core/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkRenderer.h>

namespace fendral::workspace {

namespace {

vtkRenderer* rendererOf(viewport::VtkWidget* view)
{
    viewport::RenderingHandler* handler = view ? view->mainRenderingHandler() : nullptr;
    return handler ? handler->renderer() : nullptr;
}

void renderView(viewport::VtkWidget* view)
{
    if (view)
        view->requestFrame();
}

} // namespace

void clearHeadMarkers(mesh::IMeshModule* meshModule, viewport::VtkWidget* view, core::EventBus* bus)
{
    mesh::HeadMarkerHandler* markers = meshModule ? meshModule->headMarkerHandler() : nullptr;
    // With nothing to clear it stops here, so neither the event nor a frame request follows.
    if (!markers || markers->markers.empty())
        return;
    // Actors leave the renderer before the list is cleared, because they are reached through its
    // entries. Entries without a marker, mesh or actor are passed over.
    if (vtkRenderer* renderer = rendererOf(view)) {
        for (const auto& marker : markers->markers) {
            vtkActor* actor = marker && marker->mesh ? marker->mesh->actor.Get() : nullptr;
            if (actor && renderer->HasViewProp(actor))
                renderer->RemoveActor(actor);
        }
    }
    markers->markers.clear();
    if (bus)
        bus->publish(HeadMarkersResetEvent{});
    renderView(view);
}

void clearHeadSlices(mesh::IMeshModule* meshModule, viewport::VtkWidget* view, ToolContainer* /*toolContainer*/,
                     core::EventBus* bus)
{
    mesh::HeadLayerHandler* layers = meshModule ? meshModule->headLayerHandler() : nullptr;
    if (layers && rendererOf(view))
        layers->layers.clear();
    // Unlike the marker reset, this is published even when there were no layers.
    if (bus)
        bus->publish(HeadSlicesResetEvent{});
    renderView(view);
}

} // namespace fendral::workspace
