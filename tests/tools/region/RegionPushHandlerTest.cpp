#include "tools/region/RegionPushHandler.h"

#include "core/commands/CommandManager.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/region/RegionPushEvents.h"
#include "SculptTestMeshes.h"
#include "ui/UiEvents.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

constexpr double kSphereRadius = 20.0;

// A foreign command, to see that the push tool leaves other tools' history alone.
class OtherToolCommand : public core::ICommand {
public:
    void execute() override { }
    void undo() override { }
    std::string category() const override { return "other_tool"; }
};

// The region push handler on a sphere of radius 20 seen from +Z by a 400 x 400 view.
struct PushFixture {
    commandtest::TestBus testBus;
    commandtest::Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<commandtest::RendererScene> scene;
    std::unique_ptr<RegionPushHandler> handler;
    std::vector<double> original;

    // With a dispatcher the pushes are computed on a worker and shown when it runs.
    explicit PushFixture(core::IMainThreadDispatcher* dispatcher = nullptr)
        : workspace(sculpt_test::icosphere(kSphereRadius, 4), testBus.bus.get())
    {
        fendral::test::coreApp();
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        renderer->AddActor(workspace.working()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(0, 0, 500);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1, 2000);
        scene = std::make_unique<commandtest::RendererScene>(renderer);
        RegionPushHandlerDeps deps;
        deps.meshModule = &workspace.module;
        deps.eventBus = testBus.bus.get();
        deps.commandManager = &manager;
        deps.sceneView = scene.get();
        deps.dispatcher = dispatcher;
        vtkRenderer* target = renderer;
        deps.renderer = [target]() { return target; };
        handler = std::make_unique<RegionPushHandler>(std::move(deps));
        handler->subscribeToEvents();
        handler->activate();
        original = workspace.workingPoints();
    }

    std::array<double, 2> displayOf(double x, double y) const
    {
        const double z = std::sqrt(std::max(0.0, kSphereRadius * kSphereRadius - x * x - y * y));
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        return {display[0], display[1]};
    }
    void press(double x, double y)
    {
        const auto at = displayOf(x, y);
        testBus.bus->publish(viewport::RegionPushPressEvent{{at[0], at[1], renderer}});
    }
    void drag(double x, double y)
    {
        const auto at = displayOf(x, y);
        testBus.bus->publish(viewport::RegionPushDragEvent{{at[0], at[1], renderer}});
    }
    void release() { testBus.bus->publish(viewport::RegionPushReleaseEvent{}); }

    // Stage 1 and 2: a square loop at +-12 confirmed (left open, the confirm closes it) and a
    // line from (-4, 0) to (4, 0) inside it.
    void outlineRegionAndLine()
    {
        press(-12, -12);
        press(12, -12);
        press(12, 12);
        press(-12, 12);
        testBus.bus->publish(RegionPushConfirmRegionEvent{});
        press(-4, 0);
        press(4, 0);
        testBus.bus->publish(RegionPushConfirmLineEvent{});
    }
    void apply(double depth, double profile = 1.0) { testBus.bus->publish(RegionPushApplyEvent{depth, profile}); }

