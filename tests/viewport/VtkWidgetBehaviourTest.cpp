/*
 * Drives a whole VtkWidget and checks what it does towards its surroundings. Calls and settings go
 * in through the widget, the event bus or QmlBridge; results are read from the widget's parts,
 * from Qt signals and from a log of the events it publishes. Several tests need no window and work
 * on a view that is built but not shown. Those that count frames or use the navigation cube's
 * actors show the view first and let pending paints run out, because drawing happens on later
 * turns of the event loop.
 */
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "mesh/ISceneView.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/SceneEvents.h"
#include "support/RenderCounter.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavCube.h"
#include "viewport/NavCubeGeometry.h"
#include "viewport/RenderingHandler.h"
#include "viewport/SessionToolIds.h"
#include "viewport/ViewportEvents.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLightKit.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPropPicker.h>
#include <vtkProperty.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

using fendral::test::RenderCounter;

// Holds the bus, the event log and the view under test. The view gets a plain pointer to the bus
// and the bus handlers write to the log; the view is declared last, so it is destroyed first,
// while both still exist.
class VtkWidgetBehaviour : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_VIEWPORT_APP();
        // Done before a view is built, so the view starts from the defaults that the expected
        // values below assume.
        viewport_test::resetViewportSettings();
        bus = std::make_shared<core::EventBus>();
        // The handlers only write a line each, in the order of publishing. Nothing here answers a
        // request, so a "set" event does not by itself activate a tool.
        bus->subscribe<core::SetActiveToolEvent>(
            [this](core::SetActiveToolEvent& e) { log.push_back("set " + std::to_string(e.toolId)); });
        bus->subscribe<mesh::RenderRequestedEvent>([this](mesh::RenderRequestedEvent&) { log.push_back("render"); });
        bus->subscribe<ContrastColorToggleRequestedEvent>(
            [this](ContrastColorToggleRequestedEvent&) { log.push_back("contrast"); });
        bus->subscribe<BodyPreviewVisibilityToggledEvent>(
            [this](BodyPreviewVisibilityToggledEvent& e) { log.push_back(e.visible ? "preview on" : "preview off"); });
        bus->subscribe<LocalSmoothBrushSizeChangedEvent>(
            [this](LocalSmoothBrushSizeChangedEvent& e) { log.push_back("smooth size " + std::to_string(e.size)); });
        bus->subscribe<VolumeMeasureBoxChangedEvent>([this](VolumeMeasureBoxChangedEvent& e) {
            // Two of the six bounds are enough to tell that the box arrived with its first and
            // last value in place.
            log.push_back("box " + std::to_string(int(e.xMin)) + " " + std::to_string(int(e.zMax)));
        });
    }

    void build(bool withChrome = false, QWidget* parent = nullptr)
    {
        // The view is built but not shown, so the navigation cube is not set up yet. The size of
        // 640 x 480 is the base for the slot and label positions expected below.
        view = std::make_unique<VtkWidget>(parent, bus.get(), withChrome);
        view->resize(640, 480);
    }

    void showAndSettle()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 30000));
        // The cube is set up some time after the window is exposed, and its region actors and
        // picking are used by tests right after this call.
        ASSERT_TRUE(fendral::test::waitUntil([this]() { return view->navCube()->isInitialised(); }));
    }

    std::shared_ptr<core::EventBus> bus;
    std::vector<std::string> log;
    std::unique_ptr<VtkWidget> view;
};

} // namespace

TEST_F(VtkWidgetBehaviour, WithoutBusOrChromeTheSwitchesStillUpdateTheStyle)
{
    // Built directly rather than with build(), which would pass the fixture's bus. The log must
    // then stay empty to the end, although the style and the signal still follow the switch.
    view = std::make_unique<VtkWidget>(nullptr, nullptr, false);
    EXPECT_EQ(view->chromeOverlay(), nullptr);
    EXPECT_NE(view->altKeyHintOverlay(), nullptr) << "the alt-key banner always exists";
    EXPECT_EQ(view->subscriptionCount(), 0u);
    QSignalSpy spy(view.get(), &VtkWidget::localSmoothEnabledChanged);
    view->setLocalSmoothEnabled(true);
    EXPECT_TRUE(view->interactorStyle()->localSmoothEnabled);
    EXPECT_TRUE(view->interactorStyle()->chromeClickGuard);
    EXPECT_EQ(spy.count(), 1);
    view->setChromeTopInset(52);
    EXPECT_EQ(view->chromeTopInset(), 0) << "views without chrome ignore chrome calls";
    EXPECT_TRUE(log.empty());
}

