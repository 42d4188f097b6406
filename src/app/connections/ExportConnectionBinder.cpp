#include "app/connections/ExportConnectionBinder.h"

#include "app/connections/ExportGatePrompt.h"
#include "app/connections/SingleScanReportRequest.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "tools/meshexport/MeshExportService.h"
#include "tools/meshexport/ModelExportPlan.h"
#include "tools/region/RegionSelectHandler.h"
#include "ui/MeshFileDialog.h"
#include "ui/UiEvents.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/MeshEditComponents.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceTemplate.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <vtkPolyData.h>

#include <memory>

namespace fendral::app {

namespace {

using tools::meshexport::ExportAnnouncement;
using tools::meshexport::MeshExportOutcome;
using tools::meshexport::MeshExportService;
using tools::meshexport::ModelExportPlan;

void publishHint(const ModelExportDeps& deps, const QString& text)
{
    if (deps.bus) {
        deps.bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), 4000});
    }
}

// Asks for the target and hands the file to the export service of the job owner, which
// writes one file at a time; the outcome is told by a hint, a failed write by a box.
void chooseAndWrite(const ModelExportDeps& deps, vtkPolyData* surface, const mesh::ExportExpectations& expected,
                    ExportAnnouncement announce, const mesh::MeasuredCrossings& crossings = {})
{
    if (!deps.jobOwner) {
        return;
    }
    MeshExportService& service = MeshExportService::of(*deps.jobOwner);
    if (service.isWriting()) {
        publishHint(deps, core::Lang::s("sys_export_still_writing"));
        return;
    }
    const bool model = announce == ExportAnnouncement::model;
    const QString path =
        model ? deps.dialogs.chooseModelPath(deps.dialogParent) : deps.dialogs.chooseVtpPath(deps.dialogParent);
    if (path.isEmpty() || !mayReplaceFile(deps.dialogs, deps.dialogParent, path)) {
        return;
    }
    tools::meshexport::MeshExportJob job;
    job.files.push_back({path, surface, expected, announce, {}, crossings});
    job.bus = deps.bus;
    job.fileStore = deps.fileStore;
    job.confirm = gateConfirmation(deps.dialogs, deps.dialogParent);
    job.finished = [deps](const std::vector<MeshExportOutcome>& outcomes) {
        for (const MeshExportOutcome& outcome : outcomes) {
            if (outcome.status == MeshExportOutcome::Status::failed) {
                deps.dialogs.warn(deps.dialogParent, core::Lang::s("sys_export_failed_title"), outcome.message);
            } else {
                publishHint(deps, outcome.message);
            }
        }
    };
    service.start(std::move(job));
}

void writeModel(const ModelExportDeps& deps, const ModelExportPlan& plan)
{
    if (plan.surface) {
        chooseAndWrite(deps, plan.surface, plan.expected, ExportAnnouncement::model, plan.crossings);
    }
}

// The model as it is now (after the repair, or without one).
void writeModelAsItIs(const ModelExportDeps& deps)
{
    writeModel(deps,
               tools::meshexport::planModelExport(deps.productName, deps.cncMode,
                                                  deps.meshModule ? deps.meshModule->meshHandler() : nullptr, false));
}

void repairThenExport(const ModelExportDeps& deps, std::shared_ptr<tools::IExportStrategy> repair)
{
    tools::meshexport::repairBeforeExport(
        *deps.commands, deps.meshModule, deps.sceneView, deps.bus, std::move(repair),
        [deps](bool succeeded, int dropped) {
            if (succeeded) {
                if (dropped > 0) {
                    publishHint(deps, core::Lang::s("sys_export_watertight_dropped").arg(dropped));
                }
                writeModelAsItIs(deps);
                return;
            }
            if (deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_watertight_title"),
                                 core::Lang::s("sys_export_watertight_failed_question"), false)) {
                writeModelAsItIs(deps);
            }
        });
}

QString chooseVtpPathWithDialog(QWidget* parent)
{
    const QString path =
        QFileDialog::getSaveFileName(parent, core::Lang::s("sys_file_dialog_save_vtp"), QString(),
                                     QStringLiteral("VTP Files (*.vtp)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty() || path.endsWith(QLatin1String(".vtp"), Qt::CaseInsensitive)) {
        return path;
    }
    return path + QStringLiteral(".vtp");
}

} // namespace

