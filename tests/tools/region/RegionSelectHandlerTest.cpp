#include "tools/region/RegionSelectHandler.h"

#include "core/commands/CommandManager.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/region/RegionLoopCommands.h"
#include "tools/region/RegionSelectEvents.h"
#include "SculptTestMeshes.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::region;

using commandtest::RendererScene;
using commandtest::TestBus;
using commandtest::Workspace;

namespace {

constexpr double kRadius = 20.0;

// Remembers what the handler gave it.
class RecordingStrategy : public IRegionDeformationStrategy {
public:
    explicit RecordingStrategy(std::shared_ptr<std::vector<std::vector<vtkIdType>>> calls)
        : calls_(std::move(calls))
    { }
    void apply(vtkPolyData*, const std::vector<vtkIdType>& cells) override { calls_->push_back(cells); }
    const char* name() const override { return "recording"; }

private:
    std::shared_ptr<std::vector<std::vector<vtkIdType>>> calls_;
};

// The region select handler on a sphere of radius 20 seen from +Z by a 400 x 400 view.
struct Fixture {
    TestBus testBus;
    Workspace workspace;
    core::CommandManager manager{testBus.bus.get()};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<RendererScene> scene;
    std::unique_ptr<RegionSelectHandler> handler;
    std::shared_ptr<std::vector<std::vector<vtkIdType>>> strategyCalls =
        std::make_shared<std::vector<std::vector<vtkIdType>>>();

    Fixture()
        : workspace(sculpt_test::icosphere(kRadius, 4), testBus.bus.get())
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
        scene = std::make_unique<RendererScene>(renderer);
        RegionSelectHandlerDeps deps;
        deps.meshModule = &workspace.module;
        deps.eventBus = testBus.bus.get();
        deps.commandManager = &manager;
        deps.sceneView = scene.get();
        vtkRenderer* target = renderer;
        deps.renderer = [target]() { return target; };
        handler = std::make_unique<RegionSelectHandler>(std::move(deps));
        handler->setStrategy(std::make_unique<RecordingStrategy>(strategyCalls));
        handler->subscribeToEvents();
        handler->activate();
    }

    // Display position of the sphere's front point above (x, y).
    std::array<double, 2> displayOf(double x, double y) const
    {
        const double z = std::sqrt(std::max(0.0, kRadius * kRadius - x * x - y * y));
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        return {display[0], display[1]};
    }

    void press(double x, double y)
    {
        const auto at = displayOf(x, y);
        testBus.bus->publish(viewport::RegionSelectPressEvent{{at[0], at[1], renderer}});
    }
    void hover(double x, double y)
    {
        const auto at = displayOf(x, y);
        testBus.bus->publish(viewport::RegionSelectHoverEvent{{at[0], at[1], renderer}});
    }
    void drag(double x, double y)
    {
        const auto at = displayOf(x, y);
        testBus.bus->publish(viewport::RegionSelectDragEvent{{at[0], at[1], renderer}});
    }
    void release() { testBus.bus->publish(viewport::RegionSelectReleaseEvent{}); }

    // A square loop of markers at +-s (s about 8), pressed counter-clockwise, and a press
    // beside the first marker's 6 mm cube that closes it.
    void drawClosedSquare(double s)
    {
        press(-s, -s);
        press(s, -s);
        press(s, s);
        press(-s, s);
        press(-s, -s + 4.5);
    }

    vtkActor* markerActor(std::int32_t id) const
    {
        const mesh::Marker* marker = handler->markers().getMarker(id);
        return marker && marker->mesh ? marker->mesh->actor.GetPointer() : nullptr;
    }
};

// Another tool's command, which a clear must leave in the history.
class ForeignCommand : public core::ICommand {
public:
    void execute() override { }
    void undo() override { }
    std::string category() const override { return "other_tool"; }
};

double distance(const core::Vec3& a, const core::Vec3& b)
{
    return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

} // namespace

