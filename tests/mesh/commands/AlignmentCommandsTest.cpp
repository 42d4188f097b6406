/*
 * Exercises undoable commands that place head markers and rotate, translate or align a head mesh,
 * using GoogleTest and a small fixture holding a working mesh, three markers and a body preview. A
 * typical test takes a flat list of coordinates, runs a command directly or through the command
 * manager, then compares the points after execute, undo and redo. Transformed points are compared
 * within a tolerance because they are recomputed, while undone points are compared exactly, so
 * restoring a stored copy passes where applying an inverse motion could leave rounding behind. A
 * fake alignment handler supplies a known rigid motion and can refuse or throw partway.
 */
#include "core/commands/CommandManager.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/ApplyHeadAlignmentCommand.h"
#include "mesh/commands/BaselineAlignmentCommand.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/IHeadAlignmentHandler.h"
#include "mesh/commands/PlaceHeadMarkerCommand.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "mesh/commands/RotateMeshCommand.h"
#include "mesh/commands/TranslateMeshCommand.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <vtkMatrix4x4.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>

#include <stdexcept>

using namespace fendral;
using namespace fendral::mesh;

using commandtest::coordinates;
using commandtest::Workspace;

namespace {

// Computes the expected result independently of the commands by running a flat x, y, z list
// through a transform. The list length must be a multiple of three, since the loop reads a whole
// triple at each step.
std::vector<double> transformed(const std::vector<double>& points, vtkTransform* transform)
{
    std::vector<double> result;
    for (std::size_t i = 0; i < points.size(); i += 3) {
        double p[3] = {points[i], points[i + 1], points[i + 2]};
        transform->TransformPoint(p, p);
        result.insert(result.end(), p, p + 3);
    }
    return result;
}

// The surfaces hold float points.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-5)
{
    // The sizes must match before the loop indexes both lists. A failed ASSERT returns from this
    // helper only, so the calling test carries on after the failure is recorded.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "coordinate " << i;
    }
}

// Positive angles turn from +x towards +y: 90 degrees takes (1, 0, 0) to (0, 1, 0).
vtkSmartPointer<vtkTransform> rotationAboutZ(double degrees)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->RotateZ(degrees);
    return transform;
}

vtkSmartPointer<vtkTransform> translation(double x, double y, double z)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(x, y, z);
    return transform;
}

// Takes the middle of the bounding box, not the mean of the points. VTK orders bounds as xmin,
// xmax, ymin, ymax, zmin, zmax, hence the pairing of neighbours.
std::array<double, 3> centreOf(vtkPolyData* polyData)
{
    double b[6];
    polyData->GetBounds(b);
    return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
}

// The marker must exist: the lookup result is dereferenced unchecked, and a missing type gives
// null.
std::vector<double> markerPoints(HeadMarkerHandler& markers, std::int32_t type)
{
    return coordinates(headMarkerOfType(markers, type)->mesh->polyData);
}

// Aligns by a fixed rigid motion when the ear and nasion markers are there.
class FakeHeadAlignment : public IHeadAlignmentHandler {
public:
    // Refuse returns before anything is touched. ThrowHalfway leaves the mesh already moved but
    // the markers and the stored matrix as they were, which is the state a command has to roll
    // back from.
    enum class Behaviour { Align, Refuse, ThrowHalfway };

    bool applyHeadAlignment(vtkPolyData* mesh, std::shared_ptr<HeadMarkerHandler> markers) override
    {
        ++calls;
        // Only types 3 and 5 are required; type 4 may be absent. The call is counted before this
        // check, so refused attempts show up in the counter too.
        if (behaviour == Behaviour::Refuse || !headMarkerOfType(*markers, 3) || !headMarkerOfType(*markers, 5)) {
            return false;
        }
        auto motion = frame();
        // The mesh is baked before the possible throw on purpose: a throw ahead of this line would
        // leave nothing for the rollback test to detect.
        bakeTransform(mesh, motion);
        if (behaviour == Behaviour::ThrowHalfway) {
            throw std::runtime_error("landmark frame degenerate");
        }
        for (const auto& marker : markers->markers) {
            bakeTransform(marker->mesh->polyData, motion);
        }
        // The matrix is stored last, so it stays null unless an alignment went all the way
        // through. It is a copy, independent of the local transform.
        last = vtkSmartPointer<vtkMatrix4x4>::New();
        last->DeepCopy(motion->GetMatrix());
        return true;
    }
    vtkSmartPointer<vtkMatrix4x4> lastAlignmentMatrix() const override
    {
        // Null means no alignment has succeeded yet. Otherwise the caller receives its own copy
        // and cannot alter the stored matrix through it.
        if (!last) {
            return nullptr;
        }
        auto copy = vtkSmartPointer<vtkMatrix4x4>::New();
        copy->DeepCopy(last);
        return copy;
    }
    void endRingDrag() override { ++ringDragsEnded; }

