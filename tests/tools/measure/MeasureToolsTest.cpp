/*
 * Tests the ring, distance, angle and volume tools and the region loader by publishing the events
 * a viewport or card would send and reading the events the tools answer with. A shared fixture
 * supplies the mesh, bus, history and renderer, and records the pickable targets handed to the
 * viewport. Expected values come from cylinders and spheres whose perimeter, path length or volume
 * is known in closed form. Without a dispatcher the tools work synchronously; two tests add a
 * manual one to control when the result of a background index build arrives. Recorders are set up
 * before a tool is activated, so they also catch what activation publishes.
 */
#include "core/commands/CommandManager.h"
#include "geometry/measure/VectorMeasurementData.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "tools/measure/MeasureEvents.h"
#include "tools/measure/PointMeasureTools.h"
#include "tools/measure/SideToolPerimeterRingTool.h"
#include "tools/measure/SideToolVolumeMeasureTool.h"
#include "ui/measure/MeasurementEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkRenderer.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::measure;
using namespace commandtest;

namespace {

constexpr double kToolsPi = 3.14159265358979323846;

// A working mesh, a bus and a history; the tools cut and measure on the GUI thread (no
// dispatcher) and draw into a renderer without a window.
struct MeasureFixture {
    // Must stay the first member: the workspace and the history are built from its bus pointer,
    // and members are constructed in declaration order and destroyed in reverse.
    TestBus events;
    Workspace workspace;
    core::CommandManager history{events.bus.get()};
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    // Each call of the target callback appends its whole list, so back() is what the viewport
    // would currently offer for picking.
    std::vector<std::vector<viewport::PerimeterRingTargets::Target>> targets;

    explicit MeasureFixture(vtkSmartPointer<vtkPolyData> surface)
        : workspace(surface, events.bus.get())
    { }

    // Returns a fresh set on each call, with the dispatcher left unset. The tests that need
    // background work set it on their own copy.
    MeasureToolDeps deps()
    {
        MeasureToolDeps d;
        d.renderer = renderer;
        d.meshModule = &workspace.module;
        d.eventBus = events.bus.get();
        d.commandManager = &history;
        // Captures this, so the fixture must stay in place and outlive the tool. The tests declare
        // it before the tool, which makes it the later one to be destroyed.
        d.setRingTargets = [this](std::vector<viewport::PerimeterRingTargets::Target> list) {
            targets.push_back(std::move(list));
        };
        return d;
    }
};

} // namespace

