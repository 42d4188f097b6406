/*
 * Drives the crop tool from end to end by publishing the events a user interface would send and
 * then reading the handler, the working mesh, the markers and the recorded replies. Clicks become
 * markers, the markers form a closed line, and an apply cuts the mesh in the background. The cut
 * leaves pieces to choose from, and a confirm commits the chosen one to the undo history. Results
 * of background work take effect when the test runs the dispatcher, so a test decides what happens
 * between the start of a job and its arrival. An apply gate is shared with other jobs and can
 * delay a commit.
 */
#include "tools/crop/CropHandler.h"

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "geometry/crop/CropTestMeshes.h"
#include "geometry/crop/CutCellHelpers.h"
#include "geometry/trimlines/HelmetLines.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/geom/SurfaceCurves.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropMarkerCommands.h"
#include "tools/crop/CropSpline.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/SessionToolIds.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <deque>
#include <functional>
#include <mutex>

using namespace fendral;
using namespace fendral::tools::crop;
using namespace fendral::geometry::crop;
using namespace commandtest;

namespace {

using fendral::test::ManualDispatcher;

// The height z fixes the radius of the circle the point lies on: for radius 40 and z = 20 it is
// sqrt(1600 - 400) = 34.6. The absolute value of z must not exceed the radius, or the root is not
// a number.
core::Vec3 onSphere(double radius, double z, double angle)
{
    const double r = std::sqrt(radius * radius - z * z);
    return {r * std::cos(angle), r * std::sin(angle), z};
}

// Wires a real handler, spline, history and gate to one bus around a sphere of radius 40. On a
// sphere a zone of height h has the area 2 pi r h, so the tests can predict the size of the pieces
// from the height of the cut alone.
class CropHandlerTest : public ::testing::Test {
protected:
    static constexpr double kRadius = 40.0;

    explicit CropHandlerTest(vtkSmartPointer<vtkPolyData> surface = crop_test::icosphere(kRadius, 4))
        : workspace(std::move(surface), events.bus.get())
        , history(events.bus.get())
        , spline(CropSplineDeps{events.bus.get(), &workspace.scene, &workspace.module})
        , handler(CropHandlerDeps{
              &workspace.module, events.bus.get(), &workspace.scene, &history, &dispatcher, &gate, nullptr, {}})
    {
        handler.setSpline(&spline);
        spline.registerEvents();
        handler.subscribeToEvents();
        // The mesh model drops the marker commands of the history when the markers go.
        history.dropCategoryOnEvent<mesh::MarkersBeingDeletedEvent>(*events.bus, "marker");
    }

    // A failed ASSERT can leave a test while a cut is still running. Waiting in the destructor
    // body lets the job end while the gate, the dispatcher and the meshes it may use still exist.
    ~CropHandlerTest() override { handler.waitForBackgroundTasks(); }

    // The click goes over the bus, so the same call may append a marker, insert one, close the
    // loop or be refused, depending on the state of the tool.
    void click(const core::Vec3& p)
    {
        events.bus->publish(mesh::MarkerInsertOnSplineRequestedEvent{p[0], p[1], p[2], 4.0});
    }

    // Eight markers around the sphere at height z, then a click on the first one closes the loop.
    void drawClosedLoop(double z)
    {
        for (int i = 0; i < 8; ++i) {
            click(onSphere(kRadius, z, i * 2.0 * crop_test::kPi / 8.0));
        }
        // The angle of 0.05 rad puts this click close to the first marker but not on it. At z = 20
        // it is about 1.7 mm away, while neighbouring markers are 26.5 mm apart, well inside the
        // closing distance of 0.6 x 26.5 = 15.9 mm.
        click(onSphere(kRadius, z, 0.05));
    }

    // The order matters: the worker has to finish first, because its result is queued for the main
    // thread and runAll delivers what is queued by then.
    void applyAndWait()
    {
        events.bus->publish(CropApplyRequestedEvent{});
        handler.waitForBackgroundTasks();
        dispatcher.runAll();
    }

    int markerCount() const { return static_cast<int>(workspace.module.markerHandler()->markers.size()); }
    double workingArea() const { return polygonArea(workspace.working()->polyData); }

    // Members are built in this order and destroyed in reverse. The bus comes first because the
    // workspace, history, spline and handler take a pointer to it, and the handler comes last
    // because it points to nearly everything above it.
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    ManualDispatcher dispatcher;
    core::ApplyJobGate gate;
    CropSpline spline;
    CropHandler handler;
};

// A head scan as the helmet product gets it: an ellipsoid of 75 (ear to ear) by 95 (front to
// back) by 90 mm, 200k triangles with a fan of 400 slivers at the crown, 0.3 mm of noise.
class HelmetScanCropTest : public CropHandlerTest {
protected:
    HelmetScanCropTest()
        : CropHandlerTest(noisyHead())
    { }

