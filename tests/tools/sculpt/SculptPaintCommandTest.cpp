/*
 * Runs sculpt paint commands, mostly through a command history, and checks what undo and redo do
 * to the brush's mask and regions, the mesh points, the announced events and the render count. The
 * Stroke fixture ties one workspace, brush, painter and history to one bus. A command has to
 * execute before the stroke edits anything, because that is when it takes the state undo returns
 * to. The state redo needs is taken later, at the end of the stroke or by the first undo. The
 * later tests cover replaced surfaces, absent parts, a removed brush and a workspace without a
 * bus.
 */
#include "tools/sculpt/SculptPaintCommand.h"

#include "SculptTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/sculpt/ISculptBrushOwner.h"
#include "tools/sculpt/SculptMaskPainter.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

using commandtest::coordinates;
using geometry::sculpt::Brush;
using tools::SculptPaintCommand;

// 20 cells a side give 21 x 21 = 441 points, the size the tests expect of both the mesh and a
// painted mask.
constexpr int kGridCells = 20;

// Stands in for the controller that owns the brushes. Clearing living makes a brush count as
// deleted while the object itself still exists, so a test can go on reading its mask and regions.
class FakeBrushOwner : public tools::ISculptBrushOwner {
public:
    bool ownsBrush(const Brush* brush) const override { return brush == living; }
    const Brush* living = nullptr;
};

// Copies out just the point ids, so two states of the region list can be compared with ==. Nothing
// else a region holds takes part in the comparison.
std::vector<std::vector<vtkIdType>> regionIds(const Brush& brush)
{
    std::vector<std::vector<vtkIdType>> ids;
    for (const auto& region : brush.regions) {
        ids.push_back(region.ids);
    }
    return ids;
}

// A flat working mesh, one brush, the painter and a command history; records what the
// command announces on the test's bus.
struct Stroke {
    // Declared first because the workspace and the manager take its bus pointer, and members are
    // built in declaration order and destroyed in reverse.
    commandtest::TestBus testBus;
    commandtest::Workspace workspace{sculpt_test::flatGrid(kGridCells, 1.0), testBus.bus.get()};
    Brush brush{3.0f, 0.0};
    tools::SculptMaskPainter painter;
    // Declared after the workspace and the brush, so the recorded commands, which hold raw
    // pointers to both, are destroyed before them.
    core::CommandManager manager{testBus.bus.get()};
    std::vector<std::string> events;

    Stroke()
    {
        // The callbacks capture this, so a Stroke must stay at one address; the tests keep it as a
        // local and do not copy or move it.
        testBus.bus->subscribe<mesh::SculptSetTargetMeshEvent>(
            [this](mesh::SculptSetTargetMeshEvent&) { events.push_back("target"); },
            core::SubscriptionLifetime::Application);
        testBus.bus->subscribe<mesh::InsolesShellRefreshRequestedEvent>(
            [this](mesh::InsolesShellRefreshRequestedEvent&) { events.push_back("insole"); },
            core::SubscriptionLifetime::Application);
    }

    // The region count is read when the command is built, before the stroke commits: 0 for a fresh
    // brush, 1 for a second stroke. Undo leaves that many regions, so build the command before
    // painting.
    std::unique_ptr<SculptPaintCommand> command(const tools::ISculptBrushOwner* owner = nullptr)
    {
        return std::make_unique<SculptPaintCommand>(&workspace.module, &workspace.scene, &brush,
                                                    static_cast<int>(brush.regions.size()), owner, workspace.bus);
    }

    // A Raise stroke as the sculpt handler runs it: snapshot, dabs, softening of the paint's
    // edge, region commit.
    void paintStroke(double x, double y)
    {
        // Must come before the first dab, or the snapshot would already contain paint. ASSERT_TRUE
        // needs a function returning void, and a failure here ends this helper, not the test that
        // called it.
        ASSERT_TRUE(manager.executeCommand(command()));
        painter.beginStroke(&brush);
        const double first[3] = {x, y, 0.0};
        const double second[3] = {x + 2.0, y, 0.0};
        painter.paintDab(working(), &brush, first);
        painter.paintDab(working(), &brush, second);
        // For x = -3 the dabs sit at -3 and -1 and the softening at 2, beside the painted area,
        // where it leaves values between 0 and 1.
        const double edge[3] = {x + 5.0, y, 0.0};
        painter.softenDab(working(), &brush, edge);
        painter.endStroke(&brush);
        painter.commitRegion(working(), &brush);
    }

    mesh::Mesh* working() { return workspace.working(); }
};

