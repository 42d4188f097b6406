/*
 * Drives the limb lengthening handler with bus events and checks what it shows, publishes and
 * commits for an upright tube of radius 30 and height 200. Both fixtures record the handler's
 * events into shared vectors, so a test publishes a request and then reads the recorded answers
 * next to the handler's own state. In the first fixture the handler gets no dispatcher and a
 * preview is there as soon as the event has been published. The second passes a dispatcher run by
 * hand, so a preview appears only after the worker has finished and its answer has been run.
 * Heights given to the handler count from the lowest point of the mesh, which is z 0 for a fresh
 * tube.
 */
#include "tools/limb/lengthening/LimbLengtheningHandler.h"

#include "core/commands/CommandManager.h"
#include "core/tools/ToolEvents.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/lengthening/LimbLengtheningEvents.h"
#include "ui/panels/LimbPageEvents.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::tools::limb;
using namespace commandtest;

namespace {

// What another tool's edit in place without an announcement looks like: the tube's radius halves.
void halveWidthInPlace(vtkPolyData* surface)
{
    // Only x and y are scaled, so the height and the cut range stay valid while a tube of radius
    // 30 becomes one of radius 15.
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        surface->GetPoints()->SetPoint(i, p[0] * 0.5, p[1] * 0.5, p[2]);
    }
    // Writing single points does not raise the modification time. Without this call, code that
    // compares times could not tell that the surface was edited.
    surface->Modified();
}

// Fixture for the handler without a dispatcher. The bus is declared before the workspace, the
// history and the handler because each of them is given its address; in reverse order the handler
// is destroyed before them.
class LimbLengtheningHandlerTest : public ::testing::Test {
protected:
    LimbLengtheningHandlerTest()
        : app(test::coreApp())
        , workspace(limbTube(30.0, 200), events.bus.get())
        , history(events.bus.get())
        , handler(LimbLengtheningHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}})
    {
        // The recorders below are member initialisers, so they already listen when this body runs
        // and no event of the handler is missed.
        handler.subscribeToEvents();
    }

    // The default key activates the handler. With any other key, such as "sculpt", the same event
    // stands for leaving the step.
    void enterStep(const char* key = "limb_lengthening")
    {
        events.bus->publish(workspace::WorkflowStepEnteredEvent{"LE", key});
    }
    void apply() { events.bus->publish(ui::ApplyLimbLengtheningRequestedEvent{}); }
    void setCut(double mm) { events.bus->publish(ui::LimbLengtheningCutHeightChangedEvent{mm}); }
    void setAmount(double mm) { events.bus->publish(ui::LimbLengtheningAmountChangedEvent{mm}); }
    // Measures top minus bottom instead of the top alone, because lengthening may move either end
    // of the mesh.
    double workingHeight() const
    {
        double bounds[6];
        workspace.working()->polyData->GetBounds(bounds);
        return bounds[5] - bounds[4];
    }
    // Gives "none" before the first apply, so a missing answer fails as a readable comparison
    // instead of calling back() on an empty vector.
    std::string lastStatus() const { return finished->empty() ? std::string("none") : finished->back().statusKey; }

    QCoreApplication* app;
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    LimbLengtheningHandler handler;
    std::shared_ptr<std::vector<LimbLengtheningRangeEvent>> ranges = events.record<LimbLengtheningRangeEvent>();
    std::shared_ptr<std::vector<LimbLengtheningApplyFinishedEvent>> finished =
        events.record<LimbLengtheningApplyFinishedEvent>();
    std::shared_ptr<std::vector<tools::DefaultMeshSurfaceReplacedEvent>> replaced =
        events.record<tools::DefaultMeshSurfaceReplacedEvent>();
};

} // namespace

