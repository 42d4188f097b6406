/*
 * Tests growing a shell and cutting out its palm side, both of which compute on workers and commit
 * through the command history. Results wait in a manual dispatcher until a test runs it, so a test
 * can move the mesh, recolour it, flip the side or hold the history between the start of a job and
 * its result. For the palmar cut, activation leads to a distance field, then to handles on the cut
 * line, then to a keep field that colours the mesh. Apply only builds a preview, and Confirm
 * installs it.
 */
#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/PalmarLoop.h"
#include "geometry/splint/SplintGrow.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintGrowHandler.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

using namespace fendral;
using namespace fendral::tools::splint;

using splint_test::runUntil;
using splint_test::SplintFixture;

TEST(SplintGrowHandler, GrowsOnAWorkerCommitsOnceAndUndoRedoAreExact)
{
    auto sphere = corpus::sphere(30.0, 40, 80);
    corpus::addScanNoise(sphere, 0.2, 0.1, 3);
    SplintFixture f(sphere);
    SplintGrowHandler handler(f.deps());
    handler.subscribeEvents();
    auto started = f.testBus.record<GrowStartedEvent>();
    auto progress = f.testBus.record<GrowProgressEvent>();
    auto finished = f.testBus.record<GrowFinishedEvent>();
    const std::vector<double> imported = f.workspace.workingPoints();
    // Measured on the noisy mesh instead of taken as 30, since noise can shift the mean.
    const double radius = splint_test::meanRadius(f.workspace.working()->polyData);

    f.testBus.bus->publish(ui::ApplyGrowRequestedEvent{2.0, 0});
    // The handler is busy as soon as the publish returns, before any worker result, and this is
    // what makes it drop the next request. Had that one run as well, there would be two started
    // events and the radius would not have grown by 2.0.
    EXPECT_TRUE(handler.busy());
    f.testBus.bus->publish(ui::ApplyGrowRequestedEvent{5.0, 1}); // while busy: dropped
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return !finished->empty(); }));
    EXPECT_EQ(started->size(), 1u);
    ASSERT_EQ(progress->size(), 2u);
    EXPECT_EQ((*progress)[0].percent, 10);
    EXPECT_EQ((*progress)[1].percent, 90);
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->front().success);
    EXPECT_EQ(finished->front().message, core::Lang::s("splint_grow_status_fmt").arg(100).toStdString());
    // The tolerance is relative: for a mean radius near 30 it is about 32 * 1e-9, or 3.2e-8, so
    // the growth has to be 2.0 almost to rounding.
    EXPECT_NEAR(splint_test::meanRadius(f.workspace.working()->polyData), radius + 2.0, (radius + 2.0) * 1e-9);
    EXPECT_FALSE(handler.busy());
    const std::vector<double> grown = f.workspace.workingPoints();
    // The whole grow is one command, so a single undo brings back the imported coordinates
    // exactly.
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), imported);
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(f.workspace.workingPoints(), grown);
}

TEST(SplintGrowHandler, NoMeshStaleMeshAndARefusedCommandEachReportFailure)
{
    SplintFixture f(corpus::sphere(20.0, 20, 40));
    SplintGrowHandler handler(f.deps());
    handler.subscribeEvents();
    auto finished = f.testBus.record<GrowFinishedEvent>();

    // The mesh moves while the worker runs: nothing is committed.
    handler.applyGrow(2.0, 0);
    vtkPoints* points = f.workspace.working()->polyData->GetPoints();
    points->SetPoint(0, 100.0, 0.0, 0.0);
    // Needed because SetPoint does not raise the modified time of vtkPoints; the handler has to
    // see that the geometry is no longer what the job started from.
    points->Modified();
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return finished->size() == 1; }));
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().message,
              core::Lang::s("status_stale_fmt").arg(core::Lang::s("tool_splint_grow")).toStdString());
    EXPECT_TRUE(f.manager.undoStack().empty());

    // Only a new colouring of the mesh: not a change of its geometry, the grow goes in.
    handler.applyGrow(2.0, 0);
    auto colours = vtkSmartPointer<vtkDoubleArray>::New();
    colours->SetName("Colour");
    colours->SetNumberOfTuples(f.workspace.working()->polyData->GetNumberOfPoints());
    colours->Fill(0.5);
    // New scalars raise the modified time of the polydata through its point data, while the points
    // keep theirs. A handler that compared the time of the whole polydata would throw this result
    // away as stale.
    f.workspace.working()->polyData->GetPointData()->SetScalars(colours);
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return finished->size() == 2; }));
    EXPECT_TRUE(finished->back().success);

    // A background command holds the history: the grow says so and changes nothing.
    const std::vector<double> before = f.workspace.workingPoints();
    // The hold stays until the end of the test, so it covers the moment when the result is due to
    // be committed. As it is declared after the fixture, it is released before the manager goes.
    auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
    ASSERT_TRUE(hold);
    handler.applyGrow(2.0, 0);
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return finished->size() == 3; }));
    EXPECT_FALSE(finished->back().success) << "a refused command is not reported as a success";
    EXPECT_EQ(finished->back().message, core::Lang::s("history_locked_hint").toStdString());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    EXPECT_FALSE(handler.busy());
}

