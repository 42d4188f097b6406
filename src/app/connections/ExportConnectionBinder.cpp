/*
 * Wires the export and VTP pages to smoothing, model export, raw VTP export and the single-scan
 * report. The two file exports share one function that gathers their inputs when the button is
 * clicked, so they work on the current mode and mesh. Either page may be missing, and its
 * connections are then left out.
 */
#include "app/connections/ExportConnectionBinder.h"

#include "app/connections/SingleScanReportRequest.h"
#include "core/events/EventBus.h"
#include "mesh/NeighbourEvents.h"
#include "tools/meshexport/ModelExport.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/MeshEditComponents.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceTemplate.h"

#include <QPointer>
#include <QPushButton>

namespace fendral::app {

using tools::meshexport::ExportDialogs;
using tools::meshexport::ModelExportDeps;

void ExportConnectionBinder::bind(ui::ExportTool* exportPanel, ui::ExportVTPTool* vtpPanel, core::EventBus* bus,
                                  workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                                  const QString& productName, QObject* connectionContext, ExportDialogs dialogs)
{
    if ((!exportPanel && !vtpPanel) || !bus) {
        return;
    }
    // The context given comes first, then the export page, then the VTP page; the check above
    // ensures that one of them exists. With both pages and no context, the VTP page's connection
    // also ends when the export page is destroyed. The cast gives both page types a common pointer
    // type, which the conditional operator needs.
    QObject* ctx =
        connectionContext ? connectionContext : (exportPanel ? static_cast<QObject*>(exportPanel) : vtpPanel);
    // Reads as null once the workspace is destroyed, which the click handlers test. The global
    // context is held as a plain pointer, so it has to outlive these connections.
    QPointer<workspace::WorkspaceTemplate> target(workspace);
    // Read at click time: the workspace's mode and mesh model may change after binding.
    auto depsNow = [bus, target, context, productName, dialogs, ctx]() {
        ModelExportDeps deps;
        deps.bus = bus;
        deps.dialogParent = target.data();
        deps.meshModule = context->meshModule;
        // Without a VTK widget the export gets a null scene view.
        deps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
        deps.fileStore = context->meshFileStore;
        deps.commands = context->commandManager;
        deps.tools = context->toolContainer;
        deps.productName = productName;
        deps.cncMode = target->isCncMode();
        deps.dialogs = dialogs;
        deps.jobOwner = ctx;
        return deps;
    };
    if (exportPanel) {
        // Only the head scan prints a report from the export page.
        if (exportPanel->pdfButton())
            exportPanel->pdfButton()->setVisible(workspace::makeProductFlags(productName).headSocketAnalyses);
        // A page without a smoothing component loses only this connection; its export button is
        // still wired below.
        if (ui::SmoothingComponent* smoothing = exportPanel->smoothing()) {
            QObject::connect(
                smoothing, &ui::SmoothingComponent::applySmoothing, ctx,
                [bus](int iterations, float factor, int level) {
                    bus->publish(mesh::SmoothingRequestedEvent{iterations, static_cast<double>(factor), level});
                });
        }
        QObject::connect(exportPanel, &ui::ExportTool::exportFileRequested, ctx, [target, context, depsNow]() {
            if (target && context) {
                tools::meshexport::exportModel(depsNow());
            }
        });
    }
    if (exportPanel) {
        // The signal's bool is not used, and the workspace is passed on as a guarded pointer.
        QObject::connect(exportPanel, &ui::ExportTool::exportPdfRequested, ctx,
                         [bus, target](bool) { requestSingleScanReport(*bus, target); });
    }
    if (vtpPanel) {
        QObject::connect(vtpPanel, &ui::ExportVTPTool::exportFileRequested, ctx, [target, context, depsNow]() {
            if (target && context) {
                tools::meshexport::exportVtp(depsNow());
            }
        });
    }
}

} // namespace fendral::app