// Covers the whole life of the step: enter, enter again, leave.
TEST_F(LimbLengtheningHandlerTest, EnteringTheStepPreviewsAtMidHeightBehindTheHiddenWorkingMesh)
{
    enterStep();
    ASSERT_TRUE(handler.isActive());
    ASSERT_EQ(ranges->size(), 1u);
    EXPECT_DOUBLE_EQ(ranges->back().rangeMm, 200.0);
    // Half of the tube's 200 mm. The 5 mm below is the amount the handler begins with.
    EXPECT_DOUBLE_EQ(ranges->back().cutHeightMm, 100.0);
    EXPECT_DOUBLE_EQ(ranges->back().amountMm, 5.0);
    ASSERT_TRUE(handler.preview().plateActor());
    EXPECT_DOUBLE_EQ(handler.preview().plateActor()->GetBounds()[4], 100.0);
    ASSERT_TRUE(handler.preview().previewPolyData());
    EXPECT_EQ(workspace.scene.props.count(handler.preview().previewActor()), 1u);
    // The preview stands in for the working mesh, so the mesh is hidden while a preview exists;
    // otherwise both surfaces would be drawn over each other.
    EXPECT_FALSE(workspace.working()->actor->GetVisibility());
    EXPECT_TRUE(handler.arrows().shown());

    // Entering again changes nothing; leaving takes everything away and shows the mesh.
    enterStep();
    // The count still shows the event of the first entry, so entering again neither recomputes the
    // range nor puts the sliders back.
    EXPECT_EQ(ranges->size(), 1u);
    enterStep("sculpt");
    EXPECT_FALSE(handler.isActive());
    EXPECT_FALSE(handler.preview().plateActor());
    EXPECT_FALSE(handler.preview().previewPolyData());
    EXPECT_FALSE(handler.arrows().shown());
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    // One prop remains, so neither the plate nor the preview nor the arrows stay behind in the
    // scene.
    EXPECT_EQ(workspace.scene.props.size(), 1u);
}

TEST_F(LimbLengtheningHandlerTest, CutHeightIsClampedToTheModelWithoutARangeEvent)
{
    enterStep();
    struct Case {
        double asked;
        double plateZ;
    };
    // One value below the foot, one above the top and one inside: -10 becomes 0, 250 becomes 200
    // and 42.5 is kept. The plate must agree with the stored height each time.
    for (const Case& c : {Case{-10.0, 0.0}, Case{250.0, 200.0}, Case{42.5, 42.5}}) {
        setCut(c.asked);
        EXPECT_DOUBLE_EQ(handler.cutHeight(), c.plateZ) << c.asked;
        EXPECT_DOUBLE_EQ(handler.preview().plateActor()->GetBounds()[4], c.plateZ) << c.asked;
    }
    // The single event comes from entering the step. A height set by the slider is not echoed back
    // as a range event.
    EXPECT_EQ(ranges->size(), 1u);
}

TEST_F(LimbLengtheningHandlerTest, RefusalsNameTheirReason)
{
    // The workspace already holds a mesh, but the handler has not entered its step yet, so it
    // answers that there is no scan.
    apply();
    EXPECT_EQ(lastStatus(), "ll_status_no_scan");
    enterStep();
    // A negative amount is clamped to 0, and an amount of 0 is then refused with its own reason. A
    // refusal leaves nothing on the undo history.
    setAmount(-3.0);
    EXPECT_DOUBLE_EQ(handler.amount(), 0.0);
    apply();
    EXPECT_EQ(lastStatus(), "ll_status_zero_gap");
    EXPECT_FALSE(finished->back().applied);
    EXPECT_FALSE(history.canUndo());
}

// Follows the height through two applies, two undos and a redo: 200, 220, 230, 220, 200, 220.
TEST_F(LimbLengtheningHandlerTest, ApplyLengthensAddsUpAndUndoesAnnouncingEveryReplacedSurface)
{
    enterStep();
    setCut(100.0);
    setAmount(20.0);
    apply();
    ASSERT_TRUE(finished->back().applied);
    EXPECT_DOUBLE_EQ(finished->back().amountMm, 20.0);
    EXPECT_NEAR(workingHeight(), 220.0, 1e-6);
    EXPECT_EQ(replaced->size(), 1u);
    // After the commit the working mesh itself is the lengthened one, so it is shown again in
    // place of the preview.
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    // The range follows the lengthened model; the base becomes the clamped cut height.
    EXPECT_DOUBLE_EQ(ranges->back().rangeMm, 220.0);
    EXPECT_DOUBLE_EQ(handler.baseCutHeight(), 100.0);

    // Nothing previewed since: a second apply commits nothing.
    apply();
    // Applying uses up the preview. Without this refusal a second click would add the same 20 mm
    // again and give 240.
    EXPECT_EQ(lastStatus(), "ll_status_nothing_to_apply");
    EXPECT_NEAR(workingHeight(), 220.0, 1e-6);

    // A new preview lengthens the lengthened model.
    setAmount(10.0);
    // The amount counts from the model as it is now, so 220 plus 10 gives 230 and not 210.
    apply();
    EXPECT_NEAR(workingHeight(), 230.0, 1e-6);
    EXPECT_EQ(replaced->size(), 2u);

    ASSERT_TRUE(history.undo());
    EXPECT_NEAR(workingHeight(), 220.0, 1e-6);
    ASSERT_TRUE(history.undo());
    EXPECT_NEAR(workingHeight(), 200.0, 1e-6);
    ASSERT_TRUE(history.redo());
    EXPECT_NEAR(workingHeight(), 220.0, 1e-6);
    // Two applies, two undos and one redo make five announcements. Holders of the surface must
    // hear of undo and redo as well as of the apply.
    EXPECT_EQ(replaced->size(), 5u);
}

