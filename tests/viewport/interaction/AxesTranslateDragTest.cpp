/*
 * Tests the snapping of dragged distances, first as plain arithmetic on MagneticSnap and then
 * through a full drag of the gizmo's X arrow. In the drag, cursor pixels become a raw distance,
 * the snap turns that into a displayed distance, and the change since the last displayed value is
 * published as a step. The arrows, the gizmo's centre and the distance read-out have to follow the
 * same snapped value. Nothing in the test moves the sphere in answer to the steps.
 */
#include "InteractionTestSupport.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/SceneEvents.h"
#include "viewport/MagneticSnap.h"
#include "viewport/TranslationDistanceOverlay.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <cmath>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// One step of a drag: a reset at a start value (expecting the start snap) or a raw value
// (expecting the displayed value).
struct SnapStep {
    bool reset;
    double value;
    double expected;
    const char* what;
};

} // namespace

TEST(MagneticSnap, CapturesHoldsReleasesWithoutAJumpAndDriftsBackToTheRawValue)
{
    // Step 5, capture 0.6, release 1.2, drift 0.5, as the axes gizmo drags.
    const SnapStep steps[] = {
        {true, 7.0, 5.0, "start snap is the nearest step"},
        {false, 2.0, 2.0, "far from a step the raw value shows"},
        {false, 4.5, 5.0, "captured"},
        {false, 6.1, 5.0, "held within the release tolerance"},
        {false, 6.3, 5.0, "released: the held value shows once more, an offset of 1.3 is kept"},
        {false, 6.5, 5.3, "the offset bleeds by half the raw change; the released step does not pull back"},
        {false, 7.5, 6.8, "still drifting towards the raw value"},
        {false, 8.5, 8.3, "offset down to 0.2"},
        {false, 9.3, 9.3, "the offset stops at zero instead of overshooting past the raw value"},
        {false, 9.5, 10.0, "the next step captures"},
        {true, 9.5, 10.0, "reset"},
        {false, 10.9, 10.9, "reset forgets the capture"},
        {false, 9.6, 10.0, "captured again"},
        {false, 11.3, 10.0, "released"},
        {true, 11.3, 10.0, "reset"},
        {false, 11.4, 11.4, "reset drops the kept offset"},
        {true, 10.0, 10.0, "a drag starting on a step"},
        {false, 10.2, 10.2, "does not stick to its start step"},
        {false, 11.0, 11.0, "until it has left the capture tolerance"},
        {false, 10.3, 10.0, "then the step captures as any other"},
    };
    MagneticSnap snap(5.0, 0.6, 1.2, 0.5);
    // The rows share one snap object, so each starts from the state the rows before it left. At
    // raw 6.3 the value 5.0 still shows, leaving an offset of 1.3. Raw 6.5 is a change of 0.2, so
    // the offset drops by 0.1 to 1.2 and 5.3 shows; raw 7.5 takes off 0.5 more and gives 6.8. From
    // 8.5 to 9.3 the drift would be 0.4, but only 0.2 is left, so it stops at zero.
    for (const SnapStep& step : steps) {
        if (step.reset) {
            snap.reset(step.value);
            EXPECT_DOUBLE_EQ(snap.startSnap(), step.expected) << step.what;
        } else {
            EXPECT_NEAR(snap.apply(step.value), step.expected, 1e-9) << "raw " << step.value << ": " << step.what;
        }
    }
}