    static vtkSmartPointer<vtkTransform> frame()
    {
        auto motion = rotationAboutZ(30.0);
        // VTK transforms premultiply by default, so a point is first translated and then rotated.
        // The matrix's translation column is therefore the rotated offset: x = cos 30 * 1 - sin 30
        // * (-2), about 1.866, and not 1.
        motion->Translate(1.0, -2.0, 3.0);
        return motion;
    }

    Behaviour behaviour = Behaviour::Align;
    vtkSmartPointer<vtkMatrix4x4> last;
    int calls = 0;
    int ringDragsEnded = 0;
};

// Common starting state: a working mesh from the base, markers of types 3, 4 and 5, and an
// available body preview. The markers are not added to the scene here, so tests that count or look
// up props start without them.
struct HeadScan : Workspace {
    // Bound after the Workspace base is constructed, so the module already exists. It refers to
    // the module's own handler, which means commands given the module and commands given this
    // reference act on the same markers.
    HeadMarkerHandler& markers = *module.headMarkerHandler();
    BodyPreview preview;

    HeadScan()
    {
        placeHeadMarker(markers, 3, 10, 0, 0);
        placeHeadMarker(markers, 4, -10, 0, 0);
        placeHeadMarker(markers, 5, 0, 10, 0);
        preview.polyData = commandtest::sphereSurface(12.0);
        preview.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        preview.available = true;
    }
};

} // namespace

TEST(PlaceHeadMarkerCommand, ReplacesTheMarkerOfItsTypeAndUndoBringsTheOldShapeBack)
{
    HeadScan scan;
    // Holding a shared pointer keeps the replaced marker alive, so a new marker cannot reuse its
    // address and make the later pointer comparison misleading.
    const std::shared_ptr<HeadMarker> old = scan.markers.markers.front();
    ASSERT_EQ(old->type, 3);
    // Moves the shape 2 along z so that it no longer matches a marker freshly placed at (10, 0,
    // 0). Undo can then pass only by bringing back the stored shape, not by placing a new marker
    // at the old position.
    bakeTransform(old->mesh->polyData, translation(0, 0, 2));
    scan.scene.addProp(old->mesh->actor);
    const std::vector<double> oldShape = coordinates(old->mesh->polyData);
    const vtkSmartPointer<vtkActor> oldActor = old->mesh->actor;

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(
        std::make_unique<PlaceHeadMarkerCommand>(&scan.markers, &scan.scene, 3, 50.0, 0.0, 0.0)));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    HeadMarker* placed = headMarkerOfType(scan.markers, 3);
    EXPECT_NE(placed, old.get());
    EXPECT_FALSE(scan.scene.hasProp(oldActor));
    EXPECT_TRUE(scan.scene.hasProp(placed->mesh->actor));
    EXPECT_EQ(placed->mesh->actor->GetProperty()->GetColor()[2], 0.0) << "type 3 is yellow";
    EXPECT_EQ(scan.markers.markers.size(), 3u);

    ASSERT_TRUE(manager.undo());
    HeadMarker* restored = headMarkerOfType(scan.markers, 3);
    ASSERT_TRUE(restored);
    EXPECT_EQ(coordinates(restored->mesh->polyData), oldShape);
    EXPECT_TRUE(scan.scene.hasProp(restored->mesh->actor));
    // Only the type 3 actor was added by this test; types 4 and 5 never entered the scene. A count
    // of two thus also shows that the undone marker's actor is gone.
    EXPECT_EQ(scan.scene.props.size(), 2u) << "the working mesh and the restored marker";

    // After the undo the command sits on the redo stack, so its JSON is read from there.
    const QJsonObject json = manager.redoStack().back()->toJson();
    EXPECT_EQ(json.value("type").toString(), "PLACE_HEAD_MARKER");
    EXPECT_EQ(json.value("markerType").toInt(), 3);
    EXPECT_EQ(json.value("x").toDouble(), 50.0);

    // A second round of redo and undo checks that the stored shape survives being restored once
    // and that redo replaces the marker instead of adding a fourth.
    ASSERT_TRUE(manager.redo());
    EXPECT_NEAR(centreOf(headMarkerOfType(scan.markers, 3)->mesh->polyData)[0], 50.0, 1e-5);
    EXPECT_EQ(scan.markers.markers.size(), 3u);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(coordinates(headMarkerOfType(scan.markers, 3)->mesh->polyData), oldShape);
}

