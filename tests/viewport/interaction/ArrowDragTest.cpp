/*
 * Checks pressing, dragging and hovering of the limb and anchor arrows, with small spheres as
 * handles in front of the fixture's mesh. The drag tests send input through the view, so they also
 * cover which object wins the press and what reaches the bus. The hover tests call the drag
 * objects directly with display coordinates and read the result from the return value, and for the
 * limb arrow from the actors' properties as well. In each test the handles are added to the
 * renderer and rendered before the first pick.
 */
#include "InteractionTestSupport.h"
#include "viewport/ArrowDrags.h"
#include "viewport/InputEvents.h"

#include <QTest>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// The position goes into the sphere's geometry and the actor itself stays at the origin. Its
// GetPosition therefore does not tell where the handle is, and tests that need a drag origin set
// base themselves.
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

class ArrowDrag : public interaction_test::InteractionFixture {
protected:
    // Looks at the scene from the side, so world Z runs up the screen.
    void lookFromTheSide()
    {
        camera()->SetPosition(0.0, -300.0, 0.0);
        camera()->SetFocalPoint(0.0, 0.0, 0.0);
        camera()->SetViewUp(0.0, 0.0, 1.0);
        // The camera was placed by hand, so the near and far planes must be fitted again or the
        // scene could be clipped away.
        style()->renderer()->ResetCameraClippingRange();
    }
};

// The limb arrow sits in front of the mesh; dragging it up publishes positive distances
// along world Z, and the camera stays put.
TEST_F(ArrowDrag, TheLimbArrowWinsOverTheMeshAndDragsAlongZ)
{
    REQUIRE_DISPLAY();
    lookFromTheSide();
    const double front[3] = {0.0, -45.0, 0.0}; // just in front of the fixture's sphere
    LimbArrowDrag& limb = style()->limbArrowDrag;
    // Both arrows share one place, so a press at the centre hits the pair whichever of them the
    // pick returns.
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
    // One move gives one distance; neither the press nor the release adds another.
    ASSERT_EQ(distances.size(), 1u);
    EXPECT_GT(distances[0], 0.0) << "dragging up lengthens";
    // The camera looks along y from -300, so a small orbit would show up in this coordinate.
    EXPECT_EQ(camera()->GetPosition()[1], cameraBefore);
}

TEST_F(ArrowDrag, ALostReleaseEndsTheArrowDragOnTheNextMove)
{
    REQUIRE_DISPLAY();
    LimbArrowDrag& limb = style()->limbArrowDrag;
    // This test keeps the fixture's own camera, so the handles sit at z 45 instead of y -45.
    limb.arrows = {handleActor(0.0, 0.0, 45.0), handleActor(0.0, 0.0, 45.0)};
    style()->renderer()->AddActor(limb.arrows[0]);
    style()->renderer()->AddActor(limb.arrows[1]);
    view->interactor()->Render();
    int stops = 0;
    bus.subscribe<LimbLengtheningArrowDragStoppedEvent>([&stops](LimbLengtheningArrowDragStoppedEvent&) { ++stops; });
    press(kCentreX, kCentreY);
    ASSERT_TRUE(limb.dragging());
    // Mimics a release that never arrived: the button is up, but no release event is sent, so the
    // next move has to notice it.
    leftHeld = false;
    QTest::qWait(6); // idle moves closer than the throttle interval are dropped
    move(kCentreX, kCentreY + 5);
    EXPECT_FALSE(limb.dragging());
    EXPECT_EQ(stops, 1);
}

TEST_F(ArrowDrag, HoveringTheLimbArrowLightsItUntilTheCursorLeavesAndTheDragEnds)
{
    REQUIRE_DISPLAY();
    lookFromTheSide();
    vtkRenderer* renderer = style()->renderer();
    LimbArrowDrag& limb = style()->limbArrowDrag;
    limb.arrows = {handleActor(0.0, -45.0, 0.0), handleActor(0.0, -45.0, 0.0)};
    limb.base = {0.0, -45.0, 0.0};
    renderer->AddActor(limb.arrows[0]);
    renderer->AddActor(limb.arrows[1]);
    view->interactor()->Render();
    int renders = 0;
    // The render window fires StartEvent for each render. The observer is added after the first
    // Render, so the count starts at zero, and the counter travels as client data because the
    // callback is a plain function without captures.
    auto countRenders = vtkSmartPointer<vtkCallbackCommand>::New();
    countRenders->SetClientData(&renders);
    countRenders->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    renderer->GetRenderWindow()->AddObserver(vtkCommand::StartEvent, countRenders);
    const auto expectLit = [&limb](bool lit, const char* when) {
        // Both arrows must change together, although the cursor is over a single spot.
        for (const auto& actor : limb.arrows) {
            EXPECT_DOUBLE_EQ(actor->GetProperty()->GetOpacity(), lit ? 1.0 : 0.95) << when;
            EXPECT_DOUBLE_EQ(actor->GetProperty()->GetAmbient(), lit ? 0.48 : 0.18) << when;
        }
        EXPECT_EQ(limb.hovered(), lit) << when;
    };
    // Display coordinates start at the lower left, so this is a point near the corner, well away
    // from the arrow in the centre.
    const int offX = 10;
    const int offY = 10;

    EXPECT_TRUE(limb.hover(kCentreX, kCentreY, renderer)) << "the hand cursor shows on the arrow";
    expectLit(true, "on the arrow");
    EXPECT_TRUE(limb.hover(kCentreX + 1, kCentreY, renderer));
    EXPECT_EQ(renders, 1) << "renders only when the emphasis changes";

    EXPECT_FALSE(limb.hover(offX, offY, renderer));
    expectLit(false, "off the arrow");
    EXPECT_EQ(renders, 2);

    // Pressed on the drag object itself, so no camera or mesh handling takes part and the hover
    // calls see the drag state alone.
    ASSERT_TRUE(limb.press(kCentreX, kCentreY, bus, renderer));
    EXPECT_TRUE(limb.hover(offX, offY, renderer)) << "a drag keeps the arrow lit wherever the cursor goes";
    expectLit(true, "dragging off the arrow");
    limb.release(bus);
    // With the drag over, the cursor position decides again, and this one is off the arrow.
    EXPECT_FALSE(limb.hover(offX, offY, renderer));
    expectLit(false, "after the drag");
}

TEST_F(ArrowDrag, HoveringAnAnchorArrowAsksForTheHandCursor)
{
    REQUIRE_DISPLAY();
    lookFromTheSide();
    vtkRenderer* renderer = style()->renderer();
    AnchorArrowDrag& anchor = style()->anchorArrowDrag;
    // Two of the four slots stay empty, so hovering has to cope with null actors.
    anchor.arrows = {handleActor(0.0, -45.0, 0.0), handleActor(0.0, -45.0, 0.0), nullptr, nullptr};
    renderer->AddActor(anchor.arrows[0]);
    renderer->AddActor(anchor.arrows[1]);
    view->interactor()->Render();
    EXPECT_TRUE(anchor.hover(kCentreX, kCentreY, renderer));
    EXPECT_FALSE(anchor.hover(10, 10, renderer));
}
