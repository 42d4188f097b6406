/*
 * Tests the angle and distance read-outs of a gizmo from the bottom up: axis colours, the registry
 * of the active angle target, the strategies that add deltas up into a value and a text, the
 * builders that turn a value into polydata, and the overlays that join these. An overlay takes
 * ownership of its strategy, is given a renderer and in some tests an anchor, and then receives
 * showValue() followed by addDelta(). Results are read back from actor visibility and mapper
 * input, so no pixels are compared; the window's render count shows when an overlay asks for a
 * redraw.
 */
#include "support/TestEnvironment.h"
#include "viewport/CountingRenderWindow.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/GizmoAxisColor.h"
#include "viewport/GizmoReadoutGeometry.h"
#include "viewport/GizmoReadoutStrategies.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/RotationAngleOverlay.h"
#include "viewport/TranslationDistanceOverlay.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>

#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// An inert target: the registry tests need only distinct addresses to compare.
class StubTarget : public IGizmoAngleTarget {
public:
    std::vector<AngleField> angleFields() const override { return {}; }
    int activeAxis() const override { return -1; }
    bool anchorDisplayPosition(int&, int&) const override { return false; }
    void beginAngleEdit(int) override { }
    void setAngle(int, double) override { }
    void endAngleEdit(int, bool) override { }
};

// A scene renderer in a window that only counts renders, looking down -Z with +Y up.
struct ReadoutScene {
    ReadoutScene()
    {
        window->SetSize(400, 400);
        // AddRenderer() also gives the scene its pointer back to the window. An overlay is handed
        // only the scene, so this has to be done before one is attached.
        window->AddRenderer(scene);
        scene->GetActiveCamera()->SetPosition(0, 0, 50);
        scene->GetActiveCamera()->SetFocalPoint(0, 0, 0);
        scene->GetActiveCamera()->SetViewUp(0, 1, 0);
    }
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> scene = vtkSmartPointer<vtkRenderer>::New();
};

// The actor must already have a mapper. The result is borrowed from it, and is null if the input
// is not polydata; fetch it again after an overlay changes, since the new shape may be a new
// object.
vtkPolyData* inputOf(vtkActor* actor)
{
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInputDataObject(0, 0));
}

} // namespace

TEST(GizmoAxisColor, Palette)
{
    EXPECT_EQ(gizmoAxisColor(0), (std::array<double, 3>{0.95, 0.28, 0.28}));
    EXPECT_EQ(gizmoAxisColor(1), (std::array<double, 3>{0.3, 0.85, 0.35}));
    EXPECT_EQ(gizmoAxisColor(2), (std::array<double, 3>{0.3, 0.5, 0.98}));
    // An index outside 0..2 falls back to white.
    EXPECT_EQ(gizmoAxisColor(3), (std::array<double, 3>{1.0, 1.0, 1.0}));
}

TEST(GizmoAngleTargetRegistry, NotifiesOnlyOnChangeAndReleasesOnlyItsTarget)
{
    GizmoAngleTargetRegistry registry;
    StubTarget first;
    StubTarget second;
    std::vector<IGizmoAngleTarget*> seen;
    const int id = registry.addListener([&seen](IGizmoAngleTarget* t) { seen.push_back(t); });

    registry.setActiveTarget(&first);
    registry.setActiveTarget(&first);
    EXPECT_EQ(seen.size(), 1u) << "the already active target calls no listener";
    registry.releaseTarget(&second);
    EXPECT_EQ(registry.activeTarget(), &first) << "releasing another target leaves the active one";
    // Releasing the active target reaches the listeners as a null pointer; the repeat below finds
    // nothing active and stays silent.
    registry.releaseTarget(&first);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], nullptr);
    registry.releaseTarget(&first);
    EXPECT_EQ(seen.size(), 2u);

    registry.removeListener(id);
    registry.setActiveTarget(&second);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(GizmoAngleTargetRegistry, ListenersMayChangeTheListWhileCalled)
{
    GizmoAngleTargetRegistry registry;
    StubTarget target;
    int firstCalls = 0;
    int lateCalls = 0;
    int secondId = -1;
    // secondId is captured by reference because it is assigned only after this listener is
    // registered; by the time the listener runs it holds 1.
    const int firstId = registry.addListener([&](IGizmoAngleTarget*) {
        ++firstCalls;
        // Both edits hit the listener list in the middle of a notification, where walking the live
        // list could skip an entry or use an invalid iterator. With a copy, the removed listener
        // still gets this call and the added one has to wait for a later change.
        registry.removeListener(secondId);
        registry.addListener([&](IGizmoAngleTarget*) { ++lateCalls; });
    });
    int secondCalls = 0;
    secondId = registry.addListener([&](IGizmoAngleTarget*) { ++secondCalls; });
    EXPECT_EQ(firstId, 0);
    EXPECT_EQ(secondId, 1);

    registry.setActiveTarget(&target);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1) << "the copy taken before the call is what is called";
    EXPECT_EQ(lateCalls, 0);
}