TEST_F(VtkWidgetBehaviour, BrushToolSwitchesPublishOnlyWhatTheModeAllows)
{
    build();
    // Counts the view's own subscriptions; the six made by the fixture are not among them.
    EXPECT_EQ(view->subscriptionCount(), 7u);
    view->setLocalSmoothEnabled(true);
    EXPECT_EQ(log, std::vector<std::string>{"set 24"});
    log.clear();

    view->setLocalSmoothEnabled(false);
    EXPECT_TRUE(log.empty()) << "switching off while another mode is active publishes nothing";

    // The mode is set by hand because nothing in this fixture reacts to the "set 24" event. With
    // mode 24 active, switching off has something to end: it asks for tool 0 and then for a
    // drawing.
    view->interactorStyle()->setToolMode(24);
    view->setLocalSmoothEnabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"set 0", "render"}));
    log.clear();

    view->setLocalSmoothBrushSize(2.5);
    EXPECT_DOUBLE_EQ(view->interactorStyle()->localSmoothBrush.worldRadius, 2.5);
    view->setVolumeRegionBounds(-4, 4, -5, 5, -6, 6);
    // std::to_string writes a double with six decimals, hence 2.500000. The box entry shows x min
    // and z max, -4 and 6.
    EXPECT_EQ(log, (std::vector<std::string>{"smooth size 2.500000", "box -4 6"}));
}

TEST_F(VtkWidgetBehaviour, ActiveToolSetsModeAndAltKeyLabel)
{
    build();
    QSignalSpy modeSpy(view.get(), &VtkWidget::activeToolModeChanged);
    QSignalSpy labelSpy(view.get(), &VtkWidget::altGatedToolLabelChanged);
    bus->publish(core::ActiveToolChangedEvent{core::ToolLocalSmooth});
    EXPECT_EQ(view->activeToolMode(), QStringLiteral("smooth"));
    // The same tool announced twice leaves the mode at "smooth", so the spy must still stand at
    // one signal.
    bus->publish(core::ActiveToolChangedEvent{core::ToolLocalSmooth});
    EXPECT_EQ(modeSpy.count(), 1) << "only changes are announced";

    // The drawing plane has no mode name but does have an alt-key label, so this event empties one
    // property and fills the other. The angle tool below does the reverse.
    bus->publish(core::ActiveToolChangedEvent{core::ToolDrawingPlane});
    EXPECT_TRUE(view->activeToolMode().isEmpty());
    EXPECT_FALSE(view->altGatedToolLabel().isEmpty());
    // Getting the key itself back would mean that the lookup found no translation.
    EXPECT_NE(view->altGatedToolLabel(), QStringLiteral("altkey_tool_drawing_plane")) << "the key has a text";
    EXPECT_EQ(labelSpy.count(), 1);

    bus->publish(core::ActiveToolChangedEvent{core::ToolAngleMeasure});
    EXPECT_EQ(view->activeToolMode(), QStringLiteral("angle"));
    EXPECT_TRUE(view->altGatedToolLabel().isEmpty());
    bus->publish(core::ToolsDeactivatedEvent{});
    EXPECT_TRUE(view->activeToolMode().isEmpty());
}

TEST_F(VtkWidgetBehaviour, LatestOverlayHintKeepsItsFullTime)
{
    build();
    // The second hint lasts long enough that a loaded machine cannot run out its time before
    // the check, which comes after the first hint's timer has fired.
    bus->publish(ui::OverlayHintRequestedEvent{"first", 200});
    // The second hint arrives about 100 ms into the first one's 200 ms. After the next wait, at
    // about 400 ms, the first hint's time is over; if its end still counted, it would have cleared
    // the second text.
    QTest::qWait(100);
    bus->publish(ui::OverlayHintRequestedEvent{"second", 3000});
    QTest::qWait(300);
    EXPECT_EQ(view->altGatedToolLabel(), QStringLiteral("second"));
    // isVisibleTo asks whether the banner would show if the view were shown, which suits a view
    // that is never shown in this test.
    EXPECT_TRUE(view->altKeyHintOverlay()->isVisibleTo(view.get()));
    ASSERT_TRUE(fendral::test::waitUntil([this]() { return view->altGatedToolLabel().isEmpty(); }, 30000));
    EXPECT_FALSE(view->altKeyHintOverlay()->isVisibleTo(view.get()));
}