TEST_F(LimbLengtheningHandlerTest, APreviewOfAnEarlierSurfaceIsRebuiltNotCommitted)
{
    enterStep();
    setAmount(20.0);
    vtkPolyData* before = handler.preview().previewPolyData();
    ASSERT_TRUE(before);

    // Another tool edits the working mesh in place without announcing it: apply must not
    // commit the preview of the old surface.
    halveWidthInPlace(workspace.working()->polyData);
    // The first apply finds that the surface has changed since the preview was built, so it only
    // rebuilds the preview. The user sees the new one and a second apply commits it.
    apply();
    EXPECT_EQ(lastStatus(), "ll_status_preview_rebuilt");
    EXPECT_FALSE(history.canUndo());
    ASSERT_TRUE(handler.preview().previewPolyData());
    // Bound 1 is the largest x, which for a tube around the z axis is its radius: 30 halved is 15.
    EXPECT_NEAR(handler.preview().previewPolyData()->GetBounds()[1], 15.0, 0.01);
    apply();
    EXPECT_TRUE(finished->back().applied);
    EXPECT_NEAR(workspace.working()->polyData->GetBounds()[1], 15.0, 0.01);

    // An announced replacement rebuilds the preview at once, on the new bounds.
    setAmount(5.0);
    vtkSmartPointer<vtkPolyData> taller = limbTube(30.0, 300);
    // The copy goes into the same polydata object, so its address does not change. The event below
    // is what tells the handler to read the bounds again.
    workspace.working()->polyData->DeepCopy(taller);
    events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
    EXPECT_DOUBLE_EQ(handler.zMax(), 300.0);
    ASSERT_TRUE(handler.preview().previewPolyData());
    // The preview is 5 mm longer than the tube, yet its top is still at 300, so the added length
    // shows below the cut.
    EXPECT_NEAR(handler.preview().previewPolyData()->GetBounds()[5], 300.0, 1e-6);
}

// The handler adds up the raw drag steps and snaps the sum to multiples of 5 mm from the base
// height. Snapping each step alone would lose small ones: 1.3 mm would round to 0 every time.
TEST_F(LimbLengtheningHandlerTest, ArrowDragSnapsToFiveMillimetreStepsAndStopsAtTheModel)
{
    enterStep();
    events.bus->publish(viewport::LimbLengtheningArrowDragStartedEvent{});
    for (int i = 0; i < 8; ++i) {
        events.bus->publish(viewport::LimbLengtheningArrowDragEvent{1.3});
    }
    // Raw 10.4 mm above the base snaps to 10.
    EXPECT_NEAR(handler.cutHeight() - handler.baseCutHeight(), 10.0, 1e-9);
    EXPECT_NEAR(ranges->back().cutHeightMm, 110.0, 1e-9);
    // Far past the top: the plate stops at the model's top, and moving back moves it as soon
    // as the raw position is inside again (the raw sum is clamped too).
    for (int i = 0; i < 60; ++i) {
        events.bus->publish(viewport::LimbLengtheningArrowDragEvent{5.0});
    }
    EXPECT_NEAR(handler.cutHeight(), 200.0, 1.0);
    EXPECT_LE(handler.cutHeight(), 200.0);
    for (int i = 0; i < 4; ++i) {
        events.bus->publish(viewport::LimbLengtheningArrowDragEvent{-5.0});
    }
    // The raw sum was held at the top, about 100 above the base, so four steps of -5 bring the
    // plate down to about 180. An unlimited sum of 310.4 would still be 290.4 and the plate would
    // not have moved.
    EXPECT_LT(handler.cutHeight(), 195.0);
    EXPECT_GE(handler.cutHeight(), 180.0);
    events.bus->publish(viewport::LimbLengtheningArrowDragStoppedEvent{});
    const double stopped = handler.cutHeight();
    // With the drag stopped, a late drag event must not move the plate any more.
    events.bus->publish(viewport::LimbLengtheningArrowDragEvent{-20.0});
    EXPECT_DOUBLE_EQ(handler.cutHeight(), stopped);
    // Moving the plate only changes the preview, so it is not an undo step.
    EXPECT_FALSE(history.canUndo());
}