TEST(SculptPaintCommandTest, UndoOfARaiseStrokeRestoresTheExactMaskAndLeavesTheMeshAlone)
{
    Stroke s;
    const std::vector<double> points = s.workspace.workingPoints();
    s.paintStroke(-3.0, 0.0);
    ASSERT_EQ(s.brush.regions.size(), 1u);
    const std::vector<float> painted = s.brush.mask;
    ASSERT_EQ(painted.size(), static_cast<std::size_t>((kGridCells + 1) * (kGridCells + 1)));
    ASSERT_TRUE(std::any_of(painted.begin(), painted.end(), [](float v) { return v > 0.05f && v < 0.95f; }))
        << "the stroke left softened values to restore";
    const auto committed = regionIds(s.brush);
    ASSERT_EQ(s.manager.undoStack().size(), 1u);
    // Taken as a baseline, so that the undo below can be held to exactly one further render.
    const int renders = s.workspace.scene.renders;

    ASSERT_TRUE(s.manager.undo());
    EXPECT_TRUE(s.brush.mask.empty()) << "the first stroke of a fresh brush started without a mask";
    EXPECT_TRUE(s.brush.regions.empty());
    EXPECT_EQ(s.workspace.workingPoints(), points);
    EXPECT_EQ(s.working()->polyData->GetNumberOfPoints(), (kGridCells + 1) * (kGridCells + 1));
    // The list has not been cleared since the fixture was built, so an exact match also shows that
    // execute and the dabs announced nothing.
    EXPECT_EQ(s.events, (std::vector<std::string>{"target", "insole"}));
    EXPECT_EQ(s.workspace.scene.renders, renders + 1);

    ASSERT_TRUE(s.manager.redo());
    EXPECT_EQ(s.brush.mask, painted) << "painted and softened values come back exactly";
    EXPECT_EQ(regionIds(s.brush), committed);

    // A second undo shows that the redo left the snapshot usable.
    ASSERT_TRUE(s.manager.undo());
    EXPECT_TRUE(s.brush.mask.empty());
    EXPECT_TRUE(s.brush.regions.empty());
    // Two events for each of undo, redo and undo.
    EXPECT_EQ(s.events.size(), 6u);
}

TEST(SculptPaintCommandTest, UndoOfALaterStrokeKeepsTheCommittedRegionAndRestoresTheEarlierMask)
{
    Stroke s;
    s.paintStroke(-6.0, 0.0);
    const std::vector<float> afterFirst = s.brush.mask;
    ASSERT_EQ(s.brush.regions.size(), 1u);

    s.paintStroke(3.0, 3.0);
    ASSERT_EQ(s.brush.regions.size(), 1u) << "a stroke end replaces the region, the list does not grow";
    const auto committedBySecond = regionIds(s.brush);
    const std::vector<float> afterSecond = s.brush.mask;
    ASSERT_NE(afterSecond, afterFirst);

    ASSERT_TRUE(s.manager.undo());
    EXPECT_EQ(s.brush.mask, afterFirst);
    // Undo puts the mask back but not the region's earlier content: the count at the second
    // command was 1, so the one region stays, with the ids the second stroke committed.
    EXPECT_EQ(regionIds(s.brush), committedBySecond);

    ASSERT_TRUE(s.manager.redo());
    EXPECT_EQ(s.brush.mask, afterSecond);

    // After the redo both strokes are on the stack again, so two undos lead back to the fresh
    // brush.
    ASSERT_TRUE(s.manager.undo());
    ASSERT_TRUE(s.manager.undo());
    EXPECT_TRUE(s.brush.mask.empty());
    EXPECT_TRUE(s.brush.regions.empty());
}

