/*
 * The tests drive the slice handler through bus events and judge it by the events it publishes,
 * the actors it puts into an offscreen scene and a few getters. A step event opens it at once, but
 * the preparation has three stages: a start deferred to a manual dispatcher, work on the global
 * thread pool, and results posted back to that dispatcher. A test therefore has to run the
 * dispatcher, wait for the pool and run the dispatcher again before it sees a prepared state.
 * Refreshes come after a delay instead, so tests poll for them. The recorded event vectors are
 * shared through the fixture and cleared in mid-test, so that a count covers just the action that
 * follows.
 */
#include "tools/shellfeatures/cranial/HsdSliceHandler.h"

#include "ScanCorpus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/helmet/PlaneSlicing.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/CutRecord.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/layers/HsdLayerManager.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

namespace {

// A noisy head-sized ellipsoid standing on z = bottom, height mm tall.
vtkSmartPointer<vtkPolyData> sliceTestHead(double height, double bottom = 0.0)
{
    // The vertical semi-axis is half the height, so 180 gives 90; across and front to back the
    // semi-axes stay at 70 and 85 whatever the height.
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 85.0, 0.5 * height, 40, 80);
    corpus::addScanNoise(head, 0.2, 0.3, 20261218u);
    double bounds[6];
    // The bounds are read after the noise, since the noise moves the lowest point too. Subtracting
    // that lowest z and adding the bottom puts the lowest point exactly there: with a minimum of
    // -90.1 and a bottom of 5, it moves by 95.1.
    head->GetBounds(bounds);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The sideways shift puts the head's centre near x = 5, y = -3, so a slice or plane placed
        // at the origin instead of the head's centre fails the tests.
        points->SetPoint(i, p[0] + 5.0, p[1] - 3.0, p[2] - bounds[4] + bottom);
    }
    return head;
}

// Wraps VTK's array so that it can be returned by value. The order is xmin, xmax, ymin, ymax,
// zmin, zmax, which makes b[4] the bottom and b[5] the top of the head.
struct SliceBounds {
    double b[6];
};

// Scales every height (the head stands on z = 0) in place, as an edit of the surface would.
void stretchHeight(vtkPolyData* surface, double factor)
{
    vtkPoints* points = surface->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // Height 0 is the fixed point of the scaling, so the bottom stays where it is and the top
        // alone moves away: a factor of 190 / 180 takes a top at 180 to 190.
        points->SetPoint(i, p[0], p[1], p[2] * factor);
    }
    // Setting points one by one does not change VTK's modification time. Without these two calls
    // cached bounds would stay as they were, and an observer that compares times would take the
    // surface for unchanged.
    points->Modified();
    surface->Modified();
}

// The result is a copy, so a test can hold the bounds of a head across later edits and compare
// against the state before them.
SliceBounds boundsOf(vtkPolyData* surface)
{
    SliceBounds bounds{};
    surface->GetBounds(bounds.b);
    return bounds;
}

// Holds one handler with its surroundings: bus, workspace, dispatcher and an offscreen window.
// Everything the handler refers to is a member here and outlives it, because the destructor drops
// the handler before the members go.
class HsdSliceHandlerTest : public ::testing::Test {
protected:
    // The default head is built anew for each test that gives no other, so edits made by one test
    // do not reach the next. A derived fixture passes its own surface here.
    explicit HsdSliceHandlerTest(vtkSmartPointer<vtkPolyData> head = sliceTestHead(180.0))
        : workspace(head, events.bus.get())
    {
        test::guiApp(true);
        window->SetOffScreenRendering(1);
        window->SetSize(160, 120);
        window->AddRenderer(renderer);
        // The gradient and its two colours are unlike what the open step sets, so the test of
        // leaving the step can tell a restored background from one that was left changed.
        renderer->GradientBackgroundOn();
        renderer->SetBackground(0.1, 0.2, 0.3);
        renderer->SetBackground2(0.4, 0.5, 0.6);

        HsdSliceHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.meshModule = &workspace.module;
        deps.dispatcher = &dispatcher;
        // The callback captures a plain pointer and so holds no reference. That is enough because
        // the renderer is a fixture member and the handler is gone before it.
        vtkRenderer* main = renderer;
        deps.mainRenderer = [main]() { return main; };
        deps.setToolMode = [this](int toolId) { toolModes.push_back(toolId); };
        // The lambda shares ownership of the counter, and the counter is atomic, so it can be
        // raised from a pool thread while the test reads it.
        const auto count = measurements;
        deps.measurer.widestSlice = [count](const vtkSmartPointer<vtkPolyData>&) {
            ++*count;
            // The widths are chosen for round results: (165 - 150) / 150 is an asymmetry of 10
            // percent, and 136 / 170 is a cephalic index of 80. The surface passed in plays no
            // part, so the classification tests do not depend on the noise.
            geometry::head::SliceWidths widths;
            widths.valid = true;
            widths.apWidth = 170.0;
            widths.mlWidth = 136.0;
            widths.diagonal1 = 165.0;
            widths.diagonal2 = 150.0;
            return std::optional<geometry::head::SliceWidths>(widths);
        };
        handler = std::make_unique<HsdSliceHandler>(std::move(deps));
        // Until this call the handler hears nothing from the bus, so it has to come before a test
        // publishes its first event.
        handler->subscribeToEvents();
    }

