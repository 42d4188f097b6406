/*
 * Drives the arch fill handler the way the program does, by publishing events on a bus, and reads
 * back its messages, published states, overlay and the working surface. Landmarks in the store
 * yield a foot frame, the frame yields suggested region boundaries, and an amount then turns a
 * boundary into a preview or an applied fill that can be undone. The first fixture gives the
 * handler no dispatcher, so results are there as soon as the event returns. The second one adds a
 * dispatcher run by hand, which makes the order between background preparation and other events
 * testable.
 */
#include "tools/insoles/InsolesArchFillHandler.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "geometry/insoles/ArchBoundary.h"
#include "geometry/insoles/ArchFillField.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ArchTestMeshes.h"
#include "support/ManualDispatcher.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using namespace fendral::geometry::insoles;
using core::Vec3;

namespace {

// Expected messages are looked up under the same key the handler is expected to use, so the tests
// hold in whichever language is loaded.
std::string archKey(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Used for messages that carry more text after the known part. A string shorter than the prefix
// does not match: "ab" against "abc" compares as unequal. An empty prefix matches everything.
bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

class InsolesArchFillHandlerTest : public ::testing::Test {
protected:
    // Wires a complete handler without a window on screen. The dispatcher in the dependencies is
    // left unset, and the dependencies must be filled before the handler is built from them.
    InsolesArchFillHandlerTest()
        : workspace(archtest::archFoot(), events.bus.get())
        , store(workspace.module, *events.bus)
        , applied(events.record<InsolesArchFillAppliedEvent>())
        , states(events.record<InsolesArchFillStateEvent>())
    {
        store.subscribeEvents();
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        deps.store = &store;
        deps.mainRenderer = [this] { return view.Get(); };
        // Stands in for the input router: the ids the handler hands over for dragging are only
        // recorded.
        deps.grabHandle = [this](std::int32_t id) { grabbed.push_back(id); };
        window->SetSize(800, 600);
        window->AddRenderer(view);
        // Looking down on the sole, toes up.
        vtkCamera* camera = view->GetActiveCamera();
        camera->SetFocalPoint(0.0, 100.0, 0.0);
        camera->SetPosition(0.0, 100.0, 500.0);
        camera->SetViewUp(0.0, 1.0, 0.0);
        camera->ParallelProjectionOn();
        // The scale is half the visible height: 240 units on 600 pixels make 2.5 pixels per unit,
        // with (0, 100) at about pixel (400, 300). Parallel projection keeps a point's height from
        // shifting its pixel.
        camera->SetParallelScale(120.0);
        view->ResetCameraClippingRange();
        handler = std::make_unique<InsolesArchFillHandler>(deps);
        handler->subscribeEvents();
        // Flat list of x, y, z triples of the untouched scan, against which later fills and
        // removals are compared.
        original = workspace.workingPoints();
    }

    // Just the three required landmarks, enough for a foot frame. The optional ones stay out,
    // which some tests rely on for the notes about missing landmarks.
    void placeLandmarks()
    {
        ASSERT_TRUE(store.placeLandmark(LandmarkHeel, {0.0, 5.0, 0.0}, -1));
        ASSERT_TRUE(store.placeLandmark(LandmarkFirstMetatarsal, {25.0, 170.0, 0.0}, -1));
        ASSERT_TRUE(store.placeLandmark(LandmarkFifthMetatarsal, {-25.0, 160.0, 0.0}, -1));
    }

    // Sends a full set of medial parameters, not the amount alone: unit 0 means millimetres, so a
    // percentage set earlier is replaced as well, and the blend is 15 again.
    void setAmount(double mm)
    {
        events.bus->publish(InsolesArchFillParamsChangedEvent{ui::ArchMedial, ui::InsolesArchFillParams{mm, 0, 15.0}});
    }

    void apply() { events.bus->publish(InsolesArchFillApplyRequestedEvent{}); }

    // Converts with the fixture's camera and drops the depth, so clicks and drags can be aimed at
    // a point on the foot instead of at fixed pixels.
    std::array<double, 2> displayOf(const Vec3& p)
    {
        view->SetWorldPoint(p[0], p[1], p[2], 1.0);
        view->WorldToDisplay();
        return {view->GetDisplayPoint()[0], view->GetDisplayPoint()[1]};
    }

    void clickOn(const Vec3& p)
    {
        const auto d = displayOf(p);
        events.bus->publish(viewport::InsolesArchFillClickedEvent{{d[0], d[1], view.Get()}});
    }

    // Boundaries are kept in foot frame coordinates, so the frame must exist when this is called;
    // the store's result is dereferenced unchecked.
    Vec3 boundaryPoint(int region, std::size_t i) const
    {
        return footFrameToWorld(*store.footFrame(), handler->region(region).boundary[i]);
    }

    // The drawn curve of a region (the sampled loop the overlay shows).
    std::vector<Vec3> curveOf(std::size_t actor) const
    {
        vtkDataSet* line = handler->overlayActors()[actor]->GetMapper()->GetInput();
        std::vector<Vec3> out;
        for (vtkIdType i = 0; i < line->GetNumberOfPoints(); ++i) {
            // GetPoint returns a pointer into a buffer that the next call may overwrite, hence the
            // copy into the vector right away.
            const double* p = line->GetPoint(i);
            out.push_back({p[0], p[1], p[2]});
        }
        return out;
    }

    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> view;
    std::vector<std::int32_t> grabbed;
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    FootLandmarkStore store;
    // Needs the bus, which is declared further up and therefore already exists at this point.
    core::CommandManager history{events.bus.get()};
    std::shared_ptr<std::vector<InsolesArchFillAppliedEvent>> applied;
    std::shared_ptr<std::vector<InsolesArchFillStateEvent>> states;
    test::ManualDispatcher dispatcher;
    InsolesArchFillHandlerDeps deps;
    // Declared after the bus, workspace, store, history, dispatcher and dependencies it works
    // with, so it is destroyed before them.
    std::unique_ptr<InsolesArchFillHandler> handler;
    std::vector<double> original;
};

// The handler as the program makes it: the baseline's preparation answers through a
// dispatcher that runs only when the test says so.
class InsolesArchFillPreparationTest : public InsolesArchFillHandlerTest {
protected:
    // The base fixture has already built a handler without a dispatcher. The assignment destroys
    // that one, and only then is its replacement subscribed.
    InsolesArchFillPreparationTest()
    {
        deps.dispatcher = &dispatcher;
        handler = std::make_unique<InsolesArchFillHandler>(deps);
        handler->subscribeEvents();
    }

    // Until a background job has posted its answer (not yet run).
    bool waitForPostedWork()
    {
        // Polls every 2 ms and gives up after 60 seconds, so a job that never answers fails the
        // test instead of hanging it. The posted work is not run here; the caller decides when.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!dispatcher.hasTasks() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return dispatcher.hasTasks();
    }

    // The medial fill of `amount` mm as the kernels alone make it on `scan`, the surface
    // prepared in the call, from the boundary the handler keeps.
    vtkSmartPointer<vtkPolyData> kernelPreview(vtkPolyData* scan, double amount)
    {
        // Needs a foot frame and a medial boundary in place, so it can be called only after the
        // landmarks have been set and the region suggested.
        const FootFrame frame = *store.footFrame();
        std::vector<Vec3> control;
        for (const Vec3& local : handler->region(ui::ArchMedial).boundary) {
            control.push_back(footFrameToWorld(frame, local));
        }
        vtkNew<vtkCellLocator> locator;
        locator->SetDataSet(scan);
        locator->BuildLocator();
        // The result is compared with the handler's number for number, so the sampling value and
        // the blend of 15 must agree with those the handler works with.
        const std::vector<Vec3> loop = sampleLoopOnSurface(locator, control, 16);
        return applyArchFillField(scan, computeArchFillField(scan, frame, {{loop, amount, 15.0}}));
    }

    vtkPolyData* shownPreview() const
    {
        // Null if the mapper's input is not poly data. The returned surface still belongs to the
        // preview's pipeline.
        return vtkPolyData::SafeDownCast(handler->previewActor()->GetMapper()->GetInput());
    }
};

// Gives an empty list for a null mesh or one without the array. Two such lists compare equal, so a
// test also needs a check that real values were there.
std::vector<double> archFillValues(vtkPolyData* mesh)
{
    std::vector<double> out;
    if (vtkDataArray* values = mesh ? mesh->GetPointData()->GetArray("ArchFill") : nullptr) {
        for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
            out.push_back(values->GetTuple1(i));
        }
    }
    return out;
}

} // namespace