// Another tool suspends the handler without ending the step. The arrows go, so they cannot be
// dragged meanwhile, while cut, amount and preview are kept for the return.
TEST_F(LimbLengtheningHandlerTest, ASideToolHidesTheArrowsButKeepsThePreview)
{
    enterStep();
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolSculpt});
    EXPECT_TRUE(handler.suspended());
    EXPECT_FALSE(handler.arrows().shown());
    EXPECT_TRUE(handler.preview().previewPolyData());
    events.bus->publish(core::ToolsDeactivatedEvent{});
    EXPECT_TRUE(handler.arrows().shown());
    // The arrow is back at the plate's height of 100 plus its gap, so the cut height survived the
    // suspension.
    EXPECT_DOUBLE_EQ(handler.arrows().upArrow()->GetPosition()[2], 100.0 + handler.arrows().arrowGap());
}

TEST_F(LimbLengtheningHandlerTest, ResetRestoresMidHeightAndTheDefaultAmount)
{
    enterStep();
    setCut(30.0);
    setAmount(12.0);
    events.bus->publish(ui::ResetLimbLengtheningRequestedEvent{});
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 100.0);
    EXPECT_DOUBLE_EQ(handler.amount(), 5.0);
    // The restored values also go out as a range event, so listeners learn of a change that did
    // not come from them.
    EXPECT_DOUBLE_EQ(ranges->back().amountMm, 5.0);
}

TEST_F(LimbLengtheningHandlerTest, AnAmountChangeAtTheSameHeightPreviewsWhatAFullRebuildGives)
{
    // The handler keeps the cut between amount changes: the preview must still be the one
    // built from the working mesh alone.
    enterStep();
    // The first amount is previewed at this height; the change to 7.5 can then reuse the cut. A
    // result built on the 20 mm preview would be 227.5 mm long instead of 207.5.
    setCut(100.0);
    setAmount(20.0);
    setAmount(7.5);
    vtkPolyData* shown = handler.preview().previewPolyData();
    ASSERT_TRUE(shown);
    vtkPolyData* surface = workspace.working()->polyData;
    double bounds[6];
    surface->GetBounds(bounds);
    // The function takes the cut as a z coordinate, so the height above the foot is added to the
    // lowest z.
    vtkSmartPointer<vtkPolyData> fresh = geometry::limb::buildLengthenedPreview(surface, bounds[4] + 100.0, 7.5);
    ASSERT_EQ(shown->GetNumberOfPoints(), fresh->GetNumberOfPoints());
    ASSERT_EQ(shown->GetNumberOfCells(), fresh->GetNumberOfCells());
    for (vtkIdType i = 0; i < shown->GetNumberOfPoints(); ++i) {
        const double* p = shown->GetPoint(i);
        const double* q = fresh->GetPoint(i);
        // Compares exactly and without a tolerance, because a reused cut has to give the very same
        // points as a new one.
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "point " << i;
    }
    double lengthened[6];
    shown->GetBounds(lengthened);
    EXPECT_NEAR(lengthened[5] - lengthened[4], bounds[5] - bounds[4] + 7.5, 1e-6);
}

namespace {

// Null surfaces and differing counts give false before any point is read. Points are compared
// exactly and by index, cells only by their number.
bool sameSurface(vtkPolyData* shown, vtkPolyData* expected)
{
    if (!shown || !expected || shown->GetNumberOfPoints() != expected->GetNumberOfPoints() ||
        shown->GetNumberOfCells() != expected->GetNumberOfCells()) {
        return false;
    }
    for (vtkIdType i = 0; i < shown->GetNumberOfPoints(); ++i) {
        const double* p = shown->GetPoint(i);
        const double* q = expected->GetPoint(i);
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
            return false;
        }
    }
    return true;
}

// The handler as the workspace makes it: the first preview of a surface is prepared on a
// worker and answered through the dispatcher, which the test runs by hand.
class LimbLengtheningOnAWorkerTest : public ::testing::Test {
protected:
    LimbLengtheningOnAWorkerTest()
        : app(test::coreApp())
        , workspace(limbTube(30.0, 200), events.bus.get())
        , history(events.bus.get())
    {
        makeHandler();
    }

