/*
 * Drives the lid handler with bus events and checks what comes back in the scene, the undo
 * history, the job gate and the published events. Planning and cutting run on a worker, and their
 * results wait in the manual dispatcher until a test calls runAll, so a test can place an edit, a
 * clear or a newer request between the end of the work and its delivery. The fixture wires these
 * parts together, records the events and keeps a copy of the plans given to the worker. A usual
 * run is preview, apply, then undo, with finishPreviews and finishCut after the step that starts
 * the work.
 */
#include "tools/shellfeatures/lid/HsdLidHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/geom/BoundaryLoops.h"
#include "support/ClosedBox.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "tools/MeshEditEvents.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"
#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/LidSeatEvents.h"
#include "tools/volume/VolumeEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// The lid handler with a real bus, history, gate and dispatcher, drawing into an offscreen
// renderer, on a helmet band whose seam plane y = 0 crosses it above both ears.
class HsdLidHandlerTest : public ::testing::Test {
protected:
    // Tests that need another surface replace the "default" mesh afterwards, before they ask for a
    // preview.
    HsdLidHandlerTest() { setUpWith(test::lidBand()); }

    // The plan function captures this and writes to the recorded plans, so a worker still running
    // must end while the members are alive. The body of the destructor runs before any member is
    // destroyed.
    ~HsdLidHandlerTest() override
    {
        // The handler is null here after a test that destroyed it itself.
        if (handler) {
            handler->waitForPreview();
            handler->waitForCut();
        }
    }

    // The mesh has to be stored before its actor can be looked up and added to the scene. That
    // actor is the 1 in the prop counts the tests expect.
    void setUpWith(vtkSmartPointer<vtkPolyData> band)
    {
        window->SetOffScreenRendering(1);
        window->SetSize(200, 200);
        window->AddRenderer(renderer);
        module.meshHandler()->setMesh("default", mesh::Mesh(band));
        scene.addProp(working()->actor);
        makeHandler();
    }

    // Kept apart from setUpWith so that a test can build a second handler on the same bus, history
    // and scene after destroying the first.
    void makeHandler()
    {
        // The handler gets plain pointers to fixture members, so it must not outlive them.
        ShellCutDeps deps;
        deps.commandManager = &history;
        deps.bus = events.bus.get();
        deps.meshModule = &module;
        deps.view = &scene;
        deps.dispatcher = &dispatcher;
        deps.gate = &gate;
        handler = std::make_unique<HsdLidHandler>(deps);
        // Wraps the real planning, so the tests see how often and with what input a plan is
        // computed while the results stay genuine.
        handler->setPlanFunction([this](LidPreviewPlan& plan) {
            {
                // The worker writes these lists and the test thread reads them. The inner scope
                // gives the lock back before the planning starts, and the copy is taken before
                // computeLidPlan can change the plan.
                std::lock_guard<std::mutex> lock(planMutex);
                plannedWidths.push_back(plan.request.cutWidthMm);
                plannedInputs.push_back(plan);
            }
            computeLidPlan(plan);
        });
        handler->subscribeToEvents();
    }

    // Looked up on every call, because tests replace or remove the "default" mesh and a pointer
    // kept from before could be stale.
    mesh::Mesh* working() const { return module.meshHandler()->getMesh("default"); }

    // Counts everything in the renderer, so an actor left behind by an earlier preview shows up as
    // a number that is too high.
    int propCount() { return renderer->GetViewProps()->GetNumberOfItems(); }

    // Lets every preview run to its end, including the ones it starts again.
    void finishPreviews()
    {
        // Delivering a result can start the next plan, so previewRunning is asked after runAll.
        // With 0.6 running and 0.9 waiting, the first pass ends 0.6 and starts 0.9, and the second
        // pass ends 0.9.
        do {
            handler->waitForPreview();
            dispatcher.runAll();
        } while (handler->previewRunning());
    }

    // Sets the cut width alone; the other request fields keep their defaults. Tests that need
    // offsets or an angle publish the request themselves.
    void preview(double cutWidthMm = 0.8)
    {
        HsdLidAutoPreviewRequestedEvent request;
        request.cutWidthMm = cutWidthMm;
        events.bus->publish(request);
        finishPreviews();
    }

    // First the worker ends, then the test thread runs what it posted. Tests that change something
    // between these two steps call them separately.
    void finishCut()
    {
        handler->waitForCut();
        dispatcher.runAll();
    }

    // Also used where the apply is expected to be refused; the refusal is then already published
    // and there is no cut to wait for.
    void applyAndFinish()
    {
        events.bus->publish(HsdLidAutoApplyRequestedEvent{});
        finishCut();
    }

    // Hands over the widths planned since the last call and starts the list anew, so one test can
    // check several phases separately.
    std::vector<double> takePlannedWidths()
    {
        std::lock_guard<std::mutex> lock(planMutex);
        std::vector<double> taken = std::move(plannedWidths);
        // A moved-from vector holds an unspecified value, so it is emptied explicitly.
        plannedWidths.clear();
        return taken;
    }

