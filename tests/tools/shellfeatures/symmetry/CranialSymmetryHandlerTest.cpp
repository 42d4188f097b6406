#include "tools/shellfeatures/symmetry/CranialSymmetryHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/symmetry/CranialSandStrokeCommand.h"
#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

namespace {

// Distance of a point from the head's centre (0, 0, 60): a move along an outward normal of
// the convex head never shortens it.
double symmetryHandlerTestRadius(const double* p)
{
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + (p[2] - 60.0) * (p[2] - 60.0));
}

std::vector<double> symmetryHandlerTestFlatten(const std::vector<core::Vec3>& points)
{
    std::vector<double> values;
    for (const core::Vec3& p : points) {
        values.insert(values.end(), p.begin(), p.end());
    }
    return values;
}

vtkSmartPointer<vtkPolyData> symmetryHandlerTestHead()
{
    test::FlatHeadShape shape;
    shape.flatMm = 10.0;
    shape.noiseMm = 0.2;
    shape.holeShare = 0.004;
    return test::makeFlatHead(shape);
}

// The working mesh of a flattened head (back-right quarter pressed in) seen by a camera
// that looks at the flattened diagonal, a real bus, a real command history and the handler
// wired to them as the tool container wires it.
class CranialSymmetryHandlerTest : public ::testing::Test {
protected:
    explicit CranialSymmetryHandlerTest(vtkSmartPointer<vtkPolyData> head = symmetryHandlerTestHead())
        : workspace(head, events.bus.get())
        , commands(events.bus.get())
    {
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(300.0, -300.0, 60.0);
        camera->SetFocalPoint(0.0, 0.0, 60.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
        camera->SetClippingRange(1.0, 2000.0);
        if (workspace.working()) {
            renderer->AddActor(workspace.working()->actor);
        }
        handler = std::make_unique<CranialSymmetryHandler>(makeDeps());
        handler->subscribeToEvents();
    }

    CranialSymmetryHandlerDeps makeDeps()
    {
        CranialSymmetryHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.meshModule = &workspace.module;
        deps.mainRenderer = [this]() -> vtkRenderer* { return renderer; };
        deps.setToolMode = [this](int toolId) { toolModes.push_back(toolId); };
        deps.sceneView = [this]() -> mesh::ISceneView* { return &workspace.scene; };
        deps.commands = &commands;
        return deps;
    }

    vtkPolyData* head() const { return workspace.working()->polyData; }

    void switchOnInStep()
    {
        events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{true});
        events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    }

    // A stroke of dabs over the flattened diagonal, as the input router sends it.
    void stroke(int dabs)
    {
        events.bus->publish(viewport::CranialSandPaintStartEvent{});
        for (int i = 0; i < dabs; ++i) {
            viewport::CranialSandMouseMoveEvent move;
            move.x = 200.0 + 3.0 * (i % 3);
            move.y = 200.0 + 2.0 * (i % 4);
            events.bus->publish(move);
        }
        events.bus->publish(viewport::CranialSandPaintEndEvent{});
    }

    TestBus events;
    Workspace workspace;
    core::CommandManager commands;
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::vector<int> toolModes;
    std::unique_ptr<CranialSymmetryHandler> handler;
    std::shared_ptr<std::vector<ui::HsdLayersChangedEvent>> layerNotices = events.record<ui::HsdLayersChangedEvent>();
    std::shared_ptr<std::vector<mesh::RenderRequestedEvent>> frameRequests =
        events.record<mesh::RenderRequestedEvent>();
};

