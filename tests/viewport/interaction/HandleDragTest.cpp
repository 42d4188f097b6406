/*
 * Checks drags that start on a handle in the scene, and the picks of the measuring modes, by
 * sending mouse events to the view and collecting what arrives on the bus. Strap slot drags ask an
 * overlay which part was hit, so a fake overlay answers for them. Bridge handles are found by
 * their pixel distance from the cursor. Both need handles at known screen positions, which worldAt
 * supplies by converting pixels to world points under the current camera.
 */
#include "InteractionTestSupport.h"
#include "core/tools/ToolId.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "viewport/IStrapSlotOverlay.h"
#include "viewport/InputEvents.h"
#include "viewport/SessionToolIds.h"
#include "viewport/StrapSlotDrag.h"

#include <vtkCamera.h>
#include <vtkProp.h>
#include <vtkRenderer.h>

#include <cmath>

using namespace fendral;
using namespace fendral::viewport;

using interaction_test::Names;

TEST(StrapSlotDrag, RotationStepsWrapAcrossHalfATurn)
{
    // The raw difference is -179 - 179 = -358, and adding a full turn gives 2. The next case
    // mirrors it, and 10 to 30 needs no wrapping.
    EXPECT_DOUBLE_EQ(StrapSlotDrag::wrappedAngleStep(179.0, -179.0), 2.0);
    EXPECT_DOUBLE_EQ(StrapSlotDrag::wrappedAngleStep(-179.0, 179.0), -2.0);
    EXPECT_DOUBLE_EQ(StrapSlotDrag::wrappedAngleStep(10.0, 30.0), 20.0);
}

namespace {

// Every picked prop is the rotation part of slot 4, centred on the given world point.
class FakeStrapOverlay : public IStrapSlotOverlay {
public:
    vtkRenderer* renderer() const override { return nullptr; }
    // A press on empty space passes a null prop and gets a default part, not slot 4.
    Part partOf(vtkProp* prop) const override { return prop ? Part{4, true} : Part{}; }
    std::array<double, 3> slotCentre(int) const override { return centre; }
    // Keeps the calls in order, so a test can see that the slot was switched off before it was
    // switched on again.
    void setSlotPickable(int slot, bool pickable) override { pickableCalls.push_back({slot, pickable}); }

    std::array<double, 3> centre{};
    std::vector<std::pair<int, bool>> pickableCalls;
};

} // namespace

class HandleDrag : public interaction_test::InteractionFixture {
protected:
    // Unprojects a pixel at depth 0.5, between the near and far clipping planes. The result is
    // valid for the camera as it stands at the call, so handles must be placed again if the camera
    // moves.
    std::array<double, 3> worldAt(int x, int y)
    {
        double front[3];
        style()->renderer()->SetDisplayPoint(x, y, 0.5);
        style()->renderer()->DisplayToWorld();
        const double* w = style()->renderer()->GetWorldPoint();
        // The renderer returns homogeneous coordinates, and under a perspective camera the fourth
        // is not 1 in general, so x, y and z are divided by it.
        front[0] = w[0] / w[3];
        front[1] = w[1] / w[3];
        front[2] = w[2] / w[3];
        return {front[0], front[1], front[2]};
    }
};

