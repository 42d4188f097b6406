#include "InteractionTestSupport.h"

#include "viewport/ArrowDrags.h"
#include "viewport/InputEvents.h"

#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace {

vtkSmartPointer<vtkActor> handleActor(double x, double y, double z)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(8.0);
    sphere->SetCenter(x, y, z);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

} // namespace

class ArrowDrag : public interaction_test::InteractionFixture {};

// The limb arrow sits in front of the mesh; dragging it up publishes positive distances
// along world Z, and the camera stays put.
TEST_F(ArrowDrag, TheLimbArrowWinsOverTheMeshAndDragsAlongZ)
{
    REQUIRE_DISPLAY();
    // Look at the sphere from the side, so world Z runs up the screen.
    camera()->SetPosition(0.0, -300.0, 0.0);
    camera()->SetFocalPoint(0.0, 0.0, 0.0);
    camera()->SetViewUp(0.0, 0.0, 1.0);
    style()->renderer()->ResetCameraClippingRange();
    const double front[3] = {0.0, -45.0, 0.0}; // just in front of the fixture's sphere
    LimbArrowDrag& limb = style()->limbArrowDrag;
    limb.arrows = {handleActor(front[0], front[1], front[2]), handleActor(front[0], front[1], front[2])};
    limb.base = {front[0], front[1], front[2]};
    style()->renderer()->AddActor(limb.arrows[0]);
    style()->renderer()->AddActor(limb.arrows[1]);
    view->interactor()->Render();

    std::vector<double> distances;
    int stops = 0;
    bus.subscribe<LimbLengtheningArrowDragEvent>(
        [&distances](LimbLengtheningArrowDragEvent& event) { distances.push_back(event.distance); });
    bus.subscribe<LimbLengtheningArrowDragStoppedEvent>([&stops](LimbLengtheningArrowDragStoppedEvent&) { ++stops; });
    const double cameraBefore = camera()->GetPosition()[1];
    press(kCentreX, kCentreY);
    EXPECT_TRUE(limb.dragging());
    move(kCentreX, kCentreY + 20);
    release(kCentreX, kCentreY + 20);
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(distances.size(), 1u);
    EXPECT_GT(distances[0], 0.0) << "dragging up lengthens";
    EXPECT_EQ(camera()->GetPosition()[1], cameraBefore);
}

TEST_F(ArrowDrag, ALostReleaseEndsTheArrowDragOnTheNextMove)
{
    REQUIRE_DISPLAY();
    LimbArrowDrag& limb = style()->limbArrowDrag;
    limb.arrows = {handleActor(0.0, 0.0, 45.0), handleActor(0.0, 0.0, 45.0)};
    style()->renderer()->AddActor(limb.arrows[0]);
    style()->renderer()->AddActor(limb.arrows[1]);
    view->interactor()->Render();
    int stops = 0;
    bus.subscribe<LimbLengtheningArrowDragStoppedEvent>([&stops](LimbLengtheningArrowDragStoppedEvent&) { ++stops; });
    press(kCentreX, kCentreY);
    ASSERT_TRUE(limb.dragging());
    leftHeld = false;
    QTest::qWait(6); // idle moves closer than the throttle interval are dropped
    move(kCentreX, kCentreY + 5);
    EXPECT_FALSE(limb.dragging());
    EXPECT_EQ(stops, 1);
}
