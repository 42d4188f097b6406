/*
 * Drives a sculpt handler through published viewport events and checks what reaches the surface,
 * the brushes, the undo history and the event bus. A Fixture wires a noisy sphere, a command
 * manager, a camera and event recorders around one handler. Its drag turns world points into
 * display positions and publishes a stroke start, a row of moves and a stroke end, after which the
 * tests compare point coordinates, undo steps and recorded events. Index builds run on a pool
 * thread, so those tests wait for the finished event before they look at the result, and some hold
 * the worker back to fix the order of steps.
 */
#include "tools/sculpt/SculptHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "geometry/sculpt/SculptingStrategies.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "geometry/sculpt/SculptSearchIndex.h"
#include "SculptTestMeshes.h"
#include "ui/UiEvents.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <vtkCamera.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::sculpt;

using commandtest::coordinates;
using commandtest::TestBus;
using commandtest::Workspace;

namespace {

// A sphere of radius 20 mm with a little radial noise, so that smoothing moves it.
vtkSmartPointer<vtkPolyData> noisySphere()
{
    auto sphere = sculpt_test::icosphere(20.0, 4);
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The factor stays between 0.99 and 1.01, so radii run from 19.8 to 20.2 mm. It depends
        // only on the point id, which gives the same surface in each run.
        const double scale = 1.0 + 0.01 * std::sin(7.0 * i);
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    return sphere;
}

// The sculpt handler on a workspace whose sphere is seen from +Z by a 400 x 400 view.
struct Fixture {
    // Declared first because the workspace and the manager take its bus pointer while they are
    // constructed; being destroyed last, it also outlives them.
    TestBus testBus;
    Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<SculptHandler> handler;
    std::shared_ptr<std::vector<mesh::SculptStrokeAppliedEvent>> applied;
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints;
    std::shared_ptr<std::vector<core::BackgroundTaskStartedEvent>> started;
    std::shared_ptr<std::vector<core::BackgroundTaskFinishedEvent>> finished;

    // Extra brings overrides such as buildIndex. The fields that tie the handler to this fixture
    // are assigned over it in the body, so a test cannot replace those through it.
    explicit Fixture(SculptHandlerDeps extra = {})
        : workspace(noisySphere(), testBus.bus.get())
    {
        fendral::test::coreApp();
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        renderer->AddActor(workspace.working()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(0, 0, 500);
        // The camera looks down the z axis with x to the right and y up. With VTK's default view
        // angle of 30 degrees, the 480 mm to the sphere's top give a view about 257 mm high, so
        // one millimetre there is about 1.56 pixels.
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1, 2000);
        // The recorders exist before the handler does, so whatever it publishes from its
        // construction on is counted too.
        applied = testBus.record<mesh::SculptStrokeAppliedEvent>();
        hints = testBus.record<ui::OverlayHintRequestedEvent>();
        started = testBus.record<core::BackgroundTaskStartedEvent>();
        finished = testBus.record<core::BackgroundTaskFinishedEvent>();

        SculptHandlerDeps deps = std::move(extra);
        deps.sceneView = &workspace.scene;
        deps.meshModule = &workspace.module;
        deps.commandManager = &manager;
        deps.eventBus = testBus.bus.get();
        // The lambda holds a plain pointer, which stays valid because the smart pointer member
        // lives until after the destructor has reset the handler.
        vtkRenderer* target = renderer;
        deps.renderer = [target]() { return target; };
        handler = std::make_unique<SculptHandler>(std::move(deps));
        handler->subscribeToEvents();
    }

    ~Fixture()
    {
        // The handler goes first, while the bus, scene and manager it points to still exist. The
        // wait then lets running index builds end before the members they may touch are destroyed.
        handler.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    std::array<double, 2> displayOf(double x, double y, double z) const
    {
        // World coordinates go through the active camera into pixels of the 400 x 400 window; the
        // depth in display[2] is dropped. The camera must therefore be set up before the first
        // call.
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        return {display[0], display[1]};
    }

    // A drag over the top of the sphere from (x0, y0) to (x1, y1) in world millimetres.
    void drag(double x0, double y0, double x1, double y1, int steps = 10)
    {
        testBus.bus->publish(viewport::SculptPaintStartEvent{false});
        // Both ends are included, so 10 steps publish 11 moves. Steps must be above zero, since 0
        // would make t not a number. A 10 mm drag moves about 1.56 pixels per step, less than the
        // handler's three-pixel limit, so not each of these moves is processed.
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const auto at = displayOf(x0 + t * (x1 - x0), y0 + t * (y1 - y0), 20.0);
            testBus.bus->publish(viewport::SculptMouseMoveEvent{{at[0], at[1]}});
        }
        testBus.bus->publish(viewport::SculptPaintEndEvent{});
    }

