#include "app/connections/HsdStepWorkBinder.h"

#include "app/connections/HelmetShellBuildText.h"
#include "app/connections/StandingWork.h"
#include "app/connections/StepWorkSubscription.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/UiEvents.h"
#include "workspace/WorkspaceModel.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fendral::app {

namespace {

namespace helmet = tools::helmet;
namespace shell = tools::shellfeatures;
using workspace::WorkspaceModel;

constexpr int kBlockedHintMs = 8000;

QString reasonText(const std::string& key, const char* fallbackKey)
{
    return core::Lang::s(QString::fromStdString(key.empty() ? std::string(fallbackKey) : key));
}

// A new result of a stage (or its undo) makes the work of every later step stale.
void withdrawLaterSteps(WorkspaceModel& model, const QString& key)
{
    const QStringList& keys = model.stepKeys();
    for (int i = keys.indexOf(key) + 1; i > 0 && i < keys.size(); ++i)
        model.setStepDone(keys.at(i), false);
}

void stageDone(WorkspaceModel& model, const QString& key, bool done)
{
    withdrawLaterSteps(model, key);
    model.setStepDone(key, done);
}

// A failed attempt on a stage whose earlier result stands (the handlers keep it) changes
// nothing; neither does a request refused because another step was running.
void stageFailed(WorkspaceModel& model, const QString& key, const std::string& reasonKey, const QString& reason)
{
    if (model.isStepDone(key) || reasonKey == "hel_err_history_busy")
        return;
    withdrawLaterSteps(model, key);
    model.setStepFailed(key, reason);
}

} // namespace