    ~HsdSliceHandlerTest() override
    {
        // The handler goes first, then the pool is drained. A task still running may use the
        // dispatcher or the workspace, and both are members that stay alive until this body has
        // ended.
        handler.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Delivery is synchronous: when this returns, the handler has reacted and its first events are
    // recorded. The preparation itself has not run by then.
    void setStep(bool active) { events.bus->publish(HsdCranialStepActiveChangedEvent{active}); }

    // Runs the deferred start, lets the worker end and delivers what it posted.
    void runPreparation()
    {
        dispatcher.runAll();
        // Without this wait the second run of the dispatcher could find an empty queue, and the
        // handler would stay unprepared on a slow machine.
        QThreadPool::globalInstance()->waitForDone();
        dispatcher.runAll();
    }

    // A failed assertion in here ends this helper and not the calling test, which then goes on
    // with an unprepared handler; its later failures follow from the first one.
    void openPrepared()
    {
        setStep(true);
        runPreparation();
        ASSERT_TRUE(handler->prepared());
        // The preparation's own section, then the refresh it scheduled.
        ASSERT_TRUE(test::waitUntil([this] { return sectionsOfView(2).size() >= 2; }, 30000));
    }

    // Picks the recorded sections of one view, oldest first: 0 is the x plane's view, 2 the
    // transverse slice and 3 + i cutting plane i. The events are copied, so a result stays valid
    // after the recorder is cleared.
    std::vector<HsdSectionContourReadyEvent> sectionsOfView(int view) const
    {
        std::vector<HsdSectionContourReadyEvent> found;
        for (const auto& e : *sections) {
            if (e.viewIndex == view) {
                found.push_back(e);
            }
        }
        return found;
    }

    // The keys keep the order of the published contours. Tests compare the whole list, so they
    // check the order and the absence of extra layers as well as the presence of the expected
    // ones.
    static std::vector<std::int32_t> keysOf(const HsdSectionContourReadyEvent& e)
    {
        std::vector<std::int32_t> keys;
        for (const auto& c : e.contours) {
            keys.push_back(c.layerKey);
        }
        return keys;
    }

    // Declared first because the workspace and the recorders below take the bus in their
    // initialisers; it is also destroyed last. Moving it down would hand them a bus that is not
    // built yet.
    TestBus events;
    Workspace workspace;
    test::ManualDispatcher dispatcher;
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::vector<int> toolModes;
    std::shared_ptr<std::atomic<int>> measurements = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<HsdSliceHandler> handler;

    // The recorders are set up in member initialisers, which run before the constructor body
    // creates the handler. They are therefore listening before the handler can publish anything.
    std::shared_ptr<std::vector<viewport::HsdSliceStateEvent>> states = events.record<viewport::HsdSliceStateEvent>();
    std::shared_ptr<std::vector<HsdHeadMetricsEvent>> metrics = events.record<HsdHeadMetricsEvent>();
    std::shared_ptr<std::vector<HsdCranialPrepProgressEvent>> progress = events.record<HsdCranialPrepProgressEvent>();
    std::shared_ptr<std::vector<HsdSectionContourReadyEvent>> sections = events.record<HsdSectionContourReadyEvent>();
    std::shared_ptr<std::vector<HsdCranialClassificationReadyEvent>> classifications =
        events.record<HsdCranialClassificationReadyEvent>();
};

} // namespace

TEST_F(HsdSliceHandlerTest, OpeningTheStepPlacesTheSliceAndDrawsItOverTheMesh)
{
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    setStep(true);
    ASSERT_TRUE(handler->isActive());
    EXPECT_FALSE(handler->prepared());

    ASSERT_EQ(states->size(), 1u);
    const viewport::HsdSliceStateEvent state = states->front();
    // The lowest 30 mm are closed to the slice, yet it starts at the middle of the whole head. For
    // a head from 0 to 180 the range is 30 to 180 and the start is 90, not the range's middle of
    // 105.
    EXPECT_DOUBLE_EQ(state.minHeight, head.b[4] + 30.0);
    EXPECT_DOUBLE_EQ(state.maxHeight, head.b[5]);
    EXPECT_DOUBLE_EQ(state.height, 0.5 * (head.b[4] + head.b[5]));
    EXPECT_DOUBLE_EQ(state.centreX, 0.5 * (head.b[0] + head.b[1]));
    EXPECT_DOUBLE_EQ(state.xValue, state.centreX);
    EXPECT_DOUBLE_EQ(state.yValue, 0.5 * (head.b[2] + head.b[3]));
    EXPECT_DOUBLE_EQ(state.xMin, head.b[0]);
    EXPECT_DOUBLE_EQ(state.yMax, head.b[3]);
    ASSERT_EQ(metrics->size(), 1u);
    // The height given is that of the sliceable part, 150 for a head of 180, while width and depth
    // are taken from the full bounds.
    EXPECT_DOUBLE_EQ(metrics->front().heightMm, head.b[5] - (head.b[4] + 30.0));
    EXPECT_DOUBLE_EQ(metrics->front().widthMm, head.b[1] - head.b[0]);
    EXPECT_DOUBLE_EQ(metrics->front().depthMm, head.b[3] - head.b[2]);
    ASSERT_EQ(progress->size(), 1u);
    EXPECT_EQ(progress->front().textKey, "hel_slice_prep_cranial");
    EXPECT_FALSE(progress->front().done);

    // The section line lives on an overlay layer sharing the main camera.
    vtkRenderer* overlay = handler->overlayRenderer();
    ASSERT_NE(overlay, nullptr);
    // VTK draws a higher layer over a lower one, so the line stays visible in front of the mesh. A
    // layer number must be below the window's layer count to be drawn, hence the check on the
    // count that follows.
    EXPECT_EQ(overlay->GetLayer(), 1);
    EXPECT_GE(window->GetNumberOfLayers(), 2);
    EXPECT_TRUE(window->GetRenderers()->IsItemPresent(overlay));
    EXPECT_EQ(overlay->GetActiveCamera(), renderer->GetActiveCamera());
    ASSERT_NE(handler->sectionLineActor(), nullptr);
    EXPECT_TRUE(overlay->HasViewProp(handler->sectionLineActor()));
    // While the step is open the main renderer has a flat background; the earlier gradient comes
    // back on leaving.
    EXPECT_FALSE(renderer->GetGradientBackground());
    EXPECT_NEAR(renderer->GetBackground()[0], 0.913, 1e-12);

    // The preparation cuts the slice on a worker and draws it.
    runPreparation();
    EXPECT_TRUE(handler->prepared());
    std::vector<int> percents;
    for (const auto& p : *progress) {
        percents.push_back(p.percent);
    }
    // The 0 was published on opening, the others as the deferred start and the worker's posts were
    // run. An exact list also catches a stage reported twice or out of order.
    EXPECT_EQ(percents, (std::vector<int>{0, 5, 35, 60, 90, 100}));
    EXPECT_TRUE(progress->back().done);
    EXPECT_TRUE(progress->back().ok);
    EXPECT_EQ(progress->back().textKey, "hsd_lid_status_ready");
    vtkPolyData* line = handler->sectionLine();
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->GetNumberOfPoints(), 40);
    double lineBounds[6];
    line->GetBounds(lineBounds);
    // Equal lowest and highest z at the slice height show that the line is flat and lies where the
    // published state says.
    EXPECT_NEAR(lineBounds[4], state.height, 1e-9);
    EXPECT_NEAR(lineBounds[5], state.height, 1e-9);
    ASSERT_EQ(classifications->size(), 1u);
    EXPECT_TRUE(classifications->front().valid);
    EXPECT_NEAR(classifications->front().cvaiPercent, 10.0, 1e-9);
    EXPECT_NEAR(classifications->front().cephalicIndex, 80.0, 1e-9);
    const auto transverse = sectionsOfView(2);
    // There is one section so far because the refresh scheduled by the preparation still waits for
    // its delay, and nothing has let that delay pass yet. Key 1 stands for the scan.
    ASSERT_EQ(transverse.size(), 1u);
    EXPECT_EQ(keysOf(transverse.front()), (std::vector<std::int32_t>{1}));
}

