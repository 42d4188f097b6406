/*
 * Exercises the command that writes a sculpted surface into the working mesh, including what it
 * announces on the event bus and what it does to the remembered last sculpt. SculptFixture wires a
 * bus, a workspace, the sculpt state and a result surface together and logs the events in order of
 * arrival. The tests run commands from its factory, directly or through a CommandManager, and
 * compare points, events, renders and history size. A command holds addresses inside the fixture,
 * so the fixture is declared first and destroyed last.
 */
#include "core/commands/CommandManager.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/ApplySculptedPolyDataCommand.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/LastSculptState.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::mesh;

using commandtest::coordinates;
using commandtest::TestBus;
using commandtest::Workspace;

namespace {

// Member order matters: members are initialised in declaration order, and the workspace takes the
// address of the bus, so testBus must come before it. Destruction runs in reverse, which lets the
// workspace go while the bus still exists.
struct SculptFixture {
    TestBus testBus;
    std::vector<std::string> events;
    Workspace workspace{commandtest::sphereSurface(10.0), testBus.bus.get()};
    LastSculptState sculptState{true, 3, false};
    vtkSmartPointer<vtkPolyData> sculpted = commandtest::sphereSurface(11.0);

    SculptFixture()
    {
        // The handlers capture this, so the fixture has to stay where it was constructed; a copy
        // or move would leave them writing to the old object.
        testBus.bus->subscribe<SculptSetTargetMeshEvent>(
            [this](SculptSetTargetMeshEvent&) { events.push_back("target"); }, core::SubscriptionLifetime::Application);
        testBus.bus->subscribe<InsolesShellRefreshRequestedEvent>(
            [this](InsolesShellRefreshRequestedEvent&) { events.push_back("insole"); },
            core::SubscriptionLifetime::Application);
    }

    // Reads sculpted at the time of the call, so a test that wants another result surface assigns
    // it before asking for the command.
    std::unique_ptr<ApplySculptedPolyDataCommand> command()
    {
        return std::make_unique<ApplySculptedPolyDataCommand>(&workspace.module, &workspace.scene, sculpted,
                                                              &sculptState, testBus.bus.get());
    }
};

} // namespace

TEST(ApplySculptedPolyDataCommand, AppliesInPlaceAndRoundTripsExactly)
{
    SculptFixture f;
    Mesh* mesh = f.workspace.working();
    vtkPolyData* shown = mesh->polyData;
    const std::vector<double> before = f.workspace.workingPoints();
    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(f.command()));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    EXPECT_EQ(f.workspace.working()->polyData.GetPointer(), shown) << "same polydata object, new contents";
    EXPECT_EQ(f.workspace.workingPoints(), coordinates(f.sculpted));
    EXPECT_EQ(f.events, (std::vector<std::string>{"target", "insole"}));
    EXPECT_TRUE(f.workspace.scene.hasProp(mesh->actor));

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    EXPECT_FALSE(f.sculptState.lastSculptApplied) << "a user undo forgets the last sculpt";
    EXPECT_EQ(f.sculptState.lastSculptSetting, -1);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(f.workspace.workingPoints(), coordinates(f.sculpted));
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    // Execute, undo, redo and undo send two events each: 4 x 2 = 8.
    EXPECT_EQ(f.events.size(), 8u);
}

// The working sphere with its cap above z = 8 raised by 1.5 mm, as a Raise brush leaves it.
vtkSmartPointer<vtkPolyData> raisedCap(vtkPolyData* surface)
{
    auto raised = vtkSmartPointer<vtkPolyData>::New();
    raised->DeepCopy(surface);
    for (vtkIdType i = 0; i < raised->GetNumberOfPoints(); ++i) {
        double p[3];
        raised->GetPoint(i, p);
        // Only heights change, so the cells stay those of the input: a point at z = 9 goes to
        // 10.5, and one at exactly 8 stays.
        if (p[2] > 8.0) {
            raised->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 1.5);
        }
    }
    return raised;
}