    // Static because it supplies an argument for the base constructor and so runs before any part
    // of the fixture exists.
    static vtkSmartPointer<vtkPolyData> noisyHead()
    {
        auto head = corpus::ellipsoid(75.0, 95.0, 90.0, 250, 400);
        corpus::addScanNoise(head, 0.2, 0.3, 12);
        return head;
    }
};

} // namespace

// Follows one crop through its whole life: draw, apply, choose, confirm, refuse a repeat, undo and
// redo. Recorders are set up before the first click, and the scan's points and area are copied
// first, since the confirm replaces the surface they are compared with.
TEST_F(CropHandlerTest, ClosedLoopIsCutInTheBackgroundAndTheChosenPieceIsKeptUndoably)
{
    auto finished = events.record<CropApplyFinishedEvent>();
    auto status = events.record<CropSelectionStatusEvent>();
    auto consumed = events.record<CropLineConsumedEvent>();
    const std::vector<double> scan = workspace.workingPoints();
    const double scanArea = workingArea();

    drawClosedLoop(20.0);
    ASSERT_TRUE(handler.loopClosed());
    EXPECT_EQ(markerCount(), 8);
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().success);
    ASSERT_EQ(handler.pieceCount(), 2);
    // The scan is hidden while the pieces are on show, since they cover the same surface.
    EXPECT_FALSE(workspace.working()->actor->GetVisibility());
    // Largest first: the cap above z = 20 is the smaller piece (area 2 pi r h, h = 20).
    const double capArea = 2.0 * crop_test::kPi * kRadius * 20.0;
    EXPECT_NEAR(polygonArea(handler.piece(1)), capArea, capArea * 0.03);
    EXPECT_GT(polygonArea(handler.piece(0)), polygonArea(handler.piece(1)));

    // Each region says what it keeps: its share of the surface, measured here on the pieces.
    const double total = polygonArea(handler.piece(0)) + polygonArea(handler.piece(1));
    ASSERT_FALSE(status->empty());
    EXPECT_NEAR(status->back().keptShare, polygonArea(handler.piece(0)) / total, 1e-9);
    events.bus->publish(CropToggleSelectionRequestedEvent{});
    ASSERT_EQ(status->back().selectedIndex, 1);
    // The cap has about 5027 of the sphere's 20106 square mm, so a share near 0.25 is expected.
    EXPECT_NEAR(status->back().keptShare, capArea / scanArea, 0.03 * capArea / scanArea);
    // Read before the confirm, which ends the selection the piece belongs to.
    const double chosenArea = polygonArea(handler.piece(1));
    events.bus->publish(CropConfirmRequestedEvent{});
    EXPECT_FALSE(handler.selectionActive());
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    EXPECT_NEAR(workingArea(), chosenArea, 1e-6);
    ASSERT_FALSE(consumed->empty());
    EXPECT_TRUE(consumed->back().consumed);
    EXPECT_FALSE(gate.busy());

    // The same line on the same mesh is not applied twice.
    auto hints = events.record<ui::OverlayHintRequestedEvent>();
    events.bus->publish(CropApplyRequestedEvent{});
    EXPECT_FALSE(handler.applyRunning());
    ASSERT_EQ(hints->size(), 1u);

    ASSERT_TRUE(history.undo());
    // The history is called directly here, so the test itself publishes the event that tells the
    // handler to look at the mesh again. After it the line no longer counts as used up and could
    // be applied once more.
    events.bus->publish(mesh::UndoRedoPerformedEvent{});
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_NEAR(workingArea(), scanArea, 1e-9);
    EXPECT_FALSE(consumed->back().consumed);
    ASSERT_TRUE(history.redo());
    EXPECT_NEAR(workingArea(), chosenArea, 1e-6);
}

// A refused commit has to leave the user where they were: the pieces, the markers, the selection
// and the scan stay, and one hint explains why. The gate must be free as well, or the second
// confirm could not get through.
TEST_F(CropHandlerTest, ACommitTheHistoryRefusesIsNotReportedAsACropAndKeepsEverything)
{
    drawClosedLoop(-10.0);
    applyAndWait();
    ASSERT_EQ(handler.pieceCount(), 2);
    const std::vector<double> scan = workspace.workingPoints();
    // Recording starts after the cut, so the empty lists below speak about the refused confirm
    // alone.
    auto hints = events.record<ui::OverlayHintRequestedEvent>();
    auto consumed = events.record<CropLineConsumedEvent>();
    auto controls = events.record<CropSelectionControlsVisibleEvent>();

    history.beginHold();
    events.bus->publish(CropConfirmRequestedEvent{});
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_TRUE(handler.selectionActive());
    EXPECT_EQ(handler.pieceCount(), 2);
    EXPECT_EQ(markerCount(), 8);
    EXPECT_TRUE(consumed->empty());
    EXPECT_TRUE(controls->empty());
    ASSERT_EQ(hints->size(), 1u);
    EXPECT_EQ(hints->back().text, core::Lang::s("crop_status_commit_refused").toStdString());
    EXPECT_FALSE(gate.busy());

    history.endHold();
    const double chosenArea = polygonArea(handler.piece(0));
    // The same selection is confirmed again without a new cut, which works because the refusal
    // kept the pieces.
    events.bus->publish(CropConfirmRequestedEvent{});
    EXPECT_FALSE(handler.selectionActive());
    EXPECT_NEAR(workingArea(), chosenArea, 1e-6);
}