TEST(TransientRotationAngleStrategy, WrapsAndRestartsOnAnotherAxis)
{
    TransientRotationAngleStrategy strategy;
    EXPECT_TRUE(strategy.begin(0));
    strategy.accumulate(0, 350.0);
    // 350 + 20 = 370 passes a full turn and shows as 10.
    strategy.accumulate(0, 20.0);
    GizmoReadout readout = strategy.display();
    EXPECT_EQ(readout.visible, 1);
    EXPECT_DOUBLE_EQ(readout.value, 10.0);
    EXPECT_EQ(readout.text, "10.0\u00B0");

    strategy.reset();
    // Wrapping keeps the sign: -370 becomes -10, not 350.
    strategy.accumulate(0, -370.0);
    EXPECT_DOUBLE_EQ(strategy.display().value, -10.0);
    EXPECT_EQ(strategy.display().text, "-10.0\u00B0");

    // No begin() comes first: a delta for another axis drops the -10 gathered on axis 0 and starts
    // from zero, so the value is 5 and not -5.
    strategy.accumulate(1, 5.0);
    readout = strategy.display();
    EXPECT_EQ(readout.axis, 1);
    EXPECT_DOUBLE_EQ(readout.value, 5.0);
    EXPECT_EQ(readout.color, gizmoAxisColor(1));

    strategy.accumulate(3, 5.0);
    EXPECT_DOUBLE_EQ(strategy.display().value, 5.0) << "axes outside 0..2 are ignored";
    // A refused begin() also hides the read-out that was showing.
    EXPECT_FALSE(strategy.begin(-1));
    EXPECT_EQ(strategy.display().visible, 0);
}

TEST(TransientTranslationDistanceStrategy, ShowsTheLengthInTheUnitShown)
{
    fendral::test::coreApp();
    // Stored before any text is made, so the label's unit does not depend on what an earlier run
    // or test left in the settings.
    QSettings().setValue("app/measurementUnit", "mm");
    TransientTranslationDistanceStrategy strategy;
    strategy.begin(2);
    strategy.accumulate(2, 400.0);
    strategy.accumulate(2, 12.25);
    GizmoReadout readout = strategy.display();
    EXPECT_DOUBLE_EQ(readout.value, 412.25) << "no wrapping";
    // 412.25 is exact in binary, so this is a true tie, and it goes up to 412.3 where rounding to
    // even would give 412.2. The decimal sign follows the default locale, hence the replace().
    EXPECT_EQ(QString::fromStdString(readout.text), QStringLiteral("412.3 mm").replace('.', QLocale().decimalPoint()));
}