vtkSmartPointer<vtkPolyData> finerSphere()
{
    // With 24 by 18 steps the source yields 386 points, two poles and 16 rings of 24. The deep
    // copy detaches the surface from the source.
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(10.5);
    source->SetThetaResolution(24);
    source->SetPhiResolution(18);
    source->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(source->GetOutput());
    return surface;
}

TEST(ApplySculptedPolyDataCommand, AResultMovingAFewPointsIsKeptAsThosePointsAndOneWithOtherCellsAsCopies)
{
    struct Case {
        const char* what;
        bool pointsOnly;
    };
    for (const Case& c : {Case{"a raised cap", true}, Case{"a finer surface", false}}) {
        SCOPED_TRACE(c.what);
        SculptFixture f;
        vtkPolyData* shown = f.workspace.working()->polyData;
        vtkPoints* points = shown->GetPoints();
        // Both helpers return separate surfaces, so the working mesh is untouched until the
        // command runs.
        f.sculpted = c.pointsOnly ? raisedCap(shown) : finerSphere();
        const std::vector<double> before = f.workspace.workingPoints();
        const std::vector<double> result = coordinates(f.sculpted);
        // VTK reports the memory size in units of 1024 bytes, whereas historyBytes is compared
        // here in bytes.
        const std::size_t surfaceBytes = static_cast<std::size_t>(shown->GetActualMemorySize()) * 1024u;
        core::CommandManager manager;
        auto owned = f.command();
        // The manager takes ownership below, so a plain pointer is kept to ask for the history
        // size. It stays valid because undo and redo move the command between the manager's stacks
        // without destroying it.
        const ApplySculptedPolyDataCommand* command = owned.get();
        // Drops the fixture's own reference, so the command has to keep alive whatever it needs;
        // the expected coordinates were copied out beforehand.
        f.sculpted = nullptr;
        ASSERT_TRUE(manager.executeCommand(std::move(owned)));
        EXPECT_EQ(f.workspace.workingPoints(), result);

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(manager.undo());
            EXPECT_EQ(f.workspace.workingPoints(), before);
            ASSERT_TRUE(manager.redo());
            EXPECT_EQ(f.workspace.workingPoints(), result);
        }
        EXPECT_EQ(f.workspace.working()->polyData.GetPointer(), shown);
        if (c.pointsOnly) {
            EXPECT_EQ(shown->GetPoints(), points) << "the moved points are written in place";
            // Keeping only the moved points must cost less than a quarter of the surface.
            EXPECT_LT(command->historyBytes() * 4, surfaceBytes);
        } else {
            EXPECT_GE(command->historyBytes(), 2 * surfaceBytes) << "the surface before and after, whole";
        }
    }
}

TEST(ApplySculptedPolyDataCommand, UndoWhileReapplyingKeepsTheMemoryAndDoesNotRender)
{
    SculptFixture f;
    auto command = f.command();
    command->execute();
    // The render count is taken and the log cleared after execute, so the checks below see the
    // effects of undo alone.
    const int renders = f.workspace.scene.renders;
    f.events.clear();
    // With this flag set, undo still restores and announces, but leaves out the render and keeps
    // the last sculpt, unlike the user undo in the first test, which resets the setting to -1.
    f.sculptState.reapplying = true;
    command->undo();
    EXPECT_EQ(f.events, (std::vector<std::string>{"target", "insole"}));
    EXPECT_EQ(f.workspace.scene.renders, renders);
    EXPECT_TRUE(f.sculptState.lastSculptApplied);
    EXPECT_EQ(f.sculptState.lastSculptSetting, 3);
}

TEST(ApplySculptedPolyDataCommand, WithoutWorkingMeshNothingHappensOrIsRecorded)
{
    SculptFixture f;
    f.workspace.module.meshHandler()->removeMesh("default");
    auto command = f.command();
    // All three calls are made on a command that never had a mesh: none may send an event, and
    // undo may not clear the remembered sculpt.
    command->execute();
    command->undo();
    command->redo();
    EXPECT_FALSE(command->succeeded());
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.sculptState.lastSculptApplied);

    core::CommandManager manager;
    manager.executeCommand(f.command());
    EXPECT_TRUE(manager.undoStack().empty());
}