TEST(PlaceHeadMarkerCommand, TypeSixDoesNothingAndStaysOutOfTheHistory)
{
    HeadScan scan;
    core::CommandManager manager;
    manager.executeCommand(std::make_unique<PlaceHeadMarkerCommand>(&scan.markers, &scan.scene, 6, 1.0, 2.0, 3.0));
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_EQ(scan.markers.markers.size(), 3u);
    // No render either: an ignored type returns without refreshing the view.
    EXPECT_EQ(scan.scene.renders, 0);
}

TEST(PlaceHeadMarker, TypeOutsideTheLandmarksOnlyRemoves)
{
    HeadMarkerHandler markers;
    // Seeds a marker of type 9 directly, because placing one through the function creates nothing.
    markers.markers.push_back(std::make_shared<HeadMarker>(0, 0, 0, 1.5, 9));
    placeHeadMarker(markers, 2, 1, 1, 1);
    // The null result does not mean nothing happened: the existing type 9 marker is removed,
    // leaving just the type 2 marker placed before it.
    EXPECT_EQ(placeHeadMarker(markers, 9, 5, 5, 5), nullptr);
    ASSERT_EQ(markers.markers.size(), 1u);
    EXPECT_EQ(markers.markers.front()->type, 2);
}

TEST(RotateMeshCommand, BakesTheLivePreviewAndUndoRestoresPointsAndMarkersExactly)
{
    HeadScan scan;
    const std::vector<double> before = scan.workingPoints();
    const std::vector<double> earBefore = markerPoints(scan.markers, 3);
    const std::vector<double> nasionBefore = markerPoints(scan.markers, 5);
    // The preview turns 90 degrees about z while the command below is given axis 0 and 45 degrees.
    // The differing values show which one is applied: the live preview wins over the parameters.
    const auto preview = rotationAboutZ(90.0);
    scan.working()->actor->SetUserTransform(preview);
    // The nasion marker was dragged on its own; the ear sits moved by its actor.
    headMarkerOfType(scan.markers, 5)->mesh->actor->SetUserTransform(translation(0, 0, 4));
    headMarkerOfType(scan.markers, 3)->mesh->actor->SetPosition(5, 0, 0);

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(
        std::make_unique<RotateMeshCommand>(&scan.module, &scan.scene, &scan.preview, 0, 45.0, 0, 0, 0)));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    const std::vector<double> after = scan.workingPoints();
    expectNear(after, transformed(before, preview));
    EXPECT_EQ(scan.working()->actor->GetUserTransform(), nullptr);
    // The ear has no user transform of its own, so it follows the mesh's preview. Its actor
    // position of 5 along x is reset but not baked into the points, which is why the expected
    // shape leaves it out.
    expectNear(markerPoints(scan.markers, 3), transformed(earBefore, preview));
    // The nasion's own transform replaces the mesh's preview for that marker; the two are not
    // combined.
    expectNear(markerPoints(scan.markers, 5), transformed(nasionBefore, translation(0, 0, 4)));
    for (const auto& marker : scan.markers.markers) {
        EXPECT_EQ(marker->mesh->actor->GetUserTransform(), nullptr);
        EXPECT_EQ(marker->mesh->actor->GetPosition()[0], 0.0);
    }

    ASSERT_TRUE(manager.undo());
    // Exact equality is intended: rotating back by -90 degrees could differ in the last bits of
    // the float points.
    EXPECT_EQ(scan.workingPoints(), before);
    EXPECT_EQ(markerPoints(scan.markers, 3), earBefore);
    EXPECT_EQ(markerPoints(scan.markers, 5), nasionBefore);
    EXPECT_EQ(headMarkerOfType(scan.markers, 3)->mesh->actor->GetPosition()[0], 5.0)
        << "marker actors go back to their captured positions";
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(scan.workingPoints(), after);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(scan.workingPoints(), before);
}

