/*
 * Covers three undoable viewport edits: placing markers, aligning rings by a rotation and setting
 * the measurement lines of a head slice. FakeCropSpline and FakeHeadSlicer stand in for the tools
 * and record what the commands hand them, while markers and meshes live in a real Workspace. Each
 * command is executed, undone and redone, directly or through a CommandManager, and the recorded
 * state is compared with the state before. The ring alignment needs a strict order of calls,
 * because the command is built before the rotation is baked into the points.
 */
#include "core/commands/CommandManager.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadSlicerMeasurementCommand.h"
#include "mesh/commands/ICropSpline.h"
#include "mesh/commands/MarkerCommand.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "mesh/commands/RingAlignmentCommand.h"

#include <gtest/gtest.h>

#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>

#include <map>
#include <string>

using namespace fendral;
using namespace fendral::mesh;

using commandtest::coordinates;
using commandtest::FakeSceneView;
using commandtest::Workspace;

namespace {

class FakeCropSpline : public ICropSpline {
public:
    // The default member initialisers run before this body, so curve already exists although it is
    // declared further down.
    FakeCropSpline() { curve->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New()); }
    // Keeps the number of points only, which is enough to tell how many markers the curve was
    // drawn through.
    void setControlPoints(vtkPoints* points) override { controlPoints = points->GetNumberOfPoints(); }
    vtkProp* actor() const override { return curve; }

    vtkSmartPointer<vtkActor> curve = vtkSmartPointer<vtkActor>::New();
    vtkIdType controlPoints = 0;
};

// One slice (id 7) whose lines remember the last points set.
class FakeHeadSlicer : public IHeadSlicer {
public:
    bool setApLine(std::int32_t id, const double p1[3], const double p2[3]) override { return set("AP", id, p1, p2); }
    bool setMlLine(std::int32_t id, const double p1[3], const double p2[3]) override { return set("ML", id, p1, p2); }
    bool setDiagonal1Line(std::int32_t id, const double p1[3], const double p2[3]) override
    {
        return set("D1", id, p1, p2);
    }
    bool setDiagonal2Line(std::int32_t id, const double p1[3], const double p2[3]) override
    {
        return set("D2", id, p1, p2);
    }
    bool setRminLine(std::int32_t id, const double p1[3], const double p2[3]) override
    {
        return set("Rmin", id, p1, p2);
    }
    bool setRmaxLine(std::int32_t id, const double p1[3], const double p2[3]) override
    {
        return set("Rmax", id, p1, p2);
    }

    bool set(const std::string& line, std::int32_t id, const double p1[3], const double p2[3])
    {
        // An unknown slice is refused and the stored lines stay as they were, which lets a test
        // make the slice vanish by changing sliceId.
        if (id != sliceId) {
            return false;
        }
        // Both points are stored in one row: indices 0 to 2 hold p1 and 3 to 5 hold p2, so index 3
        // is the x of the second point.
        lines[line] = {p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]};
        return true;
    }

    std::int32_t sliceId = 7;
    std::map<std::string, std::array<double, 6>> lines;
};

std::unique_ptr<MarkerCommand> markerAt(Workspace& w, ICropSpline* spline, double x)
{
    return std::make_unique<MarkerCommand>(w.module.markerHandler(), &w.scene, spline,
                                           std::array<double, 3>{x, 0.0, 0.0});
}

} // namespace

TEST(MarkerCommand, TakesTheNextIdAfterTheHighest)
{
    Workspace workspace;
    MarkerHandler& markers = *workspace.module.markerHandler();
    auto first = markerAt(workspace, nullptr, 1.0);
    first->execute();
    EXPECT_EQ(first->markerId(), 1);
    // Leaves a gap at 3 and 4, so the expected 6 shows that the id follows the highest one in use
    // and that gaps are not filled.
    for (std::int32_t id : {2, 5}) {
        markers.markers[id] = std::make_shared<Marker>(0, 0, 0, 4.0);
    }
    auto next = markerAt(workspace, nullptr, 2.0);
    next->execute();
    EXPECT_EQ(next->markerId(), 6);
    EXPECT_EQ(markers.getMarker(6)->radius, 4.0);
    EXPECT_TRUE(workspace.scene.hasProp(markers.getMarker(6)->mesh->actor));
    EXPECT_EQ(next->category(), "marker");
}

TEST(MarkerCommand, UndoDownToOneMarkerHidesTheSplineAndRedoBringsItBack)
{
    Workspace workspace;
    FakeCropSpline spline;
    core::CommandManager manager;
    manager.executeCommand(markerAt(workspace, &spline, 1.0));
    EXPECT_FALSE(workspace.scene.hasProp(spline.actor())) << "one marker draws no curve";
    manager.executeCommand(markerAt(workspace, &spline, 9.0));
    EXPECT_TRUE(workspace.scene.hasProp(spline.actor()));
    EXPECT_EQ(spline.controlPoints, 2);

    // Going from two markers to one falls below what a curve needs, so the spline has to leave the
    // scene although a marker remains.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.module.markerHandler()->markers.size(), 1u);
    EXPECT_FALSE(workspace.scene.hasProp(spline.actor()));
    ASSERT_TRUE(manager.redo());
    EXPECT_TRUE(workspace.scene.hasProp(spline.actor()));
    EXPECT_EQ(spline.controlPoints, 2);
}