// The same handler with a dispatcher: the deviation is computed on a worker and applied when
// the test runs the dispatcher.
class CranialSymmetryWorkerTest : public CranialSymmetryHandlerTest {
protected:
    CranialSymmetryWorkerTest()
    {
        CranialSymmetryHandlerDeps deps = makeDeps();
        deps.dispatcher = &dispatcher;
        handler = std::make_unique<CranialSymmetryHandler>(std::move(deps));
        handler->subscribeToEvents();
        events.bus->subscribe<core::BackgroundTaskStartedEvent>(
            [this](core::BackgroundTaskStartedEvent& e) {
                tasks.push_back(e.cancellable ? "started, cancellable" : "started");
            },
            core::SubscriptionLifetime::Application);
        events.bus->subscribe<core::BackgroundTaskProgressEvent>(
            [this](core::BackgroundTaskProgressEvent& e) { progress.push_back(e.percent); },
            core::SubscriptionLifetime::Application);
        events.bus->subscribe<core::BackgroundTaskFinishedEvent>(
            [this](core::BackgroundTaskFinishedEvent& e) { tasks.push_back(e.succeeded ? "applied" : "dropped"); },
            core::SubscriptionLifetime::Application);
    }

    void finishDeviation()
    {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                dispatcher.runAll();
                return !handler->deviationRunning();
            },
            60000));
        dispatcher.runAll();
    }

    vtkFloatArray* deviation() const
    {
        return vtkFloatArray::SafeDownCast(head()->GetPointData()->GetArray(kCranialSymmetryArray));
    }

    test::ManualDispatcher dispatcher;
    std::vector<std::string> tasks;
    std::vector<int> progress;
};

class CranialSymmetryHandlerWithoutMeshTest : public CranialSymmetryHandlerTest {
protected:
    CranialSymmetryHandlerWithoutMeshTest()
        : CranialSymmetryHandlerTest(nullptr)
    { }
};

} // namespace

TEST_F(CranialSymmetryHandlerTest, SwitchingOnFillsTheDeviationAndTheSandModeAndSwitchingOffTakesThemBack)
{
    switchOnInStep();

    EXPECT_TRUE(handler->viewActive());
    EXPECT_TRUE(handler->symmetry().plane.captured);
    EXPECT_NEAR(handler->symmetry().plane.normal[0], 1.0, 0.05) << "the plane divides left from right";
    EXPECT_TRUE(handler->symmetry().referenceField.isReady());
    ASSERT_TRUE(handler->symmetry().startShape);
    EXPECT_NE(handler->symmetry().startShape.Get(), head()) << "a snapshot of its own";
    EXPECT_EQ(handler->baselinePoints().size(), static_cast<std::size_t>(head()->GetNumberOfPoints()));
    ASSERT_FALSE(toolModes.empty());
    EXPECT_EQ(toolModes.back(), core::ToolCranialSand);
    EXPECT_GE(frameRequests->size(), 1u);

    auto* deviation = vtkFloatArray::SafeDownCast(head()->GetPointData()->GetArray(kCranialSymmetryArray));
    ASSERT_NE(deviation, nullptr);
    ASSERT_EQ(deviation->GetNumberOfTuples(), head()->GetNumberOfPoints());
    // The flattened side lies inside its mirror image, the bulging side outside.
    double flatSide = 0.0;
    double bulgingSide = 0.0;
    for (vtkIdType i = 0; i < head()->GetNumberOfPoints(); ++i) {
        const double* p = head()->GetPoint(i);
        if (p[1] < -30.0 && p[0] > 30.0) {
            flatSide = std::min(flatSide, static_cast<double>(deviation->GetValue(i)));
        } else if (p[1] < -30.0 && p[0] < -30.0) {
            bulgingSide = std::max(bulgingSide, static_cast<double>(deviation->GetValue(i)));
        }
    }
    EXPECT_LT(flatSide, -2.0);
    EXPECT_GT(bulgingSide, 2.0);

    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{false});
    EXPECT_FALSE(handler->enabled());
    EXPECT_FALSE(handler->viewActive());
    EXPECT_FALSE(handler->symmetry().plane.captured);
    EXPECT_FALSE(handler->symmetry().startShape);
    EXPECT_EQ(toolModes.back(), core::ToolHsdSlice);
}