TEST(RotateMeshCommand, WithoutPreviewRotatesAboutTheAxisThroughTheCentre)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Double precision and a single point keep the expected position easy to work out by hand.
    points->SetDataTypeToDouble();
    points->InsertNextPoint(2, 0, 0);
    surface->SetPoints(points);
    Workspace workspace(surface);

    RotateMeshCommand rotate(&workspace.module, &workspace.scene, nullptr, 2, 90.0, 1, 0, 0);
    rotate.execute();
    // About the centre (1, 0, 0) the point's offset is (1, 0, 0); a quarter turn about z makes it
    // (0, 1, 0), and adding the centre back gives (1, 1, 0). Rotating about the origin would give
    // (0, 2, 0) instead.
    expectNear(workspace.workingPoints(), {1, 1, 0});
    EXPECT_TRUE(rotate.succeeded());

    const QJsonObject json = rotate.toJson();
    EXPECT_EQ(json.value("type").toString(), "ROTATE_MESH");
    EXPECT_EQ(json.value("axisId").toInt(), 2);
    EXPECT_EQ(json.value("angleDegrees").toDouble(), 90.0);
    EXPECT_EQ(json.value("centerX").toDouble(), 1.0);
    EXPECT_EQ(json.value("centerY").toDouble(), 0.0);
    EXPECT_EQ(json.value("centerZ").toDouble(), 0.0);
}

TEST(RotateMeshCommand, UnknownAxisWithoutPreviewLeavesTheMeshAndStillUndoes)
{
    HeadScan scan;
    const std::vector<double> before = scan.workingPoints();
    // Axis 3 lies outside the ids used for a rotation, and no user transform is set, so there is
    // no motion to fall back on.
    RotateMeshCommand rotate(&scan.module, &scan.scene, &scan.preview, 3, 45.0, 0, 0, 0);
    rotate.execute();
    EXPECT_EQ(scan.workingPoints(), before);
    rotate.undo();
    rotate.redo();
    EXPECT_EQ(scan.workingPoints(), before);
}

TEST(RotateMeshCommand, WithoutWorkingMeshNothingEntersTheHistory)
{
    Workspace empty(nullptr);
    core::CommandManager manager;
    manager.executeCommand(std::make_unique<RotateMeshCommand>(&empty.module, &empty.scene, nullptr, 0, 10, 0, 0, 0));
    EXPECT_TRUE(manager.undoStack().empty());
    // One render still takes place although there is no mesh, unlike the ignored marker type,
    // which renders nothing.
    EXPECT_EQ(empty.scene.renders, 1);
}

TEST(TranslateMeshCommand, CommitsTheDraggedOffsetAndRecordsItsOwnParameters)
{
    HeadScan scan;
    const std::vector<double> before = scan.workingPoints();
    scan.working()->actor->SetUserTransform(translation(5, 0, 0));
    TranslateMeshCommand translate(&scan.module, &scan.scene, &scan.preview, 1, 2, 3);
    translate.execute();
    // The dragged offset (5, 0, 0) is committed, not the (1, 2, 3) passed in. The JSON below still
    // reports the passed values, so the recorded parameters and the motion applied can differ.
    expectNear(scan.workingPoints(), transformed(before, translation(5, 0, 0)));
    const QJsonObject json = translate.toJson();
    EXPECT_EQ(json.value("type").toString(), "TRANSLATE_MESH");
    EXPECT_EQ(json.value("tx").toDouble(), 1.0);
    EXPECT_EQ(json.value("ty").toDouble(), 2.0);
    EXPECT_EQ(json.value("tz").toDouble(), 3.0);

    TranslateMeshCommand replay(&scan.module, &scan.scene, &scan.preview, 1, 2, 3);
    replay.execute();
    // With the drag already baked and cleared by the first command, the second falls back on its
    // parameters. A point (x, y, z) ends at (x + 6, y + 2, z + 3); a leftover user transform would
    // have added 5 again.
    expectNear(scan.workingPoints(), transformed(transformed(before, translation(5, 0, 0)), translation(1, 2, 3)));
}

