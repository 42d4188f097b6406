/*
 * Drives the hinge handler through the event bus and checks what it publishes, draws and leaves in
 * the undo history. Picks or an automatic request build a two-point line, execute shows the
 * pattern on it, and an apply request starts a cut on a worker. The worker's results wait in a
 * manual dispatcher until the test runs it, so a test can step in between the end of the cut and
 * its delivery. The gate admits one job at a time and can queue the hinge cut behind another
 * feature's job. Recorded event lists serve as the evidence in nearly every check.
 */
#include "tools/shellfeatures/hinge/HsdHingeHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "geometry/shellfeatures/AutoHingeLine.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "tools/MeshEditEvents.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "tools/shellfeatures/hinge/HingeTestMeshes.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

namespace {

using fendral::test::ManualDispatcher;
using HingePoint = HsdHingeHandler::Point;

// Sets up a handler on a fresh band with its own bus, history, dispatcher and gate. The handler
// gets plain pointers to these members, so they are declared before it and are destroyed after it.
class HsdHingeHandlerTest : public ::testing::Test {
protected:
    HsdHingeHandlerTest()
        : workspace(test::hingeBand(), events.bus.get())
        , history(events.bus.get())
    {
        handler = std::make_unique<HsdHingeHandler>(
            HsdHingeHandlerDeps{&history, events.bus.get(), &workspace.module, &workspace.scene, &dispatcher, &gate});
        handler->subscribeToEvents();
        // These arguments match the automatic line requests in the tests, right side and 32 mm, so
        // such a request must reproduce lineStart and lineEnd exactly.
        const AutoHingeLine line = computeAutoHingeLine(workspace.working()->polyData, true, 0.0, true, 32.0, 0.0, 0.0);
        EXPECT_TRUE(line.ok);
        lineStart = line.start;
        lineEnd = line.end;
    }

    // Lets a running cut end before the members it works with go away. The check is needed because
    // one test destroys the handler itself.
    ~HsdHingeHandlerTest() override
    {
        if (handler) {
            handler->waitForCut();
        }
    }

    void pick(const HingePoint& p)
    {
        viewport::HsdHingePointPickedEvent event;
        event.position = p;
        events.bus->publish(event);
    }

    // Gives a complete line only if none or a finished one is present. With one point already
    // picked, the first pick here would complete that line and the second would start another.
    void drawLine()
    {
        pick(lineStart);
        pick(lineEnd);
    }

    // Lets the running cut end and delivers what it posted.
    void finishCut()
    {
        // Waiting first means that everything the worker posts is in the queue before runAll
        // delivers it.
        handler->waitForCut();
        dispatcher.runAll();
    }

    std::vector<std::string> previewKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& e : *previews) {
            keys.push_back(e.statusKey);
        }
        return keys;
    }

    // The bus comes first because the workspace and the history are constructed with a pointer to
    // it.
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    ManualDispatcher dispatcher;
    core::ApplyJobGate gate;
    std::unique_ptr<HsdHingeHandler> handler;
    HingePoint lineStart{};
    HingePoint lineEnd{};

    // These recorders are initialised before the constructor body creates the handler, so they are
    // in place for everything it publishes.
    std::shared_ptr<std::vector<HsdHingePreviewReadyEvent>> previews = events.record<HsdHingePreviewReadyEvent>();
    std::shared_ptr<std::vector<HsdHingeApplyStartedEvent>> started = events.record<HsdHingeApplyStartedEvent>();
    std::shared_ptr<std::vector<HsdHingeApplyProgressEvent>> progress = events.record<HsdHingeApplyProgressEvent>();
    std::shared_ptr<std::vector<HsdHingeApplyBlockedEvent>> blocked = events.record<HsdHingeApplyBlockedEvent>();
    std::shared_ptr<std::vector<HsdHingeApplyFinishedEvent>> finished = events.record<HsdHingeApplyFinishedEvent>();
    std::shared_ptr<std::vector<HsdHingeAppliedEvent>> applied = events.record<HsdHingeAppliedEvent>();
};

} // namespace