TEST_F(VtkWidgetBehaviour, CKeyAsksForContrastColours)
{
    build();
    showAndSettle();
    QTest::keyClick(view.get(), Qt::Key_C);
    // With Shift held the key must do nothing, so the log ends with one entry for two key presses.
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(log, std::vector<std::string>{"contrast"});
}

TEST_F(VtkWidgetBehaviour, BodyPreviewSwitches)
{
    build();
    QSignalSpy visibleSpy(view.get(), &VtkWidget::bodyPreviewVisibleChanged);
    view->setBodyPreviewVisible(true);
    // The repeated value is no change: three calls give two signals and two events.
    view->setBodyPreviewVisible(true);
    view->setBodyPreviewVisible(false);
    EXPECT_EQ(visibleSpy.count(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"preview on", "preview off"}));
    QSignalSpy availableSpy(view.get(), &VtkWidget::bodyPreviewAvailableChanged);
    view->setBodyPreviewAvailable(true);
    view->setBodyPreviewAvailable(true);
    EXPECT_EQ(availableSpy.count(), 1);
}

TEST_F(VtkWidgetBehaviour, SceneRequestsReachTheRenderers)
{
    build();
    vtkSmartPointer<vtkActor> prop = viewport_test::makeSphereActor(1.0);
    bus->publish(mesh::PropAddRequestedEvent{prop});
    // Props requested over the bus land in the overlay renderer, while those added through
    // sceneView() below are looked up and removed through the scene.
    EXPECT_TRUE(view->overlayRenderingHandler()->renderer()->HasViewProp(prop));
    bus->publish(mesh::PropRemoveRequestedEvent{prop});
    EXPECT_FALSE(view->overlayRenderingHandler()->renderer()->HasViewProp(prop));

    view->sceneView()->addProp(prop);
    EXPECT_TRUE(view->sceneView()->hasProp(prop));
    bus->publish(mesh::ActorRemoveRequestedEvent{prop});
    EXPECT_FALSE(view->sceneView()->hasProp(prop));
    EXPECT_FALSE(view->sceneView()->hasProp(nullptr));
    // Passes if it returns: a null prop is accepted without a crash.
    view->sceneView()->addProp(nullptr);
}

// A loop of markers cleared by its tool: the tool takes each actor out of the view and the
// marker handler asks for each removal. The view is drawn once for all of them, on its next
// paint; an actor still shown is taken out at once and drawn gone on the next paint.
TEST_F(VtkWidgetBehaviour, MarkersAlreadyTakenOutAreDrawnGoneOnceOnTheNextTurn)
{
    build();
    showAndSettle();
    // Lets the frames from showing the view run out, so that the counter below sees only drawing
    // caused by the markers.
    QTest::qWait(500);
    std::vector<vtkSmartPointer<vtkActor>> markers;
    for (int i = 0; i < 20; ++i) {
        markers.push_back(viewport_test::makeSphereActor(1.0));
        view->sceneView()->addProp(markers.back());
    }
    vtkSmartPointer<vtkActor> shown = viewport_test::makeSphereActor(2.0);
    view->sceneView()->addProp(shown);
    RenderCounter renders(view->renderWindow());
    for (const auto& marker : markers) {
        view->sceneView()->removeProp(marker);
        // By now the actor is already out of the view, so this request finds nothing to remove and
        // must not draw at once, or the loop would cost a frame per marker.
        bus->publish(mesh::ActorRemoveRequestedEvent{marker});
    }
    EXPECT_EQ(renders.count, 0) << "nothing drawn while the loop is cleared";
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000));
    // The first frame ended the wait above; the extra time gives a wrongly repeated frame the
    // chance to show up in the count. The other frame counts in these tests use the same pattern.
    QTest::qWait(300);
    EXPECT_EQ(renders.count, 1) << "one drawing for the whole loop";

    bus->publish(mesh::ActorRemoveRequestedEvent{shown});
    EXPECT_FALSE(view->sceneView()->hasProp(shown)) << "an actor still shown is taken out at once";
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 1; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(renders.count, 2) << "and drawn gone once";
}