TEST(TranslateMeshCommand, BodyPreviewMovesOnlyWhileAvailable)
{
    HeadScan scan;
    const std::vector<double> previewBefore = coordinates(scan.preview.polyData);
    scan.preview.available = false;
    TranslateMeshCommand hidden(&scan.module, &scan.scene, &scan.preview, 1, 0, 0);
    hidden.execute();
    // Availability decides whether the preview moves, even though its surface exists throughout.
    // Since it stays put here, the same earlier snapshot serves for the second command.
    EXPECT_EQ(coordinates(scan.preview.polyData), previewBefore);

    scan.preview.available = true;
    TranslateMeshCommand shown(&scan.module, &scan.scene, &scan.preview, 1, 0, 0);
    shown.execute();
    expectNear(coordinates(scan.preview.polyData), transformed(previewBefore, translation(1, 0, 0)));
    shown.undo();
    EXPECT_EQ(coordinates(scan.preview.polyData), previewBefore);
}

TEST(ApplyHeadAlignmentCommand, AlignsAndUndoRestoresTheStateBeforeIncludingTheUserTransform)
{
    HeadScan scan;
    FakeHeadAlignment alignment;
    const std::vector<double> before = scan.workingPoints();
    const std::vector<double> earBefore = markerPoints(scan.markers, 3);
    const std::vector<double> previewBefore = coordinates(scan.preview.polyData);
    // A pending move of 7 along z that has not been baked. It is not part of the aligned points
    // expected below, yet undo has to put it back on the actor.
    scan.working()->actor->SetUserTransform(translation(0, 0, 7));

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(std::make_unique<ApplyHeadAlignmentCommand>(
        &alignment, &scan.module, &scan.markers, &scan.scene, &scan.preview)));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    const auto frame = FakeHeadAlignment::frame();
    const std::vector<double> after = scan.workingPoints();
    expectNear(after, transformed(before, frame));
    expectNear(markerPoints(scan.markers, 3), transformed(earBefore, frame));
    // The fake handler is never given the body preview, so this motion has to come from the
    // command itself.
    expectNear(coordinates(scan.preview.polyData), transformed(previewBefore, frame));
    EXPECT_EQ(scan.working()->actor->GetUserTransform(), nullptr);
    EXPECT_EQ(alignment.ringDragsEnded, 1);

    const QJsonArray matrix = manager.undoStack().back()->toJson().value("finalTransformMatrix").toArray();
    ASSERT_EQ(matrix.size(), 16);
    // The two entries tell the storage order apart. Row by row, index 3 is the x translation,
    // about 1.866, and index 4 is sin 30 = 0.5; column by column they would be 0 and -0.5.
    EXPECT_NEAR(matrix.at(3).toDouble(), frame->GetMatrix()->GetElement(0, 3), 1e-12) << "row by row";
    EXPECT_NEAR(matrix.at(4).toDouble(), frame->GetMatrix()->GetElement(1, 0), 1e-12);

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(scan.workingPoints(), before);
    EXPECT_EQ(markerPoints(scan.markers, 3), earBefore);
    EXPECT_EQ(coordinates(scan.preview.polyData), previewBefore);
    ASSERT_TRUE(scan.working()->actor->GetUserTransform());
    EXPECT_EQ(scan.working()->actor->GetUserMatrix()->GetElement(2, 3), 7.0);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(scan.workingPoints(), after);
    EXPECT_EQ(scan.working()->actor->GetUserTransform(), nullptr);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(scan.workingPoints(), before);
}

TEST(ApplyHeadAlignmentCommand, FailedAlignmentChangesNothingAndStaysOutOfTheHistory)
{
    // A fresh scan for each behaviour keeps one failure from affecting the next. In the throwing
    // case the exception must also be stopped before it reaches the test.
    for (const auto behaviour : {FakeHeadAlignment::Behaviour::Refuse, FakeHeadAlignment::Behaviour::ThrowHalfway}) {
        HeadScan scan;
        FakeHeadAlignment alignment;
        alignment.behaviour = behaviour;
        const std::vector<double> before = scan.workingPoints();
        const std::vector<double> previewBefore = coordinates(scan.preview.polyData);
        scan.working()->actor->SetUserTransform(translation(0, 0, 7));

        core::CommandManager manager;
        manager.executeCommand(std::make_unique<ApplyHeadAlignmentCommand>(&alignment, &scan.module, &scan.markers,
                                                                           &scan.scene, &scan.preview));
        EXPECT_EQ(alignment.calls, 1);
        EXPECT_TRUE(manager.undoStack().empty());
        EXPECT_EQ(scan.workingPoints(), before) << "a half-done alignment is rolled back";
        EXPECT_EQ(coordinates(scan.preview.polyData), previewBefore);
        ASSERT_TRUE(scan.working()->actor->GetUserTransform());
        EXPECT_EQ(scan.working()->actor->GetUserMatrix()->GetElement(2, 3), 7.0);
    }
}