// Follows one region through its whole life: no boundary, suggested boundary, zero amount, fill,
// repeated fill, removal and undo.
TEST_F(InsolesArchFillHandlerTest, FillsFromTheBaselineAndAmountZeroPutsItBack)
{
    EXPECT_TRUE(handler->region(ui::ArchMedial).enabled);
    EXPECT_FALSE(handler->region(ui::ArchLateral).enabled);
    EXPECT_DOUBLE_EQ(handler->region(ui::ArchMedial).params.blend, 15.0);
    // The medial region is enabled but has no boundary yet, so the answer is that there is no
    // region to fill.
    apply();
    EXPECT_EQ(handler->resultMessage(), archKey("ins_arch_no_region"));

    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    EXPECT_EQ(handler->regionMessage(), archKey("ins_arch_suggest_needs")) << "no frame yet";
    placeLandmarks();
    ASSERT_EQ(handler->region(ui::ArchMedial).boundary.size(), 8u) << "suggested when the landmarks arrive";
    EXPECT_TRUE(startsWith(handler->regionMessage(), archKey("ins_arch_suggested")));
    ASSERT_FALSE(states->empty());
    EXPECT_TRUE(states->back().medialHasBoundary);
    EXPECT_FALSE(states->back().lateralHasBoundary);
    apply();
    // A boundary alone is not enough: the amount is still zero and no fill has been applied, so
    // nothing is installed and no event goes out.
    EXPECT_EQ(handler->resultMessage(), archKey("ins_arch_no_change"));
    EXPECT_TRUE(applied->empty());

    setAmount(5.0);
    apply();
    ASSERT_EQ(applied->size(), 1u);
    EXPECT_FALSE(applied->back().removed);
    EXPECT_TRUE(startsWith(handler->resultMessage(), archKey("ins_arch_applied")));
    const std::uint64_t once = meshSignature(workspace.working()->polyData);
    // Guards the comparisons below: the signature must differ from the one for no mesh, or equal
    // values would prove nothing.
    EXPECT_NE(once, meshSignature(nullptr));
    // Points of the plateau (inside the region) came down; the heel and the lateral side did not move.
    int lowered = 0;
    const std::vector<double> filled = workspace.workingPoints();
    // Steps over x, y, z triples. The index serves both lists, because a fill keeps the order of
    // the points and changes only how high they lie.
    for (std::size_t i = 0; i < filled.size(); i += 3) {
        const double x = original[i];
        const double y = original[i + 1];
        if (x >= 14 && x <= 26 && y >= 75 && y <= 115) {
            // The comparison adds one for each point that came down by more than 1 mm. The blend
            // weakens the fill towards the edge, so the full 5 mm is not demanded.
            lowered += filled[i + 2] < original[i + 2] - 1.0;
        }
        if (x < 0.0 || y < 25.0) {
            // Exact equality on purpose: outside the region a point must not be touched at all,
            // not even by rounding.
            EXPECT_EQ(filled[i + 2], original[i + 2]) << x << ", " << y;
        }
    }
    EXPECT_GT(lowered, 50);

    apply();
    // Had the second fill been laid on top of the first, the plateau would have come down twice
    // and the signature would differ. The apply still counts as one and publishes its event.
    EXPECT_EQ(meshSignature(workspace.working()->polyData), once) << "the second fill starts from the baseline";
    EXPECT_EQ(applied->size(), 2u);

    setAmount(0.0);
    apply();
    ASSERT_EQ(applied->size(), 3u);
    // With a fill of its own in place, amount zero means taking it off; without one, the same
    // request was answered with "no change" above.
    EXPECT_TRUE(applied->back().removed);
    EXPECT_EQ(handler->resultMessage(), archKey("ins_arch_removed"));
    EXPECT_EQ(workspace.workingPoints(), original);

    // Undo brings the fill back, and it is still known as the handler's own.
    history.undo();
    // The removal is a step in the history like the fill, so undoing it returns the filled
    // surface.
    EXPECT_EQ(meshSignature(workspace.working()->polyData), once);
    EXPECT_TRUE(handler->hasAppliedFill());
}

