#include "viewport/HsdSliceDrag.h"

#include "InteractionTestSupport.h"
#include "core/tools/ToolId.h"
#include "viewport/InputEvents.h"

#include <vtkCamera.h>

#include <cmath>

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
    drag.state.maxHeight = -1.0;
    EXPECT_DOUBLE_EQ(drag.captureDistance(), 2.0);
}

TEST(HsdSliceDrag, ACuttingPlaneAsNearAsTheSliceWins)
{
    HsdSliceDrag drag;
    drag.state.maxHeight = 100.0;
    drag.state.height = 10.0;
    drag.state.xValue = 50.0;
    drag.state.yValue = 50.0;
    HsdCuttingPlane plane;
    plane.id = 7;
    plane.origin[2] = 12.0;
    drag.planes = {plane};
    const double between[3] = {0.0, 0.0, 11.0};
    EXPECT_EQ(drag.chooseHandle(between), 7);
    const double nearSlice[3] = {0.0, 0.0, 9.5};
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
