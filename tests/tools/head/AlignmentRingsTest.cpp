/*
 * Checks how surfaces are turned upright by their principal axes and how dragging a rotation ring
 * turns them. The drag tests call the handlers directly with pixel positions in a 400 by 400
 * off-screen window, so no mouse events are involved. While a drag runs, the turn is shown through
 * the actor's user transform; ending it, or leaving the alignment tool, moves the turn into the
 * surface points and clears that transform. A drag therefore has to be begun, moved and ended in
 * that order, after the target actor and the rings are set.
 */
#include "HeadTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "tools/head/AlignmentHandler.h"
#include "tools/head/HeadAlignmentHandler.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

vtkSmartPointer<vtkPolyData> turned(vtkPolyData* mesh, double zDeg, double xDeg, double shift)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // With PostMultiply each call acts after the earlier ones: turn about z, then about x, then
    // shift. The default order would apply the shift first and turn it along with the points.
    transform->PostMultiply();
    transform->RotateZ(zDeg);
    transform->RotateX(xDeg);
    transform->Translate(shift, -shift, 2.0 * shift);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        transform->TransformPoint(p, p);
        copy->GetPoints()->SetPoint(i, p);
    }
    return copy;
}

TEST(PrincipalAxes, LongestAxisGoesUpAndTheWiderEndOnTop)
{
    // Semi-axes 20 (x), 35 (y), 90 (z): after any turn the frame restores them in that order.
    test::EllipsoidShape shape;
    // Three clearly different semi-axes leave no doubt about which axis is which; with two equal
    // ones the frame could swap them and still be right.
    shape.a = 20.0;
    shape.b = 35.0;
    shape.c = 90.0;
    shape.rings = 60;
    shape.segments = 90;
    auto surface = turned(test::makeEllipsoid(shape), 40.0, 65.0, 12.0);
    const Matrix4 frame = principalAxesFrame(surface, false);
    EXPECT_TRUE(isRigid(frame));
    double extent[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const Vec3 q = transformPoint(frame, {p[0], p[1], p[2]});
        for (int k = 0; k < 3; ++k) {
            // The extent is measured from the origin, so this checks the centring as well as the
            // turn: a frame that left an offset would give more than the semi-axis on that axis.
            extent[k] = std::max(extent[k], std::abs(q[static_cast<std::size_t>(k)]));
        }
    }
    EXPECT_NEAR(extent[0], 20.0, 0.5);
    EXPECT_NEAR(extent[1], 35.0, 0.5);
    EXPECT_NEAR(extent[2], 90.0, 0.5);

    // A cone-like limb, narrow at +z: with the wider end up the frame turns it over.
    auto cone = test::makeEllipsoid(shape);
    for (vtkIdType i = 0; i < cone->GetNumberOfPoints(); ++i) {
        double p[3];
        cone->GetPoint(i, p);
        const double taper = 1.0 - 0.5 * (p[2] + 90.0) / 180.0; // 1 at the bottom, 0.5 at the top
        cone->GetPoints()->SetPoint(i, p[0] * taper, p[1] * taper, p[2]);
    }
    AlignmentHandler handler;
    handler.setWiderEndUp(true);
    auto inactive = vtkSmartPointer<vtkPolyData>::New();
    inactive->DeepCopy(cone);
    handler.applyPrincipalAxesAlignment(inactive); // not active: untouched
    // Compared before the cone itself is aligned below, while it still holds the original points.
    EXPECT_EQ(inactive->GetPoint(0)[2], cone->GetPoint(0)[2]);
    handler.activate();
    handler.applyPrincipalAxesAlignment(cone);
    // Compares the mean distance from the z axis in the two end bands beyond 60. Before the
    // alignment the taper is at most about 0.58 in the top band and at least about 0.92 in the
    // bottom one, so the top can only come out wider if the limb was turned over.
    double top = 0.0;
    double bottom = 0.0;
    int topCount = 0;
    int bottomCount = 0;
    for (vtkIdType i = 0; i < cone->GetNumberOfPoints(); ++i) {
        double p[3];
        cone->GetPoint(i, p);
        if (p[2] > 60.0) {
            top += std::hypot(p[0], p[1]);
            ++topCount;
        } else if (p[2] < -60.0) {
            bottom += std::hypot(p[0], p[1]);
            ++bottomCount;
        }
    }
    // An empty band would make the means below divide by zero.
    ASSERT_GT(topCount, 0);
    ASSERT_GT(bottomCount, 0);
    EXPECT_GT(top / topCount, bottom / bottomCount);
}

class RingDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module.meshHandler()->setMesh("default", mesh::Mesh(test::makeEllipsoid({})));
        working = module.meshHandler()->getMesh("default");
        window->SetOffScreenRendering(1);
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        renderer->AddActor(working->actor);
        // The camera looks down -z with y up and is aimed at the origin, which lands on pixel
        // (200, 200). An anticlockwise drag on screen is then a positive turn about z. ResetCamera
        // changes the distance but not the viewing direction.
        renderer->GetActiveCamera()->SetPosition(0.0, 0.0, 600.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 0.0);
        renderer->GetActiveCamera()->SetViewUp(0.0, 1.0, 0.0);
        renderer->ResetCamera();
    }

    core::EventBus bus;
    core::CommandManager commands{&bus};
    mesh::MeshModule module{&bus};
    // Points at the mesh held by the module's mesh handler; the fixture does not own it.
    mesh::Mesh* working = nullptr;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
};