    // Open-edge length of the mesh within 3 mm of the plane y = 0, above the ear arches.
    static double openEdgeLengthNearSeam(vtkPolyData* mesh)
    {
        // The sum is compared before and after a cut. A cut leaves an open edge on both of its
        // sides, so the length grows by about twice the length of the seam inside the window.
        double length = 0.0;
        for (const mesh::geom::Edge& edge : mesh::geom::boundaryEdges(mesh, false)) {
            double a[3];
            double b[3];
            mesh->GetPoint(edge.first, a);
            mesh->GetPoint(edge.second, b);
            // Both ends must lie in the window: within 3 mm of the plane and between z = 40 and z
            // = 65. An edge from z = 64 to z = 66 adds nothing, so the sum is slightly low rather
            // than too high.
            if (std::abs(a[1]) < 3.0 && std::abs(b[1]) < 3.0 && a[2] > 40.0 && a[2] < 65.0) {
                length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                    (a[2] - b[2]) * (a[2] - b[2]));
            }
        }
        return length;
    }

    // Declaration order matters from here on: the module and the history take the bus in their
    // initialisers, and the scene takes the renderer. The handler comes after everything it points
    // to, so it is destroyed before them.
    commandtest::TestBus events;
    mesh::MeshModule module{events.bus.get()};
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    commandtest::RendererScene scene{renderer};
    core::CommandManager history{events.bus.get()};
    test::ManualDispatcher dispatcher;
    core::ApplyJobGate gate;
    // Guards the two lists below, which are filled on the worker.
    std::mutex planMutex;
    std::vector<double> plannedWidths;
    std::vector<LidPreviewPlan> plannedInputs; // as handed to the worker
    std::unique_ptr<HsdLidHandler> handler;

    // The recorders are subscribed by member initialisers, before the constructor body creates the
    // handler, so its first events are recorded as well.
    std::shared_ptr<std::vector<HsdLidPreviewStartedEvent>> previewStarted = events.record<HsdLidPreviewStartedEvent>();
    std::shared_ptr<std::vector<HsdLidSeamReadyEvent>> ready = events.record<HsdLidSeamReadyEvent>();
    std::shared_ptr<std::vector<HsdLidSeamCutStartedEvent>> cutStarted = events.record<HsdLidSeamCutStartedEvent>();
    std::shared_ptr<std::vector<HsdLidSeamCutProgressEvent>> progress = events.record<HsdLidSeamCutProgressEvent>();
    std::shared_ptr<std::vector<HsdLidSeamCutBlockedEvent>> blocked = events.record<HsdLidSeamCutBlockedEvent>();
    std::shared_ptr<std::vector<HsdLidSeamCutFinishedEvent>> finished = events.record<HsdLidSeamCutFinishedEvent>();
    std::shared_ptr<std::vector<tools::volume::HsdLidSeatDefinedEvent>> volumeSeats =
        events.record<tools::volume::HsdLidSeatDefinedEvent>();
    // The same announcements as lock placements.
    std::shared_ptr<std::vector<LidSeatPlan>> seats = recordSeatPlans();

    // Converts each seat event with lidSeatPlanOf as it arrives, so tests can compare locks and
    // seam lines directly with the handler's own types.
    std::shared_ptr<std::vector<LidSeatPlan>> recordSeatPlans()
    {
        auto plans = std::make_shared<std::vector<LidSeatPlan>>();
        // The callback holds its own share of the vector, so the list stays valid for as long as
        // the subscription does.
        events.bus->subscribe<tools::volume::HsdLidSeatDefinedEvent>(
            [plans](tools::volume::HsdLidSeatDefinedEvent& e) { plans->push_back(lidSeatPlanOf(e)); },
            core::SubscriptionLifetime::Application);
        return plans;
    }
    std::shared_ptr<std::vector<core::HistoryMutationRejectedEvent>> rejected =
        events.record<core::HistoryMutationRejectedEvent>();
};

// Takes the colour as red, green and blue from 0 to 1. The tolerance absorbs rounding alone, so
// two shades that merely look alike still fail.
void expectColour(vtkActor* actor, double r, double g, double b, double opacity)
{
    double colour[3];
    actor->GetProperty()->GetColor(colour);
    EXPECT_NEAR(colour[0], r, 1e-9);
    EXPECT_NEAR(colour[1], g, 1e-9);
    EXPECT_NEAR(colour[2], b, 1e-9);
    EXPECT_NEAR(actor->GetProperty()->GetOpacity(), opacity, 1e-9);
}

} // namespace