TEST_F(HsdHingeHandlerTest, PicksBuildTheLineUndoablyOnlyWhileActive)
{
    // The handler is subscribed but not active yet, so this pick must leave neither a point nor a
    // preview event.
    pick(lineStart);
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_TRUE(previews->empty());

    handler->activate();
    pick(lineStart);
    pick(lineEnd);
    EXPECT_EQ(handler->linePoints(), (std::vector<HingePoint>{lineStart, lineEnd}));
    EXPECT_EQ(handler->lineActorCount(), 1u);
    pick({1.0, 2.0, 3.0}); // a third pick starts a new line
    EXPECT_EQ(handler->linePoints(), (std::vector<HingePoint>{{1.0, 2.0, 3.0}}));
    EXPECT_EQ(handler->lineActorCount(), 0u);
    EXPECT_EQ(previewKeys(), (std::vector<std::string>{"hsd_hinge_status_pick_second", "hsd_hinge_status_line_ready",
                                                       "hsd_hinge_status_pick_second"}));

    // Each pick is one undo step. The first undo brings back the full line that the third pick
    // replaced, and the next two take its points away again.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->linePoints(), (std::vector<HingePoint>{lineStart, lineEnd}));
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_line_ready");
    ASSERT_TRUE(history.undo());
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_need_line");
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(handler->linePoints().size(), 1u);

    // Leaving the step drops the line and its commands from the history.
    handler->deactivate();
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_TRUE(history.redoStack().empty());
}

TEST_F(HsdHingeHandlerTest, PreviewShowsThePatternAndALineChangeRemovesIt)
{
    handler->activate();
    handler->execute();
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_need_line");
    EXPECT_FALSE(previews->back().ok);

    drawLine();
    // Counted with the line already drawn, so the difference after execute is the pattern alone: 8
    // cuts and 10 holes, 18 props.
    const std::size_t propsWithLine = workspace.scene.props.size();
    handler->execute();
    EXPECT_TRUE(previews->back().ok);
    EXPECT_EQ(previews->back().cutLineCount, 8);
    EXPECT_EQ(previews->back().holeCount, 10);
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_preview_ready");
    EXPECT_EQ(workspace.scene.props.size(), propsWithLine + 18);

    ASSERT_TRUE(history.undo()); // back to one point: the preview goes
    EXPECT_EQ(handler->previewActorCount(), 0u);
    // One prop fewer than with the line, because a single point has no line actor. The 18 pattern
    // props must be gone as well.
    EXPECT_EQ(workspace.scene.props.size(), propsWithLine - 1);

    // The redo restores the second point, so the missing mesh is the only reason left for execute
    // to refuse.
    workspace.module.meshHandler()->removeMesh("default");
    ASSERT_TRUE(history.redo());
    handler->execute();
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_no_mesh");
}

TEST_F(HsdHingeHandlerTest, AutomaticLineReplacesADrawnLineAndAFailureKeepsIt)
{
    handler->activate();
    // A hand-picked line that differs from the automatic one, so that the replacement can be seen.
    pick({70.0, -5.0, 50.0});
    pick({70.0, 5.0, 50.0});
    const std::size_t undoBefore = history.undoStack().size();

    HsdHingeAutoLineRequestedEvent request;
    request.rightSide = true;
    request.cutCount = 3;
    request.lengthMm = 32.0;
    events.bus->publish(request);
    EXPECT_EQ(handler->linePoints(), (std::vector<HingePoint>{lineStart, lineEnd}));
    EXPECT_EQ(handler->params().cutCount, 3);
    EXPECT_EQ(handler->rightSide(), 1);
    // Replacing both points is a single undo step, not one for each point.
    EXPECT_EQ(history.undoStack().size(), undoBefore + 1);
    ASSERT_GE(previews->size(), 2u);
    // One request publishes two events, first for the new line and then for the pattern drawn on
    // it. Three positions give 2 + 1 + 2 = 5 cuts.
    EXPECT_EQ((*previews)[previews->size() - 2].statusKey, "hsd_hinge_status_line_ready");
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_preview_ready");
    EXPECT_EQ(previews->back().cutLineCount, 5);

    // An ear landmark far off the band: the arch search finds nothing there.
    workspace.module.headMarkerHandler()->markers.push_back(
        std::make_shared<mesh::HeadMarker>(70.0, 500.0, 30.0, 3.0, 4));
    // The same request succeeded above, so only the new marker can make it fail. The failure must
    // leave the line and the undo history as they were.
    events.bus->publish(request);
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_auto_failed");
    EXPECT_FALSE(previews->back().ok);
    EXPECT_EQ(handler->linePoints(), (std::vector<HingePoint>{lineStart, lineEnd}));
    EXPECT_EQ(history.undoStack().size(), undoBefore + 1);
}

