/*
 * Checks which slice handle a point grabs, and that the view uses that choice for drags and for
 * hovering. chooseHandle compares a world point with the slice height, the x and y values and the
 * cutting planes, within a capture distance that depends on the height range. In the view the
 * point comes from the drawn surface under the cursor. A press on a handle publishes height
 * changes instead of moving the camera, and a hover must agree with a reference picker without
 * modifying the renderer.
 */
#include "viewport/HsdSliceDrag.h"

#include "InteractionTestSupport.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "viewport/InputEvents.h"

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWorldPointPicker.h>

#include <array>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

TEST(HsdSliceDrag, CaptureDistanceFollowsTheHeightRange)
{
    HsdSliceDrag drag;
    drag.state.minHeight = 0.0;
    drag.state.maxHeight = 100.0;
    EXPECT_DOUBLE_EQ(drag.captureDistance(), 2.0);
    drag.state.maxHeight = 50.0;
    EXPECT_DOUBLE_EQ(drag.captureDistance(), 1.5);
    // A maximum below the minimum is not a usable range, and the distance is again 2.0, as for a
    // range of 100.
    drag.state.maxHeight = -1.0;
    EXPECT_DOUBLE_EQ(drag.captureDistance(), 2.0);
}

TEST(HsdSliceDrag, ACuttingPlaneAsNearAsTheSliceWins)
{
    HsdSliceDrag drag;
    drag.state.maxHeight = 100.0;
    drag.state.height = 10.0;
    // Keeps the x and y handles 50 away from the test points, so just the slice and the plane
    // compete.
    drag.state.xValue = 50.0;
    drag.state.yValue = 50.0;
    HsdCuttingPlane plane;
    plane.id = 7;
    plane.origin[2] = 12.0;
    drag.planes = {plane};
    const double between[3] = {0.0, 0.0, 11.0};
    // The point is 1 from the slice at 10 and 1 from the plane at 12, and the tie goes to the
    // plane.
    EXPECT_EQ(drag.chooseHandle(between), 7);
    const double nearSlice[3] = {0.0, 0.0, 9.5};
    // Here the slice is 0.5 away and the plane 2.5, so the nearer one wins.
    EXPECT_EQ(drag.chooseHandle(nearSlice), HsdSliceDrag::kSliceHeight);
    const double far[3] = {0.0, 0.0, 30.0};
    EXPECT_EQ(drag.chooseHandle(far), HsdSliceDrag::kNoHandle);
}

TEST(HsdSliceDrag, TheFirstCuttingPlaneIsGrabbedWhereItRunsThroughTheXHandle)
{
    // Standing upright facing x, its normal from (tilt 90, azimuth 0) keeps a z of 6e-17.
    HsdSliceDrag drag;
    drag.state.maxHeight = 100.0;
    drag.state.height = 40.0;
    drag.state.xValue = 50.0;
    drag.state.yValue = 50.0;
    HsdCuttingPlane plane;
    plane.id = 0;
    const double tilt = std::acos(-1.0) / 2.0;
    plane.origin[0] = 50.0;
    plane.origin[1] = 50.0;
    plane.origin[2] = 40.0;
    plane.normal[0] = std::sin(tilt);
    plane.normal[1] = 0.0;
    plane.normal[2] = std::cos(tilt);
    drag.planes = {plane};
    const double onTheCrown[3] = {50.0, 70.0, 100.0};
    // The point is 60 above the plane's origin, so the leftover z in the normal gives a distance
    // of about 4e-15 where the x handle has exactly 0. The tie must still count as one, so the
    // comparison has to tolerate rounding.
    EXPECT_EQ(drag.chooseHandle(onTheCrown), 0);
    const double besideIt[3] = {50.5, 70.0, 100.0};
    EXPECT_EQ(drag.chooseHandle(besideIt), 0);
}

class HsdSliceDragInView : public interaction_test::InteractionFixture { };