ExportDialogs ExportDialogs::standard()
{
    ExportDialogs dialogs;
    dialogs.chooseModelPath = &ui::MeshFileDialog::chooseModelExportPathUnconfirmed;
    dialogs.chooseVtpPath = &chooseVtpPathWithDialog;
    dialogs.ask = [](QWidget* parent, const QString& title, const QString& text, bool yesIsDefault) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     yesIsDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.warn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };
    return dialogs;
}

void ExportConnectionBinder::exportModel(const ModelExportDeps& deps)
{
    const ModelExportPlan plan = tools::meshexport::planModelExport(
        deps.productName, deps.cncMode, deps.meshModule ? deps.meshModule->meshHandler() : nullptr,
        deps.commands != nullptr);
    if (plan.refusalKey) {
        deps.dialogs.warn(deps.dialogParent, core::Lang::s("hsd_validate_status_export_blocked"),
                          core::Lang::s(plan.refusalKey));
        return;
    }
    if (!plan.surface) {
        publishHint(deps, core::Lang::s("tut_ue_msg_export_no_mesh"));
        return;
    }
    if (!plan.repair) {
        writeModel(deps, plan);
        return;
    }
    QString question = core::Lang::s("sys_export_watertight_question");
    if (plan.droppedPieces > 0) {
        question +=
            QStringLiteral("\n\n") + core::Lang::s("sys_export_watertight_drops_regions").arg(plan.droppedPieces);
    }
    if (!deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_watertight_title"), question, true)) {
        writeModel(deps, plan);
        return;
    }
    repairThenExport(deps, plan.repair);
}

void ExportConnectionBinder::exportVtp(const ModelExportDeps& deps)
{
    mesh::MeshHandler* meshes = deps.meshModule ? deps.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData) {
        return;
    }
    // The regions selected on the scan, when there are any, are what the file is for.
    vtkSmartPointer<vtkPolyData> surface = working->polyData;
    if (deps.tools) {
        if (auto* regions = deps.tools->getTool<tools::RegionSelectHandler>(core::ToolRegionSelect)) {
            if (vtkSmartPointer<vtkPolyData> selected = regions->selectionSurface())
                surface = selected;
        }
    }
    chooseAndWrite(deps, surface, tools::meshexport::asTakenExpectations(), ExportAnnouncement::none);
}

void ExportConnectionBinder::bind(ui::ExportTool* exportPanel, ui::ExportVTPTool* vtpPanel, core::EventBus* bus,
                                  workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                                  const QString& productName, QObject* connectionContext, ExportDialogs dialogs)
{
    if (!exportPanel && !vtpPanel) {
        return;
    }
    QObject* ctx =
        connectionContext ? connectionContext : (exportPanel ? static_cast<QObject*>(exportPanel) : vtpPanel);
    if (!bus) {
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    QPointer<workspace::WorkspaceTemplate> target(workspace);
    // Read at click time: the workspace's mode and mesh model may change after binding.
    auto depsNow = [bus, target, context, productName, dialogs, ctx]() {
        ModelExportDeps deps;
        deps.bus = bus;
        deps.dialogParent = target.data();
        deps.meshModule = context->meshModule;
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
        if (ui::SmoothingComponent* smoothing = exportPanel->smoothing()) {
            QObject::connect(
                smoothing, &ui::SmoothingComponent::applySmoothing, ctx,
                [bus](int iterations, float factor, int level) {
                    bus->publish(mesh::SmoothingRequestedEvent{iterations, static_cast<double>(factor), level});
                });
        }
        QObject::connect(exportPanel, &ui::ExportTool::exportFileRequested, ctx, [target, context, depsNow]() {
            if (target && context) {
                exportModel(depsNow());
            }
        });
    }
    if (exportPanel) {
        QObject::connect(exportPanel, &ui::ExportTool::exportPdfRequested, ctx, [target](bool) {
            if (const std::shared_ptr<core::EventBus> global = core::globalEventBus())
                requestSingleScanReport(*global, target);
        });
    }
    if (vtpPanel) {
        QObject::connect(vtpPanel, &ui::ExportVTPTool::exportFileRequested, ctx, [target, context, depsNow]() {
            if (target && context) {
                exportVtp(depsNow());
            }
        });
    }
}

} // namespace fendral::app