TEST(MarkerCommand, RedoReplacesAMarkerThatTookItsId)
{
    Workspace workspace;
    MarkerHandler& markers = *workspace.module.markerHandler();
    auto command = markerAt(workspace, nullptr, 3.0);
    command->execute();
    command->undo();
    // Puts a different marker under the freed id, with another position and radius, so the checks
    // can tell whose marker is there after redo.
    markers.markers[1] = std::make_shared<Marker>(-8, 0, 0, 2.0);
    command->redo();
    ASSERT_TRUE(markers.getMarker(1));
    EXPECT_EQ(markers.getMarker(1)->position[0], 3.0);
    EXPECT_EQ(markers.getMarker(1)->radius, 4.0);
}

TEST(MarkerCommand, WithoutPositionNothingIsPlacedOrRecorded)
{
    Workspace workspace;
    core::CommandManager manager;
    // The missing position is the only thing wrong here: the handler and the scene are valid.
    manager.executeCommand(
        std::make_unique<MarkerCommand>(workspace.module.markerHandler(), &workspace.scene, nullptr, std::nullopt));
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_TRUE(workspace.module.markerHandler()->markers.empty());
}

TEST(RingAlignmentCommand, MovesThePreviewByTheHeldRotationAndRoundTripsExactly)
{
    Workspace workspace;
    BodyPreview preview;
    preview.polyData = commandtest::sphereSurface(3.0, 1, 2, 3);
    preview.available = true;
    Mesh* mesh = workspace.working();
    // Copied before any rotation; undo has to return to exactly these values, so they are compared
    // without a tolerance.
    const std::vector<double> before = workspace.workingPoints();
    const std::vector<double> previewBefore = coordinates(preview.polyData);

    auto rotation = vtkSmartPointer<vtkTransform>::New();
    rotation->RotateX(30.0);
    mesh->actor->SetUserTransform(rotation);
    // The command must be built now, while the actor still holds the rotation and the points are
    // unrotated. Once the transform is baked and cleared, neither the angle nor the old points
    // could be read from the mesh.
    auto command = std::make_unique<RingAlignmentCommand>(mesh->actor, &workspace.scene, &preview);
    // The alignment tool bakes the rotation before it runs the command.
    bakeTransform(mesh->polyData, rotation);
    mesh->actor->SetUserTransform(nullptr);
    // The working points already carry the rotation before the command runs, so redo must bring
    // back this state and not rotate a second time.
    const std::vector<double> after = workspace.workingPoints();

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(std::move(command)));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    // The preview was not baked by the test, so it can only have been moved by executing the
    // command.
    EXPECT_NE(coordinates(preview.polyData), previewBefore);
    const std::vector<double> previewAfter = coordinates(preview.polyData);

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_EQ(coordinates(preview.polyData), previewBefore);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(workspace.workingPoints(), after);
    EXPECT_EQ(coordinates(preview.polyData), previewAfter);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
}

TEST(RingAlignmentCommand, WithoutHeldRotationThePreviewStays)
{
    Workspace workspace;
    BodyPreview preview;
    preview.polyData = commandtest::sphereSurface(3.0);
    preview.available = true;
    const std::vector<double> previewBefore = coordinates(preview.polyData);
    // The actor has no user transform at this point, so there is no rotation to pass on to the
    // preview.
    RingAlignmentCommand command(workspace.working()->actor, &workspace.scene, &preview);
    command.execute();
    command.undo();
    command.redo();
    EXPECT_EQ(coordinates(preview.polyData), previewBefore);
    EXPECT_EQ(command.name(), "UNKNOWN");
}

TEST(HeadSlicerMeasurementCommand, SetsTheLineOfItsTypeAndUndoPutsTheOldPointsBack)
{
    FakeHeadSlicer slicer;
    IHeadSlicer* current = &slicer;
    // The slot captures current by reference, so commands that already exist see a later change of
    // the pointer.
    const HeadSlicerSlot slot = [&current] { return current; };
    const double old1[3] = {0, 0, 0};
    const double old2[3] = {1, 0, 0};
    const double new1[3] = {0, 2, 0};
    const double new2[3] = {3, 2, 0};
    const char* names[6] = {"AP", "ML", "D1", "D2", "Rmin", "Rmax"};
    // The type is the index into names: 0 sets "AP" and 5 sets "Rmax". The x of the second point
    // is 3 in the new line and 1 in the old one, and a line never set would read 0, so the three
    // cases can be told apart.
    for (std::int32_t type = 0; type < 6; ++type) {
        HeadSlicerMeasurementCommand command(slot, 7, type, old1, old2, new1, new2);
        command.execute();
        EXPECT_TRUE(command.succeeded());
        EXPECT_EQ(slicer.lines[names[type]][3], 3.0) << names[type];
        command.undo();
        EXPECT_EQ(slicer.lines[names[type]][3], 1.0) << names[type];
    }

    // Type 6 is one past the last line, so nothing is set and execute reports failure.
    HeadSlicerMeasurementCommand unknownLine(slot, 7, 6, old1, old2, new1, new2);
    unknownLine.execute();
    EXPECT_FALSE(unknownLine.succeeded());

    // The slice is gone (or the slicer was replaced) by the time the user undoes.
    HeadSlicerMeasurementCommand command(slot, 7, 0, old1, old2, new1, new2);
    command.execute();
    // The slicer now refuses id 7, so undo changes nothing and the line keeps the new x of 3.
    slicer.sliceId = 8;
    command.undo();
    EXPECT_EQ(slicer.lines["AP"][3], 3.0);
    // With no slicer at all, redo and undo only have to return without touching one; there is
    // nothing left to compare.
    current = nullptr;
    command.redo();
    command.undo();
}