TEST_F(HsdSliceHandlerTest, DraggingTheSliceMovesTheLineWithinTheHead)
{
    openPrepared();
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    // Opening has already published a state and sections; clearing them makes the counts below
    // those of the drags alone.
    states->clear();
    sections->clear();

    events.bus->publish(viewport::HsdSliceZChangedEvent{head.b[4] + 120.0});
    EXPECT_DOUBLE_EQ(handler->sliceZ(), head.b[4] + 120.0);
    double lineBounds[6];
    handler->sectionLine()->GetBounds(lineBounds);
    EXPECT_NEAR(lineBounds[4], head.b[4] + 120.0, 1e-9);
    EXPECT_NEAR(lineBounds[5], head.b[4] + 120.0, 1e-9);
    ASSERT_EQ(states->size(), 1u);
    EXPECT_DOUBLE_EQ(states->back().height, head.b[4] + 120.0);
    ASSERT_EQ(sectionsOfView(2).size(), 1u);
    EXPECT_EQ(keysOf(sectionsOfView(2).front()), (std::vector<std::int32_t>{1}));

    // Far above the head: clamped to the top; the same request again publishes nothing.
    events.bus->publish(viewport::HsdSliceZChangedEvent{1000.0});
    EXPECT_DOUBLE_EQ(handler->sliceZ(), head.b[5]);
    EXPECT_EQ(states->size(), 2u);
    events.bus->publish(viewport::HsdSliceZChangedEvent{1000.0});
    EXPECT_EQ(states->size(), 2u);
    // Below the range the slice stops at 30 mm above the bottom, not at the bottom itself, so both
    // ends of the clamp are covered.
    events.bus->publish(viewport::HsdSliceZChangedEvent{-50.0});
    EXPECT_DOUBLE_EQ(handler->sliceZ(), head.b[4] + 30.0);
}

TEST_F(HsdSliceHandlerTest, ReferencePlaneMovesPublishTheirSectionOnce)
{
    openPrepared();
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    states->clear();
    sections->clear();

    const double x = head.b[0] + 30.0;
    events.bus->publish(viewport::HsdSlicePlaneMovedEvent{0, x});
    EXPECT_DOUBLE_EQ(handler->planeX(), x);
    const auto xViews = sectionsOfView(0);
    ASSERT_EQ(xViews.size(), 1u);
    ASSERT_EQ(keysOf(xViews.front()), (std::vector<std::int32_t>{1}));
    // Points are (y, z) of the cut at that x: within the head's y and z range.
    for (const auto& p : xViews.front().contours.front().points) {
        // The first coordinate is y and the second z, as the bounds used here show; a swapped pair
        // would soon leave the y range. The small tolerance allows for rounding in the
        // interpolation along triangle edges.
        ASSERT_GE(p[0], head.b[2] - 1e-9);
        ASSERT_LE(p[0], head.b[3] + 1e-9);
        ASSERT_GE(p[1], head.b[4] - 1e-9);
    }
    EXPECT_EQ(states->size(), 1u);

    // A plane already at the requested place publishes neither a state nor a section, so repeated
    // mouse events at one spot cost no cut. An unknown axis is dropped in the same way.
    events.bus->publish(viewport::HsdSlicePlaneMovedEvent{0, x}); // no move
    events.bus->publish(viewport::HsdSlicePlaneMovedEvent{3, 10.0}); // not an axis
    EXPECT_EQ(sections->size(), 1u);
    EXPECT_EQ(states->size(), 1u);

    // The y plane may go to the very edge of the head, since the 30 mm margin applies to z alone.
    events.bus->publish(viewport::HsdSlicePlaneMovedEvent{1, 1e6});
    EXPECT_DOUBLE_EQ(handler->planeY(), head.b[3]);
    // Axis 2 is not a separate plane: it moves the same slice as the z event, under the same
    // clamp.
    events.bus->publish(viewport::HsdSlicePlaneMovedEvent{2, head.b[4] + 50.0});
    EXPECT_DOUBLE_EQ(handler->sliceZ(), head.b[4] + 50.0);
}

TEST_F(HsdSliceHandlerTest, MovesBeforeThePreparationEndsAreIgnored)
{
    setStep(true);
    const double start = handler->sliceZ();
    // Both requests lie inside the allowed range and would be real moves, so what stops them is
    // the pending preparation and not the clamp.
    events.bus->publish(viewport::HsdSliceZChangedEvent{start + 20.0});
    events.bus->publish(viewport::HsdSlicePlaneMovedEvent{0, handler->planeX() + 5.0});
    EXPECT_DOUBLE_EQ(handler->sliceZ(), start);
    EXPECT_TRUE(sections->empty());
}

TEST_F(HsdSliceHandlerTest, TenLayerChangesInABurstGiveOneRefreshWithTheNewLayer)
{
    openPrepared();
    HsdLayerManager layers(HsdLayerManagerDeps{events.bus.get(), &workspace.module, nullptr});
    layers.subscribeToEvents();
    sections->clear();

    // This duplication and the nine events after it make the ten changes. They are published
    // without a pause, so all of them fall within one refresh delay.
    events.bus->publish(ui::HsdLayerDuplicatedEvent{1, 2});
    for (int i = 0; i < 9; ++i) {
        events.bus->publish(ui::HsdLayersChangedEvent{});
    }
    EXPECT_TRUE(sections->empty()) << "nothing before the delay";
    ASSERT_TRUE(test::waitUntil([&] { return !sections->empty(); }, 30000));
    // A condition that stays false turns this into a plain wait of three refresh delays, long
    // enough for a second refresh to show up if one had been scheduled.
    test::waitUntil([] { return false; }, 3 * HsdSliceHandler::kRefreshDelayMs);
    const auto refreshed = sectionsOfView(2);
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(sections->size(), 1u);
    // The copy lies on the scan, so both are cut.
    EXPECT_EQ(keysOf(refreshed.front()), (std::vector<std::int32_t>{1, 2}));
    // The points are compared exactly, which works because the copy has the same triangles in the
    // same order and so is cut into the same line.
    EXPECT_EQ(refreshed.front().contours[0].points, refreshed.front().contours[1].points);
}

TEST_F(HsdSliceHandlerTest, AnEditedMeshIsPreparedAgainOnTheNextRefresh)
{
    openPrepared();
    const int measured = measurements->load();
    // No point moves here; the modification time alone advances. That is enough for the handler to
    // treat the mesh as edited.
    workspace.working()->polyData->Modified();
    progress->clear();
    // The change is noticed by a refresh and not by the edit itself, so an event that schedules
    // one is needed before progress can appear.
    events.bus->publish(ui::HsdLayersChangedEvent{});
    ASSERT_TRUE(test::waitUntil([&] { return !progress->empty(); }, 30000));
    EXPECT_FALSE(handler->prepared());
    runPreparation();
    EXPECT_TRUE(handler->prepared());
    EXPECT_EQ(measurements->load(), measured + 1) << "a changed mesh is measured again";

    // Leaving and re-opening on the unchanged mesh reuses the measurement.
    setStep(false);
    setStep(true);
    runPreparation();
    // The preparation does run again after re-opening, but the count stays: a measurement belongs
    // to a state of the mesh and outlives the step.
    EXPECT_EQ(measurements->load(), measured + 1);
    EXPECT_TRUE(classifications->back().valid);
}