namespace {

// The palmar cut handler on a 40k-triangle scan-like palm plate.
struct PalmarFixture : SplintFixture {
    // Created in the constructor body, when the recorders below are already listening, so nothing
    // the handler publishes is missed.
    std::unique_ptr<PalmarCutHandler> handler;
    std::shared_ptr<std::vector<PalmarCutReadyEvent>> ready = testBus.record<PalmarCutReadyEvent>();
    std::shared_ptr<std::vector<PalmarCutStatusEvent>> status = testBus.record<PalmarCutStatusEvent>();
    std::shared_ptr<std::vector<PalmarCutFinishedEvent>> finished = testBus.record<PalmarCutFinishedEvent>();

    explicit PalmarFixture(vtkSmartPointer<vtkPolyData> surface = corpus::scanLikePalmPlate(100, 100, 5))
        : SplintFixture(std::move(surface))
    {
        handler = std::make_unique<PalmarCutHandler>(deps());
        handler->subscribeEvents();
    }
    // Only the newest event counts, as readiness can be withdrawn again; before any event the
    // answer is false.
    bool lastReady() const { return !ready->empty() && ready->back().ready; }
    // Starts the tool and waits until the field and the keep field of the cut line are there.
    bool startAndSettle()
    {
        testBus.bus->publish(ui::PalmarCutActivateRequestedEvent{});
        return settle();
    }
    bool settle()
    {
        // Three conditions, because none is enough alone: ready can still be true from before an
        // edit, a loop job may be under way on newer handles, and the keep field stays empty until
        // such a job has delivered.
        return runUntil(dispatcher,
                        [&] { return lastReady() && !handler->loopTaskRunning() && !handler->keepField().empty(); });
    }
    // Waits until the running loop job has posted its result, without running it.
    bool loopResultPosted()
    {
        // Polls every 2 ms for up to 60 seconds and never runs a task, so the result stays in the
        // queue for the caller to time. Any queued task ends the wait, and false means that none
        // came.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!dispatcher.hasTasks() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return dispatcher.hasTasks();
    }
};

} // namespace

TEST(PalmarCutHandler, StartFindsThePalmPutsHandlesOnTheCutLineAndColoursWhatIsKept)
{
    PalmarFixture f;
    ASSERT_TRUE(f.startAndSettle());
    EXPECT_TRUE(f.handler->fieldReady());
    EXPECT_DOUBLE_EQ(f.handler->depthMm(), 12.0) << "12 mm has a cut line on this plate";
    const std::size_t handles = f.handler->handles().controlPoints().size();
    // The number of handles depends on the cut line, so the test sets bounds on it and asks for
    // exactly one actor for each handle.
    EXPECT_GE(handles, 12u);
    EXPECT_LE(handles, 40u);
    EXPECT_EQ(f.handler->handles().handleActors().size(), handles);
    ASSERT_TRUE(f.handler->handles().curveActor()) << "the loop through the handles is drawn";
    vtkPolyData* mesh = f.workspace.working()->polyData;
    vtkDataArray* mask = mesh->GetPointData()->GetArray(PalmarMaskOverlay::kArrayName);
    ASSERT_TRUE(mask);
    const std::vector<double>& keep = f.handler->keepField();
    ASSERT_EQ(keep.size(), static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    // The overlay holds the complement of the keep field: keep 1 is drawn as 0 and keep 0.25 as
    // 0.75. Every 53rd point serves as a sample.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); i += 53) {
        EXPECT_NEAR(mask->GetComponent(i, 0), 1.0 - keep[static_cast<std::size_t>(i)], 1e-6);
    }
    // Without scalar visibility the mapper would ignore the mask and draw the mesh in its plain
    // colour.
    EXPECT_TRUE(f.workspace.working()->mapper->GetScalarVisibility());
}