    void makeHandler()
    {
        // The last member passed here is what makes the handler prepare on a worker; the other
        // fixture leaves it out.
        handler = std::make_unique<LimbLengtheningHandler>(LimbLengtheningHandlerDeps{
            events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}, &dispatcher});
        handler->subscribeToEvents();
    }
    void enterStep() { events.bus->publish(workspace::WorkflowStepEnteredEvent{"LE", "limb_lengthening"}); }
    void setCut(double mm) { events.bus->publish(ui::LimbLengtheningCutHeightChangedEvent{mm}); }
    void setAmount(double mm) { events.bus->publish(ui::LimbLengtheningAmountChangedEvent{mm}); }
    // Lets the worker finish, then runs its answer on this (the GUI) thread.
    void answer()
    {
        // The worker must be done before the tasks are run, otherwise its answer might not be
        // queued yet and runAll would miss it.
        handler->waitForPreparation();
        dispatcher.runAll();
    }
    // Builds from the working mesh as it is at the moment of the call, so compare with it before
    // an apply changes that mesh.
    vtkSmartPointer<vtkPolyData> expectedAt(double heightAboveLowest, double amount) const
    {
        vtkPolyData* surface = workspace.working()->polyData;
        return geometry::limb::buildLengthenedPreview(surface, surface->GetBounds()[4] + heightAboveLowest, amount);
    }

    QCoreApplication* app;
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    // Declared before the handler, which is given its address, so it is destroyed after it.
    test::ManualDispatcher dispatcher;
    // Held by pointer so that a test can destroy the handler while its worker is still running.
    std::unique_ptr<LimbLengtheningHandler> handler;
    std::shared_ptr<std::vector<LimbLengtheningApplyFinishedEvent>> finished =
        events.record<LimbLengtheningApplyFinishedEvent>();
};

} // namespace

TEST_F(LimbLengtheningOnAWorkerTest, TheFirstPreviewIsPreparedOffTheGuiThreadAndShownWhenItsAnswerRuns)
{
    enterStep();
    EXPECT_TRUE(handler->preparing());
    EXPECT_TRUE(handler->preview().plateActor()) << "the plate follows at once";
    EXPECT_FALSE(handler->preview().previewPolyData());
    EXPECT_TRUE(workspace.working()->actor->GetVisibility()) << "the scan stays visible meanwhile";
    // The worker has now finished, but its answer is still queued in the dispatcher.
    handler->waitForPreparation();
    EXPECT_FALSE(handler->preview().previewPolyData()) << "only the GUI thread shows the answer";

    dispatcher.runAll();
    EXPECT_FALSE(handler->preparing());
    EXPECT_TRUE(sameSurface(handler->preview().previewPolyData(), expectedAt(100.0, 5.0)));
    EXPECT_FALSE(workspace.working()->actor->GetVisibility());

    // Later steps use the prepared surface at once, on the GUI thread.
    setCut(60.0);
    // Only the first preview of a surface needs the worker. A new cut height on the same surface
    // queues no task and its preview is there when setCut returns.
    EXPECT_FALSE(handler->preparing());
    EXPECT_FALSE(dispatcher.hasTasks());
    EXPECT_TRUE(sameSurface(handler->preview().previewPolyData(), expectedAt(60.0, 5.0)));
}

TEST_F(LimbLengtheningOnAWorkerTest, SliderValuesSetWhileTheWorkerRunsSupersedeItsPreviewAndApplyWaits)
{
    enterStep();
    // The worker was started for height 100 and amount 5. These changes are kept by the handler
    // and must win over the values the worker began with.
    setCut(60.0);
    setAmount(20.0);
    EXPECT_FALSE(handler->preview().previewPolyData());
    // There is no preview to commit yet, so the apply is refused as pending. It is not kept for
    // later either: the commit below needs its own request.
    events.bus->publish(ui::ApplyLimbLengtheningRequestedEvent{});
    ASSERT_FALSE(finished->empty());
    EXPECT_FALSE(finished->back().applied);
    EXPECT_EQ(finished->back().statusKey, "ll_status_preview_pending");
    EXPECT_FALSE(history.canUndo());

    answer();
    vtkPolyData* shown = handler->preview().previewPolyData();
    EXPECT_TRUE(sameSurface(shown, expectedAt(60.0, 20.0))) << "the latest values, not those the worker began with";
    EXPECT_FALSE(sameSurface(shown, expectedAt(100.0, 5.0)));
    events.bus->publish(ui::ApplyLimbLengtheningRequestedEvent{});
    EXPECT_TRUE(finished->back().applied);
    double bounds[6];
    workspace.working()->polyData->GetBounds(bounds);
    EXPECT_NEAR(bounds[5] - bounds[4], 220.0, 1e-6);
}