TEST_F(HsdSliceHandlerTest, LeavingTheStepCleansUpAndDropsWhatIsInFlight)
{
    setStep(true);
    dispatcher.runAll(); // the preparation is now on the pool
    vtkRenderer* overlay = handler->overlayRenderer();
    ASSERT_NE(overlay, nullptr);
    // The toggle is given while the preparation is under way. It adds the reference planes at once
    // and leaves a refresh waiting, so leaving has both actors and a timer to clean up.
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    ASSERT_NE(handler->referencePlaneActor(0), nullptr);
    progress->clear();
    classifications->clear();
    sections->clear();

    setStep(false);
    EXPECT_FALSE(handler->isActive());
    // From here on the overlay pointer serves for comparison alone, since the handler has given
    // the renderer up.
    EXPECT_FALSE(window->GetRenderers()->IsItemPresent(overlay));
    EXPECT_EQ(handler->overlayRenderer(), nullptr);
    EXPECT_EQ(handler->sectionLineActor(), nullptr);
    EXPECT_EQ(handler->referencePlaneActor(0), nullptr);
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 0);
    EXPECT_TRUE(renderer->GetGradientBackground());
    EXPECT_DOUBLE_EQ(renderer->GetBackground()[2], 0.3);
    EXPECT_DOUBLE_EQ(renderer->GetBackground2()[0], 0.4);
    // Leaving publishes exactly one closing progress event, marked done and ok, so a progress
    // display does not stay open for a preparation that was dropped.
    ASSERT_EQ(progress->size(), 1u);
    EXPECT_TRUE(progress->front().done);
    EXPECT_TRUE(progress->front().ok);
    EXPECT_EQ(progress->front().textKey, "");

    // The preparation that was running, and the refresh the toggle scheduled, come to nothing.
    QThreadPool::globalInstance()->waitForDone();
    dispatcher.runAll();
    test::waitUntil([] { return false; }, 3 * HsdSliceHandler::kRefreshDelayMs);
    EXPECT_EQ(progress->size(), 1u);
    EXPECT_TRUE(classifications->empty());
    EXPECT_TRUE(sections->empty());
    EXPECT_FALSE(handler->prepared());
    EXPECT_TRUE(handler->symmetryView()) << "the view choice is kept";
}

TEST_F(HsdSliceHandlerTest, ReopeningWhileThePreparationRunsPublishesOnlyTheSecond)
{
    setStep(true);
    // Only the deferred start: a first preparation that finishes at once must not be delivered.
    dispatcher.runPending();
    setStep(false);
    setStep(true);
    // Cleared after the second opening, which removes both 0 events. The single run from 5 to 100
    // that follows shows that the posts of the first preparation, delivered by the same dispatcher
    // run, were ignored.
    progress->clear();
    runPreparation();
    std::vector<int> percents;
    for (const auto& p : *progress) {
        percents.push_back(p.percent);
    }
    EXPECT_EQ(percents, (std::vector<int>{5, 35, 60, 90, 100}));
    EXPECT_EQ(classifications->size(), 1u);
}

TEST_F(HsdSliceHandlerTest, TheSymmetryViewShowsThreePlanesAndTheMirroredSnapshot)
{
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true}); // stored while closed
    EXPECT_EQ(handler->referencePlaneActor(0), nullptr);
    openPrepared();
    EXPECT_EQ(handler->referencePlaneActor(0), nullptr) << "planes come with the next toggle";

    // The same value as before still has an effect: with the step open the toggle builds the
    // planes, even though the view was already switched on.
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(handler->referencePlaneActor(axis), nullptr);
        EXPECT_TRUE(renderer->HasViewProp(handler->referencePlaneActor(axis)));
        EXPECT_FALSE(handler->referencePlaneActor(axis)->GetPickable());
    }
    // The z plane lies at the slice height with 5 % margins around the head (the plane
    // source keeps single-precision points).
    const double planeTolerance = 1e-4;
    double zPlane[6];
    handler->referencePlaneActor(2)->GetMapper()->GetInput()->GetBounds(zPlane);
    EXPECT_NEAR(zPlane[4], handler->sliceZ(), planeTolerance);
    EXPECT_NEAR(zPlane[5], handler->sliceZ(), planeTolerance);
    // For a head 140 mm wide the margin is 7 mm on either side, measured from the bounds and not
    // from the slice's own outline.
    EXPECT_NEAR(zPlane[0], head.b[0] - 0.05 * (head.b[1] - head.b[0]), planeTolerance);
    EXPECT_NEAR(zPlane[3], head.b[3] + 0.05 * (head.b[3] - head.b[2]), planeTolerance);
    double xPlane[6];
    handler->referencePlaneActor(0)->GetMapper()->GetInput()->GetBounds(xPlane);
    EXPECT_NEAR(xPlane[0], handler->planeX(), planeTolerance);
    EXPECT_NEAR(xPlane[5], head.b[5] + 0.05 * (head.b[5] - head.b[4]), planeTolerance);
    events.bus->publish(viewport::HsdSliceZChangedEvent{handler->sliceZ() + 10.0});
    // The input is fetched from the mapper again rather than kept, so the check holds whether the
    // plane was moved in place or given new data.
    handler->referencePlaneActor(2)->GetMapper()->GetInput()->GetBounds(zPlane);
    EXPECT_NEAR(zPlane[4], handler->sliceZ(), planeTolerance);

    // A recaptured "before" shape is cut too, and mirrored across x = centre x.
    sections->clear();
    events.bus->publish(HsdSymmetryRecaptureRequestedEvent{});
    ASSERT_NE(handler->symmetrySnapshot(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !sections->empty(); }, 30000));
    const HsdSectionContourReadyEvent refreshed = sectionsOfView(2).back();
    // Key 0 is the captured shape, 1 the scan as it is now and -2 the mirrored capture. The
    // indices 0 and 2 used below depend on this order.
    ASSERT_EQ(keysOf(refreshed), (std::vector<std::int32_t>{0, 1, -2}));
    const double centreX = 0.5 * (head.b[0] + head.b[1]);
    const auto& snapshot = refreshed.contours[0].points;
    const auto& mirrored = refreshed.contours[2].points;
    ASSERT_EQ(mirrored.size(), snapshot.size());
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
        // Mirroring about c turns x into 2c - x: with a centre at 5, a point at 35 goes to -25.
        // The y value and the order of the points stay as they are, so the two outlines can be
        // compared index by index.
        ASSERT_DOUBLE_EQ(mirrored[i][0], 2.0 * centreX - snapshot[i][0]);
        ASSERT_DOUBLE_EQ(mirrored[i][1], snapshot[i][1]);
    }

    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{false});
    EXPECT_EQ(handler->referencePlaneActor(0), nullptr);
    // No actor is left because the section line lives on the overlay; the main renderer held
    // nothing but the planes.
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 0);
}