TEST(SideToolPerimeterRingTool, PlacesRingsReadsTheCircumferenceAndUndoesEveryStep)
{
    auto tube = corpus::openCylinder(40.0, 100.0, 60, 256);
    corpus::addScanNoise(tube, 0.2, 0.02, 1u);
    MeasureFixture f(tube);
    auto rows = f.events.record<ui::PerimeterRingsUpdatedEvent>();
    SideToolPerimeterRingTool tool(f.deps());
    tool.registerEvents();
    tool.activate();

    // The same point is published twice and only the flag differs, so the flag alone decides
    // whether a ring is placed.
    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{40.0, 0.0, 30.0}, false});
    EXPECT_TRUE(tool.rings().empty()); // a distance pick, not a ring
    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{40.0, 0.0, 30.0}, true});
    ASSERT_EQ(tool.rings().size(), 1u);
    const auto& ring = *tool.rings().front();
    EXPECT_TRUE(ring.hasContour);
    EXPECT_TRUE(ring.centred);
    // The circle of radius 40 measures about 251.3, and 0.2 percent of that allows an error of
    // about 0.5 for facets and noise.
    EXPECT_NEAR(ring.perimeter, 2.0 * kToolsPi * 40.0, 2.0 * kToolsPi * 40.0 * 0.002);
    // The click was at x = 40 on the wall, so an origin near x = 0 shows that the plane was
    // recentred rather than left at the clicked point.
    EXPECT_NEAR(ring.plane.origin[0], 0.0, 0.2); // moved to the centre of its loop
    ASSERT_FALSE(rows->empty());
    const ui::PerimeterRingsUpdatedEvent& last = rows->back();
    ASSERT_EQ(last.rings.size(), 1u);
    EXPECT_EQ(last.selectedRingId, ring.id);
    EXPECT_NEAR(last.rings[0].height, 30.0, 0.1);
    EXPECT_NEAR(last.rings[0].perimeter, ring.perimeter, 1e-12);
    ASSERT_FALSE(f.targets.empty());
    EXPECT_EQ(f.targets.back().size(), 3u); // two handles and the loop of the selected ring

    // A typed height beyond the mesh is clamped to its top; undo restores the height.
    ui::PerimeterRingEditRequestedEvent edit;
    edit.ringId = ring.id;
    edit.height = 500.0;
    edit.hasHeight = true;
    // The tilt is out of range as well: 80 degrees is cut to 60. Height and tilt travel in one
    // event and form one undo step, so the single undo below must restore both.
    edit.sagittalTilt = 80.0;
    edit.hasSagittalTilt = true;
    f.events.bus->publish(edit);
    EXPECT_NEAR(tool.rings().front()->plane.origin[2], tube->GetBounds()[5], 1e-9);
    EXPECT_DOUBLE_EQ(tool.rings().front()->plane.sagittalTilt, 60.0);
    ASSERT_TRUE(f.history.undo());
    EXPECT_NEAR(tool.rings().front()->plane.origin[2], 30.0, 0.1);
    EXPECT_DOUBLE_EQ(tool.rings().front()->plane.sagittalTilt, 0.0);

    // A value scrubbed on the card: the live edits tilt the ring without undo steps, the final
    // one records a single step whose undo returns to where the scrub started.
    ui::PerimeterRingEditRequestedEvent scrub;
    scrub.ringId = ring.id;
    scrub.preview = true;
    scrub.hasCoronalTilt = true;
    for (const double tilt : {5.0, 10.0, 15.0}) {
        scrub.coronalTilt = tilt;
        f.events.bus->publish(scrub);
    }
    EXPECT_DOUBLE_EQ(tool.rings().front()->plane.coronalTilt, 15.0);
    // Tilted by 15 degrees the loop is an ellipse of semi-axes 40 and 40 / cos 15: about 255.8 mm.
    EXPECT_NEAR(tool.rings().front()->perimeter, 255.8, 0.6);
    // The tilt is still 15 from the last preview, so the final event brings no new value. It must
    // be recorded all the same, and its undo has to give 0, where the scrub began, and not 10, the
    // preview before the last.
    scrub.preview = false;
    f.events.bus->publish(scrub);
    ASSERT_TRUE(f.history.undo());
    EXPECT_DOUBLE_EQ(tool.rings().front()->plane.coronalTilt, 0.0);
    EXPECT_NEAR(tool.rings().front()->plane.origin[2], 30.0, 0.1);

    // Undo of the add removes the ring, redo re-creates it horizontal at the clicked point.
    ASSERT_TRUE(f.history.undo());
    EXPECT_TRUE(tool.rings().empty());
    EXPECT_EQ(tool.selectedRingId(), -1);
    ASSERT_TRUE(f.history.redo());
    ASSERT_EQ(tool.rings().size(), 1u);
    EXPECT_NEAR(tool.rings().front()->perimeter, 2.0 * kToolsPi * 40.0, 2.0 * kToolsPi * 40.0 * 0.002);

    // Eight rings at most; delete of the selected ring selects the last one left.
    for (int i = 0; i < 10; ++i) {
        tool.onPointPicked({40.0, 0.0, 10.0 + 8.0 * i});
    }
    EXPECT_EQ(tool.rings().size(), static_cast<std::size_t>(SideToolPerimeterRingTool::kMaxRings));
    const int selected = tool.selectedRingId();
    // An id of -1 in the request means the selected ring. The same value is what selectedRingId()
    // returns when no ring is left.
    f.events.bus->publish(viewport::PerimeterRingDeleteRequestedEvent{-1});
    EXPECT_EQ(tool.rings().size(), 7u);
    EXPECT_FALSE(tool.findRing(selected));
    EXPECT_EQ(tool.selectedRingId(), tool.rings().back()->id);
    ASSERT_TRUE(f.history.undo());
    EXPECT_TRUE(tool.findRing(selected));

    // Deactivation clears the rings and says so twice, active and then inactive.
    const std::size_t before = rows->size();
    tool.deactivate();
    EXPECT_TRUE(tool.rings().empty());
    ASSERT_EQ(rows->size(), before + 2);
    EXPECT_TRUE((*rows)[before].active);
    EXPECT_FALSE((*rows)[before + 1].active);
    EXPECT_TRUE(rows->back().rings.empty());
}