TEST(SculptPaintCommandTest, UndoOfASmoothStrokeRestoresEveryMovedPointInTheSamePolyData)
{
    // Ended by the handler at stroke end, or only by the first undo.
    for (const bool endedByHandler : {true, false}) {
        SCOPED_TRACE(endedByHandler ? "stroke ended by the handler" : "stroke ended by the undo");
        Stroke s;
        s.brush.type = Brush::Smooth;
        // Kept as a bare address to compare after each undo: the restore has to write into this
        // object, not swap in another.
        vtkPolyData* shown = s.working()->polyData;
        const std::vector<double> before = s.workspace.workingPoints();
        auto owned = s.command();
        // Stays valid after the move, because the history keeps the command alive.
        SculptPaintCommand* command = owned.get();
        ASSERT_TRUE(s.manager.executeCommand(std::move(owned)));
        // VTK reports the memory size in units of 1024 bytes.
        const std::size_t surfaceBytes = static_cast<std::size_t>(shown->GetActualMemorySize()) * 1024u;
        EXPECT_GE(command->historyBytes(), surfaceBytes) << "the stroke start keeps a whole copy";
        // The live smoothing brush moves points in place: a third of them here.
        vtkPoints* points = shown->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); i += 3) {
            double p[3];
            points->GetPoint(i, p);
            // The x shift grows with the id (point 300 moves by 3.0), so a restore that mixed up
            // ids would show. Point 0 moves in z alone.
            points->SetPoint(i, p[0] + 0.01 * i, p[1], p[2] + 0.25);
        }
        // SetPoint does not raise the modification time, so VTK has to be told.
        points->Modified();
        const std::vector<double> smoothed = s.workspace.workingPoints();
        if (endedByHandler) {
            // Without this call the first undo must record the smoothed points itself before it
            // overwrites them, or the redo below would have nothing to bring back.
            command->endStroke();
        }

        // The second round shows that undoing and redoing does not use up or alter the stored
        // points.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(s.manager.undo());
            EXPECT_EQ(s.working()->polyData.GetPointer(), shown) << "holders of the polydata see the restore";
            EXPECT_EQ(s.workspace.workingPoints(), before);
            ASSERT_TRUE(s.manager.redo());
            EXPECT_EQ(s.workspace.workingPoints(), smoothed);
        }
        // The moved third, before and after, with their ids: no copy of the surface.
        EXPECT_LT(command->historyBytes(), surfaceBytes / 2);
        EXPECT_EQ(s.manager.historyBytes(), command->historyBytes());
    }
}

TEST(SculptPaintCommandTest, AfterTheStrokeAnUndoIntoASurfaceReplacedOutsideTheHistoryIsRefused)
{
    Stroke s;
    s.brush.type = Brush::Smooth;
    auto owned = s.command();
    SculptPaintCommand* command = owned.get();
    ASSERT_TRUE(s.manager.executeCommand(std::move(owned)));
    vtkPoints* points = s.working()->polyData->GetPoints();
    // Id 5 also exists in the 36-point grid that replaces the surface below, so checking that the
    // id is in range would not be enough to refuse the undo.
    points->SetPoint(5, 1.0, 2.0, 3.0);
    command->endStroke();
    s.working()->polyData->DeepCopy(sculpt_test::flatGrid(5, 2.0));
    const std::vector<double> replaced = s.workspace.workingPoints();
    s.events.clear();

    EXPECT_FALSE(s.manager.undo()) << "the stroke's points no longer fit the surface shown";
    EXPECT_EQ(s.workspace.workingPoints(), replaced);
    // A refused undo keeps its command on the stack.
    EXPECT_EQ(s.manager.undoStack().size(), 1u);
    EXPECT_TRUE(s.events.empty());
}

// Here the stroke was never ended, so the command still has its whole snapshot and can restore all
// 441 points over a 36-point surface. Once a stroke has ended, the same replacement makes undo
// refuse.
TEST(SculptPaintCommandTest, UndoPutsTheSnapshotBackAfterTheMeshWasReplaced)
{
    Stroke s;
    const std::vector<double> before = s.workspace.workingPoints();
    ASSERT_TRUE(s.manager.executeCommand(s.command()));
    s.working()->polyData->DeepCopy(sculpt_test::flatGrid(5, 2.0));
    ASSERT_NE(s.working()->polyData->GetNumberOfPoints(), (kGridCells + 1) * (kGridCells + 1));

    ASSERT_TRUE(s.manager.undo());
    EXPECT_EQ(s.workspace.workingPoints(), before);
    ASSERT_TRUE(s.manager.redo());
    // The undo took the replacing surface before overwriting it, which is what lets redo bring it
    // back.
    EXPECT_EQ(s.workspace.workingPoints(), coordinates(sculpt_test::flatGrid(5, 2.0)));
}

TEST(SculptPaintCommandTest, IsAlwaysRecordedAndRedoBeforeUndoDoesNothing)
{
    Stroke s;
    s.brush.mask.assign(4, 0.75f);
    auto owned = s.command();
    SculptPaintCommand* command = owned.get();
    EXPECT_EQ(command->name(), "UNKNOWN");
    EXPECT_TRUE(command->toJson().isEmpty());
    ASSERT_TRUE(s.manager.executeCommand(std::move(owned)));
    EXPECT_EQ(s.manager.undoStack().size(), 1u) << "a click without a drag still records the snapshot";

    const std::vector<double> points = s.workspace.workingPoints();
    const int renders = s.workspace.scene.renders;
    // Called on the command itself, since the history has nothing undone to redo. No later state
    // has been taken yet, so redo must neither change nor announce anything.
    command->redo();
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.workspace.scene.renders, renders);
    EXPECT_EQ(s.workspace.workingPoints(), points);
    EXPECT_EQ(s.brush.mask, std::vector<float>(4, 0.75f));
}

