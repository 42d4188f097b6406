/*
 * Turns an export request into a written file in three ways: the product's model, the raw working
 * mesh, and a quick save. The model route plans first and may stop with a warning or a hint; when
 * the plan carries a repair it asks, repairs in the background and then plans again, so that the
 * repaired mesh is the one written. Model and raw routes both end in chooseAndWrite, which returns
 * while the write may still be running, whereas quick save waits and returns a result. Callbacks
 * that run later hold copies of the dependencies, because the caller's own may be gone by then.
 */
#include "tools/meshexport/ModelExport.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/region/RegionToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "tools/meshexport/MeshExportService.h"
#include "tools/meshexport/ModelExportPlan.h"
#include "tools/region/RegionSelectHandler.h"
#include "ui/UiEvents.h"
#include "workspace/ToolContainer.h"

#include <vtkPolyData.h>

#include <memory>
#include <utility>

namespace fendral::tools::meshexport {

namespace {

void publishHint(const ModelExportDeps& deps, const QString& text)
{
    if (deps.bus) {
        deps.bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), 4000});
    }
}

// Asks for the target and hands the file to the export service of the job owner; the
// outcome is told by a hint, a failed write by a box.
void chooseAndWrite(const ModelExportDeps& deps, vtkPolyData* surface, const mesh::ExportExpectations& expected,
                    ExportAnnouncement announce, const mesh::MeasuredCrossings& crossings = {})
{
    // The owner is held weakly and reads as null once destroyed. Without it there is no service to
    // run the job, so the call ends before the user is asked for a path.
    if (!deps.jobOwner) {
        return;
    }
    const ExportAsking asking{deps.dialogs, deps.dialogParent, deps.bus, deps.fileStore};
    const vtkSmartPointer<vtkPolyData> kept(surface);
    const ExportStart start = askAndWrite(
        MeshExportService::of(*deps.jobOwner), asking,
        announce == ExportAnnouncement::model ? ExportTarget::model : ExportTarget::vtp,
        [&](const QString& path) {
            // Captures by reference, so it is valid just while chooseAndWrite is on the stack. The
            // outcome callback after it copies deps instead, since it can run after the return.
            return std::vector<MeshExportFile>{{path, kept, expected, announce, {}, crossings, {}}};
        },
        [deps](const std::vector<MeshExportOutcome>& outcomes) {
            for (const MeshExportOutcome& outcome : outcomes) {
                if (outcome.status == MeshExportOutcome::Status::failed) {
                    deps.dialogs.warn(deps.dialogParent, core::Lang::s("sys_export_failed_title"), outcome.message);
                } else {
                    // A refused file takes this branch together with a written one: the user has
                    // just declined it, so a passing hint is enough and the box is kept for
                    // failures.
                    publishHint(deps, outcome.message);
                }
            }
        },
        ExportWait::no);
    // A busy service turned the job down with nothing done, so no outcome will follow and this
    // hint is the user's one answer.
    if (start == ExportStart::busy) {
        publishHint(deps, core::Lang::s("sys_export_still_writing"));
    }
}

void writeModel(const ModelExportDeps& deps, const ModelExportPlan& plan)
{
    // The surface can be missing here even though exportModel checked it, because the plan made
    // after a background repair reads the meshes afresh.
    if (plan.surface) {
        chooseAndWrite(deps, plan.surface, plan.expected, ExportAnnouncement::model, plan.crossings);
    }
}

// The model as it is now (after the repair, or without one).
void writeModelAsItIs(const ModelExportDeps& deps)
{
    // Plans anew because a repair changes the mesh, which makes the surface and crossings of the
    // first plan outdated. The final false keeps the new plan from offering the repair a second
    // time.
    writeModel(deps, planModelExport(deps.productName, deps.cncMode,
                                     deps.meshModule ? deps.meshModule->meshHandler() : nullptr, false));
}