TEST_F(CranialSymmetryHandlerTest, AStrokeFillsTheFlattenedSideAndOneCommitIsOneExactUndoStep)
{
    switchOnInStep();
    const std::vector<double> original = workspace.workingPoints();
    layerNotices->clear();

    stroke(12);

    EXPECT_TRUE(handler->uncommitted());
    EXPECT_FALSE(handler->painting());
    EXPECT_EQ(layerNotices->size(), 3u) << "after the fifth and the tenth dab, and at the stroke end";
    const std::vector<double> sanded = workspace.workingPoints();
    int outwards = 0;
    for (vtkIdType i = 0; i < head()->GetNumberOfPoints(); ++i) {
        const double* before = &original[static_cast<std::size_t>(3 * i)];
        const double* after = head()->GetPoint(i);
        const double grown = symmetryHandlerTestRadius(after) - symmetryHandlerTestRadius(before);
        EXPECT_GT(grown, -1e-9) << "vertex " << i << " was pulled inwards";
        if (grown > 1e-6) {
            ++outwards;
            EXPECT_GT(before[0], 0.0) << "only the flattened side moves";
            EXPECT_LT(before[1], 0.0);
        }
    }
    EXPECT_GT(outwards, 20);
    EXPECT_FALSE(commands.canUndo()) << "strokes enter the history only on commit";

    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_FALSE(handler->uncommitted());
    auto* recorded = dynamic_cast<CranialSandStrokeCommand*>(commands.undoStack().back().get());
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(static_cast<int>(recorded->moves().size()), outwards);
    EXPECT_EQ(workspace.workingPoints(), sanded) << "committing keeps the shape";

    layerNotices->clear();
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(workspace.workingPoints(), original) << "undo restores every point exactly";
    EXPECT_EQ(layerNotices->size(), 1u);
    EXPECT_EQ(symmetryHandlerTestFlatten(handler->baselinePoints()), original)
        << "the restored shape is the new baseline";

    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(workspace.workingPoints(), sanded);

    // Switching off after the commit keeps the committed shape.
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{false});
    EXPECT_EQ(workspace.workingPoints(), sanded);
}

TEST_F(CranialSymmetryHandlerTest, AutoFillMovesOnlyOutwardsAndCommitsAsOneUndoableStep)
{
    switchOnInStep();
    const std::vector<double> original = workspace.workingPoints();
    layerNotices->clear();

    events.bus->publish(ui::HsdSymmetryAutoFillRequestedEvent{});

    EXPECT_TRUE(handler->uncommitted());
    EXPECT_FALSE(handler->painting());
    EXPECT_EQ(layerNotices->size(), 1u) << "one notice at the end of the fill";
    const std::vector<double> filled = workspace.workingPoints();
    ASSERT_NE(filled, original);
    double largestGrowth = 0.0;
    for (vtkIdType i = 0; i < head()->GetNumberOfPoints(); ++i) {
        const double grown = symmetryHandlerTestRadius(head()->GetPoint(i)) -
                             symmetryHandlerTestRadius(&original[static_cast<std::size_t>(3 * i)]);
        EXPECT_GT(grown, -1e-9);
        largestGrowth = std::max(largestGrowth, grown);
    }
    EXPECT_GT(largestGrowth, 2.0);

    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(workspace.workingPoints(), original);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(workspace.workingPoints(), filled);
}

TEST_F(CranialSymmetryHandlerTest, ResetAndLeavingTheStepDiscardUncommittedStrokesOnly)
{
    switchOnInStep();
    const std::vector<double> original = workspace.workingPoints();

    stroke(6);
    ASSERT_NE(workspace.workingPoints(), original);
    // A repeated switch-on keeps the strokes uncommitted over the old baseline.
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    EXPECT_TRUE(handler->uncommitted());
    layerNotices->clear();
    events.bus->publish(ui::HsdSymmetryResetRequestedEvent{});
    EXPECT_EQ(workspace.workingPoints(), original);
    EXPECT_FALSE(handler->uncommitted());
    EXPECT_EQ(layerNotices->size(), 1u);
    EXPECT_FALSE(commands.canUndo()) << "a reset is not recorded";

    // Leaving the step throws uncommitted strokes away ...
    stroke(6);
    ASSERT_NE(workspace.workingPoints(), original);
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{false});
    EXPECT_EQ(workspace.workingPoints(), original);
    EXPECT_FALSE(handler->viewActive());

    // ... but keeps committed ones; coming back re-enters the view in the sand mode.
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{true});
    EXPECT_TRUE(handler->viewActive());
    EXPECT_EQ(toolModes.back(), core::ToolCranialSand);
    stroke(6);
    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    const std::vector<double> committed = workspace.workingPoints();
    ASSERT_NE(committed, original);
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{false});
    EXPECT_EQ(workspace.workingPoints(), committed);

    // Switching off with uncommitted strokes restores the baseline as well.
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{true});
    stroke(6);
    ASSERT_NE(workspace.workingPoints(), committed);
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{false});
    EXPECT_EQ(workspace.workingPoints(), committed);
}