// Checks the whole visible result of a successful preview: the announced status, the ghost locks,
// the seam tubes and the number of props.
TEST_F(HsdLidHandlerTest, PreviewShowsTwoLockGhostsAndTheSeamAsTubes)
{
    preview(1.2);
    EXPECT_EQ(previewStarted->size(), 1u);
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_TRUE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_lid_status_auto_ready");
    EXPECT_TRUE(handler->seamValid());
    EXPECT_FALSE(handler->applied());
    EXPECT_FALSE(handler->seamAlreadyCut());
    EXPECT_DOUBLE_EQ(handler->cutWidthMm(), 1.2);

    // One ghost per side of the head, grey and see-through, in the scene.
    const auto& locks = handler->lockPreviews();
    // Stops the test if a lock is missing, because both entries are indexed below.
    ASSERT_EQ(locks.size(), 2u);
    // The order is fixed: the first lock is on the side of positive x and the second on the side
    // of negative x. The seat checks after an apply rely on the same order.
    EXPECT_GT(locks[0].placement.point[0], 50.0);
    EXPECT_LT(locks[1].placement.point[0], -50.0);
    for (const HsdLidHandler::LidLockPreview& lock : locks) {
        EXPECT_TRUE(lock.placement.valid);
        EXPECT_DOUBLE_EQ(lock.placement.cutWidthMm, 1.2);
        EXPECT_NEAR(lock.placement.seamNormal[1], 1.0, 1e-9) << "an untilted split plane faces forwards";
        ASSERT_NE(lock.placement.parts, nullptr);
        EXPECT_GT(lock.placement.parts->GetNumberOfCells(), 100);
        ASSERT_NE(lock.actor, nullptr);
        EXPECT_TRUE(renderer->GetViewProps()->IsItemPresent(lock.actor));
        expectColour(lock.actor, 0.55, 0.58, 0.62, 0.85);
    }

    // A tube per seam piece, on the split plane and as thick as the cut.
    const std::vector<LidPolyline>& pieces = handler->seamPieces();
    ASSERT_FALSE(pieces.empty());
    ASSERT_EQ(handler->seamActors().size(), pieces.size());
    for (const vtkSmartPointer<vtkActor>& tube : handler->seamActors()) {
        EXPECT_TRUE(renderer->GetViewProps()->IsItemPresent(tube));
        expectColour(tube, 0.05, 0.95, 0.35, 0.7);
        // The tube's thickness is read from its extent in y. A cut width of 1.2 gives a radius of
        // 0.6, so the tube must reach from seamY - 0.6 to seamY + 0.6, with 0.05 allowed for its
        // facets.
        double bounds[6];
        tube->GetBounds(bounds);
        const double seamY = locks[0].placement.point[1];
        EXPECT_NEAR(bounds[2], seamY - 0.6, 0.05);
        EXPECT_NEAR(bounds[3], seamY + 0.6, 0.05);
        EXPECT_GT(bounds[5] - bounds[4], 15.0) << "the seam crosses the band from edge to edge";
    }
    // One band, two ghosts and one tube for each seam piece.
    EXPECT_EQ(propCount(), 1 + 2 + static_cast<int>(pieces.size()));
    // Showing a preview clears the seats of an earlier one.
    ASSERT_FALSE(seats->empty());
    // The preview itself publishes a seat event with defined false, so tests that count seat
    // events take their starting number after the preview.
    EXPECT_FALSE(seats->back().defined);

    // A second preview replaces the first: nothing is left behind.
    preview(0.8);
    EXPECT_EQ(propCount(), 1 + 2 + static_cast<int>(handler->seamActors().size()));
    EXPECT_NEAR(handler->lockPreviews()[0].placement.cutWidthMm, 0.8, 1e-12);
}

// Runs preview, apply and undo on a scan-like band, where the surface is far less regular than the
// default one.
TEST_F(HsdLidHandlerTest, ScanLikeBandIsPreviewedCutAndRestored)
{
    module.meshHandler()->setMesh("default", mesh::Mesh(test::scanLikeLidBand()));
    preview();
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_TRUE(ready->back().ok) << ready->back().statusKey;
    EXPECT_EQ(handler->lockPreviews().size(), 2u);
    EXPECT_FALSE(handler->seamActors().empty());

    const std::vector<double> before = commandtest::coordinates(working()->polyData);
    // The band may have open edges near the seam before the cut, so the growth is checked and not
    // the absolute length.
    const double openBefore = openEdgeLengthNearSeam(working()->polyData);
    applyAndFinish();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok) << finished->back().statusKey;
    // At least 30 mm of new open edge: two sides of a cut that is 15 mm long or more.
    EXPECT_GT(openEdgeLengthNearSeam(working()->polyData), openBefore + 2 * 15.0);
    EXPECT_TRUE(seats->back().defined);
    ASSERT_TRUE(history.undo());
    // The coordinates are compared exactly, with no tolerance: undo has to bring back the old
    // values themselves and not recompute them.
    EXPECT_EQ(commandtest::coordinates(working()->polyData), before);
    EXPECT_FALSE(seats->back().defined);
}