// A confirm that meets a busy gate is postponed, not lost. Two confirms are both answered as
// blocked, but they share one pending entry, so releasing the gate adds a single step to the
// history.
TEST_F(CropHandlerTest, ConfirmWhileAnotherJobHoldsTheGateCommitsOnceWhenItIsReleased)
{
    drawClosedLoop(0.0);
    applyAndWait();
    ASSERT_EQ(handler.pieceCount(), 2);
    auto blocked = events.record<CropApplyBlockedEvent>();
    auto finished = events.record<CropApplyFinishedEvent>();
    int other = 0;
    // The address of the local variable serves as the identity of the other job, and its value
    // plays no part. The same address has to be passed again to release the gate.
    ASSERT_TRUE(gate.tryBegin(&other, "helmet_lid_op", {}, {}, {}));
    const std::vector<double> scan = workspace.workingPoints();
    events.bus->publish(CropToggleSelectionRequestedEvent{});
    const double chosenArea = polygonArea(handler.piece(1));
    events.bus->publish(CropConfirmRequestedEvent{});
    events.bus->publish(CropConfirmRequestedEvent{});
    EXPECT_EQ(blocked->size(), 2u);
    EXPECT_EQ(blocked->back().operationKey, "helmet_lid_op");
    EXPECT_EQ(gate.pendingCount(), 1u);
    EXPECT_EQ(workspace.workingPoints(), scan);

    // The stack size is taken just before the release, because releasing the gate runs the waiting
    // commit within that call.
    const std::size_t recorded = history.undoStack().size();
    gate.finishAndRunNext(&other);
    EXPECT_EQ(history.undoStack().size(), recorded + 1);
    EXPECT_NEAR(workingArea(), chosenArea, 1e-6);
    ASSERT_FALSE(finished->empty());
    EXPECT_TRUE(finished->back().success);
    EXPECT_FALSE(gate.busy());
}

// Covers two ways a result can arrive unwanted: the user cancelled, or the mesh changed while the
// cut was running. Both end with a message of their own, no pieces and a visible scan.
TEST_F(CropHandlerTest, CancelledAndStaleResultsShowNoPieces)
{
    drawClosedLoop(5.0);
    auto finished = events.record<CropApplyFinishedEvent>();
    auto progress = events.record<CropApplyProgressEvent>();
    events.bus->publish(CropApplyRequestedEvent{});
    events.bus->publish(CropApplyRequestedEvent{}); // ignored while running
    events.bus->publish(CropCancelRequestedEvent{});
    handler.waitForBackgroundTasks();
    dispatcher.runAll();
    // Two applies and one cancel give one finish, because the second apply started no job.
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().message, core::Lang::s("status_cancelled_fmt").arg(core::Lang::s("tool_crop")));
    ASSERT_EQ(progress->size(), 1u); // only the cancelling text
    EXPECT_FALSE(progress->back().message.isEmpty());
    EXPECT_EQ(handler.pieceCount(), 0);

    // The cancelled run does not count as applied, so the same line may be cut again without being
    // turned down as a repeat.
    events.bus->publish(CropApplyRequestedEvent{});
    // Modified() raises the modification time without moving a point. That is enough to make the
    // running cut stale, as it started from an earlier state of the mesh.
    workspace.working()->polyData->Modified();
    handler.waitForBackgroundTasks();
    dispatcher.runAll();
    EXPECT_EQ(finished->back().message, core::Lang::s("status_stale_fmt").arg(core::Lang::s("tool_crop")));
    EXPECT_EQ(handler.pieceCount(), 0);
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
}

TEST_F(CropHandlerTest, BackToTheSplineShowsTheScanAndKeepsTheLine)
{
    drawClosedLoop(10.0);
    applyAndWait();
    ASSERT_EQ(handler.pieceCount(), 2);
    auto tools = events.record<core::SetActiveToolEvent>();
    events.bus->publish(CropBackToSplineRequestedEvent{});
    EXPECT_FALSE(handler.selectionActive());
    EXPECT_EQ(handler.pieceCount(), 0);
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    EXPECT_EQ(markerCount(), 8);
    ASSERT_EQ(tools->size(), 1u);
    EXPECT_EQ(tools->back().toolId, core::ToolMarker);
    const std::size_t recorded = history.undoStack().size();
    // With the selection gone there is nothing to commit, so a late confirm must not add a step to
    // the history.
    events.bus->publish(CropConfirmRequestedEvent{});
    EXPECT_EQ(history.undoStack().size(), recorded);
}