TEST_F(LimbLengtheningOnAWorkerTest, AnAnswerForAnEarlierSurfaceOrAGoneHandlerIsDropped)
{
    // The mesh is edited in place while the worker prepares its copy: the answer is dropped and
    // the surface as it is now is prepared instead.
    enterStep();
    halveWidthInPlace(workspace.working()->polyData);
    handler->waitForPreparation();
    dispatcher.runPending();
    // Running the outdated answer shows nothing and starts a new preparation, so a second round of
    // waiting and running is needed.
    EXPECT_FALSE(handler->preview().previewPolyData());
    EXPECT_TRUE(handler->preparing()) << "the edited surface is being prepared";
    answer();
    ASSERT_TRUE(handler->preview().previewPolyData());
    EXPECT_NEAR(handler->preview().previewPolyData()->GetBounds()[1], 15.0, 0.01);
    EXPECT_TRUE(sameSurface(handler->preview().previewPolyData(), expectedAt(100.0, 5.0)));

    // A handler destroyed while its worker runs: the answer touches nothing.
    workspace.working()->polyData->Modified();
    setCut(50.0);
    ASSERT_TRUE(handler->preparing());
    const std::size_t props = workspace.scene.props.size();
    handler.reset();
    // Destroying the handler may itself remove props, so the count is taken again afterwards. Only
    // that second count must stay the same when the late answer runs.
    const std::size_t afterDestruction = workspace.scene.props.size();
    dispatcher.runAll();
    EXPECT_EQ(workspace.scene.props.size(), afterDestruction);
    EXPECT_LE(afterDestruction, props);
}

TEST_F(LimbLengtheningOnAWorkerTest, ANewScanLoadedWhileTheFirstPreviewIsPreparedNeverShowsOrCommitsTheOldOne)
{
    // Does what loading a scan does, in order: the mesh is replaced and its new actor added before
    // the event goes out, because listeners read the working mesh when they hear it.
    const auto loadScan = [this](double radius, int height) {
        workspace.module.meshHandler()->setMesh("default", mesh::Mesh(limbTube(radius, height)));
        workspace.scene.addProp(workspace.working()->actor);
        events.bus->publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("next.ply"), {}});
    };
    const auto radiusOf = [](vtkPolyData* surface) { return surface->GetBounds()[1]; };

    // The first scan's answer is ready but waits for the GUI thread when the second scan comes.
    enterStep();
    ASSERT_TRUE(handler->preparing());
    handler->waitForPreparation();
    loadScan(20.0, 150);
    EXPECT_DOUBLE_EQ(handler->zMax(), 150.0);
    EXPECT_TRUE(handler->preparing());
    events.bus->publish(ui::ApplyLimbLengtheningRequestedEvent{});
    EXPECT_EQ(finished->back().statusKey, "ll_status_preview_pending");
    // Runs the first scan's answer, which is now out of date. It must neither show its preview nor
    // make the following apply possible.
    dispatcher.runPending();
    EXPECT_FALSE(handler->preview().previewPolyData()) << "the first scan's preview is never shown";
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    events.bus->publish(ui::ApplyLimbLengtheningRequestedEvent{});
    EXPECT_EQ(finished->back().statusKey, "ll_status_preview_pending");
    EXPECT_FALSE(history.canUndo());

    // A third scan while the second one's worker may still run.
    loadScan(25.0, 120);
    answer();
    EXPECT_FALSE(handler->preparing());
    vtkPolyData* shown = handler->preview().previewPolyData();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(radiusOf(shown), 25.0, 0.01);
    // The cut stays at 100 because it still lies within the new height of 120; a shorter scan
    // would have to clamp it.
    EXPECT_TRUE(sameSurface(shown, expectedAt(100.0, 5.0))) << "the cut height kept, within the new scan";
    EXPECT_FALSE(workspace.working()->actor->GetVisibility());

    events.bus->publish(ui::ApplyLimbLengtheningRequestedEvent{});
    ASSERT_TRUE(finished->back().applied);
    double bounds[6];
    workspace.working()->polyData->GetBounds(bounds);
    EXPECT_NEAR(bounds[1], 25.0, 0.01);
    // The third scan's 120 mm plus the default amount of 5. A result from an earlier scan would
    // show as 205 or 155.
    EXPECT_NEAR(bounds[5] - bounds[4], 125.0, 1e-6);
}