TEST_F(HsdSliceHandlerTest, SwitchingToNoToolKeepsTheSliceDragMode)
{
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    EXPECT_TRUE(toolModes.empty()) << "closed step";
    setStep(true);
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    // Choosing another real tool is left alone. Of the two events just the change to no tool makes
    // the handler ask for its drag mode, hence one entry.
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolHsdHinge});
    EXPECT_EQ(toolModes, (std::vector<int>{core::ToolHsdSlice}));
    // With the symmetry view on, the handler no longer claims the drag mode, so the next change to
    // no tool adds nothing.
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    EXPECT_EQ(toolModes.size(), 1u);
}

TEST_F(HsdSliceHandlerTest, AReplacedWorkingMeshIsPreparedAfresh)
{
    openPrepared();
    events.bus->publish(HsdSymmetryRecaptureRequestedEvent{});
    ASSERT_NE(handler->symmetrySnapshot(), nullptr);
    // Storing the mesh and announcing it are two steps; the handler reacts to the event, by which
    // time the new surface must already be in place.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(sliceTestHead(150.0)));
    progress->clear();
    events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
    EXPECT_FALSE(handler->prepared());
    // The snapshot shows the earlier surface, so it is dropped together with it instead of being
    // mirrored over a head it does not belong to.
    EXPECT_EQ(handler->symmetrySnapshot(), nullptr);
    ASSERT_FALSE(progress->empty());
    // Unlike an opening, a replacement starts at 5: there is no 0 event first.
    EXPECT_EQ(progress->front().percent, 5);
    runPreparation();
    EXPECT_TRUE(handler->prepared());
    EXPECT_EQ(handler->preparedCopy()->GetNumberOfPoints(), workspace.working()->polyData->GetNumberOfPoints());
}

TEST_F(HsdSliceHandlerTest, CuttingPlanesFanOutWithTheirOwnColoursAndViews)
{
    openPrepared();
    const auto angles = events.record<HsdCranialCuttingAngleReadyEvent>();
    const auto planeStates = events.record<viewport::HsdCranialCuttingStatesEvent>();
    sections->clear();
    for (int i = 0; i < 3; ++i) {
        events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    }
    ASSERT_EQ(handler->cuttingPlaneCount(), 3);
    ASSERT_EQ(angles->size(), 3u);
    // The first plane stands upright and the next two lean at 30 degrees with other azimuths, so
    // three added planes do not coincide.
    const double expectedAzimuths[3] = {0.0, 145.0, 200.0};
    const double expectedTilts[3] = {90.0, 30.0, 30.0};
    const double colours[3][3] = {{0.576, 0.2, 0.918}, {0.047, 0.58, 0.533}, {0.918, 0.345, 0.047}};
    const double degree = std::acos(-1.0) / 180.0;
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*angles)[i].index, i);
        EXPECT_DOUBLE_EQ((*angles)[i].tiltDeg, expectedTilts[i]);
        EXPECT_DOUBLE_EQ((*angles)[i].azimuthDeg, expectedAzimuths[i]);
        const auto& state = planeStates->back().planes[i];
        const double tilt = expectedTilts[i] * degree;
        const double azimuth = expectedAzimuths[i] * degree;
        // Tilt is measured from the z axis and azimuth from x. A tilt of 90 at azimuth 0 gives (1,
        // 0, 0); a tilt of 30 at azimuth 145 gives about (-0.410, 0.287, 0.866).
        EXPECT_NEAR(state.normal[0], std::sin(tilt) * std::cos(azimuth), 1e-12);
        EXPECT_NEAR(state.normal[1], std::sin(tilt) * std::sin(azimuth), 1e-12);
        EXPECT_NEAR(state.normal[2], std::cos(tilt), 1e-12);
        EXPECT_NEAR(state.origin[2], 0.5 * (head.b[4] + head.b[5]), 1e-9);
        vtkActor* line = handler->cuttingPlaneLineActor(i);
        ASSERT_NE(line, nullptr);
        // These lines are in the main renderer, unlike the slice line on the overlay, so they
        // leave the scene by another path when the step closes.
        EXPECT_TRUE(renderer->HasViewProp(line));
        EXPECT_GT(line->GetMapper()->GetInput()->GetNumberOfPoints(), 20);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(line->GetProperty()->GetColor()[k], colours[i][k]);
        }
        ASSERT_EQ(sectionsOfView(3 + i).size(), 1u);
        EXPECT_EQ(keysOf(sectionsOfView(3 + i).front()), (std::vector<std::int32_t>{1}));
    }
    // One states event per added plane, each with the full list of planes, which is why the loop
    // can read all three from the last event.
    EXPECT_EQ(planeStates->size(), 3u);

    // Removing plane 0 moves the others down; the next plane takes azimuth 200 and the third
    // colour again, like the plane now at index 1.
    events.bus->publish(HsdCranialRemoveCuttingPlaneEvent{0});
    EXPECT_EQ(handler->cuttingPlaneCount(), 2);
    EXPECT_EQ(planeStates->back().planes.size(), 2u);
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    EXPECT_EQ(angles->back().index, 2);
    // The defaults follow from the number of planes present, not from which ones are free. With
    // two planes left the new one gets index 2 and its azimuth of 200, although the plane now at
    // index 1 has the same.
    EXPECT_DOUBLE_EQ(angles->back().azimuthDeg, 200.0);
    EXPECT_DOUBLE_EQ(handler->cuttingPlaneLineActor(2)->GetProperty()->GetColor()[0], colours[2][0]);
    EXPECT_DOUBLE_EQ(handler->cuttingPlaneLineActor(1)->GetProperty()->GetColor()[0], colours[2][0]);

    // Three planes exist, so the valid indices are 0 to 2. The requests try one far beyond, a
    // negative one, and 3, the first past the end.
    const std::size_t published = planeStates->size();
    events.bus->publish(HsdCranialRemoveCuttingPlaneEvent{5});
    events.bus->publish(HsdCranialSetCuttingAngleEvent{-1, 0.0, 0.0});
    events.bus->publish(viewport::HsdCranialDragCuttingPlaneEvent{3, 0.0, 0.0, 1.0});
    EXPECT_EQ(planeStates->size(), published) << "indices out of range are ignored";
}