TEST(RegionSelectHandler, PressesOnTheSurfaceBuildALoopOfCubeMarkersThatClosesNearTheFirst)
{
    Fixture f;
    f.press(-8, -8);
    f.press(8, -8);
    ASSERT_EQ(f.handler->markers().markers.size(), 2u);
    f.press(-4.5, -8); // two markers: appends even right beside the first
    EXPECT_EQ(f.handler->markers().markers.size(), 3u);
    f.manager.undo();
    f.press(8, 8);
    f.press(-8, 8);
    ASSERT_EQ(f.handler->markers().markers.size(), 4u);
    const std::vector<core::Vec3> centres = f.handler->markerCentres();
    EXPECT_LT(distance(centres[0], {-8, -8, std::sqrt(400.0 - 128.0)}), 0.05) << "markers sit on the surface";
    EXPECT_EQ(f.handler->markers().getMarker(1)->shape, mesh::Marker::kCube);
    EXPECT_NEAR(f.handler->markers().getMarker(1)->radius, 3.0, 1e-12);

    // The first marker's spacing d is 16: the hint shows within 14.4, a press closes within 9.6.
    f.hover(-8, 4);
    EXPECT_TRUE(f.handler->visual().closingHintShown());
    f.hover(-8, 6.5);
    EXPECT_FALSE(f.handler->visual().closingHintShown());
    f.press(-8, 4);
    EXPECT_FALSE(f.handler->loopClosed()) << "beyond 0.6 d the press appends";
    EXPECT_EQ(f.handler->markers().markers.size(), 5u);
    f.manager.undo();
    f.press(-8, -3.5);
    EXPECT_TRUE(f.handler->loopClosed());
    EXPECT_EQ(f.handler->markers().markers.size(), 4u) << "the closing press adds no marker";
    f.hover(-8, -3.5);
    EXPECT_FALSE(f.handler->visual().closingHintShown()) << "never on a closed loop";
    EXPECT_TRUE(f.handler->visual().curveActor()->GetVisibility());

    // Undo of the close reopens it: hovering near the first shows the hint again.
    f.manager.undo();
    EXPECT_FALSE(f.handler->loopClosed());
    f.hover(-8, 4);
    EXPECT_TRUE(f.handler->visual().closingHintShown());
    f.manager.redo();
    EXPECT_TRUE(f.handler->loopClosed());

    // Closed: a press nearest the closing segment (left side) takes the highest id.
    f.press(-9, 0.0);
    ASSERT_EQ(f.handler->markers().markers.size(), 5u);
    EXPECT_LT(f.handler->markerCentres().back()[0], -8.5);
    for (const auto& command : f.manager.undoStack())
        EXPECT_EQ(command->category(), "regionselect_marker");
}

// The page says "click the first point again": a press right on the first marker's cube closes
// the open loop (it used to start a drag of that marker); a press on another marker still
// drags it, and with fewer than three markers the first is dragged too.
TEST(RegionSelectHandler, APressOnTheFirstMarkerItselfClosesTheLoop)
{
    Fixture f;
    f.press(-8, -8);
    f.press(8, -8);
    f.press(-8, -8);
    EXPECT_FALSE(f.handler->loopClosed()) << "two markers make no loop";
    f.release();
    f.press(8, 8);
    f.press(-8, 8);
    ASSERT_EQ(f.handler->markers().markers.size(), 4u);
    f.press(8, 8);
    EXPECT_FALSE(f.handler->loopClosed()) << "a press on a later marker drags it";
    EXPECT_GE(f.handler->draggedId(), 1);
    f.release();
    f.press(-8, -8);
    EXPECT_TRUE(f.handler->loopClosed());
    EXPECT_EQ(f.handler->markers().markers.size(), 4u) << "the closing press adds no marker";
    f.manager.undo();
    EXPECT_FALSE(f.handler->loopClosed()) << "the close is one undo step";
}