    // Looks the brush up on each call, so it follows a changed active index. Do not keep the
    // reference across an event that replaces the brush list.
    Brush& activeBrush() { return *handler->brushAt(handler->activeBrush); }
    vtkPolyData* surface() const { return workspace.working()->polyData; }
};

// Largest distance of a point from its place in `before`, over the points further than
// `radius` from the line segment of the stroke's top-view path (or nearer, when inside).
double largestMove(const std::vector<double>& before, const std::vector<double>& after, bool inside, double radius)
{
    double largest = 0.0;
    // Both vectors hold x, y, z triples in the same point order, so index i means the same vertex
    // before and after.
    for (std::size_t i = 0; i + 2 < before.size(); i += 3) {
        // A vertex is sorted by where it was before the stroke, so one that moved across the limit
        // still counts on its old side.
        const double x = before[i], y = before[i + 1], z = before[i + 2];
        // The stroke runs along y = 0 from x = -5 to x = 5 over the top (z > 0).
        const double dx = x < -5.0 ? x + 5.0 : (x > 5.0 ? x - 5.0 : 0.0);
        // Distance is taken in the top view only: (7, 3) has dx = 2 and lies sqrt(13), about 3.6
        // mm, from the path. The test on z puts the lower half of the sphere on the outside,
        // although it lies under the same x and y.
        const bool near = z > 0.0 && std::sqrt(dx * dx + y * y) <= radius;
        if (near != inside)
            continue;
        const double move =
            std::sqrt(std::pow(after[i] - x, 2) + std::pow(after[i + 1] - y, 2) + std::pow(after[i + 2] - z, 2));
        largest = std::max(largest, move);
    }
    // Stays 0 when no vertex falls on the requested side.
    return largest;
}

// An index build that waits on its worker until the test releases it.
SculptHandlerDeps buildingOnlyWhenReleased(std::atomic<bool>& release)
{
    SculptHandlerDeps deps;
    // The flag is captured by reference, so it has to outlive each build. The tests declare it
    // before their Fixture, whose destructor waits for the pool.
    deps.buildIndex = [&release](vtkPolyData* snapshot, vtkIdType n) {
        // Runs on the worker thread, which is why the flag is atomic; the short sleep keeps the
        // wait from using a whole core.
        while (!release.load())
            QThread::msleep(1);
        return buildSculptSearchIndex(snapshot, n);
    };
    return deps;
}

} // namespace

TEST(SculptHandler, ASmoothStrokeMovesOnlyWhatTheBrushReachedAndIsOneExactUndoStep)
{
    Fixture f;
    Brush& brush = f.activeBrush();
    brush.type = Brush::Smooth;
    brush.size = 4.0f;
    brush.strength = 5.0;
    const auto before = coordinates(f.surface());

    f.drag(-5, 0, 5, 0);

    const auto after = coordinates(f.surface());
    // The radius of 4.5 takes in the brush size of 4 and a little more; a single vertex moved by
    // over 0.01 mm is enough here.
    EXPECT_GT(largestMove(before, after, true, 4.5), 0.01) << "the surface under the stroke was smoothed";
    // The brush reaches its size around each dab, and a smoothed vertex pulls nothing beyond
    // its own edge neighbours (edges here are under 1.5 mm).
    EXPECT_EQ(largestMove(before, after, false, 4.0 + 1.5), 0.0) << "nothing beyond the brush moved";
    ASSERT_EQ(f.manager.undoStack().size(), 1u) << "one stroke, one undo step";
    EXPECT_EQ(f.applied->size(), 1u);

    // The stroke's end leaves in the history only the points it moved, not a copy.
    EXPECT_LT(f.manager.historyBytes() * 4, static_cast<std::size_t>(f.surface()->GetActualMemorySize()) * 1024u);

    // The second round shows that undo and redo leave the step reusable, as a swap that lost data
    // would show only after the first pass.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(f.manager.undo());
        EXPECT_EQ(coordinates(f.surface()), before) << "undo restores every point exactly";
        ASSERT_TRUE(f.manager.redo());
        EXPECT_EQ(coordinates(f.surface()), after);
    }
}