TEST_F(HsdHingeHandlerTest, ApplyCutsTheShellAndReplacesTheMeshUndoably)
{
    handler->activate();
    const vtkIdType pointsBefore = workspace.working()->polyData->GetNumberOfPoints();
    const auto replaced = events.record<tools::DefaultMeshSurfaceReplacedEvent>();

    // With no line the request is answered at once by a finished event, and no job is started.
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hinge_status_need_line");
    EXPECT_TRUE(started->empty());

    drawLine();
    // Draws a preview, so the check after the cut that no preview actors remain has something to
    // prove.
    handler->execute();
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    events.bus->publish(HsdHingeApplyRequestedEvent{}); // pressed twice: dropped silently
    EXPECT_EQ(started->size(), 1u);
    EXPECT_TRUE(blocked->empty());
    // The gate stays taken until the result has been delivered through the dispatcher, not just
    // until the worker ends.
    EXPECT_TRUE(gate.busy());
    finishCut();

    // The first of the two events is the refusal for the missing line.
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hinge_status_applied");
    ASSERT_EQ(applied->size(), 1u);
    EXPECT_EQ(applied->back().rightSide, 0); // the line was picked by hand
    EXPECT_EQ(applied->back().lineStart[1], lineStart[1]);
    EXPECT_EQ(applied->back().lineEnd[1], lineEnd[1]);
    ASSERT_FALSE(progress->empty());
    EXPECT_EQ(progress->back().percent, 100);
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(replaced->size(), 1u);

    EXPECT_GT(workspace.working()->polyData->GetNumberOfPoints(), pointsBefore);
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_EQ(handler->previewActorCount(), 0u);
    EXPECT_EQ(handler->lineActorCount(), 0u);
    // The commands that built the line are gone and only the cut remains, so a single undo
    // restores the uncut mesh and does not bring the line back.
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->name(), "ApplyPatternCommand");

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfPoints(), pointsBefore);
    EXPECT_TRUE(handler->linePoints().empty());
    ASSERT_TRUE(history.redo());
    EXPECT_GT(workspace.working()->polyData->GetNumberOfPoints(), pointsBefore);
}

TEST_F(HsdHingeHandlerTest, ApplyWaitsBehindAnotherFeaturesJob)
{
    handler->activate();
    drawLine();
    int other = 0;
    auto otherAlive = std::make_shared<int>(0);
    // The address of other identifies the owner of the job, and the same address is needed to
    // finish it below.
    ASSERT_TRUE(gate.tryBegin(&other, "hsd_op_hole", {}, {}, otherAlive));

    events.bus->publish(HsdHingeApplyRequestedEvent{});
    // Unlike a second press during its own cut, a request that meets another feature's job is
    // announced as blocked and queued. It counts as neither started nor finished, and the line
    // stays for the later run.
    ASSERT_EQ(blocked->size(), 1u);
    EXPECT_EQ(blocked->back().busyOperation, "hsd_op_hole");
    EXPECT_TRUE(started->empty());
    EXPECT_TRUE(finished->empty());
    EXPECT_EQ(handler->linePoints().size(), 2u);

    ASSERT_TRUE(gate.finishAndRunNext(&other)); // the queued hinge cut starts by itself
    EXPECT_EQ(started->size(), 1u);
    finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);

    // Clearing (or leaving the step) drops a queued request.
    drawLine();
    // The finished cut removed the line and released the gate, so the second round draws a new
    // line and occupies the gate again.
    ASSERT_TRUE(gate.tryBegin(&other, "hsd_op_lid", {}, {}, otherAlive));
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    EXPECT_EQ(blocked->back().busyOperation, "hsd_op_lid");
    events.bus->publish(HsdHingeClearRequestedEvent{});
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_EQ(gate.pendingCount(), 0u);
    // The queue is empty after the clear, so freeing the gate starts nothing and the count stays
    // at the one cut from the first round.
    gate.finishAndRunNext(&other);
    EXPECT_EQ(started->size(), 1u);
}