TEST_F(InsolesArchFillHandlerTest, ARefusedApplyKeepsPreviewAndBoundariesAndSaysItWasBlocked)
{
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    placeLandmarks();
    setAmount(5.0);
    events.bus->publish(InsolesArchFillPreviewToggledEvent{true});
    ASSERT_TRUE(handler->previewVisible());
    EXPECT_FALSE(workspace.working()->actor->GetVisibility()) << "the heat map stands in for the mesh";
    // A copy, not a reference, so it can show whether the refused apply changed the boundary.
    const auto boundary = handler->region(ui::ArchMedial).boundary;
    {
        // Occupies the history as a running background job would. The hold ends with this block,
        // which is why the second apply further down goes through.
        core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
        ASSERT_TRUE(hold.isHeld());
        apply();
    }
    EXPECT_TRUE(applied->empty());
    EXPECT_EQ(handler->resultMessage(), archKey("ins_arch_apply_blocked"));
    // Two separate states: previewShown() is what the user asked for, previewVisible() whether it
    // is actually on display. A refusal must leave both alone.
    EXPECT_TRUE(handler->previewShown());
    EXPECT_TRUE(handler->previewVisible());
    EXPECT_EQ(handler->region(ui::ArchMedial).boundary, boundary);
    EXPECT_EQ(workspace.workingPoints(), original);

    // Once the history is free the same click applies, and the baseline is still the scan.
    apply();
    ASSERT_EQ(applied->size(), 1u);
    // After a successful apply the working mesh already has the new shape, so the heat map goes
    // away and the mesh's own actor is visible again.
    EXPECT_FALSE(handler->previewVisible());
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
}