    // Distance of the working mesh's point nearest the top of the sphere from the centre.
    double topRadius() const
    {
        const vtkIdType top = closestTo(workspace.working()->polyData, {0, 0, kSphereRadius});
        const double* p = workspace.working()->polyData->GetPoint(top);
        return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
    static vtkIdType closestTo(vtkPolyData* mesh, const std::array<double, 3>& target)
    {
        vtkIdType best = 0;
        double bestDistance = 1e300;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            const double d =
                std::pow(p[0] - target[0], 2) + std::pow(p[1] - target[1], 2) + std::pow(p[2] - target[2], 2);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    }
    int commandsOfCategory(const std::string& category) const
    {
        int count = 0;
        for (const auto& command : manager.undoStack())
            count += command->category() == category ? 1 : 0;
        for (const auto& command : manager.redoStack())
            count += command->category() == category ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(RegionPushLineInsert, NewMarkersGoBeforeBetweenOrAfterTheNearestSegment)
{
    const std::vector<core::Vec3> line{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    struct Case {
        core::Vec3 point;
        int index;
    };
    for (const Case& c :
         {Case{{-3, 1, 0}, 0}, Case{{4, 2, 0}, 1}, Case{{16, -2, 0}, 2}, Case{{25, 0, 0}, 3}, Case{{10, 5, 0}, 1}}) {
        EXPECT_EQ(findLineInsertIndex(line, c.point), c.index) << c.point[0] << ", " << c.point[1];
    }
    EXPECT_EQ(findLineInsertIndex({}, {1, 1, 1}), 0);
    EXPECT_EQ(findLineInsertIndex({{0, 0, 0}}, {1, 1, 1}), 1);
    // A zero-length segment measures from its point.
    EXPECT_EQ(findLineInsertIndex({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}}, {5, 1, 0}), 2);
}

TEST(RegionPushHandler, StagesOutlineConfirmAndDrawTheLine)
{
    PushFixture f;
    f.testBus.bus->publish(RegionPushSetModeEvent{1});
    EXPECT_EQ(f.handler->mode(), 0) << "line mode waits for a confirmed region";
    f.press(-12, -12);
    f.press(12, -12);
    f.testBus.bus->publish(RegionPushConfirmRegionEvent{});
    EXPECT_FALSE(f.handler->regionConfirmed()) << "fewer than 3 markers";
    f.press(12, 12);
    f.press(-12, 12);
    ASSERT_EQ(f.handler->loopMarkers().markers.size(), 4u);
    EXPECT_EQ(f.handler->loopMarkers().getMarker(1)->shape, mesh::Marker::kSphere);
    EXPECT_EQ(f.manager.undoStack().size(), 4u);

    f.testBus.bus->publish(RegionPushConfirmRegionEvent{});
    EXPECT_TRUE(f.handler->loopClosed());
    EXPECT_EQ(f.manager.undoStack().size(), 4u) << "the confirm closes the loop without a command";
    EXPECT_TRUE(f.handler->regionConfirmed());
    EXPECT_EQ(f.handler->mode(), 1);
    EXPECT_FALSE(f.handler->regionCells().empty());
    EXPECT_EQ(f.handler->highlightActors().size(), 1u);

    f.press(-4, 0);
    f.press(4, 0);
    f.press(0, 2.0); // between the two
    ASSERT_EQ(f.handler->lineMarkers().markers.size(), 3u);
    EXPECT_EQ(f.handler->loopMarkers().markers.size(), 4u);
    const double* middle = f.handler->lineMarkers().getMarker(2)->mesh->actor->GetCenter();
    EXPECT_NEAR(middle[0], 0.0, 0.5);
    EXPECT_EQ(f.commandsOfCategory("regionpush_marker"), static_cast<int>(f.manager.undoStack().size()));
    EXPECT_EQ(f.workspace.workingPoints(), f.original) << "no point moves before an apply";
}

TEST(RegionPushHandler, AppliesStartFromTheUnpushedSurface)
{
    PushFixture f;
    f.outlineRegionAndLine();
    ASSERT_TRUE(f.handler->regionConfirmed());
    vtkPolyData* working = f.workspace.working()->polyData;
    f.apply(3.0);
    ASSERT_TRUE(f.handler->previewActive());
    EXPECT_NEAR(f.topRadius(), kSphereRadius - 3.0, 0.3);
    f.apply(5.0);
    EXPECT_NEAR(f.topRadius(), kSphereRadius - 5.0, 0.3) << "depth 5 on the unpushed surface, not 8";
    EXPECT_EQ(f.workspace.working()->polyData.Get(), working);
    // Points far from the region stay exactly where they were.
    const vtkIdType bottom = PushFixture::closestTo(working, {0, 0, -kSphereRadius});
    const std::vector<double> now = f.workspace.workingPoints();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(now[3 * bottom + k], f.original[3 * bottom + k]);
    // A pull lifts the ridge.
    f.apply(-2.0);
    EXPECT_NEAR(f.topRadius(), kSphereRadius + 2.0, 0.3);
    // Presses on the surface add nothing during the preview.
    f.press(6, 6);
    EXPECT_EQ(f.handler->lineMarkers().markers.size(), 2u);
    EXPECT_EQ(f.handler->loopMarkers().markers.size(), 4u);
    // Depth 0 shows the base unchanged, still as a preview.
    f.apply(0.0);
    EXPECT_EQ(f.workspace.workingPoints(), f.original);
    EXPECT_TRUE(f.handler->previewActive());
}

TEST(RegionPushHandler, ClearBringsBackTheExactSurfaceAndDropsOnlyItsMarkerCommands)
{
    PushFixture f;
    f.manager.executeCommand(std::make_unique<OtherToolCommand>());
    f.outlineRegionAndLine();
    f.manager.undo(); // the second line marker goes to the redo stack
    f.manager.redo();
    f.manager.executeCommand(std::make_unique<OtherToolCommand>());
    f.apply(4.0);
    ASSERT_NE(f.workspace.workingPoints(), f.original);

    f.testBus.bus->publish(RegionPushClearEvent{});
    EXPECT_EQ(f.workspace.workingPoints(), f.original);
    EXPECT_EQ(f.commandsOfCategory("regionpush_marker"), 0);
    ASSERT_EQ(f.manager.undoStack().size(), 2u);
    EXPECT_EQ(f.commandsOfCategory("other_tool"), 2);
    EXPECT_TRUE(f.handler->loopMarkers().markers.empty());
    EXPECT_TRUE(f.handler->lineMarkers().markers.empty());
    EXPECT_FALSE(f.handler->previewActive());
    EXPECT_FALSE(f.handler->loopClosed());
    EXPECT_EQ(f.handler->mode(), 0);
    EXPECT_TRUE(f.handler->highlightActors().empty());
}

TEST(RegionPushHandler, CommitRecordsOneUndoableCommand)
{
    PushFixture f;
    f.outlineRegionAndLine();
    f.apply(4.0);
    const std::vector<double> pushed = f.workspace.workingPoints();
    auto replaced = f.testBus.record<DefaultMeshSurfaceReplacedEvent>();

    f.testBus.bus->publish(RegionPushCommitEvent{});
    EXPECT_EQ(f.workspace.workingPoints(), pushed);
    ASSERT_EQ(f.manager.undoStack().size(), 1u) << "only the push stays in the history";
    EXPECT_EQ(f.commandsOfCategory("regionpush_marker"), 0);
    EXPECT_TRUE(f.handler->loopMarkers().markers.empty());
    EXPECT_FALSE(f.handler->previewActive());

    f.manager.undo();
    EXPECT_EQ(f.workspace.workingPoints(), f.original);
    f.manager.redo();
    EXPECT_EQ(f.workspace.workingPoints(), pushed);
    EXPECT_EQ(replaced->size(), 3u);

    // Commit without a preview does nothing.
    f.testBus.bus->publish(RegionPushCommitEvent{});
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
}

TEST(RegionPushHandler, RefusedCommitKeepsThePreviewForAnotherTry)
{
    PushFixture f;
    f.outlineRegionAndLine();
    f.apply(4.0);
    const std::vector<double> pushed = f.workspace.workingPoints();
    auto hints = f.testBus.record<ui::OverlayHintRequestedEvent>();
    {
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold);
        f.testBus.bus->publish(RegionPushCommitEvent{});
        EXPECT_TRUE(f.handler->previewActive());
        EXPECT_EQ(f.handler->lineMarkers().markers.size(), 2u);
        EXPECT_EQ(f.workspace.workingPoints(), pushed);
        EXPECT_EQ(hints->size(), 1u);
    }
    f.testBus.bus->publish(RegionPushCommitEvent{});
    EXPECT_FALSE(f.handler->previewActive());
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    f.manager.undo();
    EXPECT_EQ(f.workspace.workingPoints(), f.original);
}

TEST(RegionPushHandler, DraggingALineMarkerDuringThePreviewMovesTheRidge)
{
    PushFixture f;
    f.outlineRegionAndLine();
    f.apply(4.0);
    const vtkIdType left = PushFixture::closestTo(f.workspace.working()->polyData, {-4, 0, 19.6});
    const vtkIdType right = PushFixture::closestTo(f.workspace.working()->polyData, {4, 7, 18.7});
    const auto radiusOf = [&](vtkIdType id) {
        const double* p = f.workspace.working()->polyData->GetPoint(id);
        return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    };
    const double rightBefore = radiusOf(right);
    // Move the right end of the line from (4, 0) up to (4, 7).
    f.press(4, 0);
    f.drag(4, 4);
    f.drag(4, 7);
    f.release();
    EXPECT_LT(radiusOf(right), rightBefore - 0.5) << "the ridge now runs through (4, 7)";
    EXPECT_NEAR(radiusOf(left), kSphereRadius - 4.0, 0.5);
    EXPECT_EQ(f.manager.undoStack().size(), 6u) << "moves during a preview are not recorded";
}

namespace {

// Runs the dispatcher until the handler's push worker is done and its result shown.
void finishPushes(PushFixture& f, test::ManualDispatcher& dispatcher)
{
    ASSERT_TRUE(test::waitUntil(
        [&] {
            dispatcher.runAll();
            return !f.handler->pushRunning();
        },
        30000));
}

} // namespace

TEST(RegionPushHandler, SliderMovesDuringAPushLeaveOnlyTheNewestForTheNextOne)
{
    test::ManualDispatcher dispatcher;
    PushFixture f(&dispatcher);
    f.outlineRegionAndLine();
    vtkPolyData* working = f.workspace.working()->polyData;

    f.apply(1.0);
    ASSERT_TRUE(f.handler->pushRunning());
    EXPECT_EQ(f.workspace.workingPoints(), f.original) << "the worker never touches the displayed surface";
    f.apply(2.0);
    f.apply(4.0, 1.5);
    f.apply(5.0);
    // The first push is shown, then exactly one more with the newest depth is computed.
    // Only what is posted now: the newest push may finish and post its result while the
    // first is being shown, and that result is the next step's.
    ASSERT_TRUE(test::waitUntil([&] { return dispatcher.hasTasks(); }, 30000));
    dispatcher.runPending();
    EXPECT_NEAR(f.topRadius(), kSphereRadius - 1.0, 0.3);
    EXPECT_TRUE(f.handler->pushRunning()) << "the newest request starts when the first is shown";
    ASSERT_TRUE(test::waitUntil([&] { return dispatcher.hasTasks(); }, 30000));
    dispatcher.runAll();
    EXPECT_FALSE(f.handler->pushRunning());
    EXPECT_FALSE(dispatcher.hasTasks()) << "no push for the values in between";
    EXPECT_NEAR(f.topRadius(), kSphereRadius - 5.0, 0.3);
    EXPECT_EQ(f.workspace.working()->polyData.Get(), working);
}

TEST(RegionPushHandler, ACommitDuringAPushKeepsTheNewestAndAClearDropsIt)
{
    test::ManualDispatcher dispatcher;
    {
        PushFixture f(&dispatcher);
        f.outlineRegionAndLine();
        f.apply(1.0);
        f.apply(3.0);
        const std::size_t markerCommands = f.manager.undoStack().size();
        f.testBus.bus->publish(RegionPushCommitEvent{});
        EXPECT_TRUE(f.handler->previewActive()) << "nothing is recorded before the newest push is shown";
        finishPushes(f, dispatcher);
        EXPECT_FALSE(f.handler->previewActive());
        EXPECT_NEAR(f.topRadius(), kSphereRadius - 3.0, 0.3);
        ASSERT_TRUE(f.manager.canUndo());
        EXPECT_LE(f.manager.undoStack().size(), markerCommands);
        f.manager.undo();
        EXPECT_EQ(f.workspace.workingPoints(), f.original);
    }
    {
        PushFixture f(&dispatcher);
        f.outlineRegionAndLine();
        f.apply(4.0);
        f.testBus.bus->publish(RegionPushClearEvent{});
        finishPushes(f, dispatcher);
        EXPECT_EQ(f.workspace.workingPoints(), f.original) << "the cleared push is not shown";
        EXPECT_FALSE(f.handler->previewActive());
    }
    {
        // A handler destroyed while its push runs waits for it; the late result is dropped.
        auto f = std::make_unique<PushFixture>(&dispatcher);
        f->outlineRegionAndLine();
        f->apply(4.0);
        f.reset();
        dispatcher.runAll();
    }
}
