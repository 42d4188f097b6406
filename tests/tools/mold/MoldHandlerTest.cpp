/*
 * Runs the mould handler with bus events and direct clicks on synthetic leg meshes: a closed loop
 * of markers is drawn, an apply computes a preview, and a confirm puts it into the working mesh.
 * The computation runs in the background and its result waits in a manual dispatcher, so a test
 * decides what happens between request and delivery. Loop markers, landmarks and the final surface
 * share one command history, and many checks count its entries to see what was dropped, kept or
 * undone. The usual order is activate, draw, apply, run the job, confirm.
 */
#include "tools/mold/MoldHandler.h"

#include "MoldTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/mold/MoldRaise.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/surface/ExportStrategy.h"
#include "mesh/ExportGate.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/import/ImportGeometry.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "support/StlSolidReading.h"
#include "tools/crop/CropMarkerCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/mold/MoldEvents.h"
#include "tools/mold/MoldLandmarkCommands.h"
#include "tools/trimlines/MoldTrimLineStrategies.h"
#include "ui/UiEvents.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::mold;
using namespace fendral::geometry::mold;
using core::Vec3;

namespace {

// The handler's events carry std::string messages, so the translated text is converted once here
// for the comparisons.
std::string moldKey(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// A leg-like open tube, 45 mm radius, 0 to 300 mm.
vtkSmartPointer<vtkPolyData> cleanLeg()
{
    return corpus::openCylinder(45.0, 300.0, 121, 96);
}

// A leg scan of about a million triangles: noise, holes with pinches, slivers and needles, and
// a second shell.
vtkSmartPointer<vtkPolyData> scanLikeLeg()
{
    // 1000 bands of 500 quads with two triangles each make 1,000,000 triangles before the holes
    // take some away.
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 300.0, 1001, 500);
    corpus::addScanNoise(leg, 0.2, 0.3, 3);
    leg = corpus::withSliversAndNeedles(corpus::punchHoles(leg, {10, 2, 1}, 5).mesh, 20, 9);
    return corpus::twoShells(leg, corpus::sphere(12.0, 10, 16));
}

// The handler gets plain pointers to the bus, history, workspace and dispatcher. It is declared
// last, so it is destroyed before all of them.
class MoldHandlerTest : public ::testing::Test {
protected:
    // The surface is a parameter so that the derived fixtures can run the same set-up on another
    // leg. The recorders are attached before the handler exists and so catch its events from the
    // start.
    explicit MoldHandlerTest(vtkSmartPointer<vtkPolyData> surface = cleanLeg())
        : workspace(surface, events.bus.get())
        , started(events.record<MoldApplyStartedEvent>())
        , finished(events.record<MoldApplyFinishedEvent>())
        , confirmed(events.record<MoldConfirmFinishedEvent>())
        , loopStates(events.record<MoldLoopStateChangedEvent>())
        , ready(events.record<MoldTrimLineReadyEvent>())
        , kinds(events.record<MoldTrimLineKindEvent>())
    {
        // The history drops its "marker" entries when markers are about to be deleted. Clearing a
        // loop could therefore take another tool's entries along; a test below checks that it does
        // not.
        history.dropCategoryOnEvent<mesh::MarkersBeingDeletedEvent>(*events.bus, "marker");
        handler = makeHandler();
    }

    std::unique_ptr<MoldHandler> makeHandler()
    {
        MoldHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        deps.dispatcher = &dispatcher;
        auto made = std::make_unique<MoldHandler>(deps);
        // A separate step after construction: without it the requests sent over the bus would not
        // reach the handler.
        made->subscribeEvents();
        return made;
    }

    // The event is taken by value and moved on; the default argument allows an event without data
    // to be sent by its type alone.
    template <typename E> void send(E event = E{}) { events.bus->publish(std::move(event)); }