// Follows one successful apply through its states: gate and queue held while cutting, one command
// in the history, seats announced, and everything withdrawn by undo.
TEST_F(HsdLidHandlerTest, ApplyCutsTheSeamAsOneUndoableCommandAndAnnouncesTheSeats)
{
    const std::vector<double> before = commandtest::coordinates(working()->polyData);
    const vtkIdType cellsBefore = working()->polyData->GetNumberOfCells();
    const double openBefore = openEdgeLengthNearSeam(working()->polyData);
    preview();
    ASSERT_TRUE(handler->seamValid());
    // A copy, because the apply uses up the preview and the announced seam lines are compared with
    // these pieces afterwards.
    const std::vector<LidPolyline> pieces = handler->seamPieces();
    const std::size_t seatEventsBefore = seats->size();

    events.bus->publish(HsdLidAutoApplyRequestedEvent{});
    EXPECT_EQ(cutStarted->size(), 1u);
    // Checked between publishing and finishCut: the apply takes the gate and the command queue at
    // once, before the worker's result is delivered.
    EXPECT_TRUE(gate.busy());
    EXPECT_EQ(gate.label(), "hsd_op_lid");
    EXPECT_TRUE(handler->holdsCommandQueue());
    finishCut();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_done");
    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(handler->holdsCommandQueue());
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->name(), "ApplyPatternCommand");
    EXPECT_TRUE(handler->applied());
    // The preview is spent once it has been cut, so a second apply needs a new preview.
    EXPECT_FALSE(handler->seamValid());
    EXPECT_TRUE(handler->seamActors().empty());
    // The tubes are gone; the band and the two lock ghosts remain.
    EXPECT_EQ(propCount(), 1 + 2);
    for (const HsdLidHandler::LidLockPreview& lock : handler->lockPreviews()) {
        // Applied locks change from the grey of the preview at opacity 0.85 to a light blue at
        // 0.35.
        expectColour(lock.actor, 0.55, 0.75, 1.0, 0.35);
    }
    // The seam is open now: new open edges along both sides of the split.
    EXPECT_GT(openEdgeLengthNearSeam(working()->polyData), openBefore + 2 * 15.0);
    // No edge may end up shared by more than two triangles, which a badly stitched cut could
    // cause.
    EXPECT_EQ(corpus::countEdges(working()->polyData).nonManifold, 0);

    // Exactly one announcement for one apply; a repeated one would make this count too high.
    ASSERT_EQ(seats->size(), seatEventsBefore + 1);
    const LidSeatPlan& seat = seats->back();
    EXPECT_TRUE(seat.defined);
    ASSERT_EQ(seat.locks.size(), 2u);
    EXPECT_GT(seat.locks[0].point[0], 50.0);
    EXPECT_LT(seat.locks[1].point[0], -50.0);
    EXPECT_EQ(seat.seamLines, pieces);
    // The volume step hears the same seats in its own form.
    ASSERT_FALSE(volumeSeats->empty());
    EXPECT_TRUE(volumeSeats->back().defined);
    ASSERT_EQ(volumeSeats->back().seats.size(), 2u);
    EXPECT_EQ(volumeSeats->back().seats[0].point, seat.locks[0].point);
    // The first seat, on the side of positive x, has the flag set.
    EXPECT_TRUE(volumeSeats->back().seats[0].sideFlag);

    ASSERT_GE(progress->size(), 2u);
    // Progress starts at 10 and ends at 90. The end of the job is told by the finished event and
    // not by a progress of 100.
    EXPECT_EQ(progress->front().percent, 10);
    EXPECT_EQ(progress->back().percent, 90);

    // Undo restores the shell exactly and withdraws the seats.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(commandtest::coordinates(working()->polyData), before);
    EXPECT_EQ(working()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_FALSE(handler->applied());
    EXPECT_TRUE(handler->lockPreviews().empty());
    // Undo removes the ghosts too, which leaves the band alone in the scene.
    EXPECT_EQ(propCount(), 1);
    ASSERT_FALSE(seats->empty());
    EXPECT_FALSE(seats->back().defined);
    EXPECT_TRUE(seats->back().locks.empty());
    EXPECT_TRUE(seats->back().seamLines.empty());
    EXPECT_FALSE(volumeSeats->back().defined);
    EXPECT_TRUE(volumeSeats->back().seats.empty());
}

// Covers the ghosts after an apply: a successful volume step hides them without removing them, so
// they can be shown again, and a failed later preview must not discard them.
TEST_F(HsdLidHandlerTest, TheVolumeStepHidesTheGhostsAndAReopenedSurfaceShowsThem)
{
    preview();
    applyAndFinish();
    ASSERT_TRUE(finished->back().ok);
    ASSERT_EQ(history.undoStack().size(), 1u);

    // The first value tells whether the volume step succeeded.
    events.bus->publish(tools::volume::VolumeApplyFinishedEvent{false, {}, {}});
    for (const HsdLidHandler::LidLockPreview& lock : handler->lockPreviews()) {
        EXPECT_EQ(lock.actor->GetVisibility(), 1) << "a failed volume step leaves them";
    }
    events.bus->publish(tools::volume::VolumeApplyFinishedEvent{true, {}, {}});
    for (const HsdLidHandler::LidLockPreview& lock : handler->lockPreviews()) {
        // Hidden through visibility alone: the lock previews still exist, which the loop after the
        // surface replacement depends on.
        EXPECT_EQ(lock.actor->GetVisibility(), 0);
    }
    // The surface still has its open seam (the volume result was undone): the ghosts return.
    events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
    for (const HsdLidHandler::LidLockPreview& lock : handler->lockPreviews()) {
        EXPECT_EQ(lock.actor->GetVisibility(), 1);
    }
    EXPECT_TRUE(handler->applied());
    EXPECT_EQ(handler->lockPreviews().size(), 2u);

    // A new preview that fails keeps the applied locks.
    HsdLidAutoPreviewRequestedEvent offTheBand;
    offTheBand.horizontalOffsetMm = -400.0;
    events.bus->publish(offTheBand);
    finishPreviews();
    EXPECT_FALSE(ready->back().ok);
    // With locks already applied, a failed preview reports that they are kept. Without them the
    // same offset gives another failure and an empty preview.
    EXPECT_EQ(ready->back().statusKey, "hsd_lid_status_keep_applied");
    EXPECT_TRUE(handler->applied());
    EXPECT_EQ(propCount(), 1 + 2);
}