TEST(SideToolPerimeterRingTool, ARingBesideTheMeshHasNoSectionAndIsNotPickable)
{
    MeasureFixture f(corpus::openCylinder(40.0, 100.0, 20, 64));
    SideToolPerimeterRingTool tool(f.deps());
    tool.activate();
    RingPlane plane;
    // Far outside the tube, so the plane cuts nothing. The ring is still kept in the list, but it
    // has no contour and offers no handles to pick.
    plane.origin = {0.0, 0.0, 400.0};
    // The ring is added directly, which is why this test gets by without registerEvents().
    tool.addRing(5, plane, plane.origin, false);
    ASSERT_EQ(tool.rings().size(), 1u);
    EXPECT_FALSE(tool.rings().front()->hasContour);
    EXPECT_TRUE(f.targets.back().empty());
}

TEST(SideToolDistanceMeasureTool, SurfacePathOverASphereWithPlaneDistancesAndUndo)
{
    auto sphere = corpus::sphere(80.0, 90, 180);
    corpus::addScanNoise(sphere, 0.2, 0.02, 6u);
    MeasureFixture f(sphere);
    auto updates = f.events.record<ui::DistanceMeasurementUpdatedEvent>();
    auto cleared = f.events.record<ui::DistanceMeasureClearedEvent>();
    SideToolDistanceMeasureTool tool(f.deps());
    tool.registerEvents();
    tool.activate();
    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, 80}, false});
    ASSERT_EQ(updates->size(), 1u);
    EXPECT_EQ(updates->back().pointCount, 1);
    // These values are optional: with a single point there is no distance yet, so they are empty
    // rather than zero.
    EXPECT_FALSE(updates->back().totalLength);
    EXPECT_FALSE(updates->back().distanceXY);

    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, -80}, false});
    ASSERT_EQ(updates->size(), 2u);
    ASSERT_TRUE(updates->back().totalLength);
    // The path runs over the surface from pole to pole, half a great circle of about 251.3, while
    // the straight line is 160. Seen in the XY plane both poles fall on the same spot, hence 0
    // there.
    EXPECT_NEAR(*updates->back().totalLength, kToolsPi * 80.0, kToolsPi * 80.0 * 0.01);
    EXPECT_NEAR(*updates->back().distanceYZ, 160.0, 1e-9);
    EXPECT_NEAR(*updates->back().distanceXY, 0.0, 1e-9);

    // Taken as a baseline, because only the undo that removes the last point may add a cleared
    // event; the undo from two points to one publishes an update instead.
    const std::size_t clearedBefore = cleared->size();
    ASSERT_TRUE(f.history.undo());
    EXPECT_EQ(updates->back().pointCount, 1);
    ASSERT_TRUE(f.history.undo());
    EXPECT_EQ(cleared->size(), clearedBefore + 1);
    ASSERT_TRUE(f.history.redo());
    EXPECT_EQ(updates->back().pointCount, 1);
    // One point has a marker and no path, so a single actor shows that the undone path was not
    // left in the renderer.
    EXPECT_EQ(f.renderer->GetActors()->GetNumberOfItems(), 1);
}