TEST_F(HandleDrag, StrapSlotRotationAcrossTheSeamTurnsByTheSmallStep)
{
    REQUIRE_DISPLAY();
    FakeStrapOverlay overlay;
    overlay.centre = worldAt(kCentreX + 30, kCentreY);
    style()->strapSlotDrag.enabled = true;
    style()->strapSlotDrag.overlay = &overlay;
    setMode(core::ToolStrapSlot);
    std::vector<double> steps;
    bus.subscribe<StrapSlotGizmoRotateMoveEvent>(
        [&steps](StrapSlotGizmoRotateMoveEvent& event) { steps.push_back(event.angleStep); });
    int starts = 0;
    int ends = 0;
    bus.subscribe<StrapSlotGizmoDragStartEvent>(
        [&starts](StrapSlotGizmoDragStartEvent& event) { starts += event.slot == 4 && event.rotate == 1; });
    bus.subscribe<StrapSlotGizmoDragEndEvent>([&ends](StrapSlotGizmoDragEndEvent&) { ++ends; });

    // Left of the slot centre, just above and then just below the seam at 180 degrees.
    press(kCentreX, kCentreY + 1);
    // On screen the cursor goes from 30 left and 1 up to 30 left and 1 down of the centre, or
    // about 178.1 to -178.1 degrees. The short step is about 3.8 degrees, while the plain
    // difference would be about -356.2.
    move(kCentreX, kCentreY - 1);
    release(kCentreX, kCentreY - 1);
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_GT(steps[0], 0.0);
    EXPECT_LT(steps[0], 10.0) << "not the long way round";
    EXPECT_EQ(ends, 1);
    // The slot is taken out of picking while it is dragged and put back at the release.
    EXPECT_EQ(overlay.pickableCalls, (std::vector<std::pair<int, bool>>{{4, false}, {4, true}}));
    // The overlay is a local of this test, so the style's pointer is cleared before the overlay is
    // destroyed.
    style()->strapSlotDrag.overlay = nullptr;
}

TEST_F(HandleDrag, BridgeHandlesAreGrabbedWithinFourteenPixelsFirstOneWinningTies)
{
    REQUIRE_DISPLAY();
    BridgeHandleDrag& bridge = style()->bridgeHandleDrag;
    bridge.enabled = true;
    bridge.handles[0] = {worldAt(kCentreX + 10, kCentreY), true};
    bridge.handles[1] = {worldAt(kCentreX - 10, kCentreY), true};
    // Both handles are 10 pixels away, and the lower index wins.
    EXPECT_EQ(bridge.nearestHandle(kCentreX, kCentreY, style()->renderer()), 0);
    bridge.handles[0] = {worldAt(kCentreX + 15, kCentreY), true};
    bridge.handles[1] = {worldAt(kCentreX, kCentreY + 15), true};
    // At 15 pixels, to the side or above, both handles are out of reach.
    EXPECT_EQ(bridge.nearestHandle(kCentreX, kCentreY, style()->renderer()), -1);

    // Handle 0 is still 15 pixels away, so the press can grab just handle 1.
    bridge.handles[1] = {worldAt(kCentreX + 3, kCentreY), true};
    setMode(core::ToolSplintBridgePicker);
    int started = -1;
    int moves = 0;
    int ended = 0;
    bus.subscribe<BridgePointDragStartedEvent>([&started](BridgePointDragStartedEvent& e) { started = e.handle; });
    bus.subscribe<BridgePointDragMoveEvent>([&moves](BridgePointDragMoveEvent&) { ++moves; });
    bus.subscribe<BridgePointDragEndEvent>([&ended](BridgePointDragEndEvent&) { ++ended; });
    const double cameraBefore = camera()->GetPosition()[0];
    click(kCentreX, kCentreY, 30, 0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(ended, 1);
    // The comparison is exact because a handle drag must not touch the camera at all.
    EXPECT_EQ(camera()->GetPosition()[0], cameraBefore);
}

TEST_F(HandleDrag, DistancePicksOnlyInTheMeasurementModes)
{
    REQUIRE_DISPLAY();
    std::vector<bool> picks;
    bus.subscribe<DistanceMeasurePointPickedEvent>(
        [&picks](DistanceMeasurePointPickedEvent& event) { picks.push_back(event.perimeter); });
    setMode(core::ToolPerimeterMeasure);
    click(kCentreX, kCentreY);
    setMode(core::ToolSculpt);
    EXPECT_TRUE(style()->distancePickEnabled) << "brush modes leave the distance pick as it was";
    setMode(core::ToolDistanceMeasure);
    click(kCentreX, kCentreY);
    // The corner shows empty space, so this click adds no third entry to picks.
    click(5, 5);
    setMode(core::ToolMarker);
    EXPECT_FALSE(style()->distancePickEnabled);
    EXPECT_EQ(picks, (std::vector<bool>{true, false}));
}