// The seam may be open before the handler has cut anything. Apply then confirms the locks and
// announces the seats, but leaves mesh, history and gate untouched.
TEST_F(HsdLidHandlerTest, AnAlreadyCutSeamIsConfirmedWithoutACommand)
{
    test::LidBandShape tall;
    tall.topZ = 90.0;
    tall.around = 1000;
    // A split 2.4 mm wide through the right side, 30 mm long, where the seam plane crosses.
    const auto split = test::withoutTriangles(test::lidBand(tall), [](const std::array<double, 3>& c) {
        // Triangles for which this returns true are taken out. The test on x keeps the left side
        // whole, so the split exists on one side only.
        return c[0] > 0.0 && std::abs(c[1]) < 1.2 && c[2] > 38.0 && c[2] < 68.0;
    });
    module.meshHandler()->setMesh("default", mesh::Mesh(split));
    const std::vector<double> before = commandtest::coordinates(working()->polyData);
    HsdLidAutoPreviewRequestedEvent request;
    request.verticalOffsetMm = 8.0;
    // Wider than the split: the planned cut reaches 2.0 mm to either side of the seam, while the
    // split reaches 1.2 mm.
    request.cutWidthMm = 4.0;
    events.bus->publish(request);
    finishPreviews();
    ASSERT_TRUE(ready->back().ok) << ready->back().statusKey;
    ASSERT_TRUE(handler->seamAlreadyCut());

    applyAndFinish();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_done");
    EXPECT_TRUE(cutStarted->empty()) << "nothing is cut";
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_FALSE(gate.busy());
    // The seats below are defined although no coordinate has changed.
    EXPECT_EQ(commandtest::coordinates(working()->polyData), before);
    ASSERT_TRUE(seats->back().defined);
    EXPECT_EQ(seats->back().locks.size(), 2u);
    EXPECT_TRUE(handler->applied());
    EXPECT_TRUE(handler->seamActors().empty());
    for (const HsdLidHandler::LidLockPreview& lock : handler->lockPreviews()) {
        expectColour(lock.actor, 0.55, 0.75, 1.0, 0.35);
    }
}

// Goes through the states in which there is nothing to apply: no preview yet, a failed preview, a
// preview still running and a missing mesh. In none of them may a cut start or a command be
// recorded.
TEST_F(HsdLidHandlerTest, ApplyWithoutAUsablePreviewIsRefused)
{
    applyAndFinish();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_no_preview");

    // A preview the plan refuses (the split plane far behind the band) leaves nothing to apply.
    HsdLidAutoPreviewRequestedEvent offTheBand;
    offTheBand.horizontalOffsetMm = -400.0;
    events.bus->publish(offTheBand);
    finishPreviews();
    ASSERT_EQ(ready->size(), 1u);
    EXPECT_FALSE(ready->back().ok);
    // The exact reason is left to the planning; what matters here is that some status is given and
    // that it isn't the one for success.
    EXPECT_NE(ready->back().statusKey, "");
    EXPECT_NE(ready->back().statusKey, "hsd_lid_status_auto_ready");
    EXPECT_EQ(propCount(), 1);
    applyAndFinish();
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_no_preview");

    // While a preview runs.
    preview();
    // Not finished on purpose: a valid preview was there a moment ago, but the new request makes
    // it unusable until its own result has arrived.
    events.bus->publish(HsdLidAutoPreviewRequestedEvent{});
    applyAndFinish();
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_no_preview");
    // Lets the running preview end before the mesh is removed, so the next checks see the missing
    // mesh and not a late result.
    finishPreviews();

    module.meshHandler()->removeMesh("default");
    applyAndFinish();
    // The missing mesh is reported in preference to the missing preview.
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_no_mesh");
    events.bus->publish(HsdLidAutoPreviewRequestedEvent{});
    finishPreviews();
    EXPECT_FALSE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_lid_status_no_mesh");
    EXPECT_TRUE(cutStarted->empty());
    EXPECT_TRUE(history.undoStack().empty());
}

// An apply that meets a busy gate waits and runs later, and a second press during the cut has no
// effect at all.
TEST_F(HsdLidHandlerTest, ApplyWaitsBehindAnotherFeatureAndRepeatsAreDropped)
{
    preview();
    int other = 0;
    auto otherAlive = std::make_shared<int>(0);
    // The address of a local variable stands for the other feature as owner of the gate, and the
    // same address has to be passed to release it. The shared pointer is held for the whole test.
    ASSERT_TRUE(gate.tryBegin(&other, "hsd_op_hole", {}, {}, otherAlive));

    events.bus->publish(HsdLidAutoApplyRequestedEvent{});
    ASSERT_EQ(blocked->size(), 1u);
    EXPECT_EQ(blocked->back().busyOperation, "hsd_op_hole");
    EXPECT_TRUE(cutStarted->empty());
    // Waiting is neither success nor failure, so no finished event is published yet.
    EXPECT_TRUE(finished->empty());

    ASSERT_TRUE(gate.finishAndRunNext(&other)); // the waiting apply starts by itself
    EXPECT_EQ(cutStarted->size(), 1u);
    events.bus->publish(HsdLidAutoApplyRequestedEvent{}); // pressed again while cutting: dropped
    EXPECT_EQ(cutStarted->size(), 1u);
    // The dropped press isn't put in the queue either; if it were, a second blocked event would
    // appear here.
    EXPECT_EQ(blocked->size(), 1u);
    finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    EXPECT_EQ(history.undoStack().size(), 1u);
}

