/*
 * Connects the import page to the whole-mesh edits of smoothing, densifying and uniform remeshing.
 * Page signals become requests on the bus, and density checks, busy states and the smoothing
 * analysis come back to the import page found through the guarded workspace. The requests
 * therefore depend on the panel given to bind, while the reports depend on the workspace.
 */
#include "app/connections/DensifyRemeshConnectionBinder.h"

#include "app/connections/ImportPanelLookup.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/surface/WholeMeshEditEvents.h"
#include "ui/panels/MeshEditComponents.h"

namespace fendral::app {

void DensifyRemeshConnectionBinder::bind(ui::ImportTool* panel, core::EventBus* bus,
                                         workspace::WorkspaceTemplate* workspace, QObject* context)
{
    if (!bus) {
        return;
    }
    // This is null only when both the context and the panel are null, and then the block below is
    // skipped.
    QObject* ctx = context ? context : panel;
    if (panel && ctx) {
        QObject::connect(
            panel->smoothingComponent(), &ui::SmoothingComponent::applySmoothing, ctx,
            [bus](int iterations, float factor, int level) {
                bus->publish(mesh::SmoothingRequestedEvent{iterations, static_cast<double>(factor), level});
            });
        QObject::connect(panel, &ui::ImportTool::densifyRequested, ctx, [bus](qlonglong targetVertexCount) {
            // Only the target vertex count comes from the page; the other two values are the same
            // for each request.
            bus->publish(tools::surface::DensifyRequestedEvent{0, 1.2, targetVertexCount});
        });
        QObject::connect(panel->uniformRemeshComponent(), &ui::UniformRemeshComponent::applyUniformRemesh, ctx,
                         [bus]() { bus->publish(tools::surface::UniformRemeshRequestedEvent{}); });
    }
    const QPointer<workspace::WorkspaceTemplate> guarded(workspace);
    bus->subscribe<tools::MeshDensityCheckedEvent>([guarded](tools::MeshDensityCheckedEvent& e) {
        // Shifts the level up by one and keeps 0 for levels above 2: level 0 becomes status 1,
        // level 2 becomes 3, and level 3 becomes 0.
        const int status = e.level <= 2 ? e.level + 1 : 0;
        // The event is captured by copy because the bus passes it by reference, so the function
        // handed over does not depend on the event still existing when it runs.
        postToImportPanel(
            guarded, [status, e](ui::ImportTool* p) { p->setMeshDensity(status, e.meanEdgeLength, e.pointCount); });
    });
    bus->subscribe<tools::surface::DensifyBusyEvent>([guarded](tools::surface::DensifyBusyEvent& e) {
        // Without a failure key there is nothing to translate and the page gets an empty message.
        const QString message = e.failureKey.empty() ? QString() : core::Lang::s(e.failureKey.c_str());
        postToImportPanel(guarded,
                          [e, message](ui::ImportTool* p) { p->setDensifyBusy(e.busy, e.succeeded, message); });
    });
    bus->subscribe<tools::surface::UniformRemeshBusyEvent>([guarded](tools::surface::UniformRemeshBusyEvent& e) {
        postToImportPanel(guarded, [e](ui::ImportTool* p) {
            p->uniformRemeshComponent()->setBusy(e.busy);
            // The note appears only when the work has ended and succeeded; a failed run just
            // clears the busy state here.
            if (!e.busy && e.succeeded) {
                p->uniformRemeshComponent()->showApplied(core::Lang::s("uniform_remesh_applied"), 2500);
            }
        });
    });
    bus->subscribe<tools::surface::MeshSmoothingAnalysisCompletedEvent>(
        [guarded](tools::surface::MeshSmoothingAnalysisCompletedEvent& e) {
            if (ui::ImportTool* p = importPanelOf(guarded.data())) {
                p->smoothingComponent()->setSmoothingAnalysis(
                    e.needsSmoothing, e.needsSmoothing ? core::Lang::s("smoothing_recommended_tooltip") : QString());
            }
        });
}

} // namespace fendral::app
