/*
 * Checks how the crop circle tool shares the mouse with the rest of the view: a press on the
 * handle starts a drag, a click on the surface beside it picks a point, and the wheel slides the
 * circle while the camera keeps its distance. The events are logged as short names, so each test
 * compares the order of a whole gesture at once.
 */
#include "InteractionTestSupport.h"
#include "core/tools/ToolId.h"
#include "geometry/crop/CropToolIds.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

using namespace fendral;
using namespace fendral::viewport;

using interaction_test::Names;

class CropCircle : public interaction_test::InteractionFixture {
protected:
    // Call it once per test, after the display check: it needs the view, and a second call would
    // subscribe again and log each event twice.
    void installHandle()
    {
        auto sphere = vtkSmartPointer<vtkSphereSource>::New();
        sphere->SetRadius(6.0);
        sphere->SetCenter(0.0, 0.0, 45.0);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(sphere->GetOutputPort());
        handle = vtkSmartPointer<vtkActor>::New();
        handle->SetMapper(mapper);
        style()->renderer()->AddActor(handle);
        view->interactor()->Render();
        style()->cropCircleHandle = handle;
        setMode(core::ToolCropCircle);
        bus.subscribe<CropCircleDragBeginEvent>([this](CropCircleDragBeginEvent&) { events.push_back("Begin"); });
        bus.subscribe<CropCircleDragMoveEvent>([this](CropCircleDragMoveEvent&) { events.push_back("Move"); });
        bus.subscribe<CropCircleDragEndEvent>([this](CropCircleDragEndEvent&) { events.push_back("End"); });
        bus.subscribe<CropCirclePointPickedEvent>([this](CropCirclePointPickedEvent&) { events.push_back("Point"); });
        bus.subscribe<CropCircleSlideEvent>(
            [this](CropCircleSlideEvent& event) { events.push_back(event.step > 0 ? "Slide+" : "Slide-"); });
    }

    void wheelForward()
    {
        // The wheel event carries no position of its own, so the cursor is set on the interactor
        // first.
        view->interactor()->SetEventInformation(kCentreX, kCentreY, 0, 0);
        view->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent, nullptr);
    }

    vtkSmartPointer<vtkActor> handle;
};

TEST_F(CropCircle, TheHandleDragsAndTheSurfaceTakesClicks)
{
    REQUIRE_DISPLAY();
    installHandle();
    click(kCentreX, kCentreY, 10, 0);
    EXPECT_EQ(events, (Names{"Begin", "Move", "End"}));

    events.clear();
    // 60 pixels to the side misses the handle but still lands on the mesh, and the button goes up
    // without a move.
    click(kCentreX + 60, kCentreY);
    EXPECT_EQ(events, Names{"Point"});
}

TEST_F(CropCircle, TheWheelSlidesTheCircleInsteadOfZooming)
{
    REQUIRE_DISPLAY();
    installHandle();
    const double distance = camera()->GetDistance();
    wheelForward();
    // The second turn goes the same way as the first, so the changed sign comes from this flag
    // alone.
    style()->invertZoom = true;
    wheelForward();
    EXPECT_EQ(events, (Names{"Slide+", "Slide-"}));
    EXPECT_DOUBLE_EQ(camera()->GetDistance(), distance);
}