// Clearing and deactivating must have the same effect on a waiting apply, the preview and the
// seats, so both go through the same steps.
TEST_F(HsdLidHandlerTest, ClearAndDeactivateDropTheWaitingApplyAndThePreview)
{
    struct Case {
        const char* name;
        bool deactivate;
    };
    // Declared outside the loop because both rounds use the same owner; the gate is released at
    // the end of each round so that tryBegin succeeds in the next.
    int other = 0;
    auto otherAlive = std::make_shared<int>(0);
    for (const Case& c : {Case{"clear", false}, Case{"deactivate", true}}) {
        SCOPED_TRACE(c.name);
        handler->activate();
        preview();
        ASSERT_TRUE(handler->seamValid());
        ASSERT_TRUE(gate.tryBegin(&other, "hsd_op_hinge", {}, {}, otherAlive));
        events.bus->publish(HsdLidAutoApplyRequestedEvent{});
        EXPECT_EQ(gate.pendingCount(), 1u);
        // Counted after the preview, which publishes a seat event of its own.
        const std::size_t seatEvents = seats->size();
        if (c.deactivate) {
            handler->deactivate();
            EXPECT_FALSE(handler->isActive());
        } else {
            events.bus->publish(HsdLidClearRequestedEvent{});
        }
        EXPECT_EQ(gate.pendingCount(), 0u);
        EXPECT_FALSE(handler->seamValid());
        EXPECT_TRUE(handler->lockPreviews().empty());
        EXPECT_TRUE(handler->seamActors().empty());
        EXPECT_EQ(propCount(), 1);
        ASSERT_EQ(seats->size(), seatEvents + 1);
        EXPECT_FALSE(seats->back().defined);
        // Releasing the gate would start an apply that was still queued, so the empty list below
        // shows that it was really withdrawn.
        gate.finishAndRunNext(&other);
        EXPECT_TRUE(cutStarted->empty());
    }
    applyAndFinish();
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_no_preview");
}

// Here the gate is free but the command history is held by another job. The apply must give up
// completely, because a gate kept after the refusal would block later features.
TEST_F(HsdLidHandlerTest, ARefusedQueueHoldStartsNothingAndFreesTheGate)
{
    preview();
    const std::vector<double> before = commandtest::coordinates(working()->polyData);
    {
        // Holds the history until the end of this scope, so the apply at the end of the test finds
        // it free again.
        core::CommandManager::AsyncJobHold busy = core::CommandManager::AsyncJobHold::tryAcquire(history);
        ASSERT_TRUE(busy);
        events.bus->publish(HsdLidAutoApplyRequestedEvent{});
    }
    ASSERT_EQ(rejected->size(), 1u);
    EXPECT_EQ(rejected->back().operation, "hsd_lid");
    EXPECT_EQ(rejected->back().commandName, "hsd_lid");
    EXPECT_TRUE(cutStarted->empty());
    EXPECT_TRUE(finished->empty());
    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(handler->holdsCommandQueue());
    EXPECT_TRUE(handler->seamValid()) << "the preview stays and may be applied again";
    EXPECT_EQ(commandtest::coordinates(working()->polyData), before);

    applyAndFinish();
    EXPECT_TRUE(finished->back().ok);
}

// Three ways in which a preview result gets out of date: a newer request, a clear, and a replaced
// mesh.
TEST_F(HsdLidHandlerTest, StalePreviewsAreDroppedAndOnlyTheNewestWaitingRequestRuns)
{
    // A running preview and two more requests: the first waiting one is never computed.
    preview(0.5);
    // Takes out the 0.5 of the first preview, so the next list holds just the widths requested
    // below.
    takePlannedWidths();
    const std::size_t readyBefore = ready->size();
    // 0.6 starts at once, 0.7 waits, and 0.9 takes the place of 0.7. The widths planned are
    // therefore 0.6 and 0.9.
    for (double width : {0.6, 0.7, 0.9}) {
        HsdLidAutoPreviewRequestedEvent request;
        request.cutWidthMm = width;
        events.bus->publish(request);
    }
    finishPreviews();
    EXPECT_EQ(takePlannedWidths(), (std::vector<double>{0.6, 0.9}));
    ASSERT_EQ(ready->size(), readyBefore + 1) << "the running result is dropped without an event";
    EXPECT_DOUBLE_EQ(handler->cutWidthMm(), 0.9);

    // Cleared while running: the late result is dropped silently and the screen stays clear.
    events.bus->publish(HsdLidAutoPreviewRequestedEvent{});
    events.bus->publish(HsdLidClearRequestedEvent{});
    finishPreviews();
    EXPECT_EQ(ready->size(), readyBefore + 1);
    EXPECT_EQ(propCount(), 1);
    EXPECT_FALSE(handler->seamValid());
    takePlannedWidths();

    // The working mesh replaced meanwhile: the same request is computed again on the new mesh.
    HsdLidAutoPreviewRequestedEvent request;
    request.cutWidthMm = 1.1;
    events.bus->publish(request);
    // The plan is complete but not delivered, so the mesh changes below in the gap between the
    // two. Delivery then finds another mesh and plans again, which gives the width 1.1 twice.
    handler->waitForPreview();
    test::LidBandShape taller;
    taller.topZ = 75.0;
    module.meshHandler()->setMesh("default", mesh::Mesh(test::lidBand(taller)));
    finishPreviews();
    EXPECT_EQ(takePlannedWidths(), (std::vector<double>{1.1, 1.1}));
    ASSERT_EQ(ready->size(), readyBefore + 2);
    EXPECT_TRUE(ready->back().ok);
    double bounds[6];
    working()->polyData->GetBounds(bounds);
    // Lower than any real height, so a seam without points fails the check below.
    double highest = -1e30;
    for (const LidPolyline& piece : handler->seamPieces()) {
        for (const LidPoint& p : piece) {
            highest = std::max(highest, p[2]);
        }
    }
    EXPECT_GT(highest, 71.0) << "the seam follows the new, taller band";
}