TEST_F(RingDragTest, HeadRingDragTurnsTheHeadAndRecordsOneRotation)
{
    HeadAlignmentHandler handler(
        std::shared_ptr<mesh::HeadMarkerHandler>(module.headMarkerHandler(), [](mesh::HeadMarkerHandler*) {}));
    handler.setCommandManager(&commands);
    handler.setMeshModule(&module);
    handler.setTargetActor(working->actor);
    handler.beginRingDrag(2, 300, 200); // no renderer yet: ignored
    EXPECT_FALSE(handler.ringDragging());
    handler.createRotationRings(nullptr, renderer);
    EXPECT_TRUE(handler.rotationRingsShown());
    handler.setRingOverlayRenderer(renderer);

    double before[3];
    // The point must lie off the z axis, since a point on the axis would not move under this turn.
    working->polyData->GetPoint(1, before); // a point of the first ring below the top
    handler.beginRingDrag(2, 300, 200); // right of the centre
    ASSERT_TRUE(handler.ringDragging());
    // From the centre (200, 200) the drag starts at (100, 0), which is 0 degrees; this position is
    // (70, 70), so 45, and the next is (0, 100), so 90.
    handler.dragRing(270, 270); // 45 degrees anticlockwise on screen
    handler.dragRing(200, 300); // 90 degrees: snapped to the 90-degree step
    EXPECT_NEAR(handler.dragAngle(), 90.0, 1e-9);
    EXPECT_NE(working->actor->GetUserTransform(), nullptr);
    handler.endRingDrag();
    EXPECT_FALSE(handler.ringDragging());
    // With the turn now in the points, a transform left on the actor would show it twice.
    EXPECT_EQ(working->actor->GetUserTransform(), nullptr);
    double after[3];
    working->polyData->GetPoint(1, after);
    // Turned 90 degrees about z (the view looks down -z): (x, y) -> (-y, x).
    EXPECT_NEAR(after[0], -before[1], 1e-6);
    EXPECT_NEAR(after[1], before[0], 1e-6);
    // One undo must take back the whole drag, although it was made of two moves.
    ASSERT_TRUE(commands.undo());
    working->polyData->GetPoint(1, after);
    EXPECT_NEAR(after[0], before[0], 1e-9);
    handler.endRingDrag(); // harmless without a drag
    handler.removeRotationRings();
    EXPECT_FALSE(handler.rotationRingsShown());
}

TEST_F(RingDragTest, AlignmentRingDragBakesTheRotationIntoTheSurface)
{
    AlignmentHandler handler;
    handler.setTargetActor(working->actor);
    handler.createRotationRings(nullptr, renderer);
    ASSERT_TRUE(handler.ringsShown());
    double before[3];
    working->polyData->GetPoint(1, before);
    handler.beginRingDrag(2, 300, 200);
    handler.dragRing(270, 270);
    handler.dragRing(200, 300);
    EXPECT_EQ(handler.activeAxis(), 2);
    handler.finishRingDrag();
    EXPECT_FALSE(handler.dragging());
    double after[3];
    working->polyData->GetPoint(1, after);
    EXPECT_NEAR(after[0], -before[1], 1e-6);
    EXPECT_NEAR(after[1], before[0], 1e-6);
    // The handler also keeps a running total for each axis in degrees; index 2 is z, the ring that
    // was dragged.
    EXPECT_NEAR(handler.accumulatedRotation()[2], 90.0, 1e-9);
}

TEST_F(RingDragTest, LeavingTheAlignmentToolMidDragKeepsTheTurnShownAndRemovesTheRings)
{
    AlignmentHandler handler;
    handler.activate();
    handler.setTargetActor(working->actor);
    handler.createRotationRings(nullptr, renderer);
    double before[3];
    working->polyData->GetPoint(1, before);
    handler.beginRingDrag(2, 300, 200);
    handler.dragRing(270, 270);
    handler.dragRing(200, 300);
    ASSERT_TRUE(handler.dragging());
    // Leaves the tool with the drag still open, with no call to finish it first, so deactivate has
    // to complete the turn itself.
    handler.deactivate();
    EXPECT_FALSE(handler.isActive());
    EXPECT_FALSE(handler.dragging());
    // -1 stands for no axis, as the ring axes are counted from 0.
    EXPECT_EQ(handler.activeAxis(), -1);
    EXPECT_FALSE(handler.ringsShown());
    EXPECT_EQ(working->actor->GetUserTransform(), nullptr) << "the turn lives in the surface, not the actor";
    double after[3];
    working->polyData->GetPoint(1, after);
    EXPECT_NEAR(after[0], -before[1], 1e-6);
    EXPECT_NEAR(after[1], before[0], 1e-6);
    handler.deactivate(); // a second leave changes nothing more
    // Reuses the array for a second reading: had the turn been baked in again, x would differ from
    // the value in after.
    working->polyData->GetPoint(1, before);
    EXPECT_NEAR(before[0], after[0], 1e-12);
}

} // namespace