TEST_F(InsolesArchFillHandlerTest, AnyOtherChangeMakesTheFilledSurfaceTheNewBaseline)
{
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    placeLandmarks();
    setAmount(5.0);
    apply();
    ASSERT_EQ(applied->size(), 1u);
    // A sculpt stroke on the filled surface.
    vtkPolyData* mesh = workspace.working()->polyData;
    double p[3];
    mesh->GetPoint(0, p);
    mesh->GetPoints()->SetPoint(0, p[0], p[1], p[2] - 0.5);
    // SetPoint does not mark the array as changed, so this has to be said explicitly.
    mesh->GetPoints()->Modified();
    setAmount(0.0);
    apply();
    // Not "removed": going back to the old scan would lose the stroke, so the filled and sculpted
    // surface is now the baseline, and zero on top of it changes nothing.
    EXPECT_EQ(handler->resultMessage(), archKey("ins_arch_no_change"));
    EXPECT_EQ(applied->size(), 1u);
}

TEST_F(InsolesArchFillHandlerTest, EnablingTheLateralRegionSuggestsItOnlyWhileTheStepIsActive)
{
    placeLandmarks();
    events.bus->publish(InsolesArchFillRegionEnabledEvent{ui::ArchLateral, true});
    EXPECT_TRUE(handler->region(ui::ArchLateral).enabled);
    EXPECT_TRUE(handler->region(ui::ArchLateral).boundary.empty()) << "the step is not on";
    // There is no region 7. The request must be ignored without disturbing the two real regions,
    // which the checks below confirm.
    events.bus->publish(InsolesArchFillRegionEnabledEvent{7, true});
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    // Turning the step on makes up for the suggestion held back earlier, and does so for both
    // enabled regions.
    EXPECT_EQ(handler->region(ui::ArchLateral).boundary.size(), 8u);
    EXPECT_EQ(handler->region(ui::ArchMedial).boundary.size(), 8u);
    const std::string message = handler->regionMessage();
    // One message collects several notes, so each is searched for inside it. The fixture places
    // neither of the two optional landmarks and sets no pose, so all three notes are due.
    EXPECT_NE(message.find(archKey("ins_arch_no_navicular")), std::string::npos);
    EXPECT_NE(message.find(archKey("ins_arch_no_styloid")), std::string::npos);
    EXPECT_NE(message.find(archKey("ins_arch_not_aligned")), std::string::npos);

    events.bus->publish(InsolesArchFillClearRequestedEvent{});
    EXPECT_TRUE(handler->region(ui::ArchMedial).boundary.empty());
    EXPECT_TRUE(handler->region(ui::ArchLateral).boundary.empty());
    EXPECT_FALSE(states->back().medialHasBoundary);
    apply();
    // The amount was never raised in this test either, but the missing boundary is reported ahead
    // of the zero amount.
    EXPECT_EQ(handler->resultMessage(), archKey("ins_arch_no_region"));
}