TEST(SculptHandler, ARaiseStrokePaintsTheMaskAndCommitsOneRegionWithoutMovingTheSurface)
{
    Fixture f;
    const auto before = coordinates(f.surface());
    // The brush is used as the handler created it, so this also relies on a new handler starting
    // with a painting brush and not with Smooth.
    f.drag(-5, 0, 5, 0);
    EXPECT_EQ(coordinates(f.surface()), before) << "painting never moves a vertex";
    // The processed moves of the drag end up in one region, committed with the stroke and not one
    // per move.
    ASSERT_EQ(f.activeBrush().regions.size(), 1u);
    EXPECT_FALSE(f.activeBrush().regions[0].ids.empty());
    EXPECT_EQ(f.applied->size(), 1u);

    ASSERT_TRUE(f.manager.undo());
    EXPECT_TRUE(f.activeBrush().regions.empty()) << "undo takes the stroke's region back";
}

TEST(SculptHandler, AClickWithoutDragIsRecordedButAppliesNothing)
{
    Fixture f;
    f.testBus.bus->publish(viewport::SculptPaintStartEvent{false});
    // No move lies between start and end, so nothing was picked: the history still gets its step,
    // but no applied event follows and no region is made.
    f.testBus.bus->publish(viewport::SculptPaintEndEvent{});
    EXPECT_EQ(f.manager.undoStack().size(), 1u) << "the undo snapshot is taken at stroke start";
    EXPECT_TRUE(f.applied->empty());
    EXPECT_TRUE(f.activeBrush().regions.empty());
}

TEST(SculptHandler, AStrokeWhileTheHistoryIsHeldChangesNothingAndSaysWhy)
{
    Fixture f;
    f.activeBrush().type = Brush::Smooth;
    f.activeBrush().strength = 5.0;
    const auto before = coordinates(f.surface());
    // While this hold exists the manager takes no stroke, so the handler has to refuse at the
    // stroke's start, before a vertex changes that undo could not restore.
    auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
    ASSERT_TRUE(hold.isHeld());

    f.drag(-5, 0, 5, 0);

    EXPECT_EQ(coordinates(f.surface()), before);
    EXPECT_TRUE(f.manager.undoStack().empty());
    EXPECT_TRUE(f.applied->empty());
    // The refused stroke still delivers 11 moves and an end, yet the user gets one hint and not
    // one for each event.
    ASSERT_EQ(f.hints->size(), 1u);
    EXPECT_FALSE(f.hints->front().text.empty());

    hold.release();
    f.drag(-5, 0, 5, 0);
    EXPECT_NE(coordinates(f.surface()), before) << "the next stroke works again";
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
}

TEST(SculptHandler, MovesCloserThanThreePixelsToTheLastProcessedOneAreDropped)
{
    Fixture f;
    const auto centre = f.displayOf(0, 0, 20);
    // A processed move paints; a dropped one leaves the mask as it was.
    f.testBus.bus->publish(viewport::SculptPaintStartEvent{false});
    f.testBus.bus->publish(viewport::SculptMouseMoveEvent{{centre[0], centre[1]}});
    // Counts vertices with a weight of at least 0.5, the limit from which a vertex counts as
    // painted.
    const auto painted = [&f]() {
        int marked = 0;
        for (float weight : f.activeBrush().mask)
            marked += weight >= 0.5f ? 1 : 0;
        return marked;
    };
    const int afterFirst = painted();
    EXPECT_GT(afterFirst, 0) << "the first move is always processed";
    // 2.9 pixels away, 2 after truncation: dropped.
    f.testBus.bus->publish(viewport::SculptMouseMoveEvent{{centre[0] + 2.9, centre[1]}});
    EXPECT_EQ(painted(), afterFirst);
    // Far to the right: processed, and it paints there.
    f.testBus.bus->publish(viewport::SculptMouseMoveEvent{{centre[0] + 12, centre[1]}});
    EXPECT_GT(painted(), afterFirst);
    f.testBus.bus->publish(viewport::SculptPaintEndEvent{});
}