TEST_F(HsdSliceHandlerTest, DraggedAndTurnedPlanesCutTheHeadAnew)
{
    openPrepared();
    const auto planeStates = events.record<viewport::HsdCranialCuttingStatesEvent>();
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    const double startZ = planeStates->back().planes[0].origin[2];

    // The three numbers are an offset added to the plane's origin, not a new position.
    events.bus->publish(viewport::HsdCranialDragCuttingPlaneEvent{0, 0.0, 0.0, 10.0});
    EXPECT_NEAR(planeStates->back().planes[0].origin[2], startZ + 10.0, 1e-12);

    // Turned flat, the plane cuts the head like the transverse slice at its height, drawn
    // as (y, x) relative to its origin.
    sections->clear();
    events.bus->publish(HsdCranialSetCuttingAngleEvent{0, 0.0, 0.0});
    EXPECT_NEAR(planeStates->back().planes[0].normal[2], 1.0, 1e-12);
    const auto flat = sectionsOfView(3);
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(keysOf(flat.front()), (std::vector<std::int32_t>{1}));
    const auto& origin = planeStates->back().planes[0].origin;
    // The slice is brought to the height the plane was dragged to, so that both cut the same
    // surface in the same place and their points can be matched one to one.
    events.bus->publish(viewport::HsdSliceZChangedEvent{startZ + 10.0});
    const auto transverse = sectionsOfView(2).back().contours.front().points;
    const auto& turned = flat.front().contours.front().points;
    ASSERT_EQ(turned.size(), transverse.size());
    for (std::size_t i = 0; i < turned.size(); ++i) {
        // The plane's view swaps the axes and counts from its origin: a transverse point (40, 60)
        // with the origin at (5, -3) appears there as (63, 35).
        ASSERT_NEAR(turned[i][0], transverse[i][1] - origin[1], 1e-9);
        ASSERT_NEAR(turned[i][1], transverse[i][0] - origin[0], 1e-9);
    }
    double line[6];
    handler->cuttingPlaneLineActor(0)->GetMapper()->GetInput()->GetBounds(line);
    EXPECT_NEAR(line[4], startZ + 10.0, 1e-9);
    EXPECT_NEAR(line[5], startZ + 10.0, 1e-9);
}

TEST_F(HsdSliceHandlerTest, DesignLayersNumberedAboveSeventyNineShowOnlyInCuttingPlaneViews)
{
    openPrepared();
    HsdLayerManager layers(HsdLayerManagerDeps{events.bus.get(), &workspace.module, nullptr});
    layers.subscribeToEvents();
    events.bus->publish(ui::HsdLayerDuplicatedEvent{1, 85});
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    sections->clear();
    ASSERT_TRUE(test::waitUntil([&] { return sectionsOfView(2).size() == 1; }, 30000));
    // The transverse view leaves out layer 85 while the cutting plane's view has it. A high number
    // alone is not the reason: the helmet target has key 90 and does appear in the transverse
    // view.
    EXPECT_EQ(keysOf(sectionsOfView(2).front()), (std::vector<std::int32_t>{1}));
    ASSERT_EQ(sectionsOfView(3).size(), 1u) << "the refresh publishes every cutting plane";
    EXPECT_EQ(keysOf(sectionsOfView(3).front()), (std::vector<std::int32_t>{1, 85}));
}

TEST_F(HsdSliceHandlerTest, PlaneLinesLeaveTheSceneWithTheStepButThePlanesStay)
{
    openPrepared();
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    // The actor belongs to the plane, and the plane outlives the step, so this pointer can still
    // be used for the check after closing.
    vtkActor* line = handler->cuttingPlaneLineActor(0);
    setStep(false);
    EXPECT_FALSE(renderer->HasViewProp(line));
    EXPECT_EQ(handler->cuttingPlaneCount(), 1);
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{}); // ignored while closed
    EXPECT_EQ(handler->cuttingPlaneCount(), 1);
}

TEST_F(HsdSliceHandlerTest, KeptPlanesAreDrawnAgainThroughTheCurrentSurfaceWhenTheStepReopens)
{
    openPrepared();
    const auto planeStates = events.record<viewport::HsdCranialCuttingStatesEvent>();
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    vtkActor* line = handler->cuttingPlaneLineActor(0);
    setStep(false);
    ASSERT_FALSE(renderer->HasViewProp(line));

    // Meanwhile the head grew 10 mm taller in another step.
    stretchHeight(workspace.working()->polyData, 190.0 / 180.0);
    const std::size_t published = planeStates->size();
    setStep(true);
    // The preparation has not run since the step re-opened, so the kept line is back and cut anew
    // by the opening itself.
    EXPECT_TRUE(renderer->HasViewProp(line)) << "the kept plane shows again";
    EXPECT_EQ(planeStates->size(), published + 1) << "the panel and the input router learn the kept planes";
    double cut[6];
    line->GetMapper()->GetInput()->GetBounds(cut);
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    // The first plane is vertical, so its line climbs to near the crown and its highest point
    // tells the height of the surface: about 190 now, where the old cut would give 180. The 1 mm
    // leaves room for the crown lying slightly beside the plane.
    EXPECT_NEAR(cut[5], head.b[5], 1.0) << "the line is cut through the surface as it is now";
}

TEST_F(HsdSliceHandlerTest, APlaneLineFollowsAnEditOfTheSurfaceAtTheNextRefresh)
{
    openPrepared();
    events.bus->publish(HsdCranialAddCuttingPlaneEvent{});
    vtkActor* line = handler->cuttingPlaneLineActor(0);
    stretchHeight(workspace.working()->polyData, 190.0 / 180.0);
    events.bus->publish(ui::HsdLayersChangedEvent{});
    // The refresh finds the edited surface and withdraws the prepared state. That is the sign that
    // a new preparation is waiting to be run.
    ASSERT_TRUE(test::waitUntil([&] { return !handler->prepared(); }, 30000));
    runPreparation();
    // Cleared after the preparation, so the section awaited next comes from a refresh that already
    // works on the edited surface.
    sections->clear();
    ASSERT_TRUE(test::waitUntil([&] { return !sectionsOfView(3).empty(); }, 30000)) << "the refresh after it";
    double cut[6];
    line->GetMapper()->GetInput()->GetBounds(cut);
    EXPECT_NEAR(cut[5], boundsOf(workspace.working()->polyData).b[5], 1.0) << "the line is cut through the edit";
}

