#include "app/connections/DensifyRemeshConnectionBinder.h"

#include "app/connections/ImportPanelLookup.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/WholeMeshEditEvents.h"
#include "ui/panels/MeshEditComponents.h"

namespace fendral {

namespace infrastructure::connections {

void DensifyRemeshConnectionBinder::bind(ImportTool* panel, EventBus* bus, WorkspaceTemplate* workspace,
                                         QObject* context)
{
    if (!bus) {
        return;
    }
    QObject* ctx = context ? context : panel;
    if (panel && ctx) {
        QObject::connect(panel->smoothingComponent(), &SmoothingComponent::applySmoothing, ctx,
                         [bus](int iterations, float factor, int level) {
                             bus->publish(SmoothingRequestedEvent{iterations, static_cast<double>(factor), level});
                         });
        QObject::connect(panel, &ImportTool::densifyRequested, ctx, [bus](qlonglong targetVertexCount) {
            bus->publish(DensifyRequestedEvent{0, 1.2, targetVertexCount});
        });
        QObject::connect(panel->uniformRemeshComponent(), &UniformRemeshComponent::applyUniformRemesh, ctx,
                         [bus]() { bus->publish(UniformRemeshRequestedEvent{}); });
    }
    const QPointer<WorkspaceTemplate> guarded(workspace);
    bus->subscribe<MeshDensityCheckedEvent>([guarded](MeshDensityCheckedEvent& e) {
        const int status = e.level <= 2 ? e.level + 1 : 0;
        postToImportPanel(guarded,
                          [status, e](ImportTool* p) { p->setMeshDensity(status, e.meanEdgeLength, e.pointCount); });
    });
    bus->subscribe<DensifyBusyEvent>([guarded](DensifyBusyEvent& e) {
        postToImportPanel(guarded, [e](ImportTool* p) { p->setDensifyBusy(e.busy, e.succeeded); });
    });
    bus->subscribe<UniformRemeshBusyEvent>([guarded](UniformRemeshBusyEvent& e) {
        postToImportPanel(guarded, [e](ImportTool* p) {
            p->uniformRemeshComponent()->setBusy(e.busy);
            if (!e.busy && e.succeeded) {
                p->uniformRemeshComponent()->showApplied(Lang::s("uniform_remesh_applied"), 2500);
            }
        });
    });
    bus->subscribe<MeshSmoothingAnalysisCompletedEvent>([guarded](MeshSmoothingAnalysisCompletedEvent& e) {
        if (ImportTool* p = importPanelOf(guarded.data())) {
            p->smoothingComponent()->setSmoothingAnalysis(
                e.needsSmoothing, e.needsSmoothing ? Lang::s("smoothing_recommended_tooltip") : QString());
        }
    });
}

} // namespace infrastructure::connections

} // namespace fendral