    // Eight points around the leg at height z, then a click on the first one closes the loop.
    void drawLoop(double z, double radius = 45.0)
    {
        // Neighbours on this ring are 2 * 45 * sin(22.5°) = 34.4 mm apart and six tenths of that
        // is 20.7 mm, so the eighth point does not close the loop early. The repeated first point,
        // at distance 0, does.
        const auto ring = moldtest::ringAt(radius, z, 8);
        for (const auto& p : ring) {
            handler->addLoopPoint(p, MoldHandler::kMarkerRadius);
        }
        handler->addLoopPoint(ring.front(), MoldHandler::kMarkerRadius);
    }

    void runJob()
    {
        // Wait first, then deliver: the result is queued when the computation ends, so running the
        // queue earlier could find it empty. Until runAll the handler has not seen the result, and
        // the tests for stale results use that gap.
        handler->waitForTask();
        dispatcher.runAll();
    }

    // Counts the markers of the whole workspace, whichever tool placed them, not just those of the
    // loop.
    int markerCount() const { return static_cast<int>(workspace.module.markerHandler()->markers.size()); }
    // Looked up on each call, so a test that asks after a confirm gets the mesh the workspace
    // holds then.
    vtkPolyData* working() const { return workspace.working()->polyData; }

    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    test::ManualDispatcher dispatcher;
    std::shared_ptr<std::vector<MoldApplyStartedEvent>> started;
    std::shared_ptr<std::vector<MoldApplyFinishedEvent>> finished;
    std::shared_ptr<std::vector<MoldConfirmFinishedEvent>> confirmed;
    std::shared_ptr<std::vector<MoldLoopStateChangedEvent>> loopStates;
    std::shared_ptr<std::vector<MoldTrimLineReadyEvent>> ready;
    std::shared_ptr<std::vector<MoldTrimLineKindEvent>> kinds;
    std::unique_ptr<MoldHandler> handler;
};

// The heavy scan has a fixture of its own, so the other tests are spared a mesh of a million
// triangles.
class MoldHandlerScanTest : public MoldHandlerTest {
protected:
    MoldHandlerScanTest()
        : MoldHandlerTest(scanLikeLeg())
    { }
};

// A leg scan with 20 small holes and its two open ends.
vtkSmartPointer<vtkPolyData> holedLeg()
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 300.0, 121, 96);
    corpus::addScanNoise(leg, 0.2, 0.2, 17);
    return corpus::punchHoles(leg, {20, 4, 0}, 19).mesh;
}

class MoldHandlerHoledLegTest : public MoldHandlerTest {
protected:
    MoldHandlerHoledLegTest()
        : MoldHandlerTest(holedLeg())
    { }
};

} // namespace