TEST(SculptHandler, ANewScanLeavesExactlyOneDefaultBrushAndMakesItActive)
{
    Fixture f;
    f.handler->brushes().push_back(std::make_unique<Brush>(20.0f, 3.0));
    f.handler->brushes().push_back(std::make_unique<Brush>(30.0f, 4.0));
    // Index 2 would point past the end of the single brush left after a new scan, so the list and
    // the active index have to be reset together.
    f.handler->activeBrush = 2;

    f.testBus.bus->publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("scan.ply"), {}});

    ASSERT_EQ(f.handler->brushes().size(), 1u);
    EXPECT_EQ(f.handler->activeBrush, 0);
    // Bound only after the event, because the event replaces the brushes and would leave an
    // earlier reference dangling.
    const Brush& brush = f.activeBrush();
    EXPECT_EQ(brush.size, 10.0f);
    EXPECT_EQ(brush.strength, 0.0);
    EXPECT_EQ(brush.type, Brush::Raise);
    EXPECT_EQ(std::vector<int>({brush.r, brush.g, brush.b}), std::vector<int>({255, 0, 0}));
    EXPECT_THROW(f.handler->brushAt(1), std::out_of_range);
    EXPECT_THROW(f.handler->brushAt(-1), std::out_of_range);
}

TEST(SculptHandler, SelectingSmoothHidesThePaintAndRaiseShowsItAgain)
{
    Fixture f;
    f.drag(-5, 0, 5, 0);
    vtkMapper* mapper = f.workspace.working()->mapper;
    // GetArrayName may return null, from which a std::string must not be built, so null is read as
    // an empty name.
    const auto shownArray = [mapper]() { return std::string(mapper->GetArrayName() ? mapper->GetArrayName() : ""); };
    f.handler->updatePaintDisplay();
    EXPECT_EQ(shownArray(), "sculptPaintMask") << "the Raise brush's paint is shown";
    // The type is a plain field, so writing it notifies nobody; the display follows only after
    // updatePaintDisplay.
    f.activeBrush().type = Brush::Smooth;
    f.handler->updatePaintDisplay();
    EXPECT_EQ(shownArray(), "") << "a Smooth brush shows no paint";
    f.activeBrush().type = Brush::Raise;
    f.handler->updatePaintDisplay();
    EXPECT_EQ(shownArray(), "sculptPaintMask") << "and Raise shows it again";
}

TEST(SculptHandler, TheProductChoosesTheStrategy)
{
    Fixture f;
    const struct {
        const char* product;
        int kind;
        const char* strategy;
    } cases[] = {{"Insoles", 1, "INSOLES"}, {"SPLINT", 2, "SPLINT"}, {"AFO", 0, "STANDARD"}, {"", 0, "STANDARD"}};
    // One handler runs through the cases in order, so going from SPLINT back to STANDARD is
    // covered as well. A name without a strategy of its own, or an empty one, gives kind 0.
    for (const auto& c : cases) {
        f.handler->setProduct(c.product);
        EXPECT_EQ(f.handler->productKind(), c.kind) << c.product;
        EXPECT_EQ(f.handler->strategy()->id(), c.strategy) << c.product;
    }
}

TEST(SculptHandler, ThreeMeshChangesWithinTheDebounceStartOneIndexBuild)
{
    Fixture f;
    f.handler->activate();
    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finished->size() == 1; }, 30000));
    ASSERT_EQ(f.started->size(), 1u) << "activation indexes the surface at once";
    EXPECT_TRUE(f.handler->indexReadyFor(f.surface()));

    // Three changes of the surface within 600 ms: one build, 600 ms after the last.
    for (int i = 0; i < 3; ++i) {
        // Modified raises the time stamp without moving a point, which is enough to make the index
        // out of date.
        f.surface()->GetPoints()->Modified();
        f.testBus.bus->publish(mesh::SculptSetTargetMeshEvent{});
        // A condition that is never true turns this into a pause of 100 ms, well inside the
        // debounce. The last change comes about 200 ms after the first, so the build is due at
        // about 800 ms.
        fendral::test::waitUntil([] { return false; }, 100);
    }
    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finished->size() == 2; }, 30000));
    // Waits longer than one debounce period, so a second build left waiting by the earlier changes
    // would show up in the counts.
    fendral::test::waitUntil([] { return false; }, 900);
    EXPECT_EQ(f.started->size(), 2u);
    EXPECT_EQ(f.finished->size(), 2u);
    EXPECT_TRUE(f.handler->indexReadyFor(f.surface()));
    EXPECT_FALSE(f.handler->indexBuildInFlight());
}