TEST_F(InsolesArchFillHandlerTest, PercentUsesTheArchHeightMeasuredInsideTheRegionWithoutANavicular)
{
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    placeLandmarks();
    // 50 % of the 10 mm arch is the same fill as 5 mm.
    events.bus->publish(InsolesArchFillParamsChangedEvent{ui::ArchMedial, ui::InsolesArchFillParams{50.0, 1, 15.0}});
    apply();
    ASSERT_EQ(applied->size(), 1u);
    const std::uint64_t percent = meshSignature(workspace.working()->polyData);
    // The same parameters are now given in millimetres. The comparison works because the second
    // apply starts from the unfilled baseline again instead of adding to the first.
    setAmount(5.0);
    apply();
    EXPECT_EQ(meshSignature(workspace.working()->polyData), percent);
}

// One long editing session in which each step builds on the last: the boundary grows from eight to
// ten points, and the handle numbers checked later depend on it.
TEST_F(InsolesArchFillHandlerTest, HandlesAreSelectedDraggedOverTheSurfaceAndInsertedOnTheCurve)
{
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    placeLandmarks();
    ASSERT_EQ(handler->region(ui::ArchMedial).boundary.size(), 8u);
    // Having no set and having an empty set are both accepted. The first test also keeps the
    // second from indexing an empty list.
    EXPECT_TRUE(handler->handleSets().empty() || handler->handleSets()[0].positions.empty())
        << "no handles until editing starts";
    clickOn(boundaryPoint(ui::ArchMedial, 2));
    EXPECT_TRUE(grabbed.empty()) << "a click outside editing selects nothing";

    events.bus->publish(InsolesArchFillSplineEditEvent{true});
    ASSERT_TRUE(handler->boundaryEditing());
    ASSERT_EQ(handler->handleSets().size(), 1u);
    ASSERT_EQ(handler->handleSets()[0].positions.size(), 8u);
    EXPECT_EQ(handler->overlayActors().size(), 9u) << "the curve and eight spheres";
    // Read before anything is selected, because the selected handle's sphere is scaled up from
    // this size.
    const double radius = handler->handleSets()[0].spheres[0]->GetRadius();

    // Select the third handle: it grows, turns white and is handed to the input router.
    clickOn(boundaryPoint(ui::ArchMedial, 2));
    EXPECT_EQ(handler->selectedHandle(), 2);
    ASSERT_EQ(grabbed, std::vector<std::int32_t>{2});
    EXPECT_NEAR(handler->handleSets()[0].spheres[2]->GetRadius(), 1.3 * radius, 1e-9);

    // Drag it onto a surface point under the pointer; drags of another handle are ignored.
    const std::vector<Vec3> before = {boundaryPoint(ui::ArchMedial, 1), boundaryPoint(ui::ArchMedial, 3)};
    // The height comes from the function that shapes the test foot, so the target lies on the
    // surface. On screen it is near pixel (455, 290).
    const Vec3 target{22.0, 96.0, archtest::archHeight(22.0, 96.0)};
    const auto at = displayOf(target);
    events.bus->publish(viewport::InsolesArchFillHandleDragEvent{{5, at[0], at[1]}});
    // Handle 2 is the selected one, so a drag reported for handle 5 must not take that point to
    // the target.
    EXPECT_NE(core::distance(boundaryPoint(ui::ArchMedial, 5), target), 0.0);
    events.bus->publish(viewport::InsolesArchFillHandleDragEvent{{2, at[0], at[1]}});
    EXPECT_LT(core::distance(boundaryPoint(ui::ArchMedial, 2), target), 0.5) << "moved onto the surface";
    // The drawn sphere has to follow the stored point; checking only the boundary would miss a
    // stale overlay.
    const double* centre = handler->handleSets()[0].spheres[2]->GetCenter();
    EXPECT_LT(core::distance(Vec3{centre[0], centre[1], centre[2]}, target), 0.5);
    EXPECT_EQ(boundaryPoint(ui::ArchMedial, 1), before[0]);
    EXPECT_EQ(boundaryPoint(ui::ArchMedial, 3), before[1]);
    // A drag off the surface leaves the point where it was.
    events.bus->publish(viewport::InsolesArchFillHandleDragEvent{{2, 5.0, 5.0}});
    // Pixel (5, 5) corresponds to about (-158, -18) on the sole plane, well outside the foot, so
    // there is no surface to put the point on.
    EXPECT_LT(core::distance(boundaryPoint(ui::ArchMedial, 2), target), 0.5);
    events.bus->publish(viewport::InsolesArchFillHandleDragEndEvent{{2}});
    EXPECT_EQ(handler->selectedHandle(), -1);

    // A click on the curve between two control points inserts one between them; between the
    // last and the first it is appended.
    struct Case {
        std::size_t from;
        std::size_t expectedIndex;
    };
    // The cases run in order on a growing loop. With 8 points, the stretch from 4 to 5 gets its
    // new point at index 5; with 9 points, 8 is the last one, its successor is (8 + 1) % 9 = 0,
    // and the new point goes to index 9.
    for (const Case c : {Case{4, 5}, Case{8, 9}}) {
        const std::size_t n = handler->region(ui::ArchMedial).boundary.size();
        const Vec3 a = boundaryPoint(ui::ArchMedial, c.from);
        const Vec3 b = boundaryPoint(ui::ArchMedial, (c.from + 1) % n);
        const std::vector<Vec3> curve = curveOf(0);
        // The curve sample nearest to the middle of the stretch between the two points.
        Vec3 onCurve{};
        double best = 1e9;
        for (const Vec3& s : curve) {
            // The difference is smallest halfway between the two points, and the small extra term
            // prefers the nearer of equally central samples: distances 5 and 5 score 0.5, while 9
            // and 9 from elsewhere on the loop score 0.9.
            const double d = std::abs(core::distance(s, a) - core::distance(s, b)) + 0.1 * core::distance(s, a);
            if (d < best && core::distance(s, a) < core::distance(a, b) &&
                core::distance(s, b) < core::distance(a, b)) {
                best = d;
                onCurve = s;
            }
        }
        clickOn(onCurve);
        ASSERT_EQ(handler->region(ui::ArchMedial).boundary.size(), n + 1) << "stretch after point " << c.from;
        // The inserted point is selected at once, so the same press can go on to drag it.
        EXPECT_EQ(handler->selectedHandle(), static_cast<int>(c.expectedIndex));
        EXPECT_LT(core::distance(boundaryPoint(ui::ArchMedial, c.expectedIndex), onCurve), 1.0);
        EXPECT_EQ(boundaryPoint(ui::ArchMedial, c.expectedIndex - 1), a);
        // Releases the new handle, so the next case starts without a selection.
        events.bus->publish(viewport::InsolesArchFillHandleDragEndEvent{{handler->selectedHandle()}});
    }

    // Far from every handle and curve: nothing happens.
    const std::size_t count = handler->region(ui::ArchMedial).boundary.size();
    // Cleared first, so that an empty list afterwards proves that this click grabbed nothing.
    grabbed.clear();
    clickOn({-35.0, 195.0, 0.0});
    EXPECT_EQ(handler->region(ui::ArchMedial).boundary.size(), count);
    EXPECT_TRUE(grabbed.empty());

    // The third point of the lateral region is handle 1002.
    events.bus->publish(InsolesArchFillRegionEnabledEvent{ui::ArchLateral, true});
    ASSERT_EQ(handler->handleSets().size(), 2u);
    clickOn(boundaryPoint(ui::ArchLateral, 2));
    // Lateral ids are offset by 1000, which keeps them apart from the medial ones: the third
    // medial point was handle 2, the third lateral one is 1002.
    EXPECT_EQ(handler->selectedHandle(), 1002);
    EXPECT_EQ(grabbed.back(), 1002);

    // Leaving editing drops the spheres and the selection.
    events.bus->publish(InsolesArchFillSplineEditEvent{false});
    EXPECT_EQ(handler->selectedHandle(), -1);
    // The curves stay visible outside editing, one for each of the two enabled regions; only the
    // handles belong to the editing mode.
    EXPECT_EQ(handler->overlayActors().size(), 2u) << "only the two curves";
}

