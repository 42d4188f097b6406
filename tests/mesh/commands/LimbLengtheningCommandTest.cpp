/*
 * Runs the command that puts a lengthened limb surface into the working mesh, through a
 * CommandManager and by direct calls. lengthenedLimb builds the surface handed to the command, and
 * FakeLimbHandler counts the refreshes the command asks for. The tests then read the working
 * points, the mapper settings and the undo stack. Commands receive plain addresses of the handler
 * and of the workspace's module and scene, so these are declared before the command or manager and
 * outlive it.
 */
#include "core/commands/CommandManager.h"
#include "mesh/commands/ApplyLimbLengtheningCommand.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/ILimbLengtheningHandler.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkUnsignedCharArray.h>

using namespace fendral;
using namespace fendral::mesh;

using commandtest::coordinates;
using commandtest::Workspace;

namespace {

class FakeLimbHandler : public ILimbLengtheningHandler {
public:
    void refreshAfterApply() override { ++refreshes; }
    int refreshes = 0;
};

// The tool's preview: the limb stretched, with per-point scalars and face colours.
vtkSmartPointer<vtkPolyData> lengthenedLimb(int pointComponents, int pointType)
{
    auto surface = commandtest::limbTube(20.0, 50);
    vtkSmartPointer<vtkDataArray> scalars;
    if (pointType == VTK_UNSIGNED_CHAR) {
        scalars = vtkSmartPointer<vtkUnsignedCharArray>::New();
    } else {
        scalars = vtkSmartPointer<vtkFloatArray>::New();
    }
    // The component count has to be set before the tuple count, which allocates the storage: 3
    // components on N points give 3N values, and Fill then writes them all.
    scalars->SetNumberOfComponents(pointComponents);
    scalars->SetNumberOfTuples(surface->GetNumberOfPoints());
    scalars->Fill(200);
    surface->GetPointData()->SetScalars(scalars);
    auto faces = vtkSmartPointer<vtkUnsignedCharArray>::New();
    // The round-trip test looks this array up by name to see that the face colours do not reach
    // the shown surface.
    faces->SetName("Colors");
    faces->SetNumberOfComponents(3);
    faces->SetNumberOfTuples(surface->GetNumberOfCells());
    faces->Fill(10);
    surface->GetCellData()->AddArray(faces);
    return surface;
}

} // namespace

TEST(ApplyLimbLengtheningCommand, ShowsRgbPointColoursAndRoundTripsTheSurfaceOfExecute)
{
    Workspace workspace(commandtest::limbTube(20.0, 40));
    FakeLimbHandler handler;
    vtkPolyData* shown = workspace.working()->polyData;
    const std::vector<double> before = workspace.workingPoints();
    auto lengthened = lengthenedLimb(3, VTK_UNSIGNED_CHAR);

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(
        std::make_unique<ApplyLimbLengtheningCommand>(&handler, &workspace.module, &workspace.scene, lengthened)));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    // The pointer was taken before the command ran, so equality means the contents changed inside
    // the same polydata object. That also keeps shown usable for the checks below.
    EXPECT_EQ(workspace.working()->polyData.GetPointer(), shown);
    EXPECT_EQ(workspace.workingPoints(), coordinates(lengthened));
    vtkPolyDataMapper* mapper = workspace.working()->mapper;
    EXPECT_TRUE(mapper->GetScalarVisibility());
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_DATA);
    EXPECT_FALSE(shown->GetCellData()->GetArray("Colors"));
    EXPECT_EQ(handler.refreshes, 1);

    // Several rounds show that undo and redo leave the stored surfaces intact; a snapshot used up
    // by the first undo would fail in the second round.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(manager.undo());
        EXPECT_EQ(workspace.workingPoints(), before);
        ASSERT_TRUE(manager.redo());
        EXPECT_EQ(workspace.workingPoints(), coordinates(lengthened));
        EXPECT_FALSE(shown->GetCellData()->GetArray("Colors"));
    }
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
    // One refresh from execute, six from the three undo and redo rounds and one from the last
    // undo: 1 + 6 + 1 = 8.
    EXPECT_EQ(handler.refreshes, 8);
    // If a command were still on the undo stack, the empty string would be compared and the check
    // would fail without reading the redo stack.
    EXPECT_EQ(manager.undoStack().empty() ? manager.redoStack().back()->name() : "", "APPLY_LIMB_LENGTHENING");
}

TEST(ApplyLimbLengtheningCommand, FloatOrTwoComponentScalarsAreNotShownAsColours)
{
    // Each pair breaks one condition at least: {2, unsigned char} has the right type but too few
    // components, {4, float} has enough components but the wrong type, and {1, float} misses both.
    for (const auto& [components, type] : {std::pair<int, int>{1, VTK_FLOAT}, std::pair<int, int>{2, VTK_UNSIGNED_CHAR},
                                           std::pair<int, int>{4, VTK_FLOAT}}) {
        Workspace workspace(commandtest::limbTube(20.0, 40));
        FakeLimbHandler handler;
        ApplyLimbLengtheningCommand command(&handler, &workspace.module, &workspace.scene,
                                            lengthenedLimb(components, type));
        command.execute();
        EXPECT_FALSE(workspace.working()->mapper->GetScalarVisibility()) << components << " " << type;
    }
}

TEST(ApplyLimbLengtheningCommand, LengtheningThatDidNotApplyStaysOutAndRedoAppliesNothing)
{
    FakeLimbHandler handler;
    Workspace empty(nullptr);
    ApplyLimbLengtheningCommand withoutMesh(&handler, &empty.module, &empty.scene,
                                            lengthenedLimb(3, VTK_UNSIGNED_CHAR));
    withoutMesh.execute();
    EXPECT_FALSE(withoutMesh.succeeded());
    // The mesh arrives only after execute has failed, so redo now has a target it could change and
    // must still leave alone.
    empty.module.meshHandler()->setMesh("default", Mesh(commandtest::limbTube(20.0, 10)));
    const std::vector<double> later = empty.workingPoints();
    withoutMesh.redo();
    EXPECT_EQ(empty.workingPoints(), later) << "redo never applies what execute did not";

    // Here the mesh exists and the lengthened surface is null, the other way for the command to
    // have nothing to apply.
    Workspace workspace(commandtest::limbTube(20.0, 40));
    core::CommandManager manager;
    manager.executeCommand(
        std::make_unique<ApplyLimbLengtheningCommand>(&handler, &workspace.module, &workspace.scene, nullptr));
    EXPECT_TRUE(manager.undoStack().empty());
}