// The closing distance is 0.6 times the distance from the first marker to its nearest neighbour.
// The third click lies 5 mm from the first marker, which sets the limit at 3 mm: the click at 7 mm
// is appended and the one at 2.5 mm closes the loop without adding a marker.
TEST_F(CropHandlerTest, ClosingNeedsThreeMarkersAndAClickNearTheFirst)
{
    auto closed = events.record<CropLoopClosedEvent>();
    // A at the top, B 10 mm from it (nearest), C farther away.
    const core::Vec3 a{0.0, 0.0, 40.0};
    click(a);
    click({10.0, 0.0, 40.0});
    click({0.0, 5.0, 40.0}); // two markers only: appended, not closed
    EXPECT_EQ(markerCount(), 3);
    EXPECT_FALSE(handler.loopClosed());
    click({0.0, 7.0, 40.0}); // 7 > 0.6 * 5: appended
    EXPECT_EQ(markerCount(), 4);
    EXPECT_FALSE(handler.loopClosed());
    click({0.0, -2.5, 40.0}); // within 0.6 * 5 = 3 of A: closes
    EXPECT_EQ(markerCount(), 4);
    EXPECT_TRUE(handler.loopClosed());
    ASSERT_FALSE(closed->empty());
    EXPECT_TRUE(closed->back().closed);
    EXPECT_TRUE(spline.closed());

    // A click on the closed loop goes between the markers of its nearest segment.
    click({5.0, 0.5, 40.0});
    ASSERT_EQ(markerCount(), 5);
    const std::vector<core::Vec3> centres = markerCentres(*workspace.module.markerHandler());
    EXPECT_NEAR(centres[1][0], 5.0, 1e-5); // marker actors hold float points
    EXPECT_NEAR(centres[2][0], 10.0, 1e-5);
    EXPECT_TRUE(handler.loopClosed());

    // Undo the insertion, then the closing: the loop opens again.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(markerCount(), 4);
    // Closing the loop is an undo step of its own. It leaves the number of markers alone, and the
    // handler's state is read after the event that makes it look again.
    ASSERT_TRUE(history.undo());
    events.bus->publish(mesh::UndoRedoPerformedEvent{});
    EXPECT_FALSE(handler.loopClosed());
    EXPECT_FALSE(closed->back().closed);
}

// Starting over also clears the marker commands from the history. Otherwise an undo would act on
// markers that are gone. The fixture's drop rule for the "marker" category does this, and the
// stack ends up empty because drawing the loop recorded nothing outside that category.
TEST_F(CropHandlerTest, NewCropRemovesTheMarkersAndTheirHistory)
{
    drawClosedLoop(15.0);
    ASSERT_FALSE(history.undoStack().empty());
    events.bus->publish(CropNewRequestedEvent{});
    EXPECT_EQ(markerCount(), 0);
    EXPECT_FALSE(handler.loopClosed());
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_EQ(spline.sampledPolyline(), nullptr);
    auto finished = events.record<CropApplyFinishedEvent>();
    // An apply without a line still answers with a finish event, so whoever waits for one is not
    // left hanging.
    applyAndWait();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ(finished->back().message, core::Lang::s("crop_status_no_regions"));
}

TEST_F(CropHandlerTest, InjectedLoopBecomesClosedMarkersThatUndoRemovesLastFirst)
{
    click({0.0, 0.0, 40.0});
    std::vector<std::array<double, 3>> loop;
    for (int i = 0; i < 10; ++i) {
        const core::Vec3 p = onSphere(kRadius, -20.0, i * 2.0 * crop_test::kPi / 10.0);
        loop.push_back(p);
    }
    auto tools = events.record<core::SetActiveToolEvent>();
    // Two points make no loop, so the request is refused before anything is cleared and the
    // earlier marker survives.
    events.bus->publish(CropInjectLoopRequestedEvent{{loop[0], loop[1]}});
    EXPECT_EQ(markerCount(), 1);
    events.bus->publish(CropInjectLoopRequestedEvent{loop});
    EXPECT_EQ(markerCount(), 10); // the earlier marker went with the new crop
    EXPECT_TRUE(handler.loopClosed());
    const std::vector<core::Vec3> centres = markerCentres(*workspace.module.markerHandler());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        EXPECT_NEAR(core::distance(centres[i], loop[i]), 0.0, 1e-5);
    }
    EXPECT_EQ(tools->back().toolId, core::ToolMarker);
    // The ten markers and the closing form one step, and the step of the earlier click was dropped
    // with its marker. One undo therefore empties the line and one redo brings it back closed.
    ASSERT_EQ(history.undoStack().size(), 1u);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(markerCount(), 0);
    EXPECT_FALSE(handler.loopClosed());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(markerCount(), 10);
    EXPECT_TRUE(handler.loopClosed());
}