TEST(SculptHandler, ABuildWhoseSurfaceChangedMeanwhileIsDropped)
{
    std::atomic<bool> release{false};
    Fixture f(buildingOnlyWhenReleased(release));
    // Called directly, so the build starts without the debounce; the held worker makes sure it is
    // still in flight at the next check.
    f.handler->rebuildIndexIfNeeded();
    ASSERT_TRUE(f.handler->indexBuildInFlight());
    ASSERT_EQ(f.started->size(), 1u);
    EXPECT_FALSE(f.started->front().message.empty());

    double p[3];
    f.surface()->GetPoint(0, p);
    p[2] += 1.0;
    f.surface()->GetPoints()->SetPoint(0, p);
    // SetPoint does not change the time stamp by itself. It is raised before the release, so the
    // build cannot finish ahead of the change.
    f.surface()->GetPoints()->Modified();
    release = true;

    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finished->size() == 1; }, 30000));
    EXPECT_FALSE(f.handler->indexBuildInFlight());
    EXPECT_FALSE(f.workspace.module.meshHandler()->hasPickLocatorFor(f.surface())) << "the stale index was dropped";
    EXPECT_FALSE(f.handler->indexReadyFor(f.surface()));
}

TEST(SculptHandler, AFailingBuildStillEndsTheBusyIndicator)
{
    SculptHandlerDeps deps;
    // The return type has to be written out: a lambda that only throws would be deduced as void
    // and would not fit buildIndex.
    deps.buildIndex = [](vtkPolyData*, vtkIdType) -> SculptSearchIndex { throw std::runtime_error("no memory"); };
    Fixture f(std::move(deps));
    f.handler->rebuildIndexIfNeeded();
    ASSERT_TRUE(fendral::test::waitUntil([&f] { return f.finished->size() == 1; }, 30000));
    EXPECT_FALSE(f.finished->front().succeeded);
    EXPECT_FALSE(f.handler->indexBuildInFlight());
    EXPECT_FALSE(f.handler->indexReadyFor(f.surface()));
}

TEST(SculptHandler, DestroyedWhileBuildingClosesTheBusyIndicatorOnce)
{
    std::atomic<bool> release{false};
    Fixture f(buildingOnlyWhenReleased(release));
    f.handler->rebuildIndexIfNeeded();
    // The worker is still held here, so the destructor cannot wait for the build. It has to
    // publish the finished event itself, which the next line checks without any waiting.
    f.handler.reset();
    EXPECT_EQ(f.finished->size(), 1u);
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    // The worker has ended by now; the pause gives a completion queued for this thread time to
    // arrive after the handler is gone.
    fendral::test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(f.finished->size(), 1u) << "the late completion does nothing";
}

// The first dab of a stroke picks through the cell locator the background build made; were it
// dated after its build, VTK would build it again inside that first ray query, on the GUI thread.
TEST(SculptSearchIndex, TheAdoptedPickLocatorAnswersItsFirstRayWithoutBeingBuiltAgain)
{
    Fixture f;
    vtkPolyData* surface = f.surface();
    const tools::SculptSearchIndex index =
        tools::buildSculptSearchIndex(tools::sculptIndexSnapshot(surface), surface->GetNumberOfPoints());
    ASSERT_TRUE(index.cellLocator);
    // Read before the adoption, so a rebuild in either the adoption or the pick would change it.
    const vtkMTimeType built = index.cellLocator->GetBuildTime();
    mesh::MeshHandler* meshes = f.workspace.module.meshHandler();
    meshes->adoptPickLocator(surface, index.cellLocator);
    ASSERT_TRUE(meshes->hasPickLocatorFor(surface));
    const auto at = f.displayOf(2.0, 3.0, 20.0);
    const mesh::MeshPickResult pick = meshes->pickPointOnMesh(f.workspace.working(), at[0], at[1], f.renderer);
    ASSERT_TRUE(pick.hit);
    // The ray passes through (2, 3, 20) and meets the sphere about 0.33 mm lower, near z = 19.67.
    // That shifts x and y by only a few thousandths of a millimetre, well within the tolerance.
    EXPECT_NEAR(pick.position[0], 2.0, 0.2);
    EXPECT_NEAR(pick.position[1], 3.0, 0.2);
    EXPECT_EQ(index.cellLocator->GetBuildTime(), built);
    EXPECT_EQ(meshes->pickLocator(), index.cellLocator.GetPointer());
}