TEST_F(HsdSliceDragInView, APressOnTheSliceDragsItInsteadOfTheCamera)
{
    REQUIRE_DISPLAY();
    HsdSliceDrag& drag = style()->hsdSliceDrag;
    drag.state.maxHeight = 100.0;
    drag.state.height = 40.0; // the top of the fixture's sphere, seen from above
    // Moves the x and y handles off the sphere, which leaves the height as the one handle under
    // the cursor.
    drag.state.xValue = 80.0;
    drag.state.yValue = 80.0;
    std::vector<double> heights;
    bus.subscribe<HsdSliceZChangedEvent>([&heights](HsdSliceZChangedEvent& event) { heights.push_back(event.height); });
    setMode(core::ToolHsdSlice);
    const double cameraBefore = camera()->GetPosition()[0];
    press(kCentreX, kCentreY);
    EXPECT_EQ(drag.handle(), HsdSliceDrag::kSliceHeight);
    move(kCentreX + 10, kCentreY + 10);
    release(kCentreX + 10, kCentreY + 10);
    EXPECT_EQ(heights.size(), 1u);
    EXPECT_FALSE(drag.dragging());
    EXPECT_EQ(camera()->GetPosition()[0], cameraBefore);
}

// The hover finds the handle at the drawn surface's point under the cursor, read from the
// frame's depth as VTK's world point picker reads it, without that picker's conversions through
// the renderer's own points, which marked the renderer modified and made the view draw again.
TEST_F(HsdSliceDragInView, AHoverFindsTheHandleAtTheWorldPointPickersPointAndLeavesTheRendererAlone)
{
    REQUIRE_DISPLAY();
    HsdSliceDrag& drag = style()->hsdSliceDrag;
    drag.state.maxHeight = 100.0;
    drag.state.height = 20.0;
    drag.state.xValue = 12.0;
    drag.state.yValue = -7.0;
    vtkRenderer* renderer = style()->renderer();
    // Tilts the view so that the slice height and the x and y sections all cross the visible side
    // of the sphere.
    camera()->Elevation(35.0);
    camera()->Azimuth(20.0);
    camera()->OrthogonalizeViewUp();
    renderer->ResetCameraClippingRange();
    // The hover reads depth from the drawn frame, so the new camera must be rendered first.
    view->interactor()->GetRenderWindow()->Render();
    const vtkMTimeType before = renderer->GetMTime();

    // A grid of 57 by 60 points, 3420 in all, spread over the view.
    std::vector<std::array<int, 2>> pixels;
    for (int x = 3; x < 400; x += 7)
        for (int y = 2; y < 300; y += 5)
            pixels.push_back({x, y});
    std::vector<bool> hovered;
    for (const auto& pixel : pixels)
        hovered.push_back(drag.hover(pixel[0], pixel[1], renderer));
    // Compared before the reference picker runs, since that picker modifies the renderer itself.
    EXPECT_EQ(renderer->GetMTime(), before);

    auto reference = vtkSmartPointer<vtkWorldPointPicker>::New();
    int onAHandle = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int x = pixels[i][0];
        const int y = pixels[i][1];
        bool expected = false;
        // A depth close to 1 is background: there is no surface point, so no handle is expected.
        if (renderer->GetZ(x, y) < 0.9999) {
            reference->Pick(x, y, 0.0, renderer);
            expected = drag.chooseHandle(reference->GetPickPosition()) != HsdSliceDrag::kNoHandle;
        }
        EXPECT_EQ(hovered[i], expected) << "at (" << x << ", " << y << ")";
        onAHandle += expected;
    }
    EXPECT_GT(onAHandle, 20) << "the slice height and the section handles run across the sphere";
    // Together with the lower bound this keeps the comparison meaningful, because a hover that
    // gave the same answer everywhere would fail.
    EXPECT_LT(onAHandle, int(pixels.size()) / 2);
}