TEST_F(CropHandlerTest, HighlightedMarkerGetsItsOwnColourBackAfterTheDrag)
{
    click({0.0, 0.0, 40.0});
    mesh::Marker* marker = workspace.module.markerHandler()->markers.begin()->second.get();
    const std::int32_t id = workspace.module.markerHandler()->markers.begin()->first;
    // The look is set on the actor itself after the marker was made, so the highlight has to
    // remember what it finds there. Restoring a standard marker colour would fail the checks
    // below.
    marker->mesh->actor->GetProperty()->SetColor(0.2, 0.4, 0.6);
    marker->mesh->actor->GetProperty()->SetOpacity(0.7);
    events.bus->publish(mesh::SelectedMarkerForInteractorEvent{id});
    EXPECT_DOUBLE_EQ(marker->mesh->actor->GetProperty()->GetOpacity(), 1.0);
    events.bus->publish(viewport::MarkerDragEndedEvent{id});
    double colour[3];
    marker->mesh->actor->GetProperty()->GetColor(colour);
    EXPECT_DOUBLE_EQ(colour[0], 0.2);
    EXPECT_DOUBLE_EQ(colour[2], 0.6);
    EXPECT_DOUBLE_EQ(marker->mesh->actor->GetProperty()->GetOpacity(), 0.7);
}

// The width is limited to 0.1 to 100 mm, so -3 becomes 0.1 and 150 becomes 100. Two clicks are
// enough to start a preview in the background, and the confirm starts a second round of background
// work, hence the two waits.
TEST_F(CropHandlerTest, BandCutTakesTwoPointsShowsAPreviewAndCommitsAStrip)
{
    auto ready = events.record<CropBandCutReadyEvent>();
    auto finished = events.record<CropApplyFinishedEvent>();
    auto hints = events.record<ui::OverlayHintRequestedEvent>();
    events.bus->publish(CropBandCutActivateRequestedEvent{});
    ASSERT_TRUE(handler.bandActive());
    events.bus->publish(CropBandCutWidthChangedEvent{-3.0});
    EXPECT_DOUBLE_EQ(handler.bandWidth(), 0.1);
    events.bus->publish(CropBandCutWidthChangedEvent{150.0});
    EXPECT_DOUBLE_EQ(handler.bandWidth(), 100.0);
    events.bus->publish(CropBandCutWidthChangedEvent{4.0});
    click(onSphere(kRadius, 0.0, -0.6));
    click(onSphere(kRadius, 0.0, 0.6));
    click(onSphere(kRadius, 10.0, 0.0)); // a third point is refused with a hint
    EXPECT_EQ(markerCount(), 2);
    EXPECT_EQ(hints->size(), 2u);
    handler.waitForBackgroundTasks();
    dispatcher.runAll();
    ASSERT_TRUE(handler.bandPreviewShown());
    EXPECT_TRUE(ready->back().ready);

    const double before = workingArea();
    events.bus->publish(CropBandCutConfirmRequestedEvent{});
    handler.waitForBackgroundTasks();
    dispatcher.runAll();
    ASSERT_FALSE(finished->empty());
    EXPECT_TRUE(finished->back().success);
    EXPECT_EQ(finished->back().regionCount, 1);
    // A strip about 4 mm wide along an arc of 1.2 rad of radius 40 (48 mm) is gone.
    EXPECT_NEAR(before - workingArea(), 4.0 * 48.0, 4.0 * 48.0 * 0.25);
    EXPECT_FALSE(handler.bandActive());
    EXPECT_EQ(markerCount(), 0);
    // The strip cut is the newest step in the history, so a single undo brings the full surface
    // back.
    ASSERT_TRUE(history.undo());
    EXPECT_NEAR(workingArea(), before, 1e-9);
}

TEST_F(CropHandlerTest, RemovingABandPointDropsThePreview)
{
    auto ready = events.record<CropBandCutReadyEvent>();
    events.bus->publish(CropBandCutActivateRequestedEvent{});
    click(onSphere(kRadius, 0.0, -0.5));
    click(onSphere(kRadius, 0.0, 0.5));
    handler.waitForBackgroundTasks();
    dispatcher.runAll();
    ASSERT_TRUE(handler.bandPreviewShown());
    ASSERT_TRUE(history.undo());
    // The undo removes the marker, but the handler drops the preview on this event, since the cut
    // no longer has two end points.
    events.bus->publish(mesh::UndoRedoPerformedEvent{});
    EXPECT_FALSE(handler.bandPreviewShown());
    EXPECT_FALSE(ready->back().ready);
}

