/*
 * Plays the events of a brace case onto a bus and checks which workflow steps the model then marks
 * as done. The fixture joins a bus and a workspace model through the binder, and its short methods
 * publish what the scan, alignment, analysis, design and export would announce. A table of cases
 * runs such event sequences and compares the done steps as one comma-separated text. The order of
 * the events matters: later steps rest on earlier results, and a lost result takes back the marks
 * that stood on it.
 */
#include "app/connections/ScoliosisStepWorkBinder.h"

#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "support/StepMarks.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "workspace/ScoliosisWorkspace.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace fendral;
namespace sc = fendral::scoliosis;

namespace {

// Bus and model are declared below the methods but are constructed before the constructor body
// runs, so the binder gets pointers to finished objects.
struct Brace {
    Brace()
    {
        fendral::test::guiApp();
        // The keys come from the workspace itself, so the step names written out in the cases must
        // match them.
        model.setStepKeys(workspace::ScoliosisWorkspace::steps());
        app::ScoliosisStepWorkBinder::bind(&model, &bus);
    }
    void loadScan() { bus.publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("/scans/torso.stl"), {}}); }
    // One flag drives the whole landmark state: true places all ten landmarks and makes them ready
    // and aligned, false takes everything back at once, as an undone alignment does.
    void align(bool aligned)
    {
        sc::ScoliosisLandmarkStateEvent e;
        e.placed.assign(10, aligned);
        e.ready = aligned;
        e.aligned = aligned;
        e.estimated = aligned;
        bus.publish(e);
    }
    void analyse() { bus.publish(sc::ScoliosisAnalysisReadyEvent{}); }
    // ok says whether the design was accepted. shellStale says that the built shell no longer fits
    // the design, which can be true of an accepted design.
    void design(bool ok, bool shellStale = false)
    {
        sc::ScoliosisDesignChangedEvent e;
        e.mouldOk = ok;
        e.shellStale = shellStale;
        bus.publish(e);
    }
    void enter(const char* step) { bus.publish(workspace::WorkflowStepEnteredEvent{"Scoliosis", step}); }
    // The path is the same for each kind, so success and kind are what tell one export from
    // another.
    void exported(bool ok, const char* kind) { bus.publish(sc::ScoliosisExportedEvent{ok, "/out/brace.stl", kind}); }
    // The step keys marked done, in step order.
    std::string done() const { return fendral::test::doneSteps(model); }
    core::EventBus bus;
    workspace::WorkspaceModel model;
};

} // namespace

// Each row is a complete story told from an empty case, and its name is printed when the row
// fails.
TEST(ScoliosisStepWorkBinder, AStepIsDoneOnlyWhenItsWorkIsAndLosingAResultWithdrawsWhatStoodOnIt)
{
    struct Case {
        const char* name;
        std::function<void(Brace&)> actions;
        std::string done;
    };
    const std::vector<Case> cases = {
        {"visiting every step without a scan marks nothing",
         [](Brace& b) {
             // Walks through the real list of steps. Entering them without any result behind them
             // must leave all of them open.
             for (const QString& step : workspace::ScoliosisWorkspace::steps())
                 b.enter(step.toUtf8().constData());
         },
         ""},
        {"a scan marks import", [](Brace& b) { b.loadScan(); }, "import"},
        {"the road to an exported brace",
         [](Brace& b) {
             // The pads, trimline and custom steps have no result event here; they count as done
             // after being visited with an accepted design. The final step needs more than a
             // visit: the exported shell marks it.
             b.loadScan();
             b.enter("spine_alignment");
             b.align(true);
             b.enter("scoliosis_analysis");
             b.analyse();
             b.enter("scoliosis_design");
             b.design(true);
             b.enter("scoliosis_pads");
             b.enter("scoliosis_trimline");
             b.enter("scoliosis_custom");
             b.enter("scoliosis_final");
             b.exported(true, "shell");
         },
         "import,spine_alignment,scoliosis_analysis,scoliosis_design,scoliosis_pads,scoliosis_trimline,"
         "scoliosis_custom,scoliosis_final"},
        {"an edit step left without an accepted design stays open",
         [](Brace& b) {
             b.loadScan();
             b.align(true);
             b.analyse();
             // A design event arrives, but without an accepted mould. Neither the design step nor
             // the two steps visited after it may be marked.
             b.design(false);
             b.enter("scoliosis_pads");
             b.enter("scoliosis_trimline");
         },
         "import,spine_alignment,scoliosis_analysis"},
        {"only the brace's own file finishes the last step, not the mould nor a failed write",
         [](Brace& b) {
             b.loadScan();
             // Differs from a finishing export in the kind alone, the next line in the success
             // alone, so each condition is tried separately.
             b.exported(true, "mould");
             b.exported(false, "shell");
         },
         "import"},
        {"an undone alignment withdraws the analysis and the design",
         [](Brace& b) {
             b.loadScan();
             b.align(true);
             b.analyse();
             b.design(true);
             b.align(false);
         },
         "import"},
        {"an edit that leaves the shell stale withdraws only the export",
         [](Brace& b) {
             b.loadScan();
             b.align(true);
             b.analyse();
             b.design(true);
             b.exported(true, "shell");
             // The design is still accepted, so its step keeps its mark; the stale shell takes
             // back the mark the export had just earned.
             b.design(true, true);
         },
         "import,spine_alignment,scoliosis_analysis,scoliosis_design"},
        {"a second scan starts the case afresh",
         [](Brace& b) {
             b.loadScan();
             b.align(true);
             b.analyse();
             b.design(true);
             // The clearing of the case is published before the second scan, so the import mark
             // seen at the end comes from that scan.
             b.bus.publish(sc::ScoliosisCaseClearedEvent{});
             b.loadScan();
         },
         "import"},
    };
    for (const Case& c : cases) {
        // A new bus and model for each row, so that no mark carries over from the row before.
        Brace brace;
        EXPECT_TRUE(brace.model.tracksStepWork()) << c.name;
        c.actions(brace);
        EXPECT_EQ(brace.done(), c.done) << c.name;
    }
}