TEST_F(VtkWidgetBehaviour, DesktopSettingsReachStyleCursorAndPasses)
{
    build();
    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    settings->setOrbitSensitivity(150);
    settings->setInvertZoom(true);
    settings->setInputDevice(QStringLiteral("trackpad"));
    settings->setViewportCursor(QStringLiteral("hand"));
    EXPECT_EQ(view->interactorStyle()->orbitSensitivity, 150);
    EXPECT_TRUE(view->interactorStyle()->invertZoom);
    EXPECT_TRUE(view->interactorStyle()->trackpadInput);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    settings->setViewportCursor(QStringLiteral("crosshair"));
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    // Names are matched with their case, so "Hand" is unknown and gives the arrow. Starting from
    // the crosshair shows that an unknown name resets the cursor rather than leaving it.
    settings->setViewportCursor(QStringLiteral("Hand"));
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

    EXPECT_EQ(view->mainRenderingHandler()->renderer()->GetPass(), nullptr) << "FXAA by default";
    settings->setAntiAliasing(QStringLiteral("off"));
    // The passes are not switched inside the setter call, so the test polls. With FXAA the
    // renderer has no pass of its own; with anti-aliasing off it uses the handler's render steps
    // pass.
    ASSERT_TRUE(fendral::test::waitUntil([this]() { return !view->mainRenderingHandler()->fxaaOn(); }));
    EXPECT_EQ(view->mainRenderingHandler()->renderer()->GetPass(), view->mainRenderingHandler()->renderStepsPass());

    settings->setShowPerfHud(true);
    EXPECT_TRUE(view->perfHudVisible());
    EXPECT_TRUE(view->fpsTextActor()->GetVisibility());
    settings->setShowCornerAxes(true);
    EXPECT_TRUE(view->cornerAxesWidget()->GetEnabled());
}

TEST_F(VtkWidgetBehaviour, LightingChangesApplyOnceOnTheNextTurn)
{
    build();
    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    // The dark scheme lifts the key light, so the plain figures are checked in the light scheme
    // first. There the default setting of 75 gives 1.0, and 150 gives 2.0.
    settings->setViewportDarkPlane(false);
    vtkLightKit* kit = view->mainRenderingHandler()->lightKit();
    EXPECT_DOUBLE_EQ(kit->GetKeyLightIntensity(), 1.0);
    settings->setLightIntensity(150);
    settings->setFillLightRatio(100);
    // Both sliders have been moved without returning to the event loop, so the kit must still hold
    // its old value.
    EXPECT_DOUBLE_EQ(kit->GetKeyLightIntensity(), 1.0) << "lighting waits for the next event-loop turn";
    ASSERT_TRUE(fendral::test::waitUntil([kit]() { return kit->GetKeyLightIntensity() == 2.0; }));
    EXPECT_DOUBLE_EQ(kit->GetKeyToFillRatio(), 1.3);

    settings->setViewportDarkPlane(true);
    // Unlike the sliders, the scheme takes effect within the call: the key light goes from 2.0 to
    // 2.2 and the background is already the dark one.
    EXPECT_NEAR(kit->GetKeyLightIntensity(), 2.2, 1e-12) << "the dark scheme lifts the key light";
    double bottom[3];
    view->mainRenderingHandler()->renderer()->GetBackground(bottom);
    EXPECT_DOUBLE_EQ(bottom[0], 0.18);
}