TEST_F(CranialSymmetryHandlerTest, ACommitTheHistoryRefusesKeepsTheStrokesAndSaysWhy)
{
    auto rejections = events.record<core::HistoryMutationRejectedEvent>();
    auto refusals = events.record<ui::HsdSymmetryCommitRefusedEvent>();
    switchOnInStep();
    const std::vector<double> original = workspace.workingPoints();
    stroke(8);
    const std::vector<double> sanded = workspace.workingPoints();
    ASSERT_NE(sanded, original);

    {
        core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(commands);
        events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
        EXPECT_FALSE(commands.canUndo());
        ASSERT_EQ(rejections->size(), 1u);
        EXPECT_EQ(rejections->front().commandName, "CranialSandStrokeCommand");
        ASSERT_EQ(refusals->size(), 1u);
        EXPECT_EQ(refusals->front().textKey, "hsd_symmetry_commit_refused");
        EXPECT_EQ(workspace.workingPoints(), sanded) << "the edits stay";
        EXPECT_TRUE(handler->uncommitted());
    }

    // The baseline was kept, so the later commit records every move since it and its undo
    // goes all the way back.
    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(workspace.workingPoints(), original);
}

TEST_F(CranialSymmetryHandlerTest, CommitsWithoutMovesOrAfterATopologyChangeRecordNothing)
{
    switchOnInStep();
    const std::vector<double> original = workspace.workingPoints();

    // Moves within 1e-7 are no moves.
    double p[3];
    head()->GetPoint(5, p);
    head()->GetPoints()->SetPoint(5, p[0] + 5e-8, p[1], p[2]);
    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    EXPECT_FALSE(commands.canUndo());
    EXPECT_EQ(handler->baselinePoints()[5][0], p[0] + 5e-8) << "the baseline is re-taken";

    // A remeshed surface: the baseline is re-taken, nothing recorded.
    stroke(6);
    auto grown = vtkSmartPointer<vtkPolyData>::New();
    grown->DeepCopy(head());
    grown->GetPoints()->InsertNextPoint(0.0, 0.0, 60.0);
    head()->ShallowCopy(grown);
    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    EXPECT_FALSE(commands.canUndo());
    EXPECT_FALSE(handler->uncommitted());
    EXPECT_EQ(handler->baselinePoints().size(), original.size() / 3 + 1);
}

TEST_F(CranialSymmetryHandlerTest, UndoWritesOnlyTheRecordedVerticesAndSkipsIndicesPastTheEnd)
{
    const std::vector<double> original = workspace.workingPoints();
    const vtkIdType count = head()->GetNumberOfPoints();
    std::vector<SandVertexMove> moves;
    moves.push_back({3, {1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}});
    moves.push_back({count, {0.0, 0.0, 0.0}, {9.0, 9.0, 9.0}});
    CranialSandStrokeCommand command(&workspace.module, &workspace.scene, events.bus.get(), moves);
    layerNotices->clear();

    command.undo();
    std::vector<double> expected = original;
    expected[9] = 1.0;
    expected[10] = 2.0;
    expected[11] = 3.0;
    EXPECT_EQ(workspace.workingPoints(), expected);
    command.redo();
    expected[9] = 4.0;
    expected[10] = 5.0;
    expected[11] = 6.0;
    EXPECT_EQ(workspace.workingPoints(), expected);
    EXPECT_EQ(head()->GetNumberOfPoints(), count);
    EXPECT_EQ(layerNotices->size(), 2u);
    EXPECT_EQ(workspace.scene.renders, 2);
    EXPECT_EQ(command.name(), "CranialSandStrokeCommand");
}