TEST(MagneticSnap, DefaultsSnapToThirtyAndNonPositiveSettingsPassTheRawValue)
{
    // The default step is 30: 44 / 30 is about 1.47, which rounds to one step.
    MagneticSnap defaults;
    defaults.reset(44.0);
    EXPECT_DOUBLE_EQ(defaults.startSnap(), 30.0);
    defaults.reset(0.0);
    EXPECT_DOUBLE_EQ(defaults.apply(29.2), 30.0) << "capture tolerance 1";
    EXPECT_DOUBLE_EQ(defaults.apply(31.9), 30.0) << "release tolerance 2";
    // 2.1 from the step is past the release tolerance, but the held 30 shows once more and 2.1 is
    // kept as offset. The next raw value is 1.0 further, so the offset falls to 1.6 and 33.1 shows
    // as 31.5.
    EXPECT_DOUBLE_EQ(defaults.apply(32.1), 30.0) << "released without a jump";
    EXPECT_NEAR(defaults.apply(33.1), 31.5, 1e-9) << "drift 0.5: the offset of 2.1 loses half the raw change";

    const struct {
        double step;
        double capture;
    } passThrough[] = {{0.0, 0.6}, {-5.0, 0.6}, {5.0, 0.0}, {5.0, -1.0}};
    for (const auto& settings : passThrough) {
        // Both raw values lie within 0.6 of 5, so an active snap with step 5 would show 5.0.
        // Getting them back unchanged proves that a zero or negative step or capture tolerance
        // switches snapping off.
        MagneticSnap snap(settings.step, settings.capture, 1.2, 0.5);
        snap.reset(7.0);
        EXPECT_DOUBLE_EQ(snap.apply(4.9), 4.9) << "step " << settings.step << ", capture " << settings.capture;
        EXPECT_DOUBLE_EQ(snap.apply(5.05), 5.05) << "step " << settings.step << ", capture " << settings.capture;
    }
    MagneticSnap noStep(0.0, 0.6, 1.2, 0.5);
    // Without a step there is no nearest multiple, so the start snap is 0 and not the raw 7.
    noStep.reset(7.0);
    EXPECT_DOUBLE_EQ(noStep.startSnap(), 0.0);
}

class AxesTranslateDragFixture : public interaction_test::InteractionFixture {
protected:
    // Projects with the renderer's current camera and size, so the pixels are valid only until
    // either changes. The pair is returned by value because the renderer reuses its display point
    // on the next call.
    std::array<double, 2> displayOf(double x, double y, double z)
    {
        vtkRenderer* renderer = style()->renderer();
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        return {renderer->GetDisplayPoint()[0], renderer->GetDisplayPoint()[1]};
    }
};