TEST(PalmarCutHandler, ColouringNeverCountsAsAChangeOfTheMeshAFlipDuringALoopJobEndsReady)
{
    PalmarFixture f;
    ASSERT_TRUE(f.startAndSettle());
    // A handle edit starts a loop job; its result waits, posted, while the side is flipped.
    f.handler->handles().setControlPoints(f.handler->handles().controlPoints());
    // The handles were given their own positions back; even so this counts as an edit and starts a
    // job.
    ASSERT_TRUE(f.handler->loopTaskRunning());
    ASSERT_TRUE(f.loopResultPosted());
    // The order matters: the loop result is already queued but not applied when the flip asks for
    // a new field. Running the queue then writes the mask into the mesh while the field job is
    // still open, and that write must not make the new field look stale.
    f.testBus.bus->publish(ui::PalmarCutDepthPreviewEvent{12.0, true});
    EXPECT_FALSE(f.lastReady());
    f.dispatcher.runPending(); // the loop result recolours the mesh
    ASSERT_TRUE(f.settle()) << "the flipped field is taken although the mesh was recoloured meanwhile";
    EXPECT_TRUE(f.handler->fieldReady());
}

TEST(PalmarCutHandler, EditsWaitingForALoopJobAreServedAfterAResetOfTheLoop)
{
    PalmarFixture f;
    ASSERT_TRUE(f.startAndSettle());
    f.handler->handles().setControlPoints(f.handler->handles().controlPoints());
    ASSERT_TRUE(f.loopResultPosted());
    // Reset Spline rebuilds the handles (a new loop generation) while that job's result waits.
    f.testBus.bus->publish(ui::PalmarCutResetSplineEvent{});
    // The reset empties the keep field at once, so the wait that follows cannot be satisfied by
    // the old one.
    EXPECT_TRUE(f.handler->keepField().empty());
    // The queued result belongs to handles that no longer exist. When it arrives, the handler has
    // to go on to the waiting edit; if it merely dropped the result, the keep field would stay
    // empty and this wait would fail.
    ASSERT_TRUE(f.settle()) << "the new handles get their keep field";
    EXPECT_EQ(f.handler->keepField().size(),
              static_cast<std::size_t>(f.workspace.working()->polyData->GetNumberOfPoints()));
}

TEST(PalmarCutHandler, PreviewConfirmInstallsThePreviewAsItIsAndUndoRedoAreExact)
{
    PalmarFixture f;
    const std::vector<double> imported = f.workspace.workingPoints();
    ASSERT_TRUE(f.startAndSettle());
    // Apply leaves the working mesh alone and only prepares the preview, on a worker, hence the
    // wait.
    f.testBus.bus->publish(ui::ApplyPalmarCutRequestedEvent{12.0, false});
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.handler->previewActive(); }));
    // Copied now, because confirming ends the preview and the installed mesh is compared with
    // these coordinates afterwards.
    const std::vector<double> preview = commandtest::coordinates(f.handler->previewPolyData());
    EXPECT_LT(preview.size(), imported.size());
    EXPECT_FALSE(f.workspace.working()->actor->GetVisibility()) << "the preview stands in for the mesh";

    // A background command holds the history: the preview stays, the page hears why.
    {
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold);
        // Confirm is answered within the publish itself, so the checks follow without a wait.
        f.testBus.bus->publish(ui::PalmarCutConfirmRequestedEvent{});
        EXPECT_TRUE(f.handler->previewActive());
        ASSERT_FALSE(f.finished->empty());
        EXPECT_FALSE(f.finished->back().success);
        EXPECT_EQ(f.finished->back().message, core::Lang::s("history_locked_hint").toStdString());
        EXPECT_EQ(f.workspace.workingPoints(), imported);
    }
    // The refused attempt cost nothing: the same preview is confirmed without another Apply.
    f.testBus.bus->publish(ui::PalmarCutConfirmRequestedEvent{});
    EXPECT_FALSE(f.handler->previewActive());
    EXPECT_EQ(f.workspace.workingPoints(), preview) << "the previewed shell is installed as it is";
    EXPECT_TRUE(f.finished->back().success);
    EXPECT_FALSE(f.lastReady());
    EXPECT_TRUE(f.workspace.working()->actor->GetVisibility());
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), imported);
    // The mask is a display aid of the tool and must not come back with the mesh that undo
    // restores.
    EXPECT_FALSE(f.workspace.working()->polyData->GetPointData()->GetArray(PalmarMaskOverlay::kArrayName));
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(f.workspace.workingPoints(), preview);
}