TEST_F(MoldHandlerTest, TheLoopClosesWithinSixTenthsOfTheFirstSpacingAndSplitsTheLeg)
{
    send(MoldActivateRequestedEvent{});
    ASSERT_TRUE(handler->isActive());
    // Three markers: first-to-other spacing d = 20 (the second point); 0.7 d appends, 0.5 d closes.
    handler->addLoopPoint({45, 0, 100}, 4.0);
    // An angle of 0.45 rad on the 45 mm radius gives a chord of 2 * 45 * sin(0.225) = 20.1 mm.
    handler->addLoopPoint({45 * std::cos(0.45), 45 * std::sin(0.45), 100}, 4.0);
    handler->addLoopPoint({0, 45, 120}, 4.0);
    const double d = core::distance(Vec3{45, 0, 100}, Vec3{45 * std::cos(0.45), 45 * std::sin(0.45), 100});
    // 0.7 d is 14.1 mm, outside the closing distance of 0.6 d = 12.0 mm, so the click appends a
    // fourth marker.
    handler->addLoopPoint({45, 0, 100 - 0.7 * d}, 4.0);
    EXPECT_EQ(markerCount(), 4);
    EXPECT_FALSE(handler->loopClosed());
    handler->clear();
    EXPECT_EQ(markerCount(), 0);
    // Clearing takes the markers' commands out of the history too, so a later undo can't bring
    // back a marker of a loop that is gone.
    EXPECT_TRUE(history.undoStack().empty());

    // Fewer than three markers never close.
    handler->addLoopPoint({45, 0, 100}, 4.0);
    handler->addLoopPoint({0, 45, 100}, 4.0);
    // Just 0.1 mm from the first marker, but only two are placed, so the click is appended as a
    // third and does not close the loop.
    handler->addLoopPoint({45, 0, 100.1}, 4.0);
    EXPECT_EQ(markerCount(), 3);
    EXPECT_FALSE(handler->loopClosed());
    handler->clear();

    drawLoop(101.3);
    EXPECT_EQ(markerCount(), 8);
    ASSERT_TRUE(handler->loopClosed());
    ASSERT_FALSE(loopStates->empty());
    EXPECT_TRUE(loopStates->back().closed);
    EXPECT_FALSE(handler->seedSideCells().empty());
    EXPECT_FALSE(handler->otherSideCells().empty());
    // The two regions lie on the two sides of the loop.
    const auto lowest = [this](const std::vector<vtkIdType>& cells) {
        // Gives the lowest and the highest z of a region. The start values are the wrong way round
        // on purpose, so the first cell replaces both; entries 4 and 5 of the cell bounds are its
        // z limits.
        double low = 1e300, high = -1e300;
        for (vtkIdType c : cells) {
            double b[6];
            working()->GetCellBounds(c, b);
            low = std::min(low, b[4]);
            high = std::max(high, b[5]);
        }
        return std::make_pair(low, high);
    };
    const auto seed = lowest(handler->seedSideCells());
    const auto other = lowest(handler->otherSideCells());
    // Either region may be the seed side, hence the two alternatives. The limits leave about 3 mm
    // around the loop height of 101.3 for triangles next to the line.
    EXPECT_TRUE(seed.second <= 104.0 || other.second <= 104.0);
    EXPECT_TRUE(seed.first >= 98.0 || other.first >= 98.0);

    // Painting: the raised side (away from the seed by default) carries the depth.
    vtkDataArray* paint = working()->GetPointData()->GetArray(kMoldDepthArray);
    ASSERT_NE(paint, nullptr);
    double painted = 0.0;
    for (vtkIdType i = 0; i < paint->GetNumberOfTuples(); ++i) {
        // Counts the points with a depth above zero. The array is there for the whole mesh, so
        // finding it does not yet show that a side was painted.
        painted += paint->GetTuple1(i) > 0.0 ? 1.0 : 0.0;
    }
    EXPECT_GT(painted, 0.0);
    // A click on the closed loop inserts a marker into the nearest segment.
    handler->addLoopPoint({45 * std::cos(0.3), 45 * std::sin(0.3), 101.3}, 4.0);
    // The closed loop had eight markers; the new one lies between the first and the second.
    EXPECT_EQ(markerCount(), 9);
}