// A placement is ignored until a workspace that supports the circle is selected. After that the
// plane is kept within limits taken from the size of the mesh, however far away the request or the
// offset lies.
TEST_F(CropHandlerTest, CircleIsOnlyForProductsThatOfferItAndItsOffsetStaysWithinTheScan)
{
    auto supported = events.record<CropCircleCutSupportedEvent>();
    events.bus->publish(CropCirclePlaceRequestedEvent{{0.0, 0.0, 10.0}, {0.0, 0.0, 1.0}});
    EXPECT_FALSE(handler.circleActive());
    events.bus->publish(workspace::WorkspaceSelectedEvent{"Vava Vuvavi Rodezi"});
    ASSERT_FALSE(supported->empty());
    EXPECT_TRUE(supported->back().supported);

    events.bus->publish(CropCirclePlaceRequestedEvent{{0.0, 0.0, 10.0}, {0.0, 0.0, 1.0}});
    ASSERT_TRUE(handler.circleActive());
    ASSERT_GT(handler.circlePoints().size(), 20u);
    for (const core::Vec3& p : handler.circlePoints()) {
        EXPECT_NEAR(p[2], 10.0, 1e-6);
        // At z = 10 the circle has radius sqrt(1600 - 100) = 38.7. The half millimetre of slack
        // allows for the flat triangles, which lie slightly inside the true sphere.
        EXPECT_NEAR(std::hypot(p[0], p[1]), std::sqrt(kRadius * kRadius - 100.0), 0.5);
    }
    // Bounds of 80 mm: the plane stays within 0.45 x 80 = 36 mm of the centre.
    events.bus->publish(CropCirclePlaceRequestedEvent{{0.0, 0.0, 500.0}, {0.0, 0.0, 2.0}});
    EXPECT_NEAR(handler.circleOffset(), 36.0, 0.05);
    events.bus->publish(CropCircleHeightOffsetEvent{-1000.0});
    EXPECT_NEAR(handler.circleOffset(), -36.0, 0.05);
    const double before = handler.circleOffset();
    // The plane stands at its lower limit here, so a slide upwards has room. One unit moves it by
    // 0.015 of the bounding box diagonal: 0.015 x 138.6 = 2.1 mm, from about -36 to -33.9.
    events.bus->publish(viewport::CropCircleSlideEvent{1.0});
    const double diagonal = std::sqrt(3.0) * 2.0 * kRadius;
    EXPECT_NEAR(handler.circleOffset() - before, 0.015 * diagonal, 0.02 * diagonal * 0.05);
}

TEST_F(CropHandlerTest, WithACircleAndALineTheCircleIsCutFirstAndOnlyWhatLiesBelowItStays)
{
    events.bus->publish(workspace::WorkspaceSelectedEvent{"Vava Vuvavi Rodezi"});
    events.bus->publish(CropCirclePlaceRequestedEvent{{0.0, 0.0, 10.0}, {0.0, 0.0, 1.0}});
    ASSERT_TRUE(handler.circleActive());
    drawClosedLoop(-20.0);
    auto progress = events.record<CropApplyProgressEvent>();
    applyAndWait();
    ASSERT_EQ(handler.pieceCount(), 2);
    // Between z = -20 and z = 10, and below z = -20: zones of a sphere have area 2 pi r h.
    const double band = 2.0 * crop_test::kPi * kRadius * 30.0;
    // The band has about 7540 square mm and the cap 5027, together 12566 of the sphere's 20106.
    // The missing 7540 is the part above the circle, which was dropped before the line was cut.
    const double cap = 2.0 * crop_test::kPi * kRadius * 20.0;
    double total = 0.0;
    for (int i = 0; i < handler.pieceCount(); ++i) {
        total += polygonArea(handler.piece(i));
    }
    EXPECT_NEAR(total, band + cap, (band + cap) * 0.03);
    ASSERT_FALSE(progress->empty());
    bool sawFirstHalf = false;
    bool sawSecondHalf = false;
    // The two cuts share one progress scale: the circle fills the first half and the line the
    // second. 100 must not be sent as progress, as the end is reported by the finish event.
    for (const auto& p : *progress) {
        sawFirstHalf = sawFirstHalf || p.percent < 50;
        sawSecondHalf = sawSecondHalf || p.percent >= 50;
        EXPECT_LT(p.percent, 100);
    }
    EXPECT_TRUE(sawFirstHalf && sawSecondHalf);

    // Confirming removes the circle; the marker loop stays closed.
    auto closed = events.record<CropLoopClosedEvent>();
    events.bus->publish(CropConfirmRequestedEvent{});
    EXPECT_FALSE(handler.circleActive());
    ASSERT_FALSE(closed->empty());
    EXPECT_TRUE(closed->back().closed);
}

// A request made while automatic placement is off is remembered and carried out when it is
// switched on. Switching it off again removes the circle but must not make the remaining marker
// loop look open.
TEST_F(CropHandlerTest, APlacementWhileAutomaticPlacementIsOffWaitsUntilItIsOn)
{
    events.bus->publish(workspace::WorkspaceSelectedEvent{"Vava Vuvavi Rodezi"});
    events.bus->publish(CropCircleAutoEnabledEvent{false});
    events.bus->publish(CropCirclePlaceRequestedEvent{{0.0, 0.0, -5.0}, {0.0, 0.0, 1.0}});
    EXPECT_FALSE(handler.circleActive());
    events.bus->publish(CropCircleAutoEnabledEvent{true});
    ASSERT_TRUE(handler.circleActive());
    EXPECT_NEAR(handler.circlePlanePoint()[2], -5.0, 1e-6);

    drawClosedLoop(20.0);
    auto closed = events.record<CropLoopClosedEvent>();
    events.bus->publish(CropCircleAutoEnabledEvent{false});
    EXPECT_FALSE(handler.circleActive());
    // Recording began after the loop was drawn, so both announcements come from removing the
    // circle, and the last one has to describe the markers.
    ASSERT_GE(closed->size(), 2u);
    EXPECT_TRUE(closed->back().closed) << "the marker loop is announced closed again";
}

