/*
 * Checks building an insole shell from the working sole, rebuilding it after a sculpt change, and
 * the failure on a closed surface. Requests go in over the bus; the outcome is read from the
 * recorded result events, the undo stack and the mesh registered under the shell's name. A refresh
 * only updates an existing shell, so an apply has to come first.
 */
#include "tools/insoles/InsolesShellHandler.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/FootTestMeshes.h"
#include "tools/insoles/InsolesEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using insoletest::paraboloidSole;

namespace {

class InsolesShellHandlerTest : public ::testing::Test {
protected:
    // The sole is a parameter so that a derived fixture can run the same wiring on another
    // surface; the default is one that a shell can be built on.
    explicit InsolesShellHandlerTest(vtkSmartPointer<vtkPolyData> sole = paraboloidSole(0.0, 40.0, 10, 32))
        : workspace(sole, events.bus.get())
        , results(events.record<InsolesShellAppliedEvent>())
    {
        InsolesShellHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        handler = std::make_unique<InsolesShellHandler>(deps);
        handler->subscribeEvents();
    }

    // Looked up anew on each call, because undo removes the shell and a kept pointer could outlive
    // it. Null means there is no shell.
    mesh::Mesh* shell() const { return workspace.module.meshHandler()->getMesh("insoles_shell"); }

    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    std::shared_ptr<std::vector<InsolesShellAppliedEvent>> results;
    std::unique_ptr<InsolesShellHandler> handler;
};

std::string shellText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

} // namespace

TEST_F(InsolesShellHandlerTest, ApplyBuildsTheShellUndoablyAndSculptingRebuildsIt)
{
    events.bus->publish(mesh::InsolesShellRefreshRequestedEvent{});
    EXPECT_EQ(shell(), nullptr) << "nothing to refresh before the first shell";

    workspace.working()->actor->GetProperty()->SetColor(0.2, 0.4, 0.6);
    events.bus->publish(ApplyInsolesShellRequestedEvent{});
    ASSERT_EQ(results->size(), 1u);
    EXPECT_TRUE(results->back().success);
    EXPECT_EQ(results->back().message, shellText("ins_shell_done"));
    ASSERT_TRUE(shell());
    EXPECT_EQ(history.undoStack().size(), 1u);

    // A sculpt change lifts the sole: the shell follows it and keeps the sole's colour.
    vtkPolyData* sole = workspace.working()->polyData;
    // Bounds entry 4 is the lowest z. Raising every sole point by 5 must raise it by exactly 5.
    const double before = shell()->polyData->GetBounds()[4];
    for (vtkIdType i = 0; i < sole->GetNumberOfPoints(); ++i) {
        double p[3];
        sole->GetPoint(i, p);
        sole->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 5.0);
    }
    // Setting points one by one does not mark the data as changed in VTK, so this has to be
    // signalled by hand.
    sole->Modified();
    events.bus->publish(mesh::InsolesShellRefreshRequestedEvent{});
    EXPECT_NEAR(shell()->polyData->GetBounds()[4], before + 5.0, 1e-9);
    double c[3];
    shell()->actor->GetProperty()->GetColor(c);
    // The three channels differ (0.2, 0.4, 0.6), so checking green alone also catches swapped
    // channels.
    EXPECT_NEAR(c[1], 0.4, 1e-12);
    EXPECT_TRUE(workspace.scene.hasProp(shell()->actor));

    // A single undo removes the shell although it was rebuilt in between, so the refresh must not
    // add an undo step of its own.
    history.undo();
    EXPECT_EQ(shell(), nullptr);
}

class InsolesShellOnClosedSoleTest : public InsolesShellHandlerTest {
protected:
    InsolesShellOnClosedSoleTest()
        : InsolesShellHandlerTest(commandtest::sphereSurface(20.0))
    { }
};

// A sphere has no open rim. The request must still be answered with exactly one result event, so
// that a listener learns of the failure.
TEST_F(InsolesShellOnClosedSoleTest, AWatertightSoleFailsAndRecordsNothing)
{
    events.bus->publish(ApplyInsolesShellRequestedEvent{});
    ASSERT_EQ(results->size(), 1u);
    EXPECT_FALSE(results->back().success);
    EXPECT_EQ(results->back().message, shellText("ins_shell_failed"));
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_EQ(shell(), nullptr);
}