TEST(RegionSelectHandler, ConfirmHighlightsTheCellsInsideTheLoopOnceAndChangesNoPoint)
{
    Fixture f;
    const std::vector<double> before = f.workspace.workingPoints();
    f.drawClosedSquare(8.0);
    ASSERT_TRUE(f.handler->loopClosed());
    f.testBus.bus->publish(RegionSelectConfirmRequestedEvent{});
    const std::vector<vtkIdType> cells = f.handler->selectedCells();
    ASSERT_FALSE(cells.empty());
    vtkPolyData* surface = f.workspace.working()->polyData;
    // Every selected cell lies on the front cap within the square (plus one edge of slack).
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell : cells) {
        surface->GetCellPoints(cell, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = surface->GetPoint(ids->GetId(k));
            EXPECT_GT(p[2], 0.0);
            EXPECT_LT(std::abs(p[0]), 8.0 + 2.5);
            EXPECT_LT(std::abs(p[1]), 8.0 + 2.5);
        }
    }
    EXPECT_EQ(f.handler->highlightActors().size(), 1u);
    ASSERT_EQ(f.strategyCalls->size(), 1u);
    EXPECT_EQ(f.strategyCalls->front(), cells);

    f.testBus.bus->publish(RegionSelectConfirmRequestedEvent{});
    EXPECT_EQ(f.handler->highlightActors().size(), 1u) << "a second confirm replaces the highlight";
    EXPECT_EQ(f.handler->selectedCells(), cells);
    EXPECT_TRUE(f.renderer->HasViewProp(f.handler->highlightActors().front()));
    EXPECT_EQ(f.workspace.workingPoints(), before) << "selecting a region moves no point";

    // Deactivate and activate keep the loop and the highlight.
    f.handler->deactivate();
    f.handler->activate();
    EXPECT_TRUE(f.handler->loopClosed());
    EXPECT_EQ(f.handler->highlightActors().size(), 1u);
}

TEST(RegionSelectHandler, ConfirmWithoutAClosedLoopOfThreeDoesNothing)
{
    Fixture f;
    f.press(-6, -6);
    f.press(6, -6);
    f.press(6, 6);
    f.handler->confirmRegion();
    EXPECT_TRUE(f.handler->highlightActors().empty());
    EXPECT_TRUE(f.strategyCalls->empty());
}

TEST(RegionSelectHandler, ADragMovesAMarkerAlongTheSurfaceAsOneUndoStep)
{
    Fixture f;
    f.drawClosedSquare(8.0);
    const std::size_t entries = f.manager.undoStack().size();
    const core::Vec3 start = f.handler->markerCentres()[1];
    vtkActor* second = f.markerActor(2);
    double colour[3];
    second->GetProperty()->GetColor(colour);

    // A press on a marker starts a drag, paints it orange and adds nothing.
    f.press(8, -8);
    EXPECT_EQ(f.handler->draggedId(), 2);
    EXPECT_EQ(f.handler->markers().markers.size(), 4u);
    EXPECT_DOUBLE_EQ(second->GetProperty()->GetColor()[1], 0.55);
    f.release();
    EXPECT_EQ(f.manager.undoStack().size(), entries) << "a release without movement records nothing";
    EXPECT_DOUBLE_EQ(second->GetProperty()->GetColor()[1], colour[1]) << "its colour comes back";

    f.press(8, -8);
    f.drag(10, -4);
    f.drag(11, -2);
    f.release();
    ASSERT_EQ(f.manager.undoStack().size(), entries + 1);
    const core::Vec3 moved = f.handler->markerCentres()[1];
    EXPECT_LT(distance(moved, {11, -2, std::sqrt(400.0 - 125.0)}), 0.1) << "the marker follows the surface";
    f.manager.undo();
    EXPECT_LT(distance(f.handler->markerCentres()[1], start), 1e-9) << "undo puts it back exactly";
    f.manager.redo();
    EXPECT_LT(distance(f.handler->markerCentres()[1], moved), 1e-9);

    // A drag off the surface leaves the marker where it is and records nothing.
    f.press(11, -2);
    const std::size_t afterRedo = f.manager.undoStack().size();
    f.testBus.bus->publish(viewport::RegionSelectDragEvent{{5.0, 5.0, f.renderer}});
    f.release();
    EXPECT_EQ(f.manager.undoStack().size(), afterRedo);
    EXPECT_LT(distance(f.handler->markerCentres()[1], moved), 1e-9);
}