TEST(GizmoReadoutGeometry, SliceSegmentsAndTicks)
{
    const core::Vec3 centre{0, 0, 0};
    const core::Vec3 up{0, 1, 0};
    const core::Vec3 side{1, 0, 0};
    // One segment per degree of the absolute angle, rounded up, and two for the tiny angle: 3.2
    // gives 4, 0.5 gives 2, -10 gives 10.
    EXPECT_EQ(sliceSegmentCount(3.2), 4);
    EXPECT_EQ(sliceSegmentCount(0.5), 2);
    EXPECT_EQ(sliceSegmentCount(-10.0), 10);

    vtkSmartPointer<vtkPolyData> small = buildSliceOutline(centre, up, side, 3.2, 7.6, 8.5);
    EXPECT_EQ(small->GetNumberOfLines(), 3) << "arc and two radii, no tick below 5 degrees";
    vtkSmartPointer<vtkPolyData> ten = buildSliceOutline(centre, up, side, 10.0, 7.6, 8.5);
    EXPECT_EQ(ten->GetNumberOfLines(), 5) << "ticks at 5 and 10 degrees";
    // The centre, 11 arc points bounding 10 segments, and two ends for each of the two ticks.
    EXPECT_EQ(ten->GetNumberOfPoints(), 1 + 11 + 4);

    vtkSmartPointer<vtkPolyData> fill = buildSliceFill(centre, up, side, 10.0, 7.5);
    EXPECT_EQ(fill->GetNumberOfPolys(), 10);
    double first[3];
    // Point 0 of the fill is the centre, so the rim runs from point 1 to point 11.
    fill->GetPoint(1, first);
    EXPECT_NEAR(first[1], 7.5, 1e-12) << "the slice starts along the camera's up";
    double last[3];
    // At 10 degrees x is about -7.5 * sin(10) = -1.3.
    fill->GetPoint(11, last);
    EXPECT_LT(last[0], 0.0) << "positive angles turn away from the side vector";
}