// Waits (at most 30 s) until a worker has posted its completion.
bool waitForPost(fendral::test::ManualDispatcher& dispatcher, int tenMilliseconds = 3000)
{
    // The default is 3000 rounds of 10 ms. The loop only watches for a posted task and does not
    // run it; the caller does that with runAll() on its own thread.
    for (int i = 0; i < tenMilliseconds && !dispatcher.hasTasks(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dispatcher.hasTasks();
}

TEST(SideToolDistanceMeasureTool, APointClickedWhileThePathIndexBuildsIsPlacedAtOnceAndItsPathFollows)
{
    auto sphere = corpus::sphere(80.0, 120, 240);
    corpus::addScanNoise(sphere, 0.2, 0.02, 9u);
    MeasureFixture f(sphere);
    fendral::test::ManualDispatcher dispatcher;
    MeasureToolDeps deps = f.deps();
    // With a dispatcher the index is built on a worker, and its completion waits in the queue
    // until runAll(). The tool therefore stays in the pending state for as long as the test wants.
    deps.dispatcher = &dispatcher;
    auto updates = f.events.record<ui::DistanceMeasurementUpdatedEvent>();
    SideToolDistanceMeasureTool tool(deps);
    tool.registerEvents();
    tool.activate();
    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, 80}, false});
    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{80, 0, 0}, false});
    f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, -80}, false});
    ASSERT_EQ(updates->size(), 3u) << "every click is answered at once";
    EXPECT_EQ(updates->back().pointCount, 3);
    EXPECT_TRUE(updates->back().pathPending);
    EXPECT_FALSE(updates->back().totalLength) << "no length before the paths exist";
    EXPECT_NEAR(*updates->back().distanceYZ, 160.0, 1e-9) << "the straight distances need no index";
    EXPECT_TRUE(tool.pathsPending());

    // The third point is taken back before the index is ready: only one path is owed.
    ASSERT_TRUE(f.history.undo());
    ASSERT_TRUE(waitForPost(dispatcher));
    dispatcher.runAll();
    EXPECT_FALSE(tool.pathsPending());
    ASSERT_TRUE(updates->back().totalLength);
    EXPECT_FALSE(updates->back().pathPending);
    EXPECT_EQ(updates->back().pointCount, 2);
    EXPECT_NEAR(*updates->back().totalLength, kToolsPi * 40.0, kToolsPi * 40.0 * 0.01) << "a quarter great circle";

    ASSERT_TRUE(f.history.redo());
    EXPECT_FALSE(updates->back().pathPending) << "with the index built, the next path is there at once";
    EXPECT_NEAR(*updates->back().totalLength, kToolsPi * 80.0, kToolsPi * 80.0 * 0.01);
    // Workers post to the local dispatcher, so the pool has to be idle before the dispatcher goes
    // out of scope.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(SideToolDistanceMeasureTool, AnIndexFinishedAfterTheToolWasSwitchedOffOrDestroyedIsDropped)
{
    auto sphere = corpus::sphere(80.0, 90, 180);
    MeasureFixture f(sphere);
    fendral::test::ManualDispatcher dispatcher;
    MeasureToolDeps deps = f.deps();
    deps.dispatcher = &dispatcher;
    auto updates = f.events.record<ui::DistanceMeasurementUpdatedEvent>();
    {
        SideToolDistanceMeasureTool tool(deps);
        tool.registerEvents();
        tool.activate();
        // Switching off and on again leaves a build from the first activation running beside the
        // one the tool now waits for.
        tool.deactivate();
        tool.activate();
        f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, 80}, false});
        f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, -80}, false});
        // Both builds report; only the one for the active tool completes the path.
        for (int reports = 0; reports < 2; ++reports) {
            ASSERT_TRUE(waitForPost(dispatcher));
            dispatcher.runAll();
            if (!tool.pathsPending())
                break;
        }
        EXPECT_FALSE(tool.pathsPending());
        ASSERT_TRUE(updates->back().totalLength);
        EXPECT_NEAR(*updates->back().totalLength, kToolsPi * 80.0, kToolsPi * 80.0 * 0.01);
        tool.deactivate();
        // Starts one more build, whose tool is destroyed at the end of this block, possibly before
        // the worker is done.
        tool.activate();
        f.events.bus->publish(viewport::DistanceMeasurePointPickedEvent{{0, 0, 80}, false});
    }
    const std::size_t seen = updates->size();
    // Waiting first matters: only when the worker has finished is its completion in the queue, and
    // runAll() then really delivers it to a tool that no longer exists.
    QThreadPool::globalInstance()->waitForDone();
    dispatcher.runAll();
    EXPECT_EQ(updates->size(), seen) << "a gone tool hears nothing";
}