TEST_F(VtkWidgetBehaviour, ResetCameraLooksFromTheFrontWithZUpAndShowsAnUprightLegWhole)
{
    build();
    showAndSettle();
    RenderCounter renders(view->renderWindow());
    vtkCamera* camera = view->sharedCamera();
    double before[3];
    // This overload copies the values, so the later move of the camera cannot change what is being
    // compared.
    camera->GetPosition(before);
    view->resetCameraToScene();
    double after[3];
    camera->GetPosition(after);
    EXPECT_EQ(std::vector<double>(before, before + 3), std::vector<double>(after, after + 3))
        << "an empty scene leaves the camera";
    EXPECT_TRUE(view->frameRequested()) << "but still asks for a frame";
    // Draws the requested frame before the leg is added, which shows that the request was really
    // served.
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000));

    // A leg standing upright after the import alignment: 90 mm across, 420 mm tall.
    view->sceneView()->addProp(viewport_test::makeBoxActor({-45, 45, 10, 100, -210, 210}));
    view->resetCameraToScene();
    camera->GetPosition(after);
    // The box centre is (0, 55, 0). A camera straight in front of it therefore has x and z of 0
    // and a y beyond 55.
    EXPECT_NEAR(after[0], 0.0, 1e-6);
    EXPECT_NEAR(after[2], 0.0, 1e-6);
    EXPECT_GT(after[1], 55.0) << "seen from +Y, the front";
    EXPECT_NEAR(camera->GetViewUp()[2], 1.0, 1e-9);
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    const int* size = renderer->GetSize();
    // The three bits of the counter pick the sides of the box: corner 5 is binary 101, so x = 45,
    // y = 10 and z = 210. All eight are projected because perspective makes the near face at y =
    // 100 look larger than the far one.
    for (int corner = 0; corner < 8; ++corner) {
        const double x = corner & 1 ? 45 : -45;
        const double y = corner & 2 ? 100 : 10;
        const double z = corner & 4 ? 210 : -210;
        renderer->SetWorldPoint(x, y, z, 1.0);
        // Converts the world point set above into pixels of the renderer, the same unit as its
        // size.
        renderer->WorldToDisplay();
        const double* shown = renderer->GetDisplayPoint();
        EXPECT_GE(shown[0], 0.0) << "corner " << corner;
        EXPECT_LE(shown[0], size[0]) << "corner " << corner;
        EXPECT_GE(shown[1], 0.0) << "corner " << corner << " falls below the view";
        EXPECT_LE(shown[1], size[1]) << "corner " << corner << " falls above the view";
    }
}

TEST_F(VtkWidgetBehaviour, CentreOnKeepsViewDirectionAndDistance)
{
    build();
    vtkCamera* camera = view->sharedCamera();
    camera->SetPosition(0, -50, 10);
    camera->SetFocalPoint(0, 0, 10);
    const double distance = camera->GetDistance();
    // The centre is (15, 5, 0). The camera sits 50 behind its focal point along -Y, and moving
    // both by the same amount gives a position with y = 5 - 50 = -45.
    const double bounds[6] = {10, 20, 0, 10, -5, 5};
    view->sceneView()->centerOn(bounds);
    EXPECT_NEAR(camera->GetFocalPoint()[0], 15.0, 1e-12);
    EXPECT_NEAR(camera->GetPosition()[1], -45.0, 1e-12);
    EXPECT_NEAR(camera->GetDistance(), distance, 1e-9);

    // Minimum and maximum of x are swapped, but their middle is still 15, so the camera is centred
    // there as before.
    const double inverted[6] = {20, 10, 0, 0, 0, 0};
    view->sceneView()->centerOn(inverted);
    EXPECT_NEAR(camera->GetFocalPoint()[0], 15.0, 1e-12) << "no validity test";
}

TEST_F(VtkWidgetBehaviour, SceneRenderGoesThroughTheThrottleDuringDrags)
{
    // A long interval, so the check does not depend on how fast this machine renders.
    setenv("FENDRAL_INTERACT_MIN_MS", "5000", 1);
    // The variable has to be set before the process first uses the throttle. If an earlier test
    // already created it with a shorter interval, the counts below would depend on the speed of
    // the machine, so the test is skipped.
    mesh::InteractiveRenderThrottle& throttle = mesh::InteractiveRenderThrottle::instance();
    if (throttle.intervalMs() < 5000) {
        GTEST_SKIP() << "the process-wide throttle already exists (run this test in its own process)";
    }
    build();
    showAndSettle();
    QTest::qWait(300);
    RenderCounter renders(view->renderWindow());
    view->sceneView()->render();
    view->sceneView()->render();
    EXPECT_EQ(renders.count, 0) << "idle: drawn on the next paint";
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(renders.count, 1) << "once for both";
    throttle.beginInteractionOn(view->renderWindow(), view->mainRenderingHandler()->renderer());
    // Taken after the start of the interaction, so a frame drawn by the start itself would not
    // count against the two render calls.
    const int afterBegin = renders.count;
    view->sceneView()->render();
    view->sceneView()->render();
    EXPECT_EQ(renders.count, afterBegin) << "during a drag: only when the interval has passed";
    // The throttle is shared by the whole process; left in the interacting state, it would hold
    // back the drawing of later tests.
    throttle.endInteraction(view->mainRenderingHandler()->renderer(), nullptr);
}

