#include "app/connections/HistoryStepWorkBinder.h"

#include "app/connections/StepWorkSubscription.h"
#include "app/events/SculptEvents.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "tools/meshexport/MeshExportEvents.h"
#include "workspace/WorkspaceModel.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>

namespace fendral::app {

namespace {

using workspace::WorkspaceModel;

const QLatin1String kImport("import");

struct CaseState {
    bool scanLoaded = false;
    // The step whose page wrote a file of the surface as it stands; -1 when none did.
    int exportedStep = -1;
    // Steps whose result the user accepted without a change of their own (an upright scan's
    // alignment applied as it stands), until the next change there.
    QSet<int> accepted;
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
    done = done || step == state.exportedStep;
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
                                                      *state = CaseState{true, -1, {}};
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
    onStepWorkEvent<tools::meshexport::ModelExportFinishedEvent>(
        bus, guarded, [state, history](WorkspaceModel& m, tools::meshexport::ModelExportFinishedEvent& e) {
            if (!e.success || !state->scanLoaded)
                return;
            state->exportedStep = m.currentStep();
            markEveryStep(m, *history, *state);
        });
}

} // namespace fendral::app