TEST(ApplyHeadAlignmentCommand, WithoutMatrixTheJsonHoldsOnlyTheType)
{
    HeadScan scan;
    FakeHeadAlignment alignment;
    alignment.behaviour = FakeHeadAlignment::Behaviour::Refuse;
    ApplyHeadAlignmentCommand command(&alignment, &scan.module, &scan.markers, &scan.scene, &scan.preview);
    command.execute();
    EXPECT_EQ(command.toJson(), QJsonObject({{"type", "APPLY_HEAD_ALIGNMENT"}}));
    // Taken after execute, so the comparison isolates what redo does.
    const std::vector<double> before = scan.workingPoints();
    command.redo();
    EXPECT_EQ(scan.workingPoints(), before) << "redo never applies what execute did not";
}

TEST(BaselineAlignmentCommand, ExecuteChangesNothingAndUndoRedoSwitchBetweenTheStoredStates)
{
    HeadScan scan;
    const auto meshBefore = deepCopyPolyData(scan.working()->polyData);
    const auto frame = FakeHeadAlignment::frame();
    // The after states are separate deep copies; baking into shared data would also move the
    // before states and make undo and redo indistinguishable.
    const auto meshAfter = deepCopyPolyData(meshBefore);
    bakeTransform(meshAfter, frame);
    HeadMarkerShapes shapesBefore = takeHeadMarkerShapes(scan.markers);
    HeadMarkerShapes shapesAfter;
    for (const auto& [type, shape] : shapesBefore) {
        shapesAfter[type] = deepCopyPolyData(shape);
        bakeTransform(shapesAfter[type], frame);
    }
    const BaselineAlignmentCommand::MarkerPositions positions{{3, {10, 0, 0}}, {4, {-10, 0, 0}}, {5, {0, 10, 0}}};
    const auto previewBefore = deepCopyPolyData(scan.preview.polyData);
    const auto previewAfter = deepCopyPolyData(previewBefore);
    bakeTransform(previewAfter, frame);
    // Puts the live mesh in its aligned state first, since the command records a change that has
    // already been made. An execute that applied the frame again would move the points twice. The
    // live markers and preview are left unaligned.
    bakeTransform(scan.working()->polyData, frame);

    BaselineAlignmentCommand baseline(&scan.module, &scan.markers, &scan.scene, &scan.preview, meshBefore, meshAfter,
                                      shapesBefore, shapesAfter, positions, previewBefore, previewAfter);
    const std::vector<double> replayed = scan.workingPoints();
    baseline.execute();
    EXPECT_EQ(scan.workingPoints(), replayed);

    baseline.undo();
    EXPECT_EQ(scan.workingPoints(), coordinates(meshBefore));
    EXPECT_EQ(markerPoints(scan.markers, 4), coordinates(shapesBefore.at(4)));
    EXPECT_EQ(coordinates(scan.preview.polyData), coordinates(previewBefore));
    // The actor was never added to the scene by the fixture or this test, so undo itself has to
    // show the restored marker.
    EXPECT_TRUE(scan.scene.hasProp(headMarkerOfType(scan.markers, 4)->mesh->actor));
    baseline.redo();
    EXPECT_EQ(scan.workingPoints(), coordinates(meshAfter));
    // The live markers were not aligned beforehand, so a match here proves that redo writes the
    // stored after shapes.
    EXPECT_EQ(markerPoints(scan.markers, 5), coordinates(shapesAfter.at(5)));
    EXPECT_EQ(coordinates(scan.preview.polyData), coordinates(previewAfter));
    EXPECT_EQ(baseline.name(), "BASELINE_ALIGNMENT");
    EXPECT_TRUE(baseline.toJson().isEmpty());
}