TEST_F(CranialSymmetryHandlerTest, OtherToolsGiveWayToTheSandModeExceptTheBumpRegion)
{
    switchOnInStep();
    toolModes.clear();
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolHsdBumpRegion});
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolCranialSand});
    EXPECT_TRUE(toolModes.empty());
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolHsdSlice});
    ASSERT_EQ(toolModes.size(), 1u);
    EXPECT_EQ(toolModes.back(), core::ToolCranialSand);

    // Outside the step nothing is forced, and brush events and the fill do nothing.
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{false});
    events.bus->publish(core::ActiveToolChangedEvent{core::ToolHsdSlice});
    EXPECT_EQ(toolModes.size(), 1u);
    const std::vector<double> before = workspace.workingPoints();
    stroke(6);
    events.bus->publish(ui::HsdSymmetryAutoFillRequestedEvent{});
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_FALSE(handler->uncommitted());
}

TEST_F(CranialSymmetryHandlerTest, ShapeWeightsWithinTheToleranceKeepThePredictedTarget)
{
    switchOnInStep();
    events.bus->publish(tools::HsdDeformityPredictionReadyEvent{5.0, 88.0, 1, true});
    events.bus->publish(ui::HsdCranialShapeParamsEvent{1.0, 0.5, 0.0});
    vtkPolyData* target = handler->symmetry().predictedTarget;
    ASSERT_NE(target, nullptr) << "a ratio weight asks for a predicted head";
    EXPECT_DOUBLE_EQ(handler->symmetry().cephalicIndexPct, 88.0);

    const std::size_t requestsBefore = frameRequests->size();
    events.bus->publish(ui::HsdCranialShapeParamsEvent{1.0 + 5e-7, 0.5 - 5e-7, 5e-7});
    EXPECT_EQ(handler->symmetry().predictedTarget.Get(), target);
    EXPECT_EQ(frameRequests->size(), requestsBefore) << "no refresh";

    events.bus->publish(ui::HsdCranialShapeParamsEvent{1.0, 0.6, 0.0});
    EXPECT_NE(handler->symmetry().predictedTarget.Get(), target);
    EXPECT_GT(frameRequests->size(), requestsBefore);

    // An invalid prediction leaves the cephalic index alone.
    events.bus->publish(tools::HsdDeformityPredictionReadyEvent{});
    EXPECT_DOUBLE_EQ(handler->symmetry().cephalicIndexPct, 88.0);
}

TEST_F(CranialSymmetryHandlerTest, ASecondSubscriptionHearsNothingTwice)
{
    handler->subscribeToEvents();
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    EXPECT_EQ(toolModes.size(), 1u);
    events.bus->publish(viewport::HsdSliceStateEvent{42.0});
    EXPECT_TRUE(handler->symmetry().sliceZKnown);
    EXPECT_DOUBLE_EQ(handler->symmetry().sliceZ, 42.0);
}

TEST_F(CranialSymmetryHandlerWithoutMeshTest, SwitchingOnWithoutAHeadWaitsForTheStepToTryAgain)
{
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    EXPECT_TRUE(handler->enabled());
    EXPECT_FALSE(handler->viewActive());
    EXPECT_TRUE(handler->baselinePoints().empty());
    events.bus->publish(ui::HsdSymmetryCommitRequestedEvent{});
    events.bus->publish(ui::HsdSymmetryResetRequestedEvent{});
    EXPECT_FALSE(commands.canUndo());

    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(symmetryHandlerTestHead()));
    renderer->AddActor(workspace.working()->actor);
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{true});
    EXPECT_TRUE(handler->viewActive());
    EXPECT_NE(head()->GetPointData()->GetArray(kCranialSymmetryArray), nullptr);
}