TEST_F(MoldHandlerScanTest, ApplyPreviewConfirmAndUndoOnAScanLikeLeg)
{
    ASSERT_GT(working()->GetNumberOfCells(), 990000);
    send(MoldActivateRequestedEvent{});
    drawLoop(150.7, 45.0);
    ASSERT_TRUE(handler->loopClosed());
    ASSERT_FALSE(handler->seedSideCells().empty());
    ASSERT_FALSE(handler->otherSideCells().empty());
    // A copy of the coordinates, compared later for exact equality after the job and after the
    // undo.
    const std::vector<double> before = commandtest::coordinates(working());
    const vtkIdType scanCells = working()->GetNumberOfCells();

    send(MoldParamsChangedEvent{5.0, 8.0, 8});
    send(MoldApplyRequestedEvent{});
    send(MoldApplyRequestedEvent{}); // ignored: one job runs
    EXPECT_EQ(started->size(), 1u);
    // The job ran once for both requests, so one finished event follows.
    runJob();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok) << finished->back().message;
    ASSERT_TRUE(handler->previewing());
    ASSERT_NE(handler->preview(), nullptr);
    EXPECT_TRUE(workspace.scene.hasProp(handler->previewActor()));
    // The preview has its own actor, and the working mesh is hidden meanwhile so that the two
    // surfaces don't overlap in the view.
    EXPECT_FALSE(workspace.working()->actor->GetVisibility());
    // The displayed mesh was not touched by the job.
    EXPECT_EQ(commandtest::coordinates(working()), before);
    // The band's smoothing may carry a point a little past the depth on a noisy scan (at most
    // the noise's 0.3 mm).
    EXPECT_NEAR(peakMoldDepth(handler->preview()), 5.0, 0.3);

    // Recording starts here, so hints from the drawing and the apply are not among those searched
    // below.
    auto hints = events.record<ui::OverlayHintRequestedEvent>();
    send(MoldConfirmRequestedEvent{});
    ASSERT_EQ(confirmed->size(), 1u);
    EXPECT_TRUE(confirmed->back().ok);
    // The hint after the raise gives both lengths with their unit, and says Mould as the step does.
    const QString appliedStart = core::Lang::s("ort_mold_applied_hint").section(QLatin1Char('%'), 0, 0);
    QString applied;
    for (const ui::OverlayHintRequestedEvent& hint : *hints) {
        if (QString::fromStdString(hint.text).startsWith(appliedStart))
            applied = QString::fromStdString(hint.text);
    }
    // Each match is a digit followed by the unit, so two matches mean that both lengths carry it.
    // A bare number in the text would bring the count down.
    EXPECT_EQ(applied.count(QRegularExpression(QStringLiteral("\\d mm\\b"))), 2) << applied.toStdString();
    // Asks for the English text by name, so the check does not depend on the language the tests
    // run in.
    EXPECT_TRUE(core::Lang::sFor(QStringLiteral("en"), "ort_mold_applied_hint").startsWith(QStringLiteral("Mould ")));
    EXPECT_FALSE(handler->previewing());
    EXPECT_EQ(markerCount(), 0);
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    const std::vector<double> after = commandtest::coordinates(working());
    // The result may have more points than the scan, as closing holes can add some. The comparison
    // below therefore takes just the first before.size() values, the places of the scan's own
    // points.
    ASSERT_GE(after.size(), before.size());
    EXPECT_NE(std::vector<double>(after.begin(), after.begin() + std::ptrdiff_t(before.size())), before);
    EXPECT_GT(working()->GetNumberOfCells(), scanCells) << "the scan's small holes were closed before the raise";
    // Only the mould's surface is left in the history: one undo gives the scan back exactly.
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->name(), "ApplyMoldCommand");
    ASSERT_TRUE(history.undo());
    // Compared without a tolerance: the undo has to give back the stored coordinates, not
    // recompute them.
    EXPECT_EQ(commandtest::coordinates(working()), before);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(commandtest::coordinates(working()), after);
}

TEST_F(MoldHandlerTest, StaleResultsAreDroppedWithTheirReason)
{
    send(MoldActivateRequestedEvent{});
    drawLoop(101.3);
    // Clear while computing: cancelled, no preview.
    send(MoldApplyRequestedEvent{});
    // Sent while the result is still on its way. The job runs to its end, and its result is turned
    // away at delivery.
    send(MoldClearRequestedEvent{});
    runJob();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().ok);
    EXPECT_EQ(finished->back().message, moldKey("ort_mold_compute_cancelled"));
    EXPECT_FALSE(handler->previewing());

    // The mesh edited while computing: asked to apply again.
    drawLoop(101.3);
    send(MoldApplyRequestedEvent{});
    // One moved point is enough to make the result stale. SetPoint leaves the modification time
    // alone, so Modified follows to mark the change.
    working()->GetPoints()->SetPoint(0, 50.0, 0.0, 0.0);
    working()->GetPoints()->Modified();
    runJob();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_EQ(finished->back().message, moldKey("ort_mold_mesh_changed_reapply"));
    EXPECT_FALSE(handler->previewing());

    // Deactivated while computing: cancelled too.
    handler->clear();
    // Drawn again because the clear removed the loop; without a loop there would be nothing to
    // apply.
    drawLoop(101.3);
    send(MoldApplyRequestedEvent{});
    // A switch to another tool deactivates the mould, and the pending result counts as cancelled,
    // just as after a clear.
    send(core::ActiveToolChangedEvent{core::ToolSculpt});
    EXPECT_FALSE(handler->isActive());
    runJob();
    ASSERT_EQ(finished->size(), 3u);
    EXPECT_EQ(finished->back().message, moldKey("ort_mold_compute_cancelled"));

    // Gone while computing: nothing is published.
    send(MoldActivateRequestedEvent{});
    drawLoop(101.3);
    send(MoldApplyRequestedEvent{});
    // The job is still pending here. Its delivery is then run without the handler, so the queued
    // call must not touch the destroyed object, and the count stays at three.
    handler.reset();
    dispatcher.runAll();
    EXPECT_EQ(finished->size(), 3u);
}