// Clear used to leave the loop's commands in the history, where an undo acted on markers
// that were gone; it takes them out now and leaves other tools' commands alone.
TEST(RegionSelectHandler, ClearEmptiesEverythingAndTakesOnlyTheLoopCommandsOutOfTheHistory)
{
    Fixture f;
    f.manager.executeCommand(std::make_unique<ForeignCommand>());
    f.drawClosedSquare(8.0);
    f.handler->confirmRegion();
    vtkActor* first = f.markerActor(1);
    ASSERT_EQ(f.manager.undoStack().size(), 6u);
    f.testBus.bus->publish(RegionSelectClearRequestedEvent{});
    EXPECT_TRUE(f.handler->markers().markers.empty());
    EXPECT_FALSE(f.handler->loopClosed());
    EXPECT_TRUE(f.handler->highlightActors().empty());
    EXPECT_FALSE(f.renderer->HasViewProp(first));
    EXPECT_FALSE(f.renderer->HasViewProp(f.handler->visual().curveActor()));
    ASSERT_EQ(f.manager.undoStack().size(), 1u);
    EXPECT_EQ(f.manager.undoStack().back()->category(), "other_tool");

    // Activation brings the curve back; presses start a new loop.
    f.handler->activate();
    EXPECT_TRUE(f.renderer->HasViewProp(f.handler->visual().curveActor()));
    f.press(0, 0);
    EXPECT_EQ(f.handler->markers().markers.size(), 1u);

    // Teardown clears as well.
    f.testBus.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_TRUE(f.handler->markers().markers.empty());
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
}

// The selection product's step: each closed loop is added to the selected regions and the
// loop starts afresh; the regions come out as a surface of their own and go with a new scan.
TEST(RegionSelectHandler, AddedRegionsGatherIntoOneSelectionThatANewScanDrops)
{
    Fixture f;
    std::vector<RegionSelectionChangedEvent> told;
    f.testBus.bus->subscribe<RegionSelectionChangedEvent>(
        [&told](RegionSelectionChangedEvent& e) { told.push_back(e); });
    // A square of half side s around (cx, 0), counter-clockwise, closed beside its first marker.
    const auto square = [&f](double cx, double s) {
        f.press(cx - s, -s);
        f.press(cx + s, -s);
        f.press(cx + s, s);
        f.press(cx - s, s);
        f.press(cx - s, -s + 4.5);
    };
    f.press(-6, -6);
    f.press(6, -6);
    f.press(6, 6);
    f.testBus.bus->publish(RegionSelectAddRequestedEvent{});
    EXPECT_TRUE(told.empty()) << "an open loop adds nothing";

    EXPECT_EQ(f.handler->markers().markers.size(), 3u);
    f.testBus.bus->publish(RegionSelectClearRequestedEvent{});
    square(-8.0, 4.0);
    ASSERT_TRUE(f.handler->loopClosed());
    f.testBus.bus->publish(RegionSelectAddRequestedEvent{});
    EXPECT_TRUE(f.handler->markers().markers.empty()) << "the loop is spent";
    EXPECT_FALSE(f.handler->loopClosed());
    EXPECT_TRUE(f.manager.undoStack().empty()) << "and its commands with it";
    const std::vector<vtkIdType> left = f.handler->selectionCells();
    ASSERT_FALSE(left.empty());
    square(8.0, 4.0);
    ASSERT_TRUE(f.handler->loopClosed()) << "a new loop is drawn on the same surface";
    f.testBus.bus->publish(RegionSelectAddRequestedEvent{});

    vtkPolyData* scan = f.workspace.working()->polyData;
    const std::vector<vtkIdType> both = f.handler->selectionCells();
    EXPECT_EQ(f.handler->selectionRegions(), 2);
    EXPECT_TRUE(std::is_sorted(both.begin(), both.end()));
    EXPECT_EQ(std::adjacent_find(both.begin(), both.end()), both.end()) << "each cell once";
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back().regions, 2);
    EXPECT_EQ(told.back().cells, both.size());
    EXPECT_EQ(f.handler->highlightActors().size(), 1u) << "one highlight shows both";
    // Every cell lies in one of the squares (one edge of slack) and each square has some.
    int inLeft = 0;
    int inRight = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell : both) {
        scan->GetCellPoints(cell, ids);
        double c[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            for (int a = 0; a < 3; ++a)
                c[a] += scan->GetPoint(ids->GetId(k))[a] / ids->GetNumberOfIds();
        ASSERT_GT(c[2], 0.0);
        ASSERT_LT(std::abs(c[1]), 4.0 + 2.0);
        if (std::abs(c[0] + 8.0) < 4.0 + 2.0)
            ++inLeft;
        else if (std::abs(c[0] - 8.0) < 4.0 + 2.0)
            ++inRight;
        else
            ADD_FAILURE() << "cell " << cell << " lies in neither square";
    }
    EXPECT_EQ(inLeft, static_cast<int>(left.size()));
    EXPECT_GT(inRight, 0);

    vtkSmartPointer<vtkPolyData> out = f.handler->selectionSurface();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetNumberOfCells(), static_cast<vtkIdType>(both.size()));
    double b[6];
    out->GetBounds(b);
    EXPECT_GT(b[0], -8.0 - 4.0 - 2.0);
    EXPECT_LT(b[1], 8.0 + 4.0 + 2.0);

    // A new scan: nothing of the first one's regions is left to show or export.
    f.testBus.bus->publish(mesh::DefaultMeshLoadedEvent{});
    EXPECT_TRUE(f.handler->selectionCells().empty());
    EXPECT_EQ(f.handler->selectionRegions(), 0);
    EXPECT_FALSE(f.handler->selectionSurface());
    EXPECT_TRUE(f.handler->highlightActors().empty());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told.back().regions, 0);
}