TEST_F(HsdSliceHandlerTest, TheTargetsCutIsReusedUntilANewTargetIsGenerated)
{
    openPrepared();
    // A helmet target, first lying on the scan.
    auto targetSurface = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy gives the target its own points, so shifting them later leaves the scan where it
    // is.
    targetSurface->DeepCopy(workspace.working()->polyData);
    const auto centre = handler->axisSectionContours(2, handler->sliceZ(), 0, 1, true);
    // Before a target exists the scan is the sole contour; the target then comes second, with key
    // 90.
    ASSERT_EQ(centre.size(), 1u);
    workspace.module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(targetSurface));
    vtkPolyData* target = workspace.module.meshHandler()->getMesh("helmetTarget")->polyData;

    const auto first = handler->axisSectionContours(2, handler->sliceZ(), 0, 1, true);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].layerKey, 90);

    // Shifting the target's points without announcing it: the cached cut is still given.
    vtkPoints* points = target->GetPoints();
    const double savedTime = target->GetMTime();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        p[0] += 10.0;
        // Writing into the array beneath the points leaves every modification time alone, which
        // the check on the time confirms. Going through the usual change notice could make the
        // handler see a new target and would spoil the test of its cache.
        points->GetData()->SetTuple(i, p);
    }
    ASSERT_EQ(target->GetMTime(), savedTime);
    EXPECT_EQ(handler->axisSectionContours(2, handler->sliceZ(), 0, 1, true)[1].points, first[1].points);
    // Another height is cut afresh.
    const auto higher = handler->axisSectionContours(2, handler->sliceZ() + 5.0, 0, 1, true);
    ASSERT_EQ(higher.size(), 2u);
    // The target lies 10 mm further in x than the scan. A gap above 5 is enough to tell the moved
    // points from a cut of the old ones, even if the first points of the two outlines differ a
    // little.
    EXPECT_GT(higher[1].points.front()[0], higher[0].points.front()[0] + 5.0);

    // A generated target empties the cache: the next refresh cuts the moved target.
    sections->clear();
    tools::helmet::TargetShapeGeneratedEvent generated;
    generated.success = true;
    events.bus->publish(generated);
    // The slice height has not changed, so a cache that survived the event would give the old
    // outline here.
    ASSERT_TRUE(test::waitUntil([&] { return !sectionsOfView(2).empty(); }, 30000));
    const std::vector<SectionContour> refreshed = sectionsOfView(2).front().contours;
    ASSERT_EQ(refreshed.size(), 2u);
    ASSERT_EQ(refreshed[1].layerKey, 90);
    ASSERT_EQ(refreshed[1].points.size(), first[1].points.size());
    EXPECT_NEAR(refreshed[1].points.front()[0], first[1].points.front()[0] + 10.0, 1e-9);

    // A failed generation changes nothing.
    sections->clear();
    generated.success = false;
    events.bus->publish(generated);
    test::waitUntil([] { return false; }, 3 * HsdSliceHandler::kRefreshDelayMs);
    EXPECT_TRUE(sections->empty());
}

TEST(HsdSliceHandlerEmptyMesh, AWorkingMeshWithoutPointsEndsThePreparationAsFailed)
{
    test::guiApp(true);
    TestBus events;
    Workspace workspace(vtkSmartPointer<vtkPolyData>::New(), events.bus.get());
    test::ManualDispatcher dispatcher;
    // The empty callbacks leave the handler without a view, a tool switch and a measurer, and the
    // step has to cope with that.
    HsdSliceHandler handler(HsdSliceHandlerDeps{events.bus.get(), &workspace.module, &dispatcher, {}, {}, {}});
    handler.subscribeToEvents();
    const auto progress = events.record<HsdCranialPrepProgressEvent>();
    events.bus->publish(HsdCranialStepActiveChangedEvent{true});
    // The dispatcher run is enough for the outcome checked below; an empty mesh ends without a
    // wait for the pool.
    dispatcher.runAll();
    ASSERT_GE(progress->size(), 2u);
    EXPECT_EQ(progress->front().percent, 0);
    EXPECT_EQ(progress->back().textKey, "hel_slice_mesh_empty");
    EXPECT_TRUE(progress->back().done);
    EXPECT_FALSE(progress->back().ok);
    // Prepared means that the preparation has ended, not that it succeeded; success is told by the
    // ok flag of the last progress event.
    EXPECT_TRUE(handler.prepared());
}

TEST(HsdSliceHandlerShortHead, AHeadLowerThanThirtyMillimetresSlicesAtItsTop)
{
    test::guiApp(true);
    TestBus events;
    // The head reaches from 5 to 25. The usual lower limit would be 5 + 30 = 35, above the top, so
    // the range shrinks to the single height 25.
    Workspace workspace(sliceTestHead(20.0, 5.0), events.bus.get());
    test::ManualDispatcher dispatcher;
    HsdSliceHandler handler(HsdSliceHandlerDeps{events.bus.get(), &workspace.module, &dispatcher, {}, {}, {}});
    handler.subscribeToEvents();
    const auto metrics = events.record<HsdHeadMetricsEvent>();
    handler.activate();
    const SliceBounds head = boundsOf(workspace.working()->polyData);
    EXPECT_DOUBLE_EQ(handler.lowestSliceZ(), head.b[5]);
    EXPECT_DOUBLE_EQ(handler.highestSliceZ(), head.b[5]);
    EXPECT_DOUBLE_EQ(handler.sliceZ(), head.b[5]);
    ASSERT_EQ(metrics->size(), 1u);
    // The height is the top minus the lowest slice, 25 - 25; without the limit it would come out
    // as -10.
    EXPECT_DOUBLE_EQ(metrics->front().heightMm, 0.0);
    // Without a view nothing is drawn, yet the step works.
    EXPECT_EQ(handler.sectionLineActor(), nullptr);
    const auto classifications = events.record<HsdCranialClassificationReadyEvent>();
    const auto progress = events.record<HsdCranialPrepProgressEvent>();
    dispatcher.runAll();
    // The same order as in the fixture's preparation. The wait also makes sure that no task is
    // left that could use these local objects once the test returns.
    QThreadPool::globalInstance()->waitForDone();
    dispatcher.runAll();
    EXPECT_TRUE(handler.prepared());
    // No measurer finds a slice: all zero, not valid, and still ready.
    ASSERT_EQ(classifications->size(), 1u);
    EXPECT_FALSE(classifications->front().valid);
    EXPECT_EQ(classifications->front().cvaiPercent, 0.0);
    EXPECT_EQ(classifications->front().cephalicIndex, 0.0);
    ASSERT_FALSE(progress->empty());
    EXPECT_TRUE(progress->back().done);
    EXPECT_TRUE(progress->back().ok);
}