// A finished cut can still be turned away at delivery, because the surface has changed or because
// the history refuses the command. Both must leave the mesh as it is and free the gate and the
// queue.
TEST_F(HsdLidHandlerTest, ACutOfAChangedOrRefusedSurfaceIsNotCommitted)
{
    preview();
    const std::size_t pieces = handler->seamActors().size();

    // Another edit moved the surface while the cut ran.
    events.bus->publish(HsdLidAutoApplyRequestedEvent{});
    // Waits for the worker but doesn't deliver, so the edit falls after the cut was computed and
    // before it is committed.
    handler->waitForCut();
    vtkPoints* points = working()->polyData->GetPoints();
    double p[3];
    points->GetPoint(0, p);
    points->SetPoint(0, p[0] + 1.0, p[1], p[2]);
    // SetPoint doesn't update the modification time by itself, so the change is announced
    // explicitly.
    points->Modified();
    const std::vector<double> edited = commandtest::coordinates(working()->polyData);
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_mesh_changed");
    // The mesh keeps the other edit; the outdated cut must not overwrite it.
    EXPECT_EQ(commandtest::coordinates(working()->polyData), edited);
    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(handler->holdsCommandQueue());

    // The history refuses the change when the result arrives: the preview stays.
    events.bus->publish(HsdLidAutoApplyRequestedEvent{});
    handler->waitForCut();
    // The hold begins after the cut has started and run, so it hits the commit. Held earlier, it
    // would have refused the start instead.
    history.beginHold();
    dispatcher.runAll();
    // Ended right after the delivery, so that no later step finds the history held.
    history.endHold();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_seam_status_failed");
    EXPECT_EQ(commandtest::coordinates(working()->polyData), edited);
    EXPECT_TRUE(handler->seamValid());
    EXPECT_EQ(handler->seamActors().size(), pieces);
    EXPECT_FALSE(handler->applied());
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(seats->back().defined);
}

// Destroying the handler in the middle of a job must release the history and silence the results
// that are already on their way.
TEST_F(HsdLidHandlerTest, DestroyedDuringACutPublishesNothingFurther)
{
    preview();
    const std::vector<double> before = commandtest::coordinates(working()->polyData);
    const std::size_t seatEvents = seats->size();
    events.bus->publish(HsdLidAutoApplyRequestedEvent{});
    ASSERT_EQ(cutStarted->size(), 1u);
    handler.reset(); // cancels and waits for the worker
    // Runs whatever the worker had posted before the handler went away; those tasks must neither
    // publish nor touch the mesh.
    dispatcher.runAll();
    EXPECT_TRUE(progress->empty());
    EXPECT_TRUE(finished->empty());
    EXPECT_EQ(seats->size(), seatEvents);
    EXPECT_EQ(commandtest::coordinates(working()->polyData), before);
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_FALSE(history.isBusy());

    // Destroyed while a preview runs: its result never arrives.
    makeHandler();
    const std::size_t readyBefore = ready->size();
    events.bus->publish(HsdLidAutoPreviewRequestedEvent{});
    handler.reset();
    dispatcher.runAll();
    EXPECT_EQ(ready->size(), readyBefore);
}

// Checks what the worker is given: the request, the ear, the hinge and a mesh of its own. The plan
// is read from the copy made before planning.
TEST_F(HsdLidHandlerTest, ThePlanStartsFromTheRightEarTheAppliedHingeAndItsOwnMeshCopy)
{
    // Markers of other kinds (the left ear is 3) are passed over; the first right ear counts.
    auto& markers = module.headMarkerHandler()->markers;
    markers.push_back(std::make_shared<mesh::HeadMarker>(-70.0, -9.0, 30.0, 3.0, 3));
    markers.push_back(std::make_shared<mesh::HeadMarker>(70.0, 6.0, 30.0, 3.0, 4));
    markers.push_back(std::make_shared<mesh::HeadMarker>(70.0, 12.0, 30.0, 3.0, 4));
    double expectedEar[3];
    // The expected position comes from the second marker. If the last right ear were used instead,
    // the y value would come from 12.0 and not from 6.0.
    ASSERT_TRUE(mesh::markerWorldPosition(markers[1].get(), expectedEar));
    tools::shellfeatures::HsdHingeAppliedEvent hinge;
    hinge.rightSide = 1;
    const double start[3] = {70.0, -16.0, 52.0};
    const double end[3] = {70.0, 16.0, 53.0};
    std::copy(start, start + 3, hinge.lineStart);
    std::copy(end, end + 3, hinge.lineEnd);
    events.bus->publish(hinge);

    HsdLidAutoPreviewRequestedEvent request;
    // All five values differ, so two fields swapped on their way into the plan would be noticed.
    request.hingeClearanceMm = 7.0;
    request.angleDeg = 5.0;
    request.horizontalOffsetMm = 2.0;
    request.verticalOffsetMm = -3.0;
    request.cutWidthMm = 1.4;
    events.bus->publish(request);
    finishPreviews();

    std::lock_guard<std::mutex> lock(planMutex);
    ASSERT_EQ(plannedInputs.size(), 1u);
    const LidPreviewPlan& plan = plannedInputs[0];
    EXPECT_EQ(plan.request.hingeClearanceMm, 7.0);
    EXPECT_EQ(plan.request.angleDeg, 5.0);
    EXPECT_EQ(plan.request.horizontalOffsetMm, 2.0);
    EXPECT_EQ(plan.request.verticalOffsetMm, -3.0);
    EXPECT_EQ(plan.request.cutWidthMm, 1.4);
    EXPECT_TRUE(plan.earCentreKnown);
    EXPECT_DOUBLE_EQ(plan.earCentreY, expectedEar[1]);
    EXPECT_TRUE(plan.hinge.hingeKnown);
    EXPECT_EQ(plan.hinge.hingeStart, (LidPoint{70.0, -16.0, 52.0}));
    EXPECT_EQ(plan.hinge.hingeEnd, (LidPoint{70.0, 16.0, 53.0}));
    EXPECT_EQ(plan.minCutEdgeMm, 25.0);
    // The plan remembers which mesh it was made from by pointer and by point and cell count, while
    // the geometry it works on is a separate copy.
    EXPECT_EQ(plan.sourceMesh, working()->polyData.Get());
    EXPECT_EQ(plan.sourcePointCount, working()->polyData->GetNumberOfPoints());
    EXPECT_EQ(plan.sourceCellCount, working()->polyData->GetNumberOfCells());
    ASSERT_NE(plan.mesh, nullptr);
    EXPECT_NE(plan.mesh.Get(), working()->polyData.Get());
    EXPECT_NE(plan.mesh->GetPoints(), working()->polyData->GetPoints()) << "the worker never shares the points";
    EXPECT_EQ(commandtest::coordinates(plan.mesh), commandtest::coordinates(working()->polyData));
}