TEST(RegionSelectHandler, WhileTheHistoryIsHeldPressesChangeNothing)
{
    Fixture f;
    f.press(-6, -6);
    auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
    ASSERT_TRUE(hold.isHeld());
    f.press(6, -6);
    EXPECT_EQ(f.handler->markers().markers.size(), 1u);
    EXPECT_EQ(f.manager.undoStack().size(), 1u);
}

TEST(RegionLoopCommands, InsertingInTheMiddleRenumbersAndUndoRestoresIdsAndPlaces)
{
    mesh::MarkerHandler markers;
    commandtest::FakeSceneView scene;
    RegionLoopVisual visual;
    core::CommandManager manager;
    for (int i = 0; i < 3; ++i) {
        manager.executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &markers, &scene, &visual, i, core::Vec3{10.0 * i, 0, 0}, 3.0, "defeature_marker"));
    }
    manager.executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
        &markers, &scene, &visual, 1, core::Vec3{5, 1, 0}, 1.5, "defeature_marker"));
    ASSERT_EQ(markers.markers.size(), 4u);
    EXPECT_DOUBLE_EQ(markers.getMarker(2)->position[0], 5.0) << "the new marker took id 2";
    EXPECT_DOUBLE_EQ(markers.getMarker(3)->position[0], 10.0) << "the later ones moved up";
    EXPECT_DOUBLE_EQ(markers.getMarker(4)->position[0], 20.0);
    EXPECT_EQ(manager.undoStack().back()->name(), "RegionSelectInsertMarkerCommand");
    EXPECT_EQ(manager.undoStack().back()->category(), "defeature_marker");
    EXPECT_TRUE(visual.curveActor()->GetVisibility());
    EXPECT_TRUE(scene.hasProp(visual.curveActor()));

    manager.undo();
    ASSERT_EQ(markers.markers.size(), 3u);
    EXPECT_DOUBLE_EQ(markers.getMarker(2)->position[0], 10.0);
    EXPECT_DOUBLE_EQ(markers.getMarker(3)->position[0], 20.0);
    manager.redo();
    EXPECT_DOUBLE_EQ(markers.getMarker(2)->position[0], 5.0) << "redo inserts at the same place again";

    bool closed = false;
    manager.executeCommand(
        std::make_unique<RegionSelectCloseLoopCommand>(&closed, &markers, &scene, &visual, "regionpush_marker"));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(visual.closed());
    manager.undo();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(visual.closed());
}