TEST_F(MoldHandlerTest, ARefusedConfirmKeepsThePreviewAndTheLoop)
{
    send(MoldActivateRequestedEvent{});
    drawLoop(101.3);
    send(MoldApplyRequestedEvent{});
    runJob();
    ASSERT_TRUE(handler->previewing());
    const std::vector<double> before = commandtest::coordinates(working());

    // While the hold lasts the history refuses commands, so the confirm cannot record its change
    // and has to be turned down as a whole.
    history.beginHold();
    send(MoldConfirmRequestedEvent{});
    history.endHold();
    ASSERT_EQ(confirmed->size(), 1u);
    EXPECT_FALSE(confirmed->back().ok);
    // Preview, loop and mesh are all as before the attempt, so the user can simply confirm again
    // once the history is free.
    EXPECT_TRUE(handler->previewing());
    EXPECT_NE(handler->preview(), nullptr);
    EXPECT_TRUE(handler->loopClosed());
    EXPECT_EQ(markerCount(), 8);
    EXPECT_EQ(commandtest::coordinates(working()), before);
    ASSERT_FALSE(ready->empty());
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_history_busy"));

    // Without a preview a confirm says false; back to the drawing keeps the loop.
    send(MoldBackToSplineRequestedEvent{});
    EXPECT_FALSE(handler->previewing());
    EXPECT_TRUE(handler->loopClosed());
    // The confirm is answered even though there is nothing to confirm, so a caller waiting for the
    // finished event is not left hanging.
    send(MoldConfirmRequestedEvent{});
    EXPECT_FALSE(confirmed->back().ok);
    // The loop that was kept is enough for a new apply; nothing has to be drawn again.
    send(MoldApplyRequestedEvent{});
    runJob();
    send(MoldConfirmRequestedEvent{});
    EXPECT_TRUE(confirmed->back().ok);
}

TEST_F(MoldHandlerTest, ClearingTheLoopLeavesOtherToolsMarkersAndHistory)
{
    // Another tool's open line of two markers, recorded in the history.
    mesh::MarkerHandler* markers = workspace.module.markerHandler();
    tools::crop::CropSpline otherSpline(tools::crop::CropSplineDeps{nullptr, &workspace.scene, &workspace.module});
    for (int i = 0; i < 2; ++i) {
        // Run through the history like a user's clicks, which gives two markers at z 20 and 30 and
        // two undo entries.
        history.executeCommand(std::make_unique<tools::crop::InsertMarkerCommand>(
            markers, &workspace.scene, &otherSpline, i, Vec3{45.0, 0.0, 20.0 + 10.0 * i}, 4.0));
    }
    ASSERT_EQ(markerCount(), 2);
    ASSERT_EQ(history.undoStack().size(), 2u);
    // A copy of the stack, so the later comparison shows that the same commands are still there in
    // the same order.
    const auto foreign = history.undoStack();

    send(MoldActivateRequestedEvent{});
    EXPECT_EQ(markerCount(), 0); // set aside while the mould draws
    drawLoop(101.3);
    EXPECT_EQ(markerCount(), 8);
    // Removes the mould's eight markers. The other tool's two stay set aside, because the mould is
    // still active.
    send(MoldClearRequestedEvent{});
    EXPECT_EQ(markerCount(), 0);
    drawLoop(151.3);
    send(core::ActiveToolChangedEvent{core::ToolSculpt});
    EXPECT_FALSE(handler->isActive());
    // Leaving the mould drops its second loop, which was never cleared, and puts the two markers
    // back.
    ASSERT_EQ(markerCount(), 2);
    // Markers are numbered from 1 here, so number 1 is the one placed at z 20.
    EXPECT_NEAR(markers->getMarker(1)->position[2], 20.0, 1e-9);
    EXPECT_NEAR(markers->getMarker(2)->position[2], 30.0, 1e-9);
    EXPECT_EQ(history.undoStack(), foreign);
    // The other tool's last command still works on the marker that was put back and removes just
    // that one.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(markerCount(), 1);
}