TEST_F(CranialSymmetryWorkerTest, TheDeviationIsComputedOffTheGuiThreadAndEqualsTheOneComputedInPlace)
{
    // The same head measured in the request, for comparison.
    SymmetryDeviationState inPlace;
    auto expected = vtkSmartPointer<vtkPolyData>::New();
    expected->DeepCopy(head());
    computeSymmetryDeviation(inPlace, expected, nullptr);

    switchOnInStep();
    EXPECT_TRUE(handler->deviationRunning());
    EXPECT_EQ(deviation(), nullptr) << "the displayed head is not written by the worker";
    EXPECT_FALSE(handler->symmetry().referenceField.isReady()) << "the brush waits for the first deviation";
    finishDeviation();

    EXPECT_EQ(tasks, (std::vector<std::string>{"started, cancellable", "applied"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(handler->symmetry().referenceField.isReady());
    ASSERT_NE(deviation(), nullptr);
    auto* want = vtkFloatArray::SafeDownCast(expected->GetPointData()->GetArray(kCranialSymmetryArray));
    ASSERT_NE(want, nullptr);
    ASSERT_EQ(deviation()->GetNumberOfTuples(), want->GetNumberOfTuples());
    for (vtkIdType i = 0; i < want->GetNumberOfTuples(); i += 7) {
        ASSERT_EQ(deviation()->GetValue(i), want->GetValue(i)) << i;
    }
}

TEST_F(CranialSymmetryWorkerTest, CancelledAndStaleDeviationsAreDroppedAndAChangedHeadIsMeasuredAgain)
{
    switchOnInStep();
    events.bus->publish(core::BackgroundTaskCancelRequestedEvent{});
    finishDeviation();
    EXPECT_EQ(tasks, (std::vector<std::string>{"started, cancellable", "dropped"}));
    EXPECT_EQ(deviation(), nullptr);
    EXPECT_FALSE(handler->symmetry().referenceField.isReady());

    // New shape weights during a computation: only the newest is applied.
    tasks.clear();
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{false});
    events.bus->publish(ui::HsdSymmetryToggleRequestedEvent{true});
    events.bus->publish(ui::HsdCranialShapeParamsEvent{1.0, 0.0, 0.4});
    finishDeviation();
    EXPECT_EQ(tasks, (std::vector<std::string>{"started, cancellable", "dropped", "started, cancellable", "applied"}));
    EXPECT_DOUBLE_EQ(handler->symmetry().local, 0.4);
    EXPECT_TRUE(handler->symmetry().predictedTarget) << "the newest weights ask for the predicted head";

    // The head changes while its deviation is computed: that result is dropped and the new
    // surface measured.
    tasks.clear();
    events.bus->publish(ui::HsdCranialShapeParamsEvent{1.0, 0.0, 0.0});
    double p[3];
    head()->GetPoint(0, p);
    head()->GetPoints()->SetPoint(0, p[0], p[1], p[2] + 5.0);
    head()->Modified();
    finishDeviation();
    EXPECT_EQ(tasks, (std::vector<std::string>{"started, cancellable", "dropped", "started, cancellable", "applied"}));
    SymmetryDeviationState inPlace;
    inPlace.plane = handler->symmetry().plane;
    inPlace.startShape = handler->symmetry().startShape;
    auto expected = vtkSmartPointer<vtkPolyData>::New();
    expected->DeepCopy(head());
    computeSymmetryDeviation(inPlace, expected, nullptr);
    auto* want = vtkFloatArray::SafeDownCast(expected->GetPointData()->GetArray(kCranialSymmetryArray));
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(deviation()->GetValue(0), want->GetValue(0)) << "the moved point's deviation is the new one";

    // Leaving the step cancels a running computation.
    tasks.clear();
    events.bus->publish(ui::HsdCranialShapeParamsEvent{1.0, 0.0, 0.2});
    events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{false});
    finishDeviation();
    EXPECT_EQ(tasks, (std::vector<std::string>{"started, cancellable", "dropped"}));
}

TEST_F(CranialSymmetryWorkerTest, AHandlerDestroyedDuringAComputationWaitsForItAndDropsTheResult)
{
    switchOnInStep();
    handler.reset();
    dispatcher.runAll();
    EXPECT_TRUE(std::find(tasks.begin(), tasks.end(), "applied") == tasks.end());
}