TEST(SculptPaintCommandTest, MissingPartsLeaveTheWorkspaceUntouched)
{
    struct Case {
        const char* what;
        bool withModule;
        bool withScene;
    };
    for (const Case& c : {Case{"no mesh module", false, true}, Case{"no scene view", true, false}}) {
        SCOPED_TRACE(c.what);
        Stroke s;
        s.brush.mask.assign(3, 1.0f);
        SculptPaintCommand command(c.withModule ? &s.workspace.module : nullptr,
                                   c.withScene ? &s.workspace.scene : nullptr, &s.brush, 0, nullptr, s.workspace.bus);
        command.execute();
        // Mask and mesh both change after execute, so a restore of either one, even a partial one,
        // would show.
        s.brush.mask.assign(3, 0.5f);
        s.working()->polyData->DeepCopy(sculpt_test::flatGrid(2, 1.0));
        const std::vector<double> changed = s.workspace.workingPoints();
        command.undo();
        command.redo();
        EXPECT_EQ(s.workspace.workingPoints(), changed);
        EXPECT_EQ(s.brush.mask, std::vector<float>(3, 0.5f));
        EXPECT_TRUE(s.events.empty());
    }
}

// Execute found no mesh, so there is no surface to go back to. Undo must not treat that as an
// empty surface and clear the mesh loaded since, nor touch the mask sized for it.
TEST(SculptPaintCommandTest, UndoNeverWipesAMeshThatAppearedAfterAStrokeWithoutOne)
{
    commandtest::TestBus testBus;
    commandtest::Workspace workspace{nullptr, testBus.bus.get()};
    Brush brush(3.0f, 0.0);
    SculptPaintCommand command(&workspace.module, &workspace.scene, &brush, 0, nullptr, workspace.bus);
    command.execute();
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(sculpt_test::flatGrid(4, 1.0)));
    const std::vector<double> loaded = workspace.workingPoints();
    // Coordinates come three to a point: 25 points give 75 values, hence a mask of 25.
    brush.mask.assign(loaded.size() / 3, 1.0f);

    command.undo();
    EXPECT_EQ(workspace.workingPoints(), loaded);
    EXPECT_EQ(brush.mask.size(), loaded.size() / 3);
}

TEST(SculptPaintCommandTest, ADeletedBrushIsLeftAloneWhileTheMeshIsStillRestored)
{
    Stroke s;
    FakeBrushOwner owner;
    owner.living = &s.brush;
    s.brush.type = Brush::Smooth;
    s.brush.mask.assign(5, 0.25f);
    const std::vector<double> before = s.workspace.workingPoints();
    ASSERT_TRUE(s.manager.executeCommand(s.command(&owner)));
    s.working()->polyData->DeepCopy(sculpt_test::flatGrid(3, 1.0));
    const std::vector<double> after = s.workspace.workingPoints();
    s.brush.mask.assign(5, 0.9f);
    // The command was given a region count of 0, so an undo that still reached the brush would
    // empty this list.
    s.brush.regions.push_back({{1, 2}, {0.0, 0.0, 0.0}});

    owner.living = nullptr; // the controller removed the brush
    ASSERT_TRUE(s.manager.undo());
    EXPECT_EQ(s.workspace.workingPoints(), before);
    EXPECT_EQ(s.brush.mask, std::vector<float>(5, 0.9f));
    EXPECT_EQ(s.brush.regions.size(), 1u);
    ASSERT_TRUE(s.manager.redo());
    EXPECT_EQ(s.workspace.workingPoints(), after);
    EXPECT_EQ(s.brush.mask, std::vector<float>(5, 0.9f));
    EXPECT_EQ(s.brush.regions.size(), 1u);
    // The mesh half of undo and redo still runs and announces itself, although the brush half is
    // skipped.
    EXPECT_EQ(s.events, (std::vector<std::string>{"target", "insole", "target", "insole"}));
}

TEST(SculptPaintCommandTest, WorksWithoutABus)
{
    commandtest::Workspace workspace{sculpt_test::flatGrid(4, 1.0)};
    Brush brush(3.0f, 0.0);
    // One value for each of the 5 x 5 points of a 4-cell grid.
    brush.mask.assign(25, 1.0f);
    SculptPaintCommand command(&workspace.module, &workspace.scene, &brush, 0, nullptr, workspace.bus);
    command.execute();
    brush.mask.assign(25, 0.0f);
    command.undo();
    EXPECT_EQ(brush.mask, std::vector<float>(25, 1.0f));
}

} // namespace