TEST_F(MoldHandlerTest, AfoLandmarksPickedInOrderGenerateAClosedLoopOf18Markers)
{
    handler->configureForWorkspace("AFO");
    ASSERT_FALSE(kinds->empty());
    // The kind tells listeners which automatic trim line the workspace offers; in this file it is
    // 1 for AFO, 2 for Lower Extremity and 0 for none.
    EXPECT_EQ(kinds->back().kind, 1);
    send(MoldTrimLinePickRefRequestedEvent{});
    EXPECT_TRUE(handler->isActive());
    EXPECT_TRUE(handler->pickingLandmarks());
    // Four of the points lie on the leg's surface, for example (20, 40.3): the square root of 400
    // + 1624 is 45.0. The third lies on the axis near the top end at z 290.
    const std::vector<Vec3> landmarks{{-45, 0, 100}, {45, 0, 100}, {0, 0, 290}, {-20, 40.3, 20}, {20, 40.3, 20}};
    // Commands whose handler is gone do nothing.
    history.executeCommand(std::make_unique<PickLandmarkCommand>(std::weak_ptr<MoldHandler*>(), landmarks[0]));
    // The command holds an empty weak pointer, so it runs through the history without adding a
    // landmark, and the picks below still start from zero.
    EXPECT_TRUE(handler->landmarks().empty());
    for (const Vec3& p : landmarks) {
        handler->pickLandmarkAt(p);
    }
    ASSERT_EQ(handler->landmarks().size(), 5u);
    // Picking ends by itself with the last landmark needed; no event has to stop it.
    EXPECT_FALSE(handler->pickingLandmarks());
    EXPECT_TRUE(ready->back().ready);
    EXPECT_EQ(ready->back().picked, 5);
    EXPECT_EQ(ready->back().needed, 5);

    send(MoldTrimLineGenerateRequestedEvent{});
    EXPECT_TRUE(handler->loopClosed());
    // No parameters were sent so far, so 18 is the strategy's default number of points.
    EXPECT_EQ(markerCount(), 18);
    EXPECT_EQ(ready->back().message, core::Lang::s("ort_mold_trimline_loaded").arg(1).arg(1).toStdString());
    EXPECT_FALSE(handler->seedSideCells().empty());

    // A type change resets the line parameters to the defaults and clears the loop.
    send(MoldTrimLineParamsChangedEvent{{30.0, 5.0, 5.0, 12.0}});
    // The parameters sent just before must not survive the change of type: pointCount is back at
    // 18 afterwards.
    send(MoldTrimLineTypeChangedEvent{1});
    EXPECT_EQ(handler->strategy()->name(), "AFO PLS");
    // The cast is not checked at run time; it relies on the AFO workspace using this class for its
    // strategy.
    EXPECT_EQ(static_cast<tools::trimlines::AfoMoldTrimLineStrategy*>(handler->strategy())->pointCount, 18);
    EXPECT_EQ(markerCount(), 0);
    EXPECT_FALSE(handler->loopClosed());
}

