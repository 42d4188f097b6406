/*
 * Checks how a drag in the drawing plane mode turns a line on screen into a plane in the scene.
 * The fixture connects a mesh module to the tool system and then sends mouse events around the
 * view centre. The press creates a line named drawing_plane, and the release replaces it with
 * plane 0 if a mesh named default is set. A second drag reuses plane 0 and swaps its actor in the
 * renderer. The depth calculation is tested separately, without a view.
 */
#include "InteractionTestSupport.h"
#include "core/tools/ToolId.h"
#include "mesh/LineAndPlane.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "viewport/DrawingPlaneGeometry.h"
#include "viewport/SessionToolIds.h"

#include <vtkActor.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <cmath>

using namespace fendral;
using namespace fendral::viewport;

TEST(DrawingPlaneGeometry, ThePlaneReachesATenthOfTheCameraDistanceIntoTheScreen)
{
    // The second point is 500 from the first, and a tenth of that is 50. The direction from the
    // second point to the third is -z, so z goes from 0 to -50. The 100 between the second and
    // third points does not set the length.
    const auto depth = drawnPlaneDepthPoint({10.0, 0.0, 0.0}, {10.0, 0.0, 500.0}, {10.0, 0.0, 400.0});
    EXPECT_DOUBLE_EQ(depth[0], 10.0);
    EXPECT_DOUBLE_EQ(depth[2], -50.0);
    // Equal second and third points give no direction, so the first point comes back unchanged.
    const auto degenerate = drawnPlaneDepthPoint({1.0, 2.0, 3.0}, {0.0, 0.0, 5.0}, {0.0, 0.0, 5.0});
    EXPECT_EQ(degenerate, (std::array<double, 3>{1.0, 2.0, 3.0}));
}

class DrawingPlane : public interaction_test::InteractionFixture {
protected:
    void attachMeshModule()
    {
        workspace::ToolSystem::WorkspaceRefs refs;
        refs.view = view.get();
        refs.meshModule = &meshModule;
        toolSystem->setWorkspace(refs);
        setMode(core::ToolDrawingPlane);
    }

    void drawLine()
    {
        press(kCentreX - 50, kCentreY, true);
        move(kCentreX + 50, kCentreY, true);
        release(kCentreX + 50, kCentreY, true);
    }

    mesh::MeshModule meshModule;
};

TEST_F(DrawingPlane, AltDragLeavesAPlaneThroughTheLine)
{
    REQUIRE_DISPLAY();
    attachMeshModule();
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->Update();
    meshModule.meshHandler()->setMesh("default", mesh::Mesh(sphere->GetOutput()));

    // The drag is spelled out instead of calling drawLine, because the line exists just between
    // press and release and must be looked up in the middle.
    press(kCentreX - 50, kCentreY, true);
    ASSERT_NE(meshModule.lineHandler()->findLine("drawing_plane"), nullptr);
    move(kCentreX + 50, kCentreY, true);
    release(kCentreX + 50, kCentreY, true);

    EXPECT_EQ(meshModule.lineHandler()->findLine("drawing_plane"), nullptr);
    ASSERT_EQ(meshModule.planeHandler()->planes.count(0), 1u);
    const auto& plane = meshModule.planeHandler()->planes[0];
    double origin[3];
    double point1[3];
    plane->source->GetOrigin(origin);
    plane->source->GetPoint1(point1);
    // Sums the x and y extents of the edge and leaves z out; an edge collapsed to a point would
    // give 0.
    EXPECT_GT(std::abs(point1[0] - origin[0]) + std::abs(point1[1] - origin[1]), 1.0)
        << "the plane's first edge is the drawn line";
    EXPECT_TRUE(style()->renderer()->HasViewProp(plane->mesh->actor));
}

TEST_F(DrawingPlane, WithoutAWorkingMeshTheLineStaysAndNoPlaneIsMade)
{
    REQUIRE_DISPLAY();
    attachMeshModule();
    drawLine();
    EXPECT_NE(meshModule.lineHandler()->findLine("drawing_plane"), nullptr);
    EXPECT_TRUE(meshModule.planeHandler()->planes.empty());
}

TEST_F(DrawingPlane, ANewPlaneTakesThePreviousOneOutOfTheScene)
{
    REQUIRE_DISPLAY();
    attachMeshModule();
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->Update();
    meshModule.meshHandler()->setMesh("default", mesh::Mesh(sphere->GetOutput()));

    drawLine();
    ASSERT_EQ(meshModule.planeHandler()->planes.count(0), 1u);
    // The smart pointer keeps the first actor alive after plane 0 is replaced. Otherwise its
    // address could be reused and the comparison with the second actor would prove nothing.
    vtkSmartPointer<vtkActor> first = meshModule.planeHandler()->planes[0]->mesh->actor;
    drawLine();
    vtkActor* second = meshModule.planeHandler()->planes[0]->mesh->actor;
    ASSERT_NE(second, first.Get());
    EXPECT_FALSE(style()->renderer()->HasViewProp(first));
    EXPECT_TRUE(style()->renderer()->HasViewProp(second));
}