// Press, move and release on the curve mean two things depending on the distance in pixels. Within
// 5 pixels it is a click that inserts a marker, and beyond that it reshapes the segment. The
// events carry screen positions, so a real camera and window size are needed to compute them.
TEST_F(CropHandlerTest, APressOnTheCurveReleasedInPlaceInsertsAMarkerAndADragIsOneUndoStep)
{
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    window->SetOffScreenRendering(1);
    window->SetSize(600, 600);
    window->AddRenderer(renderer);
    renderer->GetActiveCamera()->SetPosition(0.0, 0.0, 300.0);
    renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 0.0);
    // The renderer holds no actors to take bounds from, so the clipping range is set from a box
    // around the sphere.
    renderer->ResetCameraClippingRange(-50, 50, -50, 50, -50, 50);
    auto display = [&renderer](const double* p) {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return std::array<double, 2>{d[0], d[1]};
    };
    auto samples = [this]() {
        std::vector<double> values;
        vtkPolyData* line = spline.sampledPolyline();
        for (vtkIdType i = 0; line && i < line->GetNumberOfPoints(); ++i) {
            // GetPoint returns a buffer that the next call overwrites. Both calls ask for the same
            // point, so the two pointers bound one valid range, and the values are copied before
            // the loop moves on.
            values.insert(values.end(), line->GetPoint(i), line->GetPoint(i) + 3);
        }
        return values;
    };
    drawClosedLoop(20.0);
    ASSERT_TRUE(handler.loopClosed());

    std::vector<int> anchors = spline.anchorIndices();
    // The sample halfway between two anchors is far from both markers, so the press lands on the
    // curve and not on a marker.
    std::array<double, 2> at = display(spline.sampledPolyline()->GetPoint((anchors[0] + anchors[1]) / 2));
    events.bus->publish(viewport::CropSegmentPressEvent{{at[0], at[1], renderer}});
    ASSERT_TRUE(handler.segmentDragging());
    events.bus->publish(viewport::CropSegmentDragMoveEvent{{at[0] + 3.0, at[1]}}); // within the 5-pixel slop
    events.bus->publish(viewport::CropSegmentDragEndEvent{false});
    EXPECT_FALSE(handler.segmentDragging());
    EXPECT_EQ(markerCount(), 9);
    EXPECT_TRUE(handler.loopClosed());

    // The inserted marker changes the sampling, so the anchor indices are fetched again and the
    // reference curve is copied now.
    anchors = spline.anchorIndices();
    const std::vector<double> before = samples();
    at = display(spline.sampledPolyline()->GetPoint((anchors[3] + anchors[4]) / 2));
    events.bus->publish(viewport::CropSegmentPressEvent{{at[0], at[1], renderer}});
    ASSERT_TRUE(handler.segmentDragging());
    // 30 pixels both ways is about 42 pixels, well past the slop, so no marker is added and the
    // whole drag becomes one command.
    events.bus->publish(viewport::CropSegmentDragMoveEvent{{at[0] + 30.0, at[1] + 30.0}});
    events.bus->publish(viewport::CropSegmentDragEndEvent{false});
    const std::vector<double> dragged = samples();
    EXPECT_NE(dragged, before);
    EXPECT_EQ(markerCount(), 9);
    ASSERT_FALSE(history.undoStack().empty());
    EXPECT_EQ(history.undoStack().back()->name(), "AdjustCropSegmentCommand");
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(samples(), before);

    // A drag ended by a tool change leaves the curve as it was and records nothing.
    const std::size_t recorded = history.undoStack().size();
    // The undo restored the curve exactly, so the earlier screen position still lies on it.
    events.bus->publish(viewport::CropSegmentPressEvent{{at[0], at[1], renderer}});
    events.bus->publish(viewport::CropSegmentDragMoveEvent{{at[0] + 30.0, at[1]}});
    // The tool change takes the place of the drag end event, so the drag has to be abandoned here
    // and the curve put back.
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    EXPECT_FALSE(handler.segmentDragging());
    EXPECT_EQ(samples(), before);
    EXPECT_EQ(history.undoStack().size(), recorded);
}

TEST_F(CropHandlerTest, LeavingTheStepWhilePickingAPieceShowsTheScanAgain)
{
    drawClosedLoop(0.0);
    applyAndWait();
    ASSERT_TRUE(handler.selectionActive());
    ASSERT_FALSE(workspace.working()->actor->GetVisibility());
    const std::size_t shownProps = workspace.scene.props.size();
    events.bus->publish(mesh::workspaceStepChangedEvent{});
    EXPECT_FALSE(handler.selectionActive());
    EXPECT_EQ(handler.pieceCount(), 0);
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    // Fewer props than during the selection shows that the actors of the pieces were taken out of
    // the scene too, not just forgotten by the handler.
    EXPECT_LT(workspace.scene.props.size(), shownProps);

    // A crop still running when the step changes ends as cancelled.
    drawClosedLoop(10.0);
    auto finished = events.record<CropApplyFinishedEvent>();
    events.bus->publish(CropApplyRequestedEvent{});
    events.bus->publish(mesh::workspaceStepChangedEvent{});
    handler.waitForBackgroundTasks();
    dispatcher.runAll();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(handler.pieceCount(), 0);
}

