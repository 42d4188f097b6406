#include "app/connections/HistoryStepWorkBinder.h"

#include "app/connections/StepWorkSubscription.h"
#include "app/events/SculptEvents.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>

namespace fendral::app {

namespace {

using workspace::WorkspaceModel;

const QLatin1String kImport("import");
const QLatin1String kHeadSlicer("head_slicer");
const QLatin1String kCranialCapture("cranial_capture");
const QLatin1String kInsolesMeasure("insoles_measure");

struct CaseState {
    bool scanLoaded = false;
    // The step whose page wrote a file of the surface as it stands; -1 when none did.
    int exportedStep = -1;
    // Steps whose result the user accepted without a change of their own (an upright scan's
    // alignment applied as it stands), until the next change there.
    QSet<int> accepted;
    // Steps whose work is a result, not a change to undo (head slices, photos, foot
    // measurements), while that result stands.
    QSet<QString> results;
};

void markStep(WorkspaceModel& model, const core::CommandManager& history, const CaseState& state, int step)
{
    const QStringList& keys = model.stepKeys();
    if (step < 0 || step >= keys.size())
        return;
    const QString& key = keys.at(step);
    bool done = history.hasStandingWork(step) || state.accepted.contains(step);
    if (key == kImport)
        done = done || state.scanLoaded;
    done = done || step == state.exportedStep || state.results.contains(key);
    model.setStepDone(key, done);
}

void markEveryStep(WorkspaceModel& model, const core::CommandManager& history, const CaseState& state)
{
    for (int step = 0; step < model.stepKeys().size(); ++step)
        markStep(model, history, state, step);
}

} // namespace

void HistoryStepWorkBinder::bind(WorkspaceModel* model, core::EventBus* bus, const core::CommandManager* history)
{
    if (!model || !bus || !history)
        return;
    model->setTracksStepWork(true);
    const QPointer<WorkspaceModel> guarded(model);
    const auto state = std::make_shared<CaseState>();
    onStepWorkEvent<mesh::DefaultMeshLoadedEvent>(bus, guarded,
                                                  [state, history](WorkspaceModel& m, mesh::DefaultMeshLoadedEvent&) {
                                                      *state = CaseState{true, -1, {}, {}};
                                                      markEveryStep(m, *history, *state);
                                                  });
    onStepWorkEvent<core::StepWorkChangedEvent>(bus, guarded,
                                                [state, history](WorkspaceModel& m, core::StepWorkChangedEvent& e) {
                                                    // A written file no longer describes a changed surface.
                                                    state->exportedStep = -1;
                                                    if (e.step < 0)
                                                        state->accepted.clear();
                                                    else
                                                        state->accepted.remove(e.step);
                                                    markEveryStep(m, *history, *state);
                                                });
    onStepWorkEvent<AlignApplyFinishedEvent>(bus, guarded,
                                             [state, history](WorkspaceModel& m, AlignApplyFinishedEvent&) {
                                                 if (!state->scanLoaded)
                                                     return;
                                                 state->accepted.insert(m.currentStep());
                                                 markEveryStep(m, *history, *state);
                                             });
    const auto setResult = [state, history](WorkspaceModel& m, const QString& key, bool stands) {
        if (!state->scanLoaded || state->results.contains(key) == stands)
            return;
        if (stands)
            state->results.insert(key);
        else
            state->results.remove(key);
        markEveryStep(m, *history, *state);
    };
    onStepWorkEvent<mesh::HeadSlicerSlicesReadyEvent>(
        bus, guarded, [setResult](WorkspaceModel& m, mesh::HeadSlicerSlicesReadyEvent& e) {
            setResult(m, kHeadSlicer, !e.slices.empty());
        });
    onStepWorkEvent<workspace::HeadSlicesResetEvent>(
        bus, guarded,
        [setResult](WorkspaceModel& m, workspace::HeadSlicesResetEvent&) { setResult(m, kHeadSlicer, false); });
    onStepWorkEvent<core::CranialPhotosSyncEvent>(bus, guarded,
                                                  [setResult](WorkspaceModel& m, core::CranialPhotosSyncEvent& e) {
                                                      setResult(m, kCranialCapture, !e.photos.isEmpty());
                                                  });
    // The measurements follow the landmarks on every step; the measuring step is done once it
    // showed a full set, until the landmarks no longer give one.
    onStepWorkEvent<tools::insoles::InsolesMeasurementsUpdatedEvent>(
        bus, guarded, [setResult](WorkspaceModel& m, tools::insoles::InsolesMeasurementsUpdatedEvent& e) {
            const bool measured = e.status.empty() && e.measurements.footLength.has_value();
            if (!measured)
                setResult(m, kInsolesMeasure, false);
            else if (m.currentStepKey() == kInsolesMeasure)
                setResult(m, kInsolesMeasure, true);
        });
    onStepWorkEvent<tools::meshexport::ModelExportFinishedEvent>(
        bus, guarded, [state, history](WorkspaceModel& m, tools::meshexport::ModelExportFinishedEvent& e) {
            if (!e.success || !state->scanLoaded)
                return;
            state->exportedStep = m.currentStep();
            markEveryStep(m, *history, *state);
        });
}

} // namespace fendral::app