TEST(SideToolAngleMeasureTool, ThreeClicksGiveTheAnglesAndTheFourthStartsOver)
{
    MeasureFixture f(sphereSurface(10.0));
    auto angles = f.events.record<mesh::AngleMeasureCalculatedEvent>();
    auto cleared = f.events.record<mesh::AngleMeasureClearedEvent>();
    SideToolAngleMeasureTool tool(f.deps());
    tool.registerEvents();
    tool.activate();
    // A baseline, so that a cleared event published on activation does not count towards the one
    // expected from the fourth click.
    const std::size_t clearedAtStart = cleared->size();
    for (const auto& p :
         {std::array<double, 3>{1, 0, 0}, std::array<double, 3>{0, 0, 0}, std::array<double, 3>{0, 1, 0}}) {
        f.events.bus->publish(viewport::AngleMeasurePointPickedEvent{{p}});
    }
    ASSERT_EQ(angles->size(), 1u);
    EXPECT_NEAR(*angles->back().angle3d, 90.0, 1e-9);
    EXPECT_NEAR(*angles->back().angleXY, 90.0, 1e-9);
    // The second click is the vertex. Its arm to (1, 0, 0) shrinks to a point when projected on
    // the YZ plane, so no angle exists there and the value is empty.
    EXPECT_FALSE(angles->back().angleYZ);
    EXPECT_EQ(f.renderer->GetActors()->GetNumberOfItems(), 5); // three markers, two lines
    f.events.bus->publish(viewport::AngleMeasurePointPickedEvent{{{5, 5, 5}}});
    EXPECT_EQ(cleared->size(), clearedAtStart + 1);
    EXPECT_EQ(tool.points().size(), 1u);
    EXPECT_EQ(f.renderer->GetActors()->GetNumberOfItems(), 1);
}

TEST(SideToolVolumeMeasureTool, WholeMeshHalfBoxFlatBoxAndClear)
{
    auto sphere = corpus::sphere(80.0, 120, 240);
    MeasureFixture f(sphere);
    auto results = f.events.record<ui::VolumeMeasurementCalculatedEvent>();
    auto cleared = f.events.record<ui::VolumeMeasureClearedEvent>();
    SideToolVolumeMeasureTool tool(f.deps());
    tool.registerEvents();
    tool.activate();
    const double expected = 4.0 / 3.0 * kToolsPi * 80.0 * 80.0 * 80.0;
    // Activation alone measures the whole mesh, before a box event has arrived.
    ASSERT_EQ(results->size(), 1u);
    EXPECT_TRUE(results->back().valid);
    EXPECT_NEAR(results->back().volume, expected, expected * 0.005);

    // The box is given as fractions of the mesh bounds, a lower and an upper value per axis.
    // Keeping 0.5 to 1 on one axis halves the sphere by symmetry.
    f.events.bus->publish(viewport::VolumeMeasureBoxChangedEvent{0, 1, 0, 1, 0.5, 1});
    EXPECT_NEAR(results->back().volume, expected / 2.0, expected * 0.005);
    // Equal limits on one axis leave a box without thickness, which is answered with an invalid
    // result and not with silence.
    f.events.bus->publish(viewport::VolumeMeasureBoxChangedEvent{0.5, 0.5, 0, 1, 0, 1});
    EXPECT_FALSE(results->back().valid);

    tool.deactivate();
    EXPECT_EQ(cleared->size(), 1u);
    const std::size_t count = results->size();
    f.events.bus->publish(viewport::VolumeMeasureBoxChangedEvent{0, 1, 0, 1, 0, 1});
    EXPECT_EQ(results->size(), count);
}

TEST(VectorMeasurementHandler, LoadsTheNamedMeshAndIgnoresUnknownNames)
{
    auto surface = sphereSurface(10.0);
    vtkNew<vtkIntArray> count;
    count->SetName("RegionCount");
    count->InsertNextValue(1);
    surface->GetFieldData()->AddArray(count);
    vtkNew<vtkIntArray> meta;
    meta->SetName("RegionMeta_X");
    // Four values for the one region announced by RegionCount; the last, 6, is the one read back
    // as meta3 at the end.
    for (int v : {3, 4, 5, 6}) {
        meta->InsertNextValue(v);
    }
    surface->GetFieldData()->AddArray(meta);
    MeasureFixture f(surface);
    VectorMeasurementHandler handler(f.deps());
    handler.registerEvents();
    // An unknown mesh name must leave the store empty. The second event names the workspace's own
    // mesh, and its arrays then give exactly one region.
    f.events.bus->publish(UEFileLoadedEvent{"missing"});
    EXPECT_TRUE(handler.store().regions().empty());
    f.events.bus->publish(UEFileLoadedEvent{"default"});
    ASSERT_EQ(handler.store().regions().size(), 1u);
    EXPECT_EQ(handler.store().regions()[0].meta3, 6);
}