TEST(PalmarCutHandler, LeavingTheToolPutsTheMeshColouringBackExactly)
{
    auto plate = corpus::scanLikePalmPlate(60, 60, 9);
    auto colour = vtkSmartPointer<vtkDoubleArray>::New();
    colour->SetName("Curvature");
    colour->SetNumberOfTuples(plate->GetNumberOfPoints());
    colour->Fill(0.25);
    // Set before the fixture takes the plate over, so that these are the active scalars the tool
    // finds when it starts.
    plate->GetPointData()->SetScalars(colour);
    PalmarFixture f(plate);
    vtkPolyDataMapper* mapper = f.workspace.working()->mapper;
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    mapper->SetLookupTable(table);
    // The values differ from VTK's defaults (range 0 to 1, scalars visible, default scalar mode),
    // so a handler that merely reset the mapper would be caught.
    mapper->SetScalarRange(-2.0, 3.0);
    mapper->ScalarVisibilityOff();
    mapper->SetScalarModeToUsePointData();
    ASSERT_TRUE(f.startAndSettle());
    // Shows that the tool really did change the mapper; otherwise the checks after leaving would
    // prove nothing.
    EXPECT_TRUE(mapper->GetScalarVisibility());
    // Activating any other tool is the way out that is tested here; the cut is neither applied nor
    // confirmed.
    f.testBus.bus->publish(core::ActiveToolChangedEvent{core::ToolSculpt});
    EXPECT_FALSE(f.handler->isActive());
    vtkPointData* pointData = f.workspace.working()->polyData->GetPointData();
    EXPECT_FALSE(pointData->GetArray(PalmarMaskOverlay::kArrayName));
    // In VTK, removing the active array leaves the point data with no active scalars, so taking
    // the mask away is not enough if it was active: the earlier array has to be made active again.
    ASSERT_TRUE(pointData->GetScalars());
    EXPECT_STREQ(pointData->GetScalars()->GetName(), "Curvature");
    // Compares the pointer: the very same table has to return, not an equal copy.
    EXPECT_EQ(mapper->GetLookupTable(), table.Get());
    EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[0], -2.0);
    EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[1], 3.0);
    EXPECT_FALSE(mapper->GetScalarVisibility());
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_DATA);
    EXPECT_TRUE(f.handler->handles().controlPoints().empty());
    EXPECT_FALSE(f.lastReady());
}

TEST(PalmarCutHandler, NoMeshAndNoFeasibleDepthAreReported)
{
    // Two points and no cells: there is something in the workspace, but no surface to cut. The
    // refusal comes at once, without a worker.
    auto two = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    two->SetPoints(points);
    PalmarFixture tiny(two);
    tiny.testBus.bus->publish(ui::PalmarCutActivateRequestedEvent{});
    ASSERT_FALSE(tiny.status->empty());
    EXPECT_FALSE(tiny.status->back().ok);
    EXPECT_EQ(tiny.status->back().message, core::Lang::s("palmar_cut_status_no_mesh").toStdString());
    EXPECT_FALSE(tiny.lastReady());

    // A flat sheet is all palm: its distance is 0 everywhere, no depth has a cut line.
    PalmarFixture flat(corpus::flatGrid(30, 1.0));
    flat.testBus.bus->publish(ui::PalmarCutActivateRequestedEvent{});
    // Ready refers to the distance field, which exists here even though no cut line can be drawn
    // from it.
    ASSERT_TRUE(runUntil(flat.dispatcher, [&] { return flat.lastReady(); }));
    bool noDepth = false;
    // Searches all the messages, as the one about the depth need not be the last.
    for (const PalmarCutStatusEvent& e : *flat.status) {
        noDepth = noDepth || (!e.ok && e.message == core::Lang::s("palmar_cut_status_no_feasible_depth").toStdString());
    }
    EXPECT_TRUE(noDepth);
    EXPECT_DOUBLE_EQ(flat.handler->depthMm(), 12.0) << "the depth stays";
}

