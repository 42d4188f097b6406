/*
 * Exercises brush editing, background sculpting and the alignment tool through
 * MeshEditingController's slots, on a sphere of radius 20. The fixture wires one event bus, mesh
 * module, command history, tool container and tool manager into the controller, and the tests read
 * results back from the stored surface and the undo stack. A sculpt change runs as a background
 * job that keeps the history busy, so tests wait for it before looking at the surface. The derived
 * fixture rebuilds the container with the head tools added and records hints and finished
 * alignments.
 */
#include "app/controllers/MeshEditingController.h"

#include "app/events/SculptEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/sculpt/Brush.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/commands/ApplySculptedPolyDataCommand.h"
#include "support/TestEnvironment.h"
#include "tools/head/AlignmentHandler.h"
#include "tools/head/HeadToolRecipes.h"
#include "tools/sculpt/SculptHandler.h"
#include "tools/sculpt/SculptStepRecipes.h"
#include "ui/UiEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

vtkSmartPointer<vtkPolyData> sphere()
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(20.0);
    source->SetThetaResolution(48);
    source->SetPhiResolution(48);
    source->Update();
    // The copy is independent of the source filter, which goes away when this function returns.
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(source->GetOutput());
    return surface;
}

// Flattens the points to x, y, z triples, so two states of a surface can be compared exactly with
// ==.
std::vector<double> coordinatesOf(vtkPolyData* polyData)
{
    std::vector<double> values;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        // This overload of GetPoint returns a pointer to storage that a later call may overwrite,
        // so the values are copied before the next point is read.
        const double* p = polyData->GetPoint(i);
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// One workspace with a sphere as its working mesh, its sculpt handler and the controller.
struct Fixture {
    // Members are destroyed in reverse order: the controller goes first and the bus, whose address
    // most of the others were given, goes last.
    core::EventBus bus;
    mesh::MeshModule meshModule{&bus};
    core::CommandManager commands{&bus};
    std::unique_ptr<viewport::VtkWidget> view;
    workspace::GlobalContext context;
    std::unique_ptr<workspace::ToolContainer> container;
    std::unique_ptr<workspace::ToolManager> toolManager;
    MeshEditingController controller;

    Fixture()
    {
        // A Qt widget needs the application object to exist, which is why the view is created in
        // this body and not as a member initializer.
        fendral::test::guiApp(true);
        view = std::make_unique<viewport::VtkWidget>(nullptr, &bus, false);
        meshModule.meshHandler()->setMesh("default", mesh::Mesh(sphere()));
        context.eventBus = &bus;
        context.meshModule = &meshModule;
        context.commandManager = &commands;
        context.vtkWidget = view.get();
        workspace::ProductFlags flags;
        flags.generic = true;
        container = std::make_unique<workspace::ToolContainer>(&bus, &context, flags, tools::sculptStepRecipes());
        container->registerAllEvents();
        toolManager = std::make_unique<workspace::ToolManager>(container.get(), &bus);
        ControllerDeps deps;
        deps.bus = &bus;
        deps.meshModule = &meshModule;
        deps.vtkWidget = view.get();
        deps.sceneView = view->sceneView();
        deps.toolContainer = container.get();
        deps.commandManager = &commands;
        deps.toolManager = toolManager.get();
        controller.rebind(deps);
    }

    // Runs even when a failed ASSERT leaves a test in the middle of a job. The controller is
    // stopped first, then the pool is drained, so no worker still runs while the members it may
    // use are destroyed.
    ~Fixture()
    {
        controller.stopBackgroundWork();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Dereferences without a check, so the container must have been built with the sculpt recipes.
    tools::SculptHandler& handler() { return *container->getTool<tools::SculptHandler>(core::ToolSculpt); }
    vtkPolyData* surface() { return meshModule.meshHandler()->getMesh("default")->polyData; }

    // Marks the cap of the sphere above z = 16 as brush 0's one region.
    void markCap()
    {
        geometry::sculpt::Brush::Region cap;
        // The sphere reaches up to z = 20, so the strict limit of 16 selects the points around the
        // upper pole.
        for (vtkIdType i = 0; i < surface()->GetNumberOfPoints(); ++i) {
            if (surface()->GetPoint(i)[2] > 16.0)
                cap.ids.push_back(i);
        }
        // Set by hand to a point on the axis between the rim of the cap and the pole, not computed
        // from the collected points.
        cap.centroid = {0.0, 0.0, 19.0};
        // Assigning replaces whatever regions the brush had, so the cap is the only painted area.
        handler().brushAt(0)->regions = {cap};
    }

    // Gives false if the job is still running after 60 seconds, so callers assert on it before
    // reading the surface.
    bool waitForApply()
    {
        return fendral::test::waitUntil([this] { return !controller.applyRunning(); }, 60000);
    }

    int sculptEntries() const
    {
        int count = 0;
        // The cast picks out sculpt entries by their type; other commands on the stack add
        // nothing.
        for (const auto& command : commands.undoStack())
            count += dynamic_cast<mesh::ApplySculptedPolyDataCommand*>(command.get()) ? 1 : 0;
        return count;
    }
};

} // namespace

TEST(MeshEditingController, BrushesAreAddedInPaletteColoursAndRemovedKeepingTheSelectionValid)
{
    Fixture f;
    // A new handler starts with a single brush, and the request to remove it is refused.
    f.controller.onRemoveBrushRequested(0);
    ASSERT_EQ(f.handler().brushes().size(), 1u) << "the last brush stays";

    f.controller.onAddBrushRequested();
    f.controller.onAddBrushRequested();
    ASSERT_EQ(f.handler().brushes().size(), 3u);
    const geometry::sculpt::Brush& third = *f.handler().brushes()[2];
    // The index follows the position in the list, and the third palette colour is pure blue.
    EXPECT_EQ(third.index, 2);
    EXPECT_EQ(std::vector<int>({third.r, third.g, third.b}), std::vector<int>({0, 0, 255}));
    EXPECT_EQ(f.handler().activeBrush, 0) << "adding does not change the active brush";

    f.controller.onActiveBrushChanged(2);
    f.controller.onRemoveBrushRequested(0);
    EXPECT_EQ(f.handler().brushes().size(), 2u);
    EXPECT_EQ(f.handler().activeBrush, 1) << "index 2 of three, clamped into the two left";

    f.controller.onActiveBrushChanged(7);
    EXPECT_EQ(f.handler().activeBrush, 1) << "an index beyond the list is clamped";
}

TEST(MeshEditingController, SlotArgumentsAreClampedAndNonFiniteOnesIgnored)
{
    Fixture f;
    geometry::sculpt::Brush& brush = *f.handler().brushAt(0);
    // Each value is brought into range separately: x1 from 0.995 to 0.99 and k from 10 to 5, while
    // x2, given as 0.5 and so below x1, ends up above it at 1.0.
    f.controller.onParametricFalloffChanged(0, 0.995, 0.5, 10.0);
    EXPECT_DOUBLE_EQ(brush.x1, 0.99);
    EXPECT_DOUBLE_EQ(brush.x2, 1.0);
    EXPECT_DOUBLE_EQ(brush.k, 5.0);
    f.controller.onParametricFalloffChanged(0, std::nan(""), 0.5, 1.0);
    EXPECT_DOUBLE_EQ(brush.x1, 0.99) << "a NaN drops the whole change";

    f.controller.onSculptStrengthChanged(0, 50.0);
    EXPECT_DOUBLE_EQ(brush.strength, 20.0) << "beyond the page's range the surface folds";
    f.controller.onSculptStrengthChanged(0, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(brush.strength, 20.0);
    // There is no brush 5, so the size of 30 is dropped and not passed on to brush 0.
    f.controller.onSculptSizeChanged(5, 30);
    EXPECT_EQ(brush.size, 10.0f) << "an index out of range changes nothing";
    EXPECT_EQ(f.commands.undoStack().size(), 0u) << "a brush without regions applies nothing";
}

TEST(MeshEditingController, AStrengthChangeReshapesThePaintedAreaAsOneEntryThatItThenReplaces)
{
    Fixture f;
    f.markCap();
    const auto before = coordinatesOf(f.surface());
    // Element 5 of the bounds is the largest z, here the top of the cap.
    const double topBefore = f.surface()->GetBounds()[5];

    f.controller.onSculptStrengthChanged(0, 2.0);
    // Read straight after the call, while the job it started is still pending.
    EXPECT_TRUE(f.controller.applyRunning());
    EXPECT_TRUE(f.commands.isBusy()) << "the history is held while the job runs";
    ASSERT_TRUE(f.waitForApply());
    EXPECT_FALSE(f.commands.isBusy());
    ASSERT_EQ(f.sculptEntries(), 1);
    const double raisedBy = f.surface()->GetBounds()[5] - topBefore;
    EXPECT_NEAR(raisedBy, 2.0, 0.7) << "the cap rises by about the strength";
    EXPECT_TRUE(f.controller.lastApplyValid());

    // The second strength starts again from the unsculpted surface. Stacked on the first result,
    // the rise would be about 2 + 4 = 6, well outside the 4 ± 1.2 accepted below.
    f.controller.onSculptStrengthChanged(0, 4.0);
    ASSERT_TRUE(f.waitForApply());
    EXPECT_EQ(f.sculptEntries(), 1) << "the new strength replaces the result, it does not stack";
    EXPECT_NEAR(f.surface()->GetBounds()[5] - topBefore, 4.0, 1.2);

    // A single undo reaches the original surface because both strength changes share one entry.
    ASSERT_TRUE(f.commands.undo());
    EXPECT_EQ(coordinatesOf(f.surface()), before) << "undo restores every point exactly";
    EXPECT_FALSE(f.controller.lastApplyValid());
}

TEST(MeshEditingController, ActivatingTheSculptToolMakesItTheActiveTool)
{
    Fixture f;
    f.controller.onSculptToolActivateRequested();
    EXPECT_EQ(f.toolManager->activeTool(), core::ToolSculpt);
    EXPECT_TRUE(f.handler().isActive());
    EXPECT_EQ(f.handler().targetMesh(), f.meshModule.meshHandler()->getMesh("default"));
    // The ring tool's deactivate slot switches off the sculpt tool too.
    f.controller.onRingToolDeactivateRequested();
    EXPECT_FALSE(f.handler().isActive());
}

TEST(MeshEditingController, AWorkspaceTeardownDuringAnApplyGivesTheHistoryBack)
{
    Fixture f;
    f.markCap();
    const auto before = coordinatesOf(f.surface());
    f.controller.onSculptStrengthChanged(0, 2.0);
    // These three checks make sure there is something to release; without them the expectations
    // after the reset could pass with no job started.
    ASSERT_TRUE(f.controller.applyRunning());
    ASSERT_TRUE(f.controller.holdsQueue());
    ASSERT_TRUE(f.handler().busy());

    // Everything is given back before this call returns: the checks below follow it with no wait
    // in between.
    f.controller.resetApplyState();

    EXPECT_FALSE(f.controller.applyRunning());
    EXPECT_FALSE(f.controller.holdsQueue());
    EXPECT_FALSE(f.commands.isBusy());
    EXPECT_FALSE(f.handler().busy());
    // Waits the full 200 ms so that a late result of the dropped job has a chance to arrive and be
    // noticed.
    fendral::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(coordinatesOf(f.surface()), before) << "the dropped job's result is never applied";
    EXPECT_EQ(f.sculptEntries(), 0);
}

namespace {

// The workspace of the fixture with the alignment tool as well.
struct AlignFixture : Fixture {
    // Shared with the subscriber, whose lambda holds its own reference, so the list lives as long
    // as that subscription does.
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints =
        std::make_shared<std::vector<ui::OverlayHintRequestedEvent>>();
    int applyFinished = 0;

    AlignFixture()
    {
        std::vector<workspace::ToolRecipe> recipes = tools::sculptStepRecipes();
        for (workspace::ToolRecipe& recipe : tools::headanalysis::headToolRecipes())
            recipes.push_back(std::move(recipe));
        // The old manager was built on the old container's address, so it has to go before the
        // container is replaced.
        toolManager.reset();
        workspace::ProductFlags flags;
        flags.generic = true;
        container = std::make_unique<workspace::ToolContainer>(&bus, &context, flags, recipes);
        toolManager = std::make_unique<workspace::ToolManager>(container.get(), &bus);
        // Starts from what the base fixture bound and swaps just the two rebuilt objects. Until
        // the rebind, the controller still holds the old pointers and must not be used.
        ControllerDeps deps = controller.deps();
        deps.toolContainer = container.get();
        deps.toolManager = toolManager.get();
        controller.rebind(deps);
        auto seen = hints;
        bus.subscribe<ui::OverlayHintRequestedEvent>([seen](ui::OverlayHintRequestedEvent& e) { seen->push_back(e); },
                                                     core::SubscriptionLifetime::Application);
        bus.subscribe<AlignApplyFinishedEvent>([this](AlignApplyFinishedEvent&) { ++applyFinished; },
                                               core::SubscriptionLifetime::Application);
    }

    tools::headanalysis::AlignmentHandler& aligner()
    {
        return *container->getTool<tools::headanalysis::AlignmentHandler>(core::ToolAlignment);
    }
};

} // namespace

TEST(MeshEditingController, AlignmentActivatesOneToolShowsItsRingsAndApplyClosesIt)
{
    AlignFixture f;
    ASSERT_NE(f.container->getTool<tools::headanalysis::AlignmentHandler>(core::ToolAlignment), nullptr);
    // Sculpting is switched on first, so that the later check that its handler is inactive proves
    // a real change of tool.
    f.controller.onSculptToolActivateRequested();
    f.controller.onAlignToolActivateRequested();
    EXPECT_EQ(f.toolManager->activeTool(), core::ToolAlignment);
    EXPECT_TRUE(f.aligner().isActive());
    EXPECT_FALSE(f.handler().isActive()) << "one active tool at a time";
    EXPECT_TRUE(f.aligner().ringsShown());
    EXPECT_EQ(f.aligner().targetActor(), f.meshModule.meshHandler()->getMesh("default")->actor.GetPointer());

    // Flip swaps the ends: a half turn about x through the middle, so z runs the other way
    // and x stays; it is one undo step.
    const std::vector<double> before = coordinatesOf(f.surface());
    const std::size_t historyBefore = f.commands.undoStack().size();
    f.controller.onAlignFlipRequested();
    const std::vector<double> flipped = coordinatesOf(f.surface());
    double bounds[6];
    f.surface()->GetBounds(bounds);
    // The bounds are read after the flip, yet give the same middle as before it, since a half turn
    // about the centre of the box maps the box onto itself. With cz = 0, a point at z = 16 must
    // land at -16.
    const double cy = (bounds[2] + bounds[3]) / 2, cz = (bounds[4] + bounds[5]) / 2;
    for (std::size_t i = 0; i < before.size(); i += 3) {
        EXPECT_NEAR(flipped[i], before[i], 1e-6);
        EXPECT_NEAR(flipped[i + 1], 2 * cy - before[i + 1], 1e-6);
        EXPECT_NEAR(flipped[i + 2], 2 * cz - before[i + 2], 1e-6);
    }
    ASSERT_EQ(f.commands.undoStack().size(), historyBefore + 1);
    ASSERT_TRUE(f.commands.undo());
    // Undo and redo are held to exact equality, stricter than the 1e-6 allowed for the flip
    // itself.
    EXPECT_EQ(coordinatesOf(f.surface()), before);
    ASSERT_TRUE(f.commands.redo());
    EXPECT_EQ(coordinatesOf(f.surface()), flipped);
    EXPECT_TRUE(f.aligner().ringsShown());

    // Applying ends the session: no tool is left active, the rings go, and the finish is announced
    // once.
    f.controller.onApplyAlignRequested();
    EXPECT_EQ(f.toolManager->activeTool(), core::ToolNone);
    EXPECT_FALSE(f.aligner().isActive());
    EXPECT_FALSE(f.aligner().ringsShown());
    EXPECT_EQ(f.applyFinished, 1);
    // Hints are for presses made while the tool is off, so this whole run must produce none.
    EXPECT_TRUE(f.hints->empty());
}

TEST(MeshEditingController, AlignmentApplyOrFlipWhileTheToolIsOffChangesNothingAndTellsWhy)
{
    AlignFixture f;
    const std::vector<double> before = coordinatesOf(f.surface());
    const std::size_t historyBefore = f.commands.undoStack().size();
    f.controller.onAlignFlipRequested();
    EXPECT_EQ(coordinatesOf(f.surface()), before);
    f.controller.onApplyAlignRequested();
    EXPECT_EQ(f.applyFinished, 0);
    // Each press says which button comes first.
    ASSERT_EQ(f.hints->size(), 2u);
    // The expected label comes from the language table, so the check does not depend on the
    // language in use. A leftover %1 would mean that the label was never filled into the sentence.
    for (const auto& hint : *f.hints) {
        EXPECT_NE(hint.text.find(core::Lang::s("activate_align_tool").toStdString()), std::string::npos);
        EXPECT_EQ(hint.text.find("%1"), std::string::npos);
        EXPECT_EQ(hint.durationMs, 4000);
    }
    EXPECT_EQ(coordinatesOf(f.surface()), before);
    EXPECT_EQ(f.commands.undoStack().size(), historyBefore);
}