TEST_F(HsdHingeHandlerTest, CutOfAMeshChangedMeanwhileIsDroppedAndKeepsTheLine)
{
    handler->activate();
    drawLine();
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    handler->waitForCut();
    // Another edit moved the working surface while the cut ran.
    vtkPoints* points = workspace.working()->polyData->GetPoints();
    // The worker is done, but its result still waits in the dispatcher. The edit therefore falls
    // between the cut and its delivery.
    double p[3];
    points->GetPoint(0, p);
    points->SetPoint(0, p[0] + 1.0, p[1], p[2]);
    // SetPoint does not update the modification time by itself, so the change has to be announced.
    points->Modified();
    const std::vector<double> edited = workspace.workingPoints();
    dispatcher.runAll();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hinge_status_mesh_changed");
    EXPECT_TRUE(applied->empty());
    // The other edit must survive: applying the finished cut would overwrite it with a mesh made
    // from the older surface.
    EXPECT_EQ(workspace.workingPoints(), edited);
    EXPECT_EQ(handler->linePoints().size(), 2u);
    EXPECT_FALSE(gate.busy());
}

TEST_F(HsdHingeHandlerTest, RefusedHistoryKeepsTheLineAndReportsFailure)
{
    handler->activate();
    drawLine();
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    handler->waitForCut();
    const std::vector<double> before = workspace.workingPoints();
    {
        // While this hold exists the history takes no new command, so the finished cut cannot be
        // recorded. The inner block limits the hold to the delivery.
        core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
        ASSERT_TRUE(hold);
        dispatcher.runAll();
    }
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hinge_status_cut_failed");
    // A result the history refuses must not reach the mesh either, since it could not be undone.
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_EQ(handler->linePoints().size(), 2u);
    EXPECT_FALSE(gate.busy());
}

TEST_F(HsdHingeHandlerTest, DestroyedDuringACutPublishesNothingFurther)
{
    handler->activate();
    drawLine();
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    ASSERT_EQ(started->size(), 1u);
    const std::size_t previewsBefore = previews->size();
    handler.reset(); // waits for the worker
    // Runs whatever the worker posted after the handler is gone. Progress stays empty too, which
    // shows that it also travels through the dispatcher and is not published by the worker
    // directly.
    dispatcher.runAll();
    EXPECT_TRUE(progress->empty());
    EXPECT_TRUE(finished->empty());
    EXPECT_TRUE(applied->empty());
    // The line commands left in the history touch nothing of the handler any more.
    ASSERT_TRUE(history.undo());
    // Undo and redo still succeed on the commands left behind, but without a handler they publish
    // no preview.
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(previews->size(), previewsBefore);
}

// A design whose shell is a closed solid refuses the hinge: the preview, the automatic line and
// the cut answer with the refusal, nothing is drawn and the mesh is not cut.
TEST_F(HsdHingeHandlerTest, ARefusalStopsThePreviewTheAutomaticLineAndTheCut)
{
    handler->activate();
    drawLine();
    std::string refusal = "hsd_hinge_status_built_shell";
    // The callback reads the string by reference, so the test can lift the refusal later by
    // changing the string, without setting a new callback.
    handler->setRefusal([&refusal]() { return refusal; });
    const vtkIdType pointsBefore = workspace.working()->polyData->GetNumberOfPoints();
    // Includes the actor of the line drawn before the refusal was set. An equal count at the end
    // means the line is still shown and nothing was added.
    const std::size_t propsBefore = workspace.scene.props.size();

    handler->execute();
    EXPECT_FALSE(previews->back().ok);
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_built_shell");
    HsdHingeAutoLineRequestedEvent request;
    request.rightSide = true;
    request.lengthMm = 32.0;
    events.bus->publish(request);
    EXPECT_EQ(previews->back().statusKey, "hsd_hinge_status_built_shell");
    events.bus->publish(HsdHingeApplyRequestedEvent{});
    ASSERT_FALSE(finished->empty());
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_hinge_status_built_shell");
    // The refusal comes before the job begins, so there is no started event and the gate is never
    // left occupied.
    EXPECT_TRUE(started->empty());
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(workspace.scene.props.size(), propsBefore);
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfPoints(), pointsBefore);

    // With the refusal lifted, the line that was kept is enough for a preview, so the refused
    // requests did no lasting harm to the handler's state.
    refusal.clear();
    handler->execute();
    EXPECT_TRUE(previews->back().ok) << previews->back().statusKey;
}