void HsdStepWorkBinder::bind(WorkspaceModel* model, core::EventBus* bus, core::CommandManager* history)
{
    if (!model || !bus)
        return;
    model->setTracksStepWork(true);
    QObject::connect(model, &WorkspaceModel::stepBlocked, model, [bus](const QString& text) {
        bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), kBlockedHintMs});
    });
    const QPointer<WorkspaceModel> guarded(model);
    // The steps whose work is one command on the working surface (crop, hinge, lid, vents,
    // volume), by the reason their result failed with (empty: done), so an undo that takes the
    // last of them back withdraws the step's mark and a redo restores it.
    const auto work = std::make_shared<StandingWork<QString>>(history);
    onStepWorkEvent<mesh::DefaultMeshLoadedEvent>(bus, guarded,
                                                  [work](WorkspaceModel& m, mesh::DefaultMeshLoadedEvent&) {
                                                      work->clear();
                                                      m.clearStepWork();
                                                      m.setStepDone(QStringLiteral("import"), true);
                                                  });
    onStepWorkEvent<mesh::AlignmentOperationCompletedEvent>(
        bus, guarded, [](WorkspaceModel& m, mesh::AlignmentOperationCompletedEvent& e) {
            if (e.headMoved)
                m.setStepDone(QStringLiteral("head_align"), true);
        });
    onStepWorkEvent<tools::HsdDeformityGroupSelectedEvent>(
        bus, guarded, [](WorkspaceModel& m, tools::HsdDeformityGroupSelectedEvent&) {
            m.setStepDone(QStringLiteral("hsd_deformity"), true);
        });

    const QString cranial = QStringLiteral("hsd_cranial");
    onStepWorkEvent<helmet::TargetShapeGeneratedEvent>(
        bus, guarded, [cranial](WorkspaceModel& m, helmet::TargetShapeGeneratedEvent& e) {
            if (e.success)
                stageDone(m, cranial, false); // done once committed
            else
                stageFailed(m, cranial, e.failureReasonKey, reasonText(e.failureReasonKey, "hel_target_failed_check"));
        });
    onStepWorkEvent<helmet::HelmetTargetCommittedEvent>(
        bus, guarded,
        [cranial](WorkspaceModel& m, helmet::HelmetTargetCommittedEvent& e) { stageDone(m, cranial, e.committed); });

    const QString zones = QStringLiteral("hsd_zones");
    onStepWorkEvent<helmet::HelmetZonesAppliedEvent>(
        bus, guarded, [zones](WorkspaceModel& m, helmet::HelmetZonesAppliedEvent& e) {
            if (e.success || e.undo)
                stageDone(m, zones, e.success && !e.undo);
            else
                stageFailed(m, zones, e.failureReasonKey, reasonText(e.failureReasonKey, "hsd_zones_status_fail"));
        });

    const QString shellStep = QStringLiteral("hsd_shell");
    onStepWorkEvent<helmet::InnerSurfaceFinishedEvent>(
        bus, guarded, [shellStep](WorkspaceModel& m, helmet::InnerSurfaceFinishedEvent& e) {
            if (e.success || e.undo)
                stageDone(m, shellStep, false); // done once the solid is built
            else
                stageFailed(m, shellStep, e.failureReasonKey,
                            reasonText(e.failureReasonKey, "hsd_shell_status_offset_fail"));
        });
    onStepWorkEvent<helmet::ShellBuildFinishedEvent>(
        bus, guarded, [shellStep](WorkspaceModel& m, helmet::ShellBuildFinishedEvent& e) {
            if (e.cancelled)
                return; // nothing changed: whatever the step had stands
            if (e.success && shellBuildHoldsLaterSteps(e)) {
                // The shell stands, to be seen and undone, but it is no base for the steps
                // that cut and finish it: the step is failed with the checks it failed.
                withdrawLaterSteps(m, shellStep);
                m.setStepFailed(shellStep, shellBuildStatusText(e));
            } else if (e.success && e.followsCrop) {
                // Built from the surface the crop cut: the crop's work is in this shell, the
                // work of the steps after it (cut into the shell replaced) is not.
                withdrawLaterSteps(m, QStringLiteral("crop"));
                m.setStepDone(shellStep, true);
            } else if (e.success) {
                stageDone(m, shellStep, true);
            } else if (e.failureReasonKey == "hel_shell_build_undone") {
                stageDone(m, shellStep, false);
            } else {
                stageFailed(m, shellStep, e.failureReasonKey,
                            e.failureDetail.empty() ? reasonText(e.failureReasonKey, "hsd_shell_status_build_fail")
                                                    : QString::fromStdString(e.failureDetail));
            }
        });

    const auto workDone = [work](WorkspaceModel& m, const char* key) {
        const QString step = QString::fromLatin1(key);
        work->record(step, QString());
        m.setStepDone(step, true);
    };
    // The crop is done once its cut is committed (Apply only shows the pieces to keep).
    onStepWorkEvent<tools::crop::CropCommittedEvent>(
        bus, guarded, [workDone](WorkspaceModel& m, tools::crop::CropCommittedEvent&) { workDone(m, "crop"); });
    onStepWorkEvent<shell::HsdHingeApplyFinishedEvent>(
        bus, guarded, [workDone](WorkspaceModel& m, shell::HsdHingeApplyFinishedEvent& e) {
            if (e.ok)
                workDone(m, "hsd_assembly");
        });
    onStepWorkEvent<shell::HsdLidSeamCutFinishedEvent>(
        bus, guarded, [workDone](WorkspaceModel& m, shell::HsdLidSeamCutFinishedEvent& e) {
            if (e.ok)
                workDone(m, "hsd_lid");
        });
    onStepWorkEvent<shell::HsdHoleApplyFinishedEvent>(
        bus, guarded, [workDone](WorkspaceModel& m, shell::HsdHoleApplyFinishedEvent& e) {
            if (e.ok)
                workDone(m, "hsd_hole");
        });
    onStepWorkEvent<tools::volume::VolumeApplyFinishedEvent>(
        bus, guarded, [work, workDone](WorkspaceModel& m, tools::volume::VolumeApplyFinishedEvent& e) {
            // A solid with faults replaced whatever the step had: the step is failed with them.
            if (e.soundSolid()) {
                workDone(m, "volume");
            } else if (e.success) {
                const QString step = QStringLiteral("volume");
                work->record(step, e.message);
                withdrawLaterSteps(m, step);
                m.setStepFailed(step, e.message);
            }
        });
    if (history) {
        onStepWorkEvent<mesh::UndoRedoPerformedEvent>(bus, guarded,
                                                      [work](WorkspaceModel& m, mesh::UndoRedoPerformedEvent&) {
                                                          const QString step = m.currentStepKey();
                                                          if (!work->tracks(step))
                                                              return;
                                                          // The step shows what the surface the history now holds was
                                                          // judged.
                                                          const QString* failure = work->standing(step);
                                                          if (!failure) {
                                                              if (m.isStepDone(step) || m.isStepFailed(step))
                                                                  stageDone(m, step, false);
                                                          } else if (failure->isEmpty()) {
                                                              if (!m.isStepDone(step))
                                                                  m.setStepDone(step, true);
                                                          } else if (m.stepFailure(step) != *failure) {
                                                              withdrawLaterSteps(m, step);
                                                              m.setStepFailed(step, *failure);
                                                          }
                                                      });
    }
    onStepWorkEvent<shell::HsdFlattenReadyEvent>(bus, guarded, [](WorkspaceModel& m, shell::HsdFlattenReadyEvent& e) {
        if (e.ok)
            m.setStepDone(QStringLiteral("hsd_flatten"), true);
    });
    using tools::meshexport::HelmetExportFinishedEvent;
    onStepWorkEvent<HelmetExportFinishedEvent>(bus, guarded, [](WorkspaceModel& m, HelmetExportFinishedEvent& e) {
        if (e.ok)
            m.setStepDone(QStringLiteral("hsd_validate_export"), true);
    });
}

} // namespace fendral::app