TEST(GizmoReadoutGeometry, RulerTickSteps)
{
    struct Case {
        double distance;
        double step;
        int ticks;
    };
    // Ticks stand at multiples of the step strictly between the ends: 12 with step 1 has them at 1
    // to 11, 13 with step 2 at 2 to 12, and 0.5 has room for none. The sign plays no part in the
    // step, so -60 counts as 60.
    const Case cases[] = {{12.0, 1.0, 11}, {13.0, 2.0, 6}, {-60.0, 5.0, 11}, {700.0, 100.0, 6}, {0.5, 1.0, 0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(rulerTickStep(c.distance), c.step) << c.distance;
        vtkSmartPointer<vtkPolyData> ruler = buildRuler({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.distance, 8.0);
        EXPECT_EQ(ruler->GetNumberOfLines(), 3 + c.ticks) << c.distance;
    }
    vtkSmartPointer<vtkPolyData> negative = buildRuler({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, -12.0, 8.0);
    double tick[3];
    // The three fixed lines put their points in first, so point 6 belongs to the first tick;
    // changing the build order would move it.
    negative->GetPoint(6, tick);
    EXPECT_DOUBLE_EQ(tick[0], -1.0) << "ticks follow the sign of the distance";
}

TEST(RotationAngleOverlay, DrawsAboveTheSceneInItsOwnRendererAndRedrawsOnlyOnChange)
{
    ReadoutScene s;
    RotationAngleOverlay overlay(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    overlay.attachToRenderer(s.scene);
    ASSERT_NE(overlay.ownRenderer(), nullptr);
    EXPECT_EQ(overlay.ownRenderer()->GetLayer(), 1);
    // Sharing the camera object itself keeps the read-out aligned with the scene whenever that
    // camera moves.
    EXPECT_EQ(overlay.ownRenderer()->GetActiveCamera(), s.scene->GetActiveCamera());
    EXPECT_EQ(s.window->GetNumberOfLayers(), 2);

    overlay.showValue(2);
    overlay.addDelta(2, 0.04);
    EXPECT_FALSE(overlay.fill()->GetVisibility()) << "0.04 degrees draws no slice";
    EXPECT_TRUE(overlay.label()->GetVisibility());
    EXPECT_STREQ(overlay.label()->GetInput(), "0.0\u00B0");

    // 0.04 + 9.96 makes 10 degrees, one triangle for each.
    overlay.addDelta(2, 9.96);
    EXPECT_TRUE(overlay.fill()->GetVisibility());
    EXPECT_EQ(inputOf(overlay.fill())->GetNumberOfPolys(), 10);
    EXPECT_FALSE(overlay.refresh()) << "nothing changed";

    overlay.hide();
    EXPECT_FALSE(overlay.fill()->GetVisibility());
    EXPECT_FALSE(overlay.label()->GetVisibility());
    // The count covers the whole test, so attaching, showValue() and addDelta() rendered nothing
    // themselves; drawing after an update is left to the caller.
    EXPECT_EQ(s.window->renderCount, 1) << "hiding a shown read-out renders once";

    overlay.detach();
    EXPECT_EQ(overlay.ownRenderer(), nullptr);
    EXPECT_EQ(s.window->GetRenderers()->GetNumberOfItems(), 1);
}

TEST(RotationAngleOverlay, AnchorAxisFacingAwayTurnsTheSliceTheOtherWay)
{
    ReadoutScene s;
    RotationAngleOverlay overlay(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    overlay.setRenderer(s.scene);
    const double centre[3] = {1, 2, 3};
    const double awayAxis[3] = {0, 0, -2};
    // The camera is at +Z, so this axis points away from the viewer. Its length of 2 shows that a
    // unit vector is not required.
    overlay.setAnchor(centre, awayAxis, 10.0);
    ASSERT_TRUE(overlay.anchored());
    EXPECT_DOUBLE_EQ(overlay.radius(), 10.0);
    overlay.showValue(2);
    overlay.addDelta(2, 30.0);
    double last[3];
    // The last rim point shows the sense of the turn: the centre is at x = 1, and an unmirrored
    // slice would end to the left of it.
    inputOf(overlay.fill())->GetPoint(inputOf(overlay.fill())->GetNumberOfPoints() - 1, last);
    EXPECT_GT(last[0], 1.0) << "an axis pointing away from the camera mirrors the slice";

    const double zeroAxis[3] = {0, 0, 0};
    // A fresh overlay is used because the first is already anchored and could not show that a zero
    // axis or a zero radius is refused.
    RotationAngleOverlay other(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    other.setAnchor(centre, zeroAxis, 10.0);
    EXPECT_FALSE(other.anchored());
    other.setAnchor(centre, awayAxis, 0.0);
    EXPECT_FALSE(other.anchored());
}

TEST(TranslationDistanceOverlay, HidesShortDistancesAndLabelsBesideTheRuler)
{
    fendral::test::coreApp();
    QSettings().setValue("app/measurementUnit", "mm");
    ReadoutScene s;
    TranslationDistanceOverlay overlay(std::make_unique<TransientTranslationDistanceStrategy>());
    overlay.attachToRenderer(s.scene);
    const double origin[3] = {0, 0, 0};
    const double direction[3] = {2, 0, 0};
    overlay.setAnchor(origin, direction, 8.0);
    overlay.showValue(0);
    // Unlike the rotation overlay, which keeps its label at 0.04 degrees, this one hides the label
    // along with the shape.
    overlay.addDelta(0, 0.04);
    EXPECT_FALSE(overlay.ruler()->GetVisibility()) << "0.04 mm hides ruler and label";
    EXPECT_FALSE(overlay.label()->GetVisibility());

    overlay.addDelta(0, 11.96);
    ASSERT_TRUE(overlay.ruler()->GetVisibility());
    EXPECT_EQ(inputOf(overlay.ruler())->GetNumberOfLines(), 3 + 11);
    ASSERT_TRUE(overlay.label()->GetVisibility());
    // GetValue() returns the coordinate as it was stored, without conversion to display pixels.
    // The distance is 0.04 + 11.96 = 12, so the middle is at 6; had the direction (2, 0, 0) not
    // been normalised it would be at 12.
    double* position = overlay.label()->GetPositionCoordinate()->GetValue();
    EXPECT_NEAR(position[0], 6.0, 1e-9) << "the label sits beside the ruler's middle";
    EXPECT_GT(std::abs(position[1]), 0.13 * 8.0) << "beyond the ticks";
}