TEST(HsdSliceHandlerWithoutMesh, StaysClosedAndSilent)
{
    TestBus events;
    Workspace workspace(nullptr, events.bus.get());
    test::ManualDispatcher dispatcher;
    HsdSliceHandler handler(HsdSliceHandlerDeps{events.bus.get(), &workspace.module, &dispatcher, {}, {}, {}});
    handler.subscribeToEvents();
    const auto progress = events.record<HsdCranialPrepProgressEvent>();
    events.bus->publish(HsdCranialStepActiveChangedEvent{true});
    // Without a working mesh the step event is refused outright: the handler stays inactive,
    // publishes no progress and defers no start, so nothing can arrive later either.
    EXPECT_FALSE(handler.isActive());
    EXPECT_TRUE(progress->empty());
    EXPECT_FALSE(dispatcher.hasTasks());
}

namespace {

// A head as a scanner hands it over: noise, small holes and a pinch, slivers and needles, and
// a loose second shell inside.
vtkSmartPointer<vtkPolyData> scanLikeSliceHead()
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(68.0, 84.0, 80.0, 56, 96);
    corpus::addScanNoise(head, 0.25, 0.3, 31u);
    head = corpus::punchHoles(head, {8, 2, 1}, 17u).mesh;
    head = corpus::withSliversAndNeedles(head, 30, 3u);
    // The inner shell gives a cut at some heights a second outline, and the holes can break
    // outlines into pieces. A section taken from the first line found would then differ from the
    // longest one.
    return corpus::twoShells(head, corpus::sphere(35.0, 16, 28));
}

// The same triangles raised by dz, as a new polydata.
vtkSmartPointer<vtkPolyData> raisedCopy(vtkPolyData* surface, double dz)
{
    // The source stays untouched and the triangles keep their numbering. A slice index made for
    // the source would thus fit the copy in size while being wrong in height.
    auto raised = vtkSmartPointer<vtkPolyData>::New();
    raised->DeepCopy(surface);
    vtkPoints* points = raised->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] + dz);
    }
    return raised;
}

// Runs the handler on a surface with the defects of a scan, and adds a check that compares a drag
// step with an independent cut.
class HsdSliceHandlerScanTest : public HsdSliceHandlerTest {
protected:
    HsdSliceHandlerScanTest()
        : HsdSliceHandlerTest(scanLikeSliceHead())
    { }

    // Drags the slice to a share of its range and checks the line drawn and the scan's section
    // published against `expected`, the cut of the prepared copy at that height.
    void expectDragStepGives(double share, const std::function<vtkSmartPointer<vtkPolyData>(double z)>& expected)
    {
        // A share of 0 is the lowest slice and 1 the highest: for a range of 30 to 180, a share of
        // 0.4 gives 90.
        const double z = handler->lowestSliceZ() + share * (handler->highestSliceZ() - handler->lowestSliceZ());
        sections->clear();
        events.bus->publish(viewport::HsdSliceZChangedEvent{z});
        ASSERT_DOUBLE_EQ(handler->sliceZ(), z);
        // The expected cut is made after the drag, so it cannot have prepared anything that the
        // handler's own cut then profits from.
        const vtkSmartPointer<vtkPolyData> cut = expected(z);
        // Two empty lines would compare as equal; asking for more than 100 points rules that out.
        ASSERT_GT(cut->GetNumberOfPoints(), 100);
        EXPECT_EQ(test::cutRecord(handler->sectionLine()), test::cutRecord(cut));
        const auto published = sectionsOfView(2);
        ASSERT_EQ(published.size(), 1u);
        ASSERT_EQ(keysOf(published.front()), (std::vector<std::int32_t>{kSectionKeyScan}));
        // The line drawn holds the whole cut with its pieces, while the section published for the
        // scan is just the longest polyline, projected to x and y.
        EXPECT_EQ(published.front().contours.front().points, longestPolyline2D(cut, 0, 1));
    }
};

} // namespace

TEST_F(HsdSliceHandlerScanTest, TheDragCutsThroughThePreparationsIndexAndDrawsWhatAnIndexBuiltHereGives)
{
    setStep(true);
    runPreparation();
    ASSERT_TRUE(handler->prepared());
    vtkPolyData* copy = handler->preparedCopy();
    ASSERT_NE(copy, nullptr);
    // Before any cut on this thread: the first drag step builds nothing.
    EXPECT_TRUE(handler->sliceIndexReady());

    // This index is built from the handler's own copy, so its triangles have the same order and
    // the two cuts can be compared exactly.
    const geometry::helmet::HorizontalSlicer builtHere(copy);
    const auto throughIndexBuiltHere = [&](double z) { return builtHere.cut(copy, z); };
    // Two neighbouring heights and a distant one take the index through a small step and a long
    // jump.
    for (double share : {0.37, 0.38, 0.81}) {
        SCOPED_TRACE(share);
        expectDragStepGives(share, throughIndexBuiltHere);
        EXPECT_TRUE(handler->sliceIndexReady());
    }
}

TEST_F(HsdSliceHandlerScanTest, ASecondScansDragNeverCutsThroughTheFirstScansIndex)
{
    // The first scan's preparation ends, its result still on its way to this thread, when a
    // second scan (the same triangles 7 mm higher) replaces it; later a third (7 mm lower) does.
    setStep(true);
    dispatcher.runAll();
    QThreadPool::globalInstance()->waitForDone();
    // Makes sure that the first result really is undelivered when the surface is replaced;
    // otherwise the test would not reach the case it is about.
    ASSERT_TRUE(dispatcher.hasTasks());
    // Each offset applies to the surface then in place, so the third scan is back at about the
    // heights of the first. At one z the neighbouring scans give different outlines, which exposes
    // an index kept from the one before.
    for (double dz : {7.0, -7.0}) {
        SCOPED_TRACE(dz);
        vtkSmartPointer<vtkPolyData> next = raisedCopy(workspace.working()->polyData, dz);
        workspace.module.meshHandler()->setMesh("default", mesh::Mesh(next));
        events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
        EXPECT_FALSE(handler->sliceIndexReady());
        // This run delivers the first scan's late result along with the new one in the first
        // round; the late one must not become the prepared copy.
        runPreparation();
        ASSERT_TRUE(handler->prepared());
        vtkPolyData* copy = handler->preparedCopy();
        ASSERT_NE(copy, nullptr);
        // The scans differ in nothing but height, so the z of a single point is enough to tell
        // whose copy the handler holds.
        EXPECT_EQ(copy->GetPoint(0)[2], next->GetPoint(0)[2]);
        EXPECT_TRUE(handler->sliceIndexReady());
        // The reference cut goes through the plain plane cut and needs no index, so a mistake in
        // index handling cannot appear on both sides of the comparison.
        const auto plainCut = [copy](double z) {
            return geometry::helmet::sliceMeshToPolylines(copy, {0.0, 0.0, z}, {0.0, 0.0, 1.0});
        };
        expectDragStepGives(0.4, plainCut);
        expectDragStepGives(0.7, plainCut);
    }
}