TEST_F(VtkWidgetBehaviour, HudMessagesLegendAndSlots)
{
    build();
    QSignalSpy infoSpy(view.get(), &VtkWidget::hudInfoTextChanged);
    QSignalSpy legendSpy(view.get(), &VtkWidget::hudLegendChanged);
    view->setHudInfoMessage("import", "a");
    view->setHudInfoMessage("mold", "b");
    // Messages are kept by key, so the repeated "import" text neither adds a third line nor sends
    // a third signal.
    view->setHudInfoMessage("import", "a");
    EXPECT_EQ(view->hudInfoText(), QStringLiteral("a<br>b"));
    EXPECT_EQ(infoSpy.count(), 2);

    const QVariantList rows = {QVariantMap{{"key", "ap"}, {"label", "AP"}, {"color", "#00ff00"}, {"on", true}}};
    view->setHudLegend("head_slicer_legend_title", rows);
    view->setHudLegend("head_slicer_legend_title", rows);
    // The rows are the same but the title differs, which counts as a change. The exact repeat
    // before it does not, so three calls give two signals.
    view->setHudLegend("other", rows);
    EXPECT_EQ(legendSpy.count(), 2);
    QSignalSpy toggleSpy(view.get(), &VtkWidget::hudLegendRowToggled);
    view->toggleHudLegendRow("ap");
    ASSERT_EQ(toggleSpy.count(), 1);
    EXPECT_EQ(toggleSpy.at(0).at(0).toString(), QStringLiteral("ap"));

    auto marker = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
    view->setNamedOverlayProp("rotationHud", marker);
    // The slot is x, y, width, height in pixels from the top left, while a VTK viewport is in
    // fractions from the bottom left. In a 640 x 480 view x runs from 64 / 640 = 0.1 to 192 / 640
    // = 0.3, and y from 1 - 144 / 480 = 0.7 to 1 - 48 / 480 = 0.9.
    view->setHudSlot("rotationHud", 64, 48, 128, 96);
    const double* viewport = marker->GetViewport();
    EXPECT_DOUBLE_EQ(viewport[0], 0.1);
    EXPECT_DOUBLE_EQ(viewport[1], 0.7);
    EXPECT_DOUBLE_EQ(viewport[2], 0.3);
    EXPECT_DOUBLE_EQ(viewport[3], 0.9);
    view->setHudSlot("rotationHud", 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(marker->GetViewport()[0], 0.1) << "an empty slot is skipped";
    marker = nullptr;
    view->setHudSlot("rotationHud", 10, 10, 20, 20); // the widget is gone: skipped without harm
}

TEST_F(VtkWidgetBehaviour, FloatingLabelSitsBesideThePointer)
{
    build();
    view->showFloatingLabel(true, QStringLiteral("AP 142.0 mm"), 100, 300);
    ASSERT_NE(view->floatingLabel(), nullptr);
    EXPECT_EQ(view->floatingLabel()->objectName(), QStringLiteral("headSlicerHoverTooltip"));
    // The pointer's y counts from the bottom and the widget's from the top: 480 - 300 = 180, plus
    // 12 below the pointer gives 192. To the right the gap is 16.
    EXPECT_EQ(view->floatingLabel()->pos(), QPoint(116, 480 + 12 - 300));
    // Without this attribute the label could take mouse events meant for the view beneath it.
    EXPECT_TRUE(view->floatingLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // An empty text hides the label even though the first argument asks to show it.
    view->showFloatingLabel(true, QString(), 100, 300);
    EXPECT_TRUE(view->floatingLabel()->isHidden());
}

TEST_F(VtkWidgetBehaviour, NavCubeClickTurnsTheCameraToTheRegion)
{
    build();
    showAndSettle();
    NavCube* cube = view->navCube();
    const auto [cx, cy] = viewport_test::navCubeCentre(*cube, view->deviceSize());
    EXPECT_EQ(cube->pickRegion(cx, cy), 2) << "looking down from +Z the top face faces the camera";

    // handleClick takes the pointer position from the interactor, so it has to be set before each
    // call.
    view->interactor()->SetEventPosition(cx, cy);
    ASSERT_TRUE(cube->handleClick(view->interactor()));
    EXPECT_EQ(cube->pressedRegion(), 2);
    view->interactor()->SetEventPosition(1, 1);
    EXPECT_FALSE(cube->handleClick(view->interactor())) << "outside the cube";

    vtkCamera* camera = view->sharedCamera();
    const double distance = camera->GetDistance();
    // Region 19 is the corner (1, 1, 1), the one the geometry test also uses.
    cube->animateToRegion(19);
    int steps = 0;
    // The moves are stepped by hand instead of waiting for a timer. The limit of 100 ends the loop
    // if the animation does not finish.
    while (cube->isAnimating() && steps < 100) {
        cube->stepCameraMove(0.016);
        ++steps;
    }
    EXPECT_EQ(steps, 32) << "a move takes 32 ticks";
    const double* position = camera->GetPosition();
    // The camera keeps its distance to the origin and ends on the diagonal, so each coordinate is
    // the distance divided by the square root of 3.
    const double unit = distance / std::sqrt(3.0);
    EXPECT_NEAR(position[0], unit, 1e-6);
    EXPECT_NEAR(position[1], unit, 1e-6);
    EXPECT_NEAR(position[2], unit, 1e-6);
    EXPECT_NEAR(camera->GetDistance(), distance, 1e-6);
    const double n = std::sqrt(6.0) / 3.0;
    EXPECT_NEAR(camera->GetViewUp()[2], 2.0 / 3.0 / n, 1e-6);

    // The table has 26 regions, 0 to 25, so 26 is one past the end. Both this and -1 must be
    // ignored rather than start a move.
    cube->animateToRegion(26);
    cube->animateToRegion(-1);
    EXPECT_FALSE(cube->isAnimating());
}

TEST_F(VtkWidgetBehaviour, NavCubeSchemeAndLanguage)
{
    build();
    NavCube* cube = view->navCube();
    EXPECT_FALSE(cube->isInitialised());
    // Before set-up there are no actors to colour, so the cube has to remember the scheme; the
    // colour check after showing proves that it was used.
    EXPECT_TRUE(cube->darkMode()) << "the scheme set before set-up is stored";
    showAndSettle();
    const double* face = cube->regionActor(0)->GetProperty()->GetColor();
    EXPECT_NEAR(face[0], 238 / 255.0, 1e-9) << "set-up used the dark palette";
    EXPECT_EQ(cube->faceLabels()[0], core::Lang::s("cube_front"));

    // Compared as a difference, so the number of rebuilds needed for set-up does not matter.
    const int rebuilds = cube->rebuildCount();
    ui::QmlBridge::instance()->settingsService()->setViewportDarkPlane(false);
    EXPECT_EQ(cube->rebuildCount(), rebuilds + 1);
    EXPECT_NEAR(cube->regionActor(0)->GetProperty()->GetColor()[0], 1.0, 1e-9);
    cube->refreshLabels();
    EXPECT_EQ(cube->rebuildCount(), rebuilds + 1) << "same texts: no rebuild";

    // The arguments are x, y, width and height of the slot, then the size of the view. A width of
    // 0 brings back the default viewport with its lower edge at 0.68.
    cube->setSlot(0, 0, 0, 100, 640, 480);
    EXPECT_NEAR(cube->currentViewport()[1], 0.68, 1e-12) << "a slot without width falls back to the top left";
    // Lets the drawing caused by the scheme and the fallback slot finish before frames are
    // counted.
    QTest::qWait(300);
    RenderCounter renders(view->renderWindow());
    cube->setSlot(500, 20, 128, 128, 640, 480);
    EXPECT_NEAR(cube->currentViewport()[0], 500.0 / 640.0, 1e-12);
    QTest::qWait(300);
    EXPECT_EQ(renders.count, 1) << "a moved slot is drawn";
    cube->setSlot(500, 20, 128, 128, 640, 480);
    QTest::qWait(300);
    EXPECT_EQ(renders.count, 1) << "the same slot laid out again redraws nothing";
}

namespace {

// The region a hardware pick finds at a pointer position: the one drawn there.
int drawnRegionAt(NavCube& cube, int x, int y)
{
    // The pick list limits the hit to the region actors, so whatever else the marker renderer
    // holds cannot be returned.
    auto picker = vtkSmartPointer<vtkPropPicker>::New();
    picker->PickFromListOn();
    for (int region = 0; region < kCubeRegionCount; ++region)
        picker->AddPickList(cube.regionActor(region));
    // A miss is reported as -1, which the comparison below treats as the background.
    if (!picker->Pick(x, y, 0.0, cube.markerRenderer()))
        return -1;
    for (int region = 0; region < kCubeRegionCount; ++region)
        if (picker->GetViewProp() == cube.regionActor(region))
            return region;
    return -1;
}

} // namespace

// The cube finds the region under the pointer on every hover. A hardware pick draws the whole
// window for it; the region is found without a draw and is the one drawn under the pointer.
TEST_F(VtkWidgetBehaviour, NavCubePicksTheRegionDrawnUnderThePointerWithoutDrawing)
{
    build();
    showAndSettle();
    NavCube* cube = view->navCube();
    // Seen from a corner, so faces, edges and corners all show.
    vtkCamera* camera = view->sharedCamera();
    const double distance = camera->GetDistance();
    const double* focal = camera->GetFocalPoint();
    // The offset has a length of about 0.9975 times the old distance, so the view turns without
    // coming noticeably closer. The cube then shows its +X, -Y and +Z faces.
    camera->SetPosition(focal[0] + 0.55 * distance, focal[1] - 0.7 * distance, focal[2] + 0.45 * distance);
    camera->SetViewUp(0.0, 0.0, 1.0);
    RenderCounter renders(view->renderWindow());
    view->update();
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return renders.count > 0; }, 10000));
    // The frame with the new camera has to be finished first, or the two ways of picking could be
    // compared on different orientations and a late frame would spoil the count.
    QTest::qWait(200);

    const std::array<double, 4> viewport = cube->currentViewport();
    const QSize device = view->deviceSize();
    std::vector<std::array<int, 2>> pointers;
    // Covers the cube's whole viewport every 3 pixels, background included. The default viewport
    // in a 640 x 480 view gives 41 x 42 = 1722 positions.
    for (int x = int(viewport[0] * device.width()); x <= int(viewport[2] * device.width()); x += 3)
        for (int y = int(viewport[1] * device.height()); y <= int(viewport[3] * device.height()); y += 3)
            pointers.push_back({x, y});
    const int before = renders.count;
    std::vector<int> picked;
    // All the picks under test are made before the first hardware pick, because that one draws and
    // would raise the render count.
    for (const auto& pointer : pointers)
        picked.push_back(cube->pickRegion(pointer[0], pointer[1]));
    EXPECT_EQ(renders.count, before) << "picking drew the window";

    std::set<int> seen;
    int differing = 0;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        const int drawn = drawnRegionAt(*cube, pointers[i][0], pointers[i][1]);
        seen.insert(drawn);
        // The counter goes up for each mismatch, but only the first five are written out, so a
        // wrong picker does not flood the report.
        if (picked[i] != drawn && ++differing <= 5)
            ADD_FAILURE() << "at (" << pointers[i][0] << ", " << pointers[i][1] << ") picked " << picked[i]
                          << ", drawn " << drawn;
    }
    EXPECT_EQ(differing, 0) << "of " << pointers.size() << " pointer positions";
    // Three faces, the three edges between them and their common corner make seven, and -1 for the
    // background is the eighth. This keeps the comparison from passing on a grid that missed the
    // cube.
    EXPECT_GE(seen.size(), 8u) << "three faces, the edges between them and a corner show, and the background";
}
