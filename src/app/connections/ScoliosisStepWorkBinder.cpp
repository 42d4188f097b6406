/*
 * Turns bus events into done marks on a workspace model's steps. bind() subscribes one handler per
 * event. Results that can be lost go through markDone(), which sets one mark or hands over to
 * withdrawFrom() to clear a run of them. The load, step-entered and export handlers set marks
 * directly. Three handlers share a small state object, because the pad, trim-line and custom steps
 * are marked by leaving them, which takes both the previous step and the design's standing to
 * detect.
 */
#include "app/connections/ScoliosisStepWorkBinder.h"

#include "app/connections/StepWorkSubscription.h"
#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace fendral::app {

namespace {

namespace sc = scoliosis;
using workspace::WorkspaceModel;

// These texts have to equal the model's own step keys: withdrawFrom() looks them up in the model's
// list, and a key it cannot find withdraws nothing.
const QLatin1String kImport("import");
const QLatin1String kAlignment("spine_alignment");
const QLatin1String kAnalysis("scoliosis_analysis");
const QLatin1String kDesign("scoliosis_design");
const QLatin1String kFinal("scoliosis_final");

// The steps that edit the accepted design: each counts as done once the user has been on it
// and left it with the design standing.
bool editsTheDesign(const QString& key)
{
    return key == QLatin1String("scoliosis_pads") || key == QLatin1String("scoliosis_trimline") ||
           key == QLatin1String("scoliosis_custom");
}

// A result that is gone takes the marks of every step after its own with it.
void withdrawFrom(WorkspaceModel& model, const QString& key)
{
    // The step's own mark is cleared as well. With five keys and the given one at index 2, indexes
    // 2, 3 and 4 lose their marks while 0 and 1 keep theirs; an unknown key gives -1 and the loop
    // does not run.
    const QStringList& keys = model.stepKeys();
    for (int i = keys.indexOf(key); i >= 0 && i < keys.size(); ++i)
        model.setStepDone(keys.at(i), false);
}

// A lost result withdraws marks only if its own step was marked, so a repeated "not done" answer
// leaves the later steps alone.
void markDone(WorkspaceModel& model, const QString& key, bool done)
{
    if (done)
        model.setStepDone(key, true);
    else if (model.isStepDone(key))
        withdrawFrom(model, key);
}

// Held by shared pointer in the handlers that need it, so it outlives bind() and lasts as long as
// they do.
struct CaseState {
    QString currentStep;
    bool designStands = false;
};

} // namespace

void ScoliosisStepWorkBinder::bind(WorkspaceModel* model, core::EventBus* bus)
{
    if (!model || !bus)
        return;
    model->setTracksStepWork(true);
    const QPointer<WorkspaceModel> guarded(model);
    const auto state = std::make_shared<CaseState>();
    // Seeded from the model so that leaving the step open at bind time is recognised, although no
    // entered event was heard for it.
    state->currentStep = model->currentStepKey();

    onStepWorkEvent<mesh::DefaultMeshLoadedEvent>(bus, guarded,
                                                  [state](WorkspaceModel& m, mesh::DefaultMeshLoadedEvent&) {
                                                      // Reset along with the marks; otherwise leaving the
                                                      // pad step after a new load would mark it on the
                                                      // strength of the previous scan's design.
                                                      state->designStands = false;
                                                      m.clearStepWork();
                                                      // Import is marked after the clearing, which would
                                                      // otherwise take this mark too.
                                                      m.setStepDone(kImport, true);
                                                  });
    onStepWorkEvent<sc::ScoliosisCaseClearedEvent>(bus, guarded,
                                                   [state](WorkspaceModel& m, sc::ScoliosisCaseClearedEvent&) {
                                                       state->designStands = false;
                                                       // Withdraws directly instead of through markDone(),
                                                       // so later marks go even when the alignment itself
                                                       // was not marked.
                                                       withdrawFrom(m, kAlignment);
                                                   });
    onStepWorkEvent<sc::ScoliosisLandmarkStateEvent>(
        bus, guarded,
        [](WorkspaceModel& m, sc::ScoliosisLandmarkStateEvent& e) { markDone(m, kAlignment, e.aligned); });
    onStepWorkEvent<sc::ScoliosisAnalysisReadyEvent>(
        bus, guarded, [](WorkspaceModel& m, sc::ScoliosisAnalysisReadyEvent&) { markDone(m, kAnalysis, true); });
    onStepWorkEvent<sc::ScoliosisDesignChangedEvent>(bus, guarded,
                                                     [state](WorkspaceModel& m, sc::ScoliosisDesignChangedEvent& e) {
                                                         state->designStands = e.mouldOk;
                                                         markDone(m, kDesign, e.mouldOk);
                                                         // A design can be accepted while the shell is stale:
                                                         // the design step then stays marked and the marks
                                                         // from the final step on are withdrawn.
                                                         if (e.shellStale)
                                                             markDone(m, kFinal, false);
                                                     });
    onStepWorkEvent<workspace::WorkflowStepEnteredEvent>(
        bus, guarded, [state](WorkspaceModel& m, workspace::WorkflowStepEnteredEvent& e) {
            const QString entered = QString::fromStdString(e.stepKey);
            // A repeated announcement of the same step does not count as leaving it. Going from
            // the pads to the trim line with the design standing marks the pads; the trim line
            // gets its mark when it is left in turn.
            if (editsTheDesign(state->currentStep) && entered != state->currentStep && state->designStands)
                m.setStepDone(state->currentStep, true);
            state->currentStep = entered;
        });
    onStepWorkEvent<sc::ScoliosisExportedEvent>(bus, guarded, [](WorkspaceModel& m, sc::ScoliosisExportedEvent& e) {
        // A failed export, or one of another kind, leaves the mark as it was.
        if (e.ok && e.kind == "shell")
            m.setStepDone(kFinal, true);
    });
}

} // namespace fendral::app