TEST_F(InsolesArchFillPreparationTest, TheFirstPreviewFollowsThePreparationAndEqualsTheKernelsResult)
{
    // Built by the same function as the workspace's mesh, so it has the same shape but is a
    // separate object that the handler does not touch.
    const vtkSmartPointer<vtkPolyData> scan = archtest::archFoot();
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    placeLandmarks();
    setAmount(5.0);
    events.bus->publish(InsolesArchFillPreviewToggledEvent{true});
    EXPECT_TRUE(handler->previewShown());
    EXPECT_FALSE(handler->previewVisible()) << "the preview waits for the baseline's preparation";
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());

    // The job has finished, but its answer still waits in the dispatcher. Only running it on the
    // test's thread lets the preview appear.
    ASSERT_TRUE(waitForPostedWork());
    dispatcher.runAll();
    ASSERT_TRUE(handler->previewVisible());
    EXPECT_FALSE(workspace.working()->actor->GetVisibility());
    const vtkSmartPointer<vtkPolyData> expected = kernelPreview(scan, 5.0);
    EXPECT_EQ(commandtest::coordinates(shownPreview()), commandtest::coordinates(expected));
    const std::vector<double> fill = archFillValues(shownPreview());
    EXPECT_EQ(fill, archFillValues(expected));
    // Makes sure the two equal lists are neither empty nor all zero, since either would pass the
    // comparison above without any fill.
    EXPECT_GT(*std::max_element(fill.begin(), fill.end()), 1.0);

    // Later previews and the apply reuse the preparation: nothing more is posted.
    setAmount(3.0);
    EXPECT_FALSE(dispatcher.hasTasks());
    // Shown straight after the change of amount, without running the dispatcher in between.
    EXPECT_EQ(archFillValues(shownPreview()), archFillValues(kernelPreview(scan, 3.0)));
    apply();
    ASSERT_EQ(applied->size(), 1u);
    // The applied surface matches the kernels' result exactly, so what is installed is what the
    // preview showed.
    EXPECT_EQ(workspace.workingPoints(), commandtest::coordinates(kernelPreview(scan, 3.0)));
}