TEST_F(MoldHandlerTest, PointUndoAndRedoTouchOnlyTheLandmarks)
{
    handler->configureForWorkspace("Lower Extremity");
    EXPECT_EQ(kinds->back().kind, 2);
    // Asked with no landmark picked: the request is answered with a message, and the history is
    // left alone.
    send(MoldTrimLineUndoRefRequestedEvent{});
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_no_point_to_undo"));
    send(MoldActivateRequestedEvent{});
    drawLoop(101.3); // loop markers in the history first
    // The number of entries before the pick. An undo of the landmark has to come back to exactly
    // this number.
    const std::size_t loopEntries = history.undoStack().size();
    send(MoldTrimLinePickRefRequestedEvent{});
    EXPECT_TRUE(handler->pickingLandmarks());
    EXPECT_EQ(ready->back().message, handler->landmarkPrompt(0));
    handler->pickLandmarkAt({45, 0, 250});
    ASSERT_EQ(handler->landmarks().size(), 1u);
    // This strategy needs a single landmark, so the first pick already makes the trim line ready.
    EXPECT_TRUE(ready->back().ready);
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_all_points_picked"));

    send(MoldTrimLineUndoRefRequestedEvent{});
    EXPECT_TRUE(handler->landmarks().empty());
    // The pick was the newest entry, so it could be taken back and moved to the redo stack without
    // touching the loop's entries below it.
    EXPECT_EQ(history.undoStack().size(), loopEntries);
    EXPECT_EQ(history.redoStack().size(), 1u);
    EXPECT_EQ(markerCount(), 8); // the loop is untouched
    send(MoldTrimLineRedoRefRequestedEvent{});
    ASSERT_EQ(handler->landmarks().size(), 1u);
    EXPECT_NEAR(handler->landmarks()[0][2], 250.0, 1e-12);

    // A loop edit after the pick: the point undo leaves it and says so.
    handler->addLoopPoint({45 * std::cos(0.3), 45 * std::sin(0.3), 101.3}, 4.0);
    // The newest entry is now the loop's marker. Taking back the landmark would mean undoing that
    // marker first, so the request is refused.
    send(MoldTrimLineUndoRefRequestedEvent{});
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_undo_others_first"));
    EXPECT_EQ(handler->landmarks().size(), 1u);
    // The marker added after the redo is a new command and left nothing on the redo stack, so
    // there is no point to bring back.
    send(MoldTrimLineRedoRefRequestedEvent{});
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_no_point_to_redo"));

    // Clear drops the landmark entries and the mould's loop entries, nothing else.
    send(MoldClearRequestedEvent{});
    // Both stacks are empty because every entry in this test came from the mould.
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_TRUE(history.redoStack().empty());
    EXPECT_TRUE(handler->landmarks().empty());
}

TEST_F(MoldHandlerTest, WithoutAStrategyEveryAutomaticActionSaysSo)
{
    handler->configureForWorkspace("Splint");
    // Kind 0 goes with a null strategy, so pick, generate and type change each have to cope
    // without one.
    EXPECT_EQ(kinds->back().kind, 0);
    send(MoldTrimLinePickRefRequestedEvent{});
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_no_auto_trimline"));
    EXPECT_FALSE(ready->back().ready);
    send(MoldTrimLineGenerateRequestedEvent{});
    EXPECT_EQ(ready->back().message, moldKey("ort_mold_no_auto_trimline"));
    send(MoldTrimLineTypeChangedEvent{1}); // ignored outside the AFO
    EXPECT_EQ(handler->strategy(), nullptr);
    // A tool change naming the mould itself keeps it active.
    send(MoldActivateRequestedEvent{});
    // The handler hears every change of tool, its own activation included, and must not take that
    // one for a switch away.
    send(core::ActiveToolChangedEvent{core::ToolMold});
    EXPECT_TRUE(handler->isActive());
}

