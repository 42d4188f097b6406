#include "InteractionTestSupport.h"

#include "mesh/AxesTranslationGizmo.h"
#include "viewport/MagneticSnap.h"
#include "viewport/ViewportEvents.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkRenderer.h>

#include <cmath>

TEST(MagneticSnap, CapturesNearStepsAndHoldsUntilReleased)
{
    MagneticSnap snap(5.0, 0.6, 1.2);
    snap.reset(7.0);
    EXPECT_DOUBLE_EQ(snap.startSnap(), 5.0);
    EXPECT_DOUBLE_EQ(snap.apply(2.0), 2.0) << "far from a step the raw value shows";
    EXPECT_DOUBLE_EQ(snap.apply(4.5), 5.0) << "captured";
    EXPECT_DOUBLE_EQ(snap.apply(6.1), 5.0) << "held within the release tolerance";
    EXPECT_DOUBLE_EQ(snap.apply(6.3), 6.3) << "released";
    MagneticSnap free(0.0, 0.6, 1.2);
    free.reset(7.0);
    EXPECT_DOUBLE_EQ(free.startSnap(), 0.0);
    EXPECT_DOUBLE_EQ(free.apply(4.9), 4.9);
}

class AxesTranslateDragFixture : public interaction_test::InteractionFixture {
protected:
    std::array<double, 2> displayOf(double x, double y, double z)
    {
        vtkRenderer* renderer = style()->renderer();
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        return {renderer->GetDisplayPoint()[0], renderer->GetDisplayPoint()[1]};
    }
};

TEST_F(AxesTranslateDragFixture, StepsThatSnapToTheSameValuePublishNothing)
{
    REQUIRE_DISPLAY();
    vtkActor* sphere = style()->renderer()->GetActors()->GetLastActor();
    AxesTranslationGizmo gizmo;
    gizmo.attach(style()->renderer(), sphere);
    ASSERT_TRUE(gizmo.isShown());
    style()->axesTranslateDrag.gizmo = &gizmo;
    style()->axesGizmoEnabled = true;
    std::vector<AxesTranslateEvent> steps;
    int started = -1;
    int stopped = 0;
    bus.subscribe<AxesTranslateEvent>([&steps](AxesTranslateEvent& event) { steps.push_back(event); });
    bus.subscribe<AxesTranslateStartedEvent>([&started](AxesTranslateStartedEvent& event) { started = event.axis; });
    bus.subscribe<AxesTranslateStoppedEvent>([&stopped](AxesTranslateStoppedEvent&) { ++stopped; });

    const double* centre = gizmo.centre();
    const auto onArrow = displayOf(centre[0] + 0.8 * gizmo.arrowLength(), centre[1], centre[2]);
    const double pixelsPerMm =
        displayOf(centre[0] + 1.0, centre[1], centre[2])[0] - displayOf(centre[0], centre[1], centre[2])[0];
    ASSERT_GT(pixelsPerMm, 2.0);
    const int x = int(std::lround(onArrow[0]));
    const int y = int(std::lround(onArrow[1]));
    press(x, y);
    EXPECT_EQ(started, 0);
    const double arrowX = gizmo.arrowActors()[0]->GetPosition()[0];
    move(x + 1, y);
    EXPECT_TRUE(steps.empty()) << "snapped back onto the start value";
    EXPECT_DOUBLE_EQ(gizmo.arrowActors()[0]->GetPosition()[0], arrowX);
    move(x + int(std::lround(5.0 * pixelsPerMm)), y);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].axis, 0);
    EXPECT_DOUBLE_EQ(steps[0].step, 5.0);
    EXPECT_DOUBLE_EQ(gizmo.arrowActors()[0]->GetPosition()[0], arrowX + 5.0);
    release(x + int(std::lround(5.0 * pixelsPerMm)), y);
    EXPECT_EQ(stopped, 1);
    style()->axesTranslateDrag.gizmo = nullptr;
}