// Small cursor steps along the X arrow: the published steps add up to the snapped distance,
// moves held on a step publish nothing, and the distance read-out shows it until release.
TEST_F(AxesTranslateDragFixture, StepsThatSnapToTheSameValuePublishNothing)
{
    REQUIRE_DISPLAY();
    // Relies on the fixture's sphere being the actor added last, so it is fetched before the gizmo
    // is attached.
    vtkActor* sphere = style()->renderer()->GetActors()->GetLastActor();
    mesh::AxesTranslationGizmo gizmo;
    gizmo.attach(style()->renderer(), sphere);
    ASSERT_TRUE(gizmo.isShown());
    style()->axesTranslateDrag.setGizmo(&gizmo);
    style()->axesGizmoEnabled = true;
    std::vector<mesh::AxesTranslateEvent> steps;
    int started = -1;
    int stopped = 0;
    bus.subscribe<mesh::AxesTranslateEvent>([&steps](mesh::AxesTranslateEvent& event) { steps.push_back(event); });
    bus.subscribe<mesh::AxesTranslateStartedEvent>(
        [&started](mesh::AxesTranslateStartedEvent& event) { started = event.axis; });
    bus.subscribe<mesh::AxesTranslateStoppedEvent>([&stopped](mesh::AxesTranslateStoppedEvent&) { ++stopped; });

    const double* centre = gizmo.centre();
    const double* arrowFoot = gizmo.arrowActors()[0]->GetPosition();
    EXPECT_GT(arrowFoot[0], sphere->GetBounds()[1]) << "the +x arrow stands outside the sphere";
    // Aims 80 percent of the way up the arrow, on the line through the gizmo's centre.
    const auto onArrow = displayOf(arrowFoot[0] + 0.8 * gizmo.arrowLength(), centre[1], centre[2]);
    const double pixelsPerMm =
        displayOf(centre[0] + 1.0, centre[1], centre[2])[0] - displayOf(centre[0], centre[1], centre[2])[0];
    // More than two pixels per millimetre keeps a one pixel move under 0.5 mm, so the walk below
    // cannot jump over the 1.2 mm wide capture zone around the 5 mm step.
    ASSERT_GT(pixelsPerMm, 2.0);
    const int x = int(std::lround(onArrow[0]));
    const int y = int(std::lround(onArrow[1]));
    move(x, y);
    EXPECT_DOUBLE_EQ(gizmo.arrowActors()[0]->GetProperty()->GetAmbient(), 0.48) << "hovered";
    // Copied as a number, because the gizmo's centre travels with the drag.
    const double centreX = centre[0];
    press(x, y);
    EXPECT_EQ(started, 0);
    const TranslationDistanceOverlay* readout = style()->axesTranslateDrag.overlay();
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(readout->ownRenderer(), nullptr);
    EXPECT_EQ(readout->ownRenderer()->GetRenderWindow(), style()->renderer()->GetRenderWindow())
        << "drawn above the gizmo's renderer";
    EXPECT_TRUE(readout->anchored());
    const double arrowX = gizmo.arrowActors()[0]->GetPosition()[0];
    EXPECT_FALSE(readout->label()->GetVisibility()) << "nothing moved yet";

    // 5.5 mm of cursor travel ends held on the 5 mm step.
    const int endX = x + int(std::lround(5.5 * pixelsPerMm));
    // Goes pixel by pixel so that the snap sees the approach to 5 mm. The end at 5.5 mm is within
    // the release tolerance of 1.2, so the step still holds.
    for (int cursorX = x + 1; cursorX <= endX; ++cursorX) {
        move(cursorX, y);
    }
    ASSERT_FALSE(steps.empty());
    double total = 0.0;
    for (const mesh::AxesTranslateEvent& step : steps) {
        EXPECT_EQ(step.axis, 0);
        // Each event carries an increment, so the sum is the snapped distance of 5 mm and not the
        // 5.5 mm the cursor travelled.
        total += step.step;
    }
    EXPECT_NEAR(total, 5.0, 1e-9);
    EXPECT_NEAR(gizmo.arrowActors()[0]->GetPosition()[0], arrowX + 5.0, 1e-9);
    EXPECT_NEAR(gizmo.centre()[0], centreX + 5.0, 1e-9) << "the next projection starts where the arrows are";
    // Built with the formatter the application uses, so the check does not depend on a fixed unit
    // or number format.
    const QString fiveMm =
        fendral::core::measure::formatLength(5.0, 1) + QStringLiteral(" ") + fendral::core::measure::lengthUnit();
    EXPECT_TRUE(readout->label()->GetVisibility());
    EXPECT_EQ(std::string(readout->label()->GetInput()), fiveMm.toStdString());
    EXPECT_TRUE(readout->ruler()->GetVisibility());
    // Held on the step: further moves snap to the same value and publish nothing.
    const std::size_t published = steps.size();
    // 6.0 mm is 1.0 from the held step, still less than the release tolerance of 1.2.
    const int heldX = x + int(std::lround(6.0 * pixelsPerMm));
    move(heldX, y);
    EXPECT_EQ(steps.size(), published);
    EXPECT_NEAR(gizmo.arrowActors()[0]->GetPosition()[0], arrowX + 5.0, 1e-9);
    release(heldX, y);
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(readout->label()->GetVisibility());
    EXPECT_FALSE(readout->ruler()->GetVisibility());
    // The release rebuilt plain arrows around the unmoved sphere; hovering lights them again.
    move(x, y);
    EXPECT_DOUBLE_EQ(gizmo.arrowActors()[0]->GetProperty()->GetAmbient(), 0.48);
    // The gizmo is a local of this test, so the style must drop its pointer before the gizmo is
    // destroyed.
    style()->axesTranslateDrag.setGizmo(nullptr);
}