TEST_F(MoldHandlerHoledLegTest, SmallScanHolesAreClosedBeforeTheRaiseAndTheMilledFileIsOneClosedSolid)
{
    const mesh::import_analysis::HoleCounts scanHoles = mesh::import_analysis::countBoundaryLoops(working(), 150.0);
    ASSERT_GE(scanHoles.holes, 18);
    ASSERT_EQ(scanHoles.openEnds, 2);
    // The patches are appended behind the scan's own points and cells, so these two counts later
    // tell old from new: a cell index from scanCells on is a patch triangle.
    const vtkIdType scanPoints = working()->GetNumberOfPoints();
    const vtkIdType scanCells = working()->GetNumberOfCells();
    const double loopZ = 150.7;
    send(MoldActivateRequestedEvent{});
    drawLoop(loopZ);
    ASSERT_TRUE(handler->loopClosed());
    send(MoldParamsChangedEvent{5.0, 8.0, 8});
    send(MoldApplyRequestedEvent{});
    runJob();
    ASSERT_EQ(finished->size(), 1u);
    ASSERT_TRUE(finished->back().ok) << finished->back().message;
    send(MoldConfirmRequestedEvent{});
    ASSERT_EQ(confirmed->size(), 1u);
    ASSERT_TRUE(confirmed->back().ok);

    // The mould's surface: no scan hole left, only the two open ends.
    const mesh::import_analysis::HoleCounts left = mesh::import_analysis::countBoundaryLoops(working(), 150.0);
    EXPECT_EQ(left.holes, 0);
    EXPECT_EQ(left.openEnds, 2);
    ASSERT_GT(working()->GetNumberOfCells(), scanCells);
    // Each patch went with its side: raised by the depth with the region around it, or kept.
    double upper = 0.0;
    int upperCount = 0;
    for (vtkIdType i = 0; i < scanPoints; ++i) {
        const double* p = working()->GetPoint(i);
        // Points more than 20 mm above the loop are clear of the transition, so their mean radius
        // shows whether this side was raised.
        if (p[2] > loopZ + 20.0) {
            upper += std::hypot(p[0], p[1]);
            ++upperCount;
        }
    }
    ASSERT_GT(upperCount, 0);
    // The radius is about 45 on the side that was kept and 45 + 5 = 50 on the raised one; 47.5 is
    // halfway between. The mean over many points evens out the scan noise.
    const bool upperRaised = upper / upperCount > 47.5;
    int patchTrianglesChecked = 0;
    for (vtkIdType cell = scanCells; cell < working()->GetNumberOfCells(); ++cell) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        working()->GetCellPoints(cell, count, ids);
        double centre[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < count; ++k) {
            const double* p = working()->GetPoint(ids[k]);
            for (int a = 0; a < 3; ++a)
                centre[a] += p[a] / static_cast<double>(count);
        }
        // Near the loop the surface climbs from one radius to the other, so a patch there has no
        // single expected value and is left out.
        if (std::abs(centre[2] - loopZ) < 12.0) {
            continue;
        }
        // True when the triangle lies on the raised side, whichever side that is. With the lower
        // side raised, a centre below the loop gives false == false, which is true.
        const bool raisedSide = (centre[2] > loopZ) == upperRaised;
        // The 0.8 allows for noise and for patches flatter than the round leg, yet is far below
        // the 5 mm between the two sides, so a patch left behind by its surroundings is caught.
        EXPECT_NEAR(std::hypot(centre[0], centre[1]), raisedSide ? 50.0 : 45.0, 0.8)
            << "patch triangle " << cell << " at z " << centre[2];
        ++patchTrianglesChecked;
    }
    // Without this the loop could skip all the triangles and the test would still pass.
    EXPECT_GT(patchTrianglesChecked, 20);

    // What the mill gets: the CNC repair closes the open ends; the written file, read back here.
    const vtkSmartPointer<vtkPolyData> milled =
        geometry::surface::CncWatertightExportStrategy().makeWatertight(working(), {});
    ASSERT_TRUE(milled);
    // The repaired mesh has to pass the export gate before it is written, so a failure here points
    // to the repair and not to the file.
    EXPECT_TRUE(mesh::checkForExport(milled, {}).passed());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("leg_mould.stl"));
    ASSERT_TRUE(mesh::writeVerifiedMesh(path, milled, mesh::VerifiedWriteOptions{}).ok());
    // Read back by the test's own reader, so the result does not rest on the checks made during
    // the write.
    const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
    EXPECT_TRUE(file.oneClosedSolid()) << file.text();
}