TEST(PalmarCutHandler, OnAScanLikeForearmAndHandTheCutLineIsOneLoopRoundThePalmSideAndThePreviewIsThatSide)
{
    // The cut line at the depth runs along both sides of the open tube from rim to rim: its
    // pieces joined are the loop, where one piece alone, closed on itself, enclosed nothing
    // ("the loop did not split the surface") and left the whole scan to the cut.
    PalmarFixture f(corpus::scanLikeForearmAndHand(300, 240, 17));
    ASSERT_TRUE(f.startAndSettle()) << "the handles on the cut line give a keep field";
    // Goes through the whole history, so a failed split that a later message covered up would
    // still be found.
    for (const PalmarCutStatusEvent& s : *f.status)
        EXPECT_NE(s.message, core::Lang::s("palmar_cut_status_loop_no_split").toStdString());
    const std::vector<std::array<double, 3>>& handles = f.handler->handles().controlPoints();
    // The limits start far outside the scan, so the first handle replaces them all. With no
    // handles they would keep these values and the checks below would fail.
    double lowZ = 1e9, highZ = -1e9, lowX = 1e9, highX = -1e9;
    for (const auto& h : handles) {
        lowZ = std::min(lowZ, h[2]);
        highZ = std::max(highZ, h[2]);
        lowX = std::min(lowX, h[0]);
        highX = std::max(highX, h[0]);
    }
    EXPECT_LT(lowZ, 10.0) << "the loop reaches the forearm's rim";
    EXPECT_GT(highZ, 250.0) << "and the hand's";
    EXPECT_LT(lowX, -20.0) << "and runs along both sides";
    EXPECT_GT(highX, 20.0);

    // Counted beforehand so that the wait also ends when a new finished event reports a failure;
    // the test then fails with that message instead of running into the time limit.
    const std::size_t answers = f.finished->size();
    f.testBus.bus->publish(ui::ApplyPalmarCutRequestedEvent{f.handler->depthMm(), false});
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.handler->previewActive() || f.finished->size() > answers; }));
    ASSERT_TRUE(f.handler->previewActive()) << (f.finished->empty() ? "" : f.finished->back().message);
    vtkPolyData* preview = f.handler->previewPolyData();
    vtkPolyData* scan = f.workspace.working()->polyData;
    // Converted to double first, since dividing the integer counts would give 0 for any preview
    // smaller than the scan.
    const double share = double(preview->GetNumberOfCells()) / double(scan->GetNumberOfCells());
    EXPECT_GT(share, 0.3) << "the palm side is kept";
    EXPECT_LT(share, 0.8) << "the back of the arm is cut away";
    // The scan is symmetric front to back: the palm is the side the kept points lie on.
    double meanY = 0.0;
    for (vtkIdType i = 0; i < preview->GetNumberOfPoints(); ++i)
        meanY += preview->GetPoint(i)[1];
    // Only the sign of the sum is used, so it is never divided by the number of points.
    const double side = meanY >= 0.0 ? 1.0 : -1.0;
    // Counts kept points within 15 of the middle line that lie on the other side. With the palm at
    // positive y, a point at x = 5, y = -10 counts, while one at x = 18 does not, because the cut
    // runs along the sides and may cross over there.
    vtkIdType farSide = 0;
    for (vtkIdType i = 0; i < preview->GetNumberOfPoints(); ++i)
        farSide += std::abs(preview->GetPoint(i)[0]) < 15.0 && side * preview->GetPoint(i)[1] < 0.0 ? 1 : 0;
    EXPECT_EQ(farSide, 0) << "nothing of the middle of the back of the arm and hand stays";
    vtkNew<vtkPolyDataConnectivityFilter> pieces;
    pieces->SetInputData(preview);
    pieces->SetExtractionModeToAllRegions();
    // The number of regions is known only after the filter has run. A loose sliver would make it
    // 2, even if the share of cells above hardly changed.
    pieces->Update();
    EXPECT_EQ(pieces->GetNumberOfExtractedRegions(), 1) << "one shell, no sliver beside it";
}