// A design whose shell is already a closed solid: the lid is planned on the open band the solid
// was built from and Apply Cut splits the solid into two closed pieces, recorded by the target;
// the working mesh and the band stay as they were. A target that refuses stops both buttons.
TEST_F(HsdLidHandlerTest, AClosedShellIsPlannedOnItsBandAndSplitWhileTheWorkingMeshStays)
{
    // Three meshes take part: the open band used for planning, the closed solid that gets split,
    // and the "default" working mesh that must not change.
    module.meshHandler()->setMesh("helmetShellInner", mesh::Mesh(test::lidBand()));
    double box[6];
    working()->polyData->GetBounds(box);
    // The box is 4 mm larger than the band on each side in x and y and equally high, so it
    // encloses the band's outline.
    module.meshHandler()->setMesh("helmetShell", mesh::Mesh(corpus::closedBox(box[0] - 4.0, box[2] - 4.0, box[4],
                                                                            box[1] + 4.0, box[3] + 4.0, box[5])));
    const std::vector<double> workingBefore = commandtest::coordinates(working()->polyData);
    vtkPolyData* band = module.meshHandler()->getMesh("helmetShellInner")->polyData;
    const std::vector<double> bandBefore = commandtest::coordinates(band);
    // Captured by reference in the target below, so changing this string switches the refusal on
    // or off without setting the target again. An empty key means that the target accepts.
    std::string refusal = "hsd_lid_status_no_shell";
    auto recorded = std::make_shared<std::vector<vtkSmartPointer<vtkPolyData>>>();
    handler->setCutTarget([&refusal, recorded]() {
        LidCutTarget target;
        target.refusalKey = refusal;
        target.planMeshName = "helmetShellInner";
        target.solidMeshName = "helmetShell";
        // Works in two stages: the outer function receives the split solid and returns a second
        // one, which records it and reports success. Nothing is in the list until that second
        // function has run.
        target.finishOnWorker = [recorded](vtkSmartPointer<vtkPolyData> split) -> std::function<bool()> {
            return [recorded, split]() {
                recorded->push_back(split);
                return true;
            };
        };
        return target;
    });

    preview();
    ASSERT_FALSE(ready->empty());
    EXPECT_FALSE(ready->back().ok);
    EXPECT_EQ(ready->back().statusKey, "hsd_lid_status_no_shell");
    EXPECT_FALSE(handler->seamValid());

    refusal.clear();
    preview();
    ASSERT_TRUE(handler->seamValid()) << ready->back().statusKey;
    // Refuses again after a successful preview, which shows that Apply asks the target anew and
    // doesn't rely on the answer given for the preview.
    refusal = "hsd_lid_status_no_shell";
    applyAndFinish();
    ASSERT_FALSE(finished->empty());
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_no_shell");
    EXPECT_TRUE(recorded->empty());

    // No new preview is made: the refused apply has left the earlier one usable.
    refusal.clear();
    applyAndFinish();
    EXPECT_TRUE(finished->back().ok) << finished->back().statusKey;
    EXPECT_EQ(finished->back().statusKey, "hsd_lid_status_auto_done");
    ASSERT_EQ(recorded->size(), 1u);
    // Two shells without a single boundary edge: the solid is in two pieces and the cut faces are
    // closed.
    EXPECT_EQ(corpus::countShells(recorded->front()), 2);
    EXPECT_EQ(corpus::countEdges(recorded->front()).boundary, 0);
    EXPECT_TRUE(handler->applied());
    ASSERT_FALSE(seats->empty());
    EXPECT_TRUE(seats->back().defined);
    EXPECT_FALSE(gate.busy());
    EXPECT_FALSE(handler->holdsCommandQueue());
    EXPECT_EQ(commandtest::coordinates(working()->polyData), workingBefore);
    EXPECT_EQ(commandtest::coordinates(band), bandBefore);
}