void repairThenExport(const ModelExportDeps& deps, std::shared_ptr<geometry::surface::IExportStrategy> repair)
{
    // Dereferences commands without a test: exportModel lets the plan carry a repair just when a
    // command manager exists.
    repairBeforeExport(*deps.commands, deps.meshModule, deps.sceneView, deps.bus, std::move(repair),
                       [deps](bool succeeded, int dropped) {
                           if (succeeded) {
                               if (dropped > 0) {
                                   publishHint(deps, core::Lang::s("sys_export_watertight_dropped").arg(dropped));
                               }
                               writeModelAsItIs(deps);
                               return;
                           }
                           // After a failed repair the user may still write the model unrepaired,
                           // and it then faces the gate like any other. Declining ends the export
                           // with no file.
                           if (deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_watertight_title"),
                                                core::Lang::s("sys_export_watertight_failed_question"), false)) {
                               writeModelAsItIs(deps);
                           }
                       });
}

} // namespace

void exportModel(const ModelExportDeps& deps)
{
    const ModelExportPlan plan =
        planModelExport(deps.productName, deps.cncMode, deps.meshModule ? deps.meshModule->meshHandler() : nullptr,
                        deps.commands != nullptr);
    // Must come before the surface test: a refused plan has no surface either, and would otherwise
    // be reported as a missing mesh.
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
    // Declining the repair does not cancel the export. Nothing has touched the mesh since the plan
    // was made, so that plan is written as it stands.
    if (!deps.dialogs.ask(deps.dialogParent, core::Lang::s("sys_export_watertight_title"), question, true)) {
        writeModel(deps, plan);
        return;
    }
    repairThenExport(deps, plan.repair);
}

void exportVtp(const ModelExportDeps& deps)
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
    chooseAndWrite(deps, surface, asTakenExpectations(), ExportAnnouncement::none);
}

mesh::MeshQuickSaveService::WriteOutcome quickSaveThroughTheGate(const ModelExportDeps& deps, const QString& path,
                                                                 vtkPolyData* surface)
{
    using Outcome = mesh::MeshQuickSaveService::WriteOutcome;
    mesh::MeshHandler* meshes = deps.meshModule ? deps.meshModule->meshHandler() : nullptr;
    if (!deps.jobOwner || !meshes) {
        return Outcome::failed;
    }
    // The CNC mode has no influence here: the plan uses it just to choose a repair strategy, and
    // with no repair offered that step is not reached.
    const ModelExportPlan plan = planModelExport(deps.productName, false, meshes, false);
    // A plan for "insoles_shell" speaks of another mesh than the working one, so its expectations
    // and crossings are not applied to the surface passed in, which is then described as taken.
    const bool judgedAsTheDevice = !plan.refusalKey && plan.meshName == "default";
    MeshExportFile file;
    file.path = path;
    file.surface = surface;
    file.expected = judgedAsTheDevice ? plan.expected : asTakenExpectations();
    if (judgedAsTheDevice) {
        file.crossings = plan.crossings;
    }
    MeshExportJob job;
    job.files.push_back(std::move(file));
    job.bus = deps.bus;
    job.fileStore = deps.fileStore;
    job.confirm = [dialogs = deps.dialogs, parent = deps.dialogParent](const mesh::ExportVerdict& verdict) {
        return mayWriteDespiteGate(dialogs, parent, verdict);
    };
    // Starts as failed because the callback may not run at all, when the service is busy or goes
    // away before the end; the caller then gets failed without a further test.
    auto outcome = std::make_shared<Outcome>(Outcome::failed);
    job.finished = [outcome](const std::vector<MeshExportOutcome>& outcomes) {
        if (!outcomes.empty()) {
            const auto status = outcomes.front().status;
            *outcome = status == MeshExportOutcome::Status::written   ? Outcome::written
                       : status == MeshExportOutcome::Status::refused ? Outcome::declined
                                                                      : Outcome::failed;
        }
    };
    MeshExportService::of(*deps.jobOwner).run(std::move(job));
    return *outcome;
}

} // namespace fendral::tools::meshexport