TEST_F(InsolesArchFillPreparationTest, AScanSwappedWhileTheBaselineIsPreparedGetsAPreparationOfItsOwn)
{
    events.bus->publish(InsolesArchFillStepActiveEvent{true});
    placeLandmarks();
    setAmount(5.0);
    events.bus->publish(InsolesArchFillPreviewToggledEvent{true});
    // The first scan's answer is posted but deliberately not run yet, so that the swap falls
    // between the end of the job and its delivery.
    ASSERT_TRUE(waitForPostedWork());

    // Another scan of the same grid, so a preparation of the first would fit it by its size:
    // a lower arch with a slope across the foot.
    const vtkSmartPointer<vtkPolyData> second = archtest::sheet(
        -40.0, 40.0, 0.0, 200.0, 2.0, [](double x, double y) { return 0.6 * archtest::archHeight(x, y) + 0.05 * x; });
    // Replaces the whole mesh through the module, as loading does, instead of installing a surface
    // into the existing one. Where the first arch is 10 high at x = 20, this one has 0.6 * 10 +
    // 0.05 * 20 = 7.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(second));
    // The new mesh brings an actor of its own, which has to be added to the scene again.
    workspace.scene.addProp(workspace.working()->actor);
    // Prompts the handler to refresh its preview while the old answer is still waiting in the
    // dispatcher.
    setAmount(5.0);
    dispatcher.runPending();
    EXPECT_FALSE(handler->previewVisible()) << "the first scan's preparation was dropped";

    // The handler must have started a second preparation by itself; without one, this wait would
    // run into its time limit.
    ASSERT_TRUE(waitForPostedWork());
    dispatcher.runAll();
    ASSERT_TRUE(handler->previewVisible());
    // The expected result is computed on the second scan. A preparation left over from the first
    // would fit by size, but give other coordinates and fill values.
    const vtkSmartPointer<vtkPolyData> expected = kernelPreview(second, 5.0);
    EXPECT_EQ(commandtest::coordinates(shownPreview()), commandtest::coordinates(expected));
    EXPECT_EQ(archFillValues(shownPreview()), archFillValues(expected));
}