// Joins the helmet line generator and the crop on a noisy head, where sections are ragged and
// areas cannot be worked out exactly. The test therefore checks where the pieces lie: below the
// circle, and on one side of the line.
TEST_F(HelmetScanCropTest, TheGeneratedTrimLineAndItsCrownCircleCutTheNoisyHeadIntoTheBandAndWhatLiesBelow)
{
    // The line and the circle exactly as the trim line tool sends them to the crop.
    geometry::trimlines::TrimLandmarks ears;
    // Solving the ellipsoid for x at y = 0 and z = -30 puts the ears on the smooth surface: 75 x
    // sqrt(1 - 1/9) = 70.7.
    const double earX = 75.0 * std::sqrt(1.0 - (30.0 / 90.0) * (30.0 / 90.0));
    ears.leftEar = {-earX, 0.0, -30.0};
    ears.rightEar = {earX, 0.0, -30.0};
    ears.hasLeftEar = ears.hasRightEar = true;
    vtkPolyData* head = workspace.working()->polyData;
    const auto lines = geometry::trimlines::HelmetLinesService::generateFromLandmarks(head, ears, {});
    ASSERT_TRUE(lines.ok);
    const auto points = mesh::geom::resampleClosedPolyline(lines.points, 26);
    const auto circle = geometry::trimlines::computeCrownCircle(head, points, 0.65);
    ASSERT_TRUE(circle.valid);
    // The workspace has to be selected before the circle is placed, since other products ignore
    // that request.
    events.bus->publish(workspace::WorkspaceSelectedEvent{"Vava Vuvavi Rodezi"});
    events.bus->publish(CropInjectLoopRequestedEvent{points});
    events.bus->publish(CropCirclePlaceRequestedEvent{circle.centre, circle.normal});
    ASSERT_TRUE(handler.circleActive());
    vtkPolyData* line = spline.sampledPolyline();
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->GetNumberOfPoints(), 26);
    // The lowest and the highest point of the drawn line within 2 degrees of a point's azimuth
    // (the line climbs the walls of the ear pockets almost straight up).
    auto lineHeightsNear = [line](const double* x) {
        const double azimuth = std::atan2(x[1], x[0]);
        // The start values are reversed extremes, so the first line point in range replaces both.
        // If the line had a hole at some azimuth they would stay, both distances below would
        // become huge and the test would fail.
        std::pair<double, double> heights{1e9, -1e9};
        for (vtkIdType i = 0; i < line->GetNumberOfPoints(); ++i) {
            const double* p = line->GetPoint(i);
            // The remainder wraps the difference into -pi to pi. Without it, azimuths of 179 and
            // -179 degrees would seem 358 degrees apart instead of 2.
            if (std::abs(std::remainder(std::atan2(p[1], p[0]) - azimuth, 2.0 * crop_test::kPi)) <
                2.0 * crop_test::kPi / 180.0) {
                heights = {std::min(heights.first, p[2]), std::max(heights.second, p[2])};
            }
        }
        return heights;
    };
    const double headArea = workingArea();
    applyAndWait();
    ASSERT_EQ(handler.pieceCount(), 2) << "the band between the circle and the line, and what lies below the line";
    const core::Vec3 up = circle.normal;
    double total = 0.0;
    int bands = 0;
    for (int i = 0; i < handler.pieceCount(); ++i) {
        vtkPolyData* piece = handler.piece(i);
        total += polygonArea(piece);
        double belowLine = 0.0; // how far the piece reaches below the line, and over it
        double overLine = 0.0;
        double aboveCircle = -1e9;
        for (vtkIdType k = 0; k < piece->GetNumberOfPoints(); ++k) {
            const double* x = piece->GetPoint(k);
            // The pointer x stays valid across this call, because the lambda reads points of the
            // line and not of the piece.
            const auto [lowest, highest] = lineHeightsNear(x);
            belowLine = std::max(belowLine, lowest - x[2]);
            overLine = std::max(overLine, x[2] - highest);
            // The dot product with the plane's normal gives the signed height over the circle,
            // which also works for a tilted crown.
            aboveCircle = std::max(aboveCircle, core::dot(core::Vec3{x[0], x[1], x[2]} - circle.centre, up));
        }
        EXPECT_LT(aboveCircle, 1.0) << "piece " << i << " reaches over the crown circle";
        // A piece that hardly reaches below the line is the band. The other one must then stay
        // under the line, give or take 2 mm for the noise and the coarse azimuth window.
        const bool band = belowLine < 2.0;
        bands += band ? 1 : 0;
        if (!band) {
            EXPECT_LT(overLine, 2.0) << "piece " << i << " lies on both sides of the line";
        }
    }
    EXPECT_EQ(bands, 1);
    EXPECT_LT(total, headArea) << "the crown above the circle is gone";
}
