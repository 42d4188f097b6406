/*
 * Drives synthetic mouse and key events through the VTK interactor of a live view and checks three
 * results: the names of the bus events published, whether the camera moved, and the state left in
 * the interactor style. A typical test selects a tool mode, may subscribe handlers that answer
 * probes as a tool would, sends press, move and release, then compares the whole recorded list, so
 * an extra event fails it just as a missing one does. Style, bus and event list last for the whole
 * test, so steps within one test build on each other unless the list is cleared.
 */
#include "InteractionTestSupport.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"
#include "viewport/IFingerRotationGizmo.h"
#include "viewport/ISplintPatternOverlay.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "viewport/SessionToolIds.h"

#include <QTest>

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <functional>

using namespace fendral;
using namespace fendral::viewport;

using interaction_test::InteractionFixture;
using interaction_test::Names;

namespace {

// Holds the position alone, which is enough to notice a rotation or a pan, since both shift the
// camera. A change of focal point or roll that leaves the position alone would go unnoticed.
struct CameraPose {
    double position[3];
};

// Exact comparison of doubles is intended: a camera nobody touched returns the very values stored
// before, so even the smallest movement counts as a change.
bool sameCamera(vtkCamera* camera, const CameraPose& pose)
{
    // This overload returns a pointer into the camera's own storage, so it shows the current
    // position and must not be kept as a snapshot.
    const double* position = camera->GetPosition();
    return position[0] == pose.position[0] && position[1] == pose.position[1] && position[2] == pose.position[2];
}

// Copies the coordinates into the returned struct, so the pose stays as it was while later events
// move the camera.
CameraPose poseOf(vtkCamera* camera)
{
    CameraPose pose{};
    camera->GetPosition(pose.position);
    return pose;
}

// Stand-ins for the finger rotation gizmo and the splint pattern overlay: every position
// (every picked prop) is on the part (marker) they are given, -1 meaning none.
struct FixedPartGizmo : IFingerRotationGizmo {
    int pickPart(int, int, vtkRenderer*) override { return part; }
    int part = -1;
};

struct FixedMarkerOverlay : ISplintPatternOverlay {
    // A null prop gives -1 whatever the marker is set to. With marker 2, a press on the sphere
    // therefore grabs marker 2, while a press on the empty background grabs nothing.
    int markerIndexForActor(vtkProp* prop) const override { return prop ? marker : -1; }
    int marker = -1;
};

} // namespace

class InputRouter : public InteractionFixture { };

TEST_F(InputRouter, AStepChangeOnItsOwnBusLeavesTheToolMode)
{
    // The macro skips by returning from the function it stands in, so it has to be in the test
    // body itself and come before the first use of the style or view.
    REQUIRE_DISPLAY();
    setMode(core::ToolCrop);
    bus.publish(mesh::workspaceStepChangedEvent{});
    EXPECT_EQ(style()->mode(), core::ToolNone) << "the router listens where it publishes, not on the process-wide bus";
}

// One press / move / release sequence per row: the events it publishes and whether the
// camera turned. Tools answer probes through the bus as the real ones do.
TEST_F(InputRouter, PerModePressMoveReleaseSequences)
{
    REQUIRE_DISPLAY();
    struct Row {
        const char* name;
        int mode;
        // Optional. It runs after the mode is set and subscribes the handlers, or places the
        // overlays, that play the tool's part for this row; null means that no probe is answered.
        std::function<void(core::EventBus&, CustomInteractorStyle*)> toolAnswers;
        int x;
        int y;
        // An offset of 0, 0 sends press and release without any move between them.
        int dx;
        int dy;
        // The complete list in publish order; empty means that none of the recorded event types
        // may appear.
        Names expected;
        bool cameraMoves;
    };
    const int cx = kCentreX;
    const int cy = kCentreY;
    // Static storage lets the lambdas below use both objects without capturing them, and keeps
    // them alive while the style holds their addresses.
    static FixedPartGizmo fingerGizmo;
    static FixedMarkerOverlay patternOverlay;
    // Returns a setup function for one row. The part is captured by value because the function
    // runs later, in the loop, when this call has long returned.
    const auto gizmoPart = [](int part) {
        return [part](core::EventBus&, CustomInteractorStyle* style) {
            fingerGizmo.part = part;
            style->fingerRotationGizmo = &fingerGizmo;
            style->fingerRotationRenderer = style->renderer();
        };
    };
    const auto patternMarker = [](int marker) {
        return [marker](core::EventBus&, CustomInteractorStyle* style) {
            patternOverlay.marker = marker;
            style->splintPatternOverlay = &patternOverlay;
        };
    };
    // Rows near a distance limit come in pairs. A toe cap press that moves 4 px still places a
    // point, while 6 px turns the camera; the palmar cut inserts a handle at 4 px and no longer at
    // 5 px. Presses at 5, 5 land in a corner of the view, away from the sphere, and so cover the
    // paths where the pick finds no surface.
    const std::vector<Row> rows = {
        {"none rotates and publishes nothing", core::ToolNone, nullptr, cx, cy, 20, 0, {}, true},
        {"marker plain click",
         core::ToolMarker,
         nullptr,
         cx,
         cy,
         0,
         0,
         {"CropSegmentPress", "MarkerGrabProbe", "ClickedOnObjectForMarker"},
         false},
        {"marker: crop segment taken",
         core::ToolMarker,
         [](core::EventBus& bus, CustomInteractorStyle*) {
             // Claims the press by publishing the drag state from inside the probe's own handler.
             // The state event has no recorder, so it does not show in the expected names. Because
             // the segment is taken, the marker probe that follows in the plain click row is
             // missing here.
             bus.subscribe<CropSegmentPressEvent>(
                 [&bus](CropSegmentPressEvent&) { bus.publish(CropSegmentDragStateChangedEvent{true}); });
         },
         cx,
         cy,
         3,
         0,
         {"CropSegmentPress", "CropSegmentDragMove", "CropSegmentDragEnd"},
         false},
        {"marker: marker grabbed",
         core::ToolMarker,
         [](core::EventBus& bus, CustomInteractorStyle*) {
             // Answers the probe with marker index 2, which turns the press into a marker drag:
             // the move and the drag end replace the click event of the plain row.
             bus.subscribe<mesh::MarkerGrabProbeEvent>(
                 [&bus](mesh::MarkerGrabProbeEvent&) { bus.publish(mesh::SelectedMarkerForInteractorEvent{2}); });
         },
         cx,
         cy,
         8,
         0,
         {"CropSegmentPress", "MarkerGrabProbe", "MarkerMouseMove", "MarkerDragEnded"},
         false},
        {"toe cap click moving 4 px places the point",
         core::ToolToeCap,
         nullptr,
         cx,
         cy,
         4,
         0,
         {"ToeCapPointPicked"},
         false},
        {"toe cap drag of 6 px rotates instead", core::ToolToeCap, nullptr, cx, cy, 6, 0, {}, true},
        {"trim line pick on the surface",
         core::ToolTrimLinePick,
         nullptr,
         cx,
         cy,
         0,
         0,
         {"TrimLinePointPicked"},
         false},
        {"trim line pick missing the surface", core::ToolTrimLinePick, nullptr, 5, 5, 0, 0, {}, false},
        {"palmar insert within 4 px",
         core::ToolSplintPalmarCut,
         nullptr,
         cx,
         cy,
         4,
         0,
         {"PalmarCutHandleClick", "PalmarCutHandleInsert"},
         true},
        {"palmar move of 5 px inserts nothing",
         core::ToolSplintPalmarCut,
         nullptr,
         cx,
         cy,
         5,
         0,
         {"PalmarCutHandleClick"},
         true},
        {"palmar handle grabbed",
         core::ToolSplintPalmarCut,
         [](core::EventBus& bus, CustomInteractorStyle* style) {
             // Sets the grabbed handle directly on the style instead of answering over the bus.
             // With a handle held, the move drags it and the camera stays still, unlike in the two
             // rows above.
             bus.subscribe<PalmarCutHandleClickEvent>(
                 [style](PalmarCutHandleClickEvent&) { style->setGrabbedPalmarHandle(1); });
         },
         cx,
         cy,
         6,
         0,
         {"PalmarCutHandleClick", "PalmarCutHandleDrag", "PalmarCutHandleDragEnd"},
         false},
        {"region select on the surface",
         core::ToolRegionSelect,
         nullptr,
         cx,
         cy,
         6,
         0,
         {"RegionSelectPress", "RegionSelectDrag", "RegionSelectRelease"},
         false},
        {"region select off the surface rotates", core::ToolRegionSelect, nullptr, 5, 5, 20, 20, {}, true},
        {"head slicer release",
         core::ToolHeadSlices,
         nullptr,
         cx,
         cy,
         0,
         0,
         {"ClickedOnObject", "HeadSlicerLeftButtonUp"},
         false},
        {"finger rotation gizmo part grabbed",
         core::ToolFingerRotation,
         gizmoPart(1),
         cx,
         cy,
         8,
         0,
         {"FingerRotationDragStarted", "FingerRotationDragUpdated", "FingerRotationDragFinished"},
         false},
        {"finger rotation press beside the gizmo rotates",
         core::ToolFingerRotation,
         gizmoPart(-1),
         cx,
         cy,
         20,
         0,
         {},
         true},
        {"finger rotation without a gizmo rotates", core::ToolFingerRotation, nullptr, cx, cy, 20, 0, {}, true},
        {"hole region marker grabbed and dragged",
         core::ToolHsdHoleRegion,
         [](core::EventBus& bus, CustomInteractorStyle* style) {
             // Index 2 counts as a grabbed marker, so no click follows the probe. In the next row
             // nobody answers, the index stays at -1 and the same press becomes a click.
             bus.subscribe<HsdHoleRegionGrabProbeEvent>(
                 [style](HsdHoleRegionGrabProbeEvent&) { style->setGrabbedMarker(2); });
         },
         cx,
         cy,
         8,
         0,
         {"HsdHoleRegionGrabProbe", "HsdHoleRegionMarkerDrag", "HsdHoleRegionMarkerDragEnd"},
         false},
        {"hole region press beside every marker clicks",
         core::ToolHsdHoleRegion,
         nullptr,
         cx,
         cy,
         0,
         0,
         {"HsdHoleRegionGrabProbe", "HsdHoleRegionClicked"},
         false},
        {"splint pattern marker grabbed",
         core::ToolSplintPattern,
         patternMarker(2),
         cx,
         cy,
         8,
         0,
         {"MarkerSelected", "MarkerDrag", "MarkerReleased"},
         false},
        {"splint pattern press on the mesh rotates",
         core::ToolSplintPattern,
         patternMarker(-1),
         cx,
         cy,
         20,
         0,
         {"MarkerReleased"},
         true},
        {"splint pattern press missing every prop",
         core::ToolSplintPattern,
         patternMarker(2),
         5,
         5,
         20,
         20,
         {"MarkerReleased"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the row's own handlers are added, because it drops workspace
        // subscriptions. It also removes the handlers of the previous row, which would otherwise
        // answer this row's probes, and empties the event list.
        renewWorkspaceSubscriptions();
        setMode(row.mode);
        if (row.toolAnswers) {
            row.toolAnswers(bus, style());
        }
        // The camera is not reset between rows, so each row is measured against its own starting
        // pose. Rotation turns about the focal point, which lies at the sphere's centre, so
        // central presses still hit the surface after earlier rows have turned the view.
        const CameraPose before = poseOf(camera());
        click(row.x, row.y, row.dx, row.dy);
        EXPECT_EQ(events, row.expected);
        EXPECT_EQ(!sameCamera(camera(), before), row.cameraMoves);
        // The style is shared by all rows. A marker or handle index set by one row's handler, or
        // an overlay pointer, would carry over and make the next press look like a grab.
        style()->setGrabbedMarker(-1);
        style()->setGrabbedPalmarHandle(-1);
        style()->fingerRotationGizmo = nullptr;
        style()->splintPatternOverlay = nullptr;
    }
}

TEST_F(InputRouter, IdleMovesCloserThanTheThrottleAreDroppedButDragsAreNot)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolHeadSlices);
    move(100, 100);
    // No wait may be put between these two moves: the second has to fall inside the throttle
    // interval to be dropped.
    move(101, 100);
    EXPECT_EQ(events, Names{"HeadSlicerHoverMove"}) << "the second idle move came within 4 ms";

    events.clear();
    // Only the held flag is raised and no press is sent. The style asks the fixture for the button
    // state on a move, so this alone is enough to lift the throttle.
    leftHeld = true;
    move(102, 100);
    move(103, 100);
    leftHeld = false;
    EXPECT_EQ(events, (Names{"HeadSlicerHoverMove", "HeadSlicerHoverMove"}));
}

TEST_F(InputRouter, LostReleasesAreRepairedOnTheNextMove)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolMarker);
    // Each probe is answered with marker 3, so the press below starts a marker drag.
    bus.subscribe<mesh::MarkerGrabProbeEvent>(
        [this](mesh::MarkerGrabProbeEvent&) { bus.publish(mesh::SelectedMarkerForInteractorEvent{3}); });
    press(kCentreX, kCentreY);
    // Clearing the flag without sending a release event leaves the style believing in a drag while
    // the button reads as up.
    leftHeld = false; // the release never arrives
    events.clear();
    // The first move ends the camera interaction the press started, the next the marker drag.
    move(kCentreX + 10, kCentreY);
    // Waits longer than the 4 ms throttle; otherwise the next move, now an idle one, would be
    // dropped before it could repair the marker drag.
    QTest::qWait(6);
    move(kCentreX + 12, kCentreY);
    EXPECT_EQ(style()->grabbedMarker(), -1);
    EXPECT_TRUE(events.empty()) << "a lost marker release ends silently";

    setMode(core::ToolHeadAlignment);
    // Reports ring 0 at every position, so the press below starts a ring drag wherever it lands.
    // Zero is a valid ring here, not a sign for none.
    style()->ringPicker = [](int, int) { return 0; };
    press(kCentreX, kCentreY);
    EXPECT_EQ(events, Names{"ClickedOnObject"});
    leftHeld = false;
    QTest::qWait(6); // idle moves closer than the throttle interval are dropped
    move(kCentreX + 20, kCentreY + 20);
    // The list still holds the press, as it was not cleared in between. Unlike the marker drag
    // above, a ring drag that lost its release does announce its end.
    EXPECT_EQ(events, (Names{"ClickedOnObject", "HeadAlignRingInteractionStopped"}));
    EXPECT_FALSE(style()->ringDragPressedOrActive());
}

TEST_F(InputRouter, LeftRotationWithALostReleaseEndsButMiddlePansContinue)
{
    REQUIRE_DISPLAY();
    // No mode has been set, so the press goes to the camera and the following move rotates.
    press(kCentreX, kCentreY);
    move(kCentreX + 5, kCentreY);
    EXPECT_EQ(style()->GetState(), VTKIS_ROTATE);
    // From here the left button reads as up, and the next move has to stop the rotation although
    // no release event was sent.
    leftHeld = false;
    move(kCentreX + 10, kCentreY);
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);

    // Only the middle flag is raised, so the left button still reads as up during the pan. A
    // repair that looked at the left button alone would end the pan on the first move; the second
    // move shows that it goes on.
    middlePress(kCentreX, kCentreY);
    const CameraPose before = poseOf(camera());
    move(kCentreX + 10, kCentreY);
    move(kCentreX + 20, kCentreY);
    EXPECT_EQ(style()->GetState(), VTKIS_PAN) << "the pan must survive moves with the left button up";
    EXPECT_FALSE(sameCamera(camera(), before));
    middleRelease(kCentreX + 20, kCentreY);
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
}

TEST_F(InputRouter, ChromeGuardIgnoresOnePressOnTheTopBarOnly)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolHeadSlices);
    // The interactor's size is in device pixels while the chrome rectangles are in logical ones,
    // so the positions below are scaled by the pixel ratio.
    const int height = view->interactor()->GetSize()[1];
    const double ratio = view->devicePixelRatioF();
    style()->setChromeOpaqueRects({{0, 0, 400, 40}});
    style()->chromeClickGuard = true;
    // The top bar covers the highest display rows; VTK's y grows upwards.
    press(int(100 * ratio), height - int(10 * ratio));
    release(int(100 * ratio), height - int(10 * ratio));
    EXPECT_EQ(events, Names{"HeadSlicerLeftButtonUp"}) << "the press was swallowed, not the release";
    // The guard is used up by a single press, which is why it has to be raised again for the
    // second half.
    EXPECT_FALSE(style()->chromeClickGuard);

    events.clear();
    style()->chromeClickGuard = true;
    // Ten logical pixels above the bottom edge, far outside the bar, so the press reaches the tool
    // even with the guard raised.
    press(int(100 * ratio), int(10 * ratio));
    EXPECT_EQ(events, Names{"ClickedOnObject"}) << "a press near the bottom is no chrome press";
    // Sent after the check so that the list above holds the press alone and no button stays held
    // at the end.
    release(int(100 * ratio), int(10 * ratio));
}

// Checks the conversion by itself. It needs no view and therefore also runs without a display.
TEST(ChromeRects, DisplayPositionsAreConvertedToTopLeftLogicalPixels)
{
    const std::vector<ChromeOpaqueRect> topBar = {{0, 0, 400, 40}};
    struct Case {
        int x, y, deviceHeight;
        double ratio;
        bool inside;
    };
    // The cases sit on the edges of the bar. At ratio 1 and height 300 its 40 rows are display
    // rows 260 to 299, so 260 is inside and 259 is just below. At ratio 2 and height 600 it covers
    // 80 device rows, 520 to 599, and 800 device columns, so 519 is below it and column 801 is to
    // its right.
    for (const Case& c : {Case{10, 299, 300, 1.0, true}, Case{10, 260, 300, 1.0, true}, Case{10, 259, 300, 1.0, false},
                          Case{10, 0, 300, 1.0, false}, Case{790, 599, 600, 2.0, true}, Case{790, 519, 600, 2.0, false},
                          Case{801, 599, 600, 2.0, false}}) {
        EXPECT_EQ(displayPointInChromeRects(topBar, c.x, c.y, c.deviceHeight, c.ratio), c.inside)
            << c.x << "," << c.y << " ratio " << c.ratio;
    }
}

TEST_F(InputRouter, ModeChangeDropsAPendingClick)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolTrimLinePick);
    press(kCentreX, kCentreY);
    EXPECT_TRUE(style()->deferredClickPending());
    // The press is still waiting for its release when the mode changes. If the pending click
    // survived, the release would publish a pick for a tool that is no longer active.
    setMode(core::ToolHsdHinge);
    release(kCentreX, kCentreY);
    EXPECT_TRUE(events.empty());
}

TEST_F(InputRouter, BumpRegionDoublePressClosesWithoutProbing)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolHsdBumpRegion);
    const CameraPose before = poseOf(camera());
    vtkRenderWindowInteractor* interactor = view->interactor();
    // The press helper cannot pass a repeat count, so flag and event are set by hand here. The
    // last argument, 1, marks the press as the second of a double click.
    leftHeld = true;
    interactor->SetEventInformation(kCentreX, kCentreY, 0, 0, 0, 1);
    interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent, nullptr);
    move(kCentreX + 20, kCentreY);
    release(kCentreX + 20, kCentreY);
    // The close request stands alone: neither the grab probe nor the click of this mode may
    // appear, although both are recorded.
    EXPECT_EQ(events, Names{"HsdBumpRegionCloseRequested"});
    EXPECT_FALSE(sameCamera(camera(), before)) << "the double press passes on to the camera";
}

TEST_F(InputRouter, DrawingPlaneNeedsAlt)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolDrawingPlane);
    // Alt is passed with all three events because it is set anew for each one and does not carry
    // over from the press.
    press(kCentreX, kCentreY, true);
    move(kCentreX + 10, kCentreY, true);
    release(kCentreX + 10, kCentreY, true);
    EXPECT_EQ(events, (Names{"PlaneDrawStarted", "PlaneDrawUpdated", "PlaneDrawFinished"}));
    events.clear();
    // The same gesture without Alt must start no plane drawing.
    click(kCentreX, kCentreY, 10, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(InputRouter, LegEdgeArrowKeysAreCaseSensitive)
{
    REQUIRE_DISPLAY();
    setMode(core::ToolLegEdgeCurl);
    std::vector<LegEdgeNudgeAngleEvent> nudges;
    // The fixture's recorder keeps names only, so the direction and the fine flag need a
    // subscriber of their own.
    bus.subscribe<LegEdgeNudgeAngleEvent>([&nudges](LegEdgeNudgeAngleEvent& event) { nudges.push_back(event); });
    vtkRenderWindowInteractor* interactor = view->interactor();
    for (const char* key : {"Left", "left", "Up"}) {
        // Only the first key, "Left", is sent with Shift down, and only the first nudge below is
        // fine. Three keys must give exactly two nudges.
        interactor->SetKeyEventInformation(0, std::string(key) == "Left" ? 1 : 0, 0, 0, key);
        interactor->InvokeEvent(vtkCommand::KeyPressEvent, nullptr);
    }
    // Fatal on purpose, since the lines below index both elements.
    ASSERT_EQ(nudges.size(), 2u);
    EXPECT_EQ(nudges[0].direction, -1);
    EXPECT_TRUE(nudges[0].fine);
    EXPECT_EQ(nudges[1].direction, 1);
    EXPECT_FALSE(nudges[1].fine);
}

TEST_F(InputRouter, ToolSystemFollowsTheActiveToolAcrossWorkspaceBuilds)
{
    REQUIRE_DISPLAY();
    bus.publish(core::ActiveToolChangedEvent{core::ToolMarker});
    EXPECT_EQ(style()->mode(), core::ToolMarker);

    toolSystem->detachWorkspace();
    // Runs the tool system's init on the bus again, yet the mode below stays at the marker tool
    // because the system has no view to pass the change to.
    renewWorkspaceSubscriptions();
    bus.publish(core::ActiveToolChangedEvent{core::ToolToeCap});
    EXPECT_EQ(style()->mode(), core::ToolMarker) << "no view between workspaces";

    workspace::ToolSystem::WorkspaceRefs refs;
    // The view alone is enough for the mode to follow the active tool; the other references keep
    // their defaults.
    refs.view = view.get();
    toolSystem->setWorkspace(refs);
    bus.publish(core::ActiveToolChangedEvent{core::ToolToeCap});
    EXPECT_EQ(style()->mode(), core::ToolToeCap);
}

TEST_F(InputRouter, ASplintPatternDragCarriesTheGrabbedMarkerIndexUntilTheRelease)
{
    REQUIRE_DISPLAY();
    FixedMarkerOverlay overlay;
    overlay.marker = 4;
    // The style keeps the address of a local object, so the pointer is cleared again at the end of
    // the test, before the overlay goes out of scope.
    style()->splintPatternOverlay = &overlay;
    setMode(core::ToolSplintPattern);
    std::vector<std::int32_t> indices;
    bus.subscribe<MarkerSelectedEvent>([&indices](MarkerSelectedEvent& event) { indices.push_back(event.index); });
    bus.subscribe<MarkerDragEvent>([&indices](MarkerDragEvent& event) { indices.push_back(event.index); });
    press(kCentreX, kCentreY);
    move(kCentreX + 6, kCentreY);
    release(kCentreX + 6, kCentreY);
    // One 4 comes from the selection at the press and one from the drag, so the move carries the
    // index found at the press.
    EXPECT_EQ(indices, (std::vector<std::int32_t>{4, 4}));
    QTest::qWait(6); // idle moves closer than the throttle interval are dropped
    move(kCentreX + 12, kCentreY);
    EXPECT_EQ(indices, (std::vector<std::int32_t>{4, 4})) << "the release ended the marker drag";
    style()->splintPatternOverlay = nullptr;
}

// Each brush shows a circle of its own starting radius before any tool panel sets one.
TEST_F(InputRouter, BrushCirclesStartAtTheirOwnRadius)
{
    REQUIRE_DISPLAY();
    struct Row {
        int mode;
        // A pointer to member lets each row name the brush it checks without needing a style when
        // the table is built.
        BrushCursor CustomInteractorStyle::*cursor;
        double radiusMm;
    };
    const Row rows[] = {
        {core::ToolImportCleanup, &CustomInteractorStyle::importCleanupBrush, 8.0},
        {core::ToolSculpt, &CustomInteractorStyle::sculptBrush, 5.0},
        {core::ToolLocalSmooth, &CustomInteractorStyle::localSmoothBrush, 10.0},
        {core::ToolCranialSand, &CustomInteractorStyle::cranialSandBrush, 12.0},
        {core::ToolLocalRemesh, &CustomInteractorStyle::localRemeshBrush, 10.0},
        {core::ToolLocalInflate, &CustomInteractorStyle::localInflateBrush, 10.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("tool mode " + std::to_string(row.mode));
        setMode(row.mode);
        // A reference to the style's own cursor, read after the mode was set, since selecting the
        // mode is what makes the circle visible.
        const BrushCursor& cursor = style()->*row.cursor;
        EXPECT_DOUBLE_EQ(cursor.worldRadius, row.radiusMm);
        ASSERT_TRUE(cursor.visible);
        EXPECT_GT(cursor.source->GetRadius(), 1.0) << "the circle is drawn with a size on screen";
    }
}

// Switching brush or region modes in the middle of a stroke never closes a stroke the new
// mode did not open.
TEST_F(InputRouter, AModeChangeMidStrokeKeepsEachModesStrokeApart)
{
    REQUIRE_DISPLAY();
    // The six event types below have no recorder in the fixture, so they are collected here, apart
    // from the fixture's list.
    Names seen;
    bus.subscribe<LocalSmoothPaintStartEvent>([&seen](LocalSmoothPaintStartEvent&) { seen.push_back("SmoothStart"); });
    bus.subscribe<LocalSmoothPaintEndEvent>([&seen](LocalSmoothPaintEndEvent&) { seen.push_back("SmoothEnd"); });
    bus.subscribe<LocalRemeshMouseMoveEvent>([&seen](LocalRemeshMouseMoveEvent&) { seen.push_back("RemeshMove"); });
    bus.subscribe<LocalRemeshPaintEndEvent>([&seen](LocalRemeshPaintEndEvent&) { seen.push_back("RemeshEnd"); });
    bus.subscribe<RegionPushDragEvent>([&seen](RegionPushDragEvent&) { seen.push_back("PushDrag"); });
    bus.subscribe<RegionPushReleaseEvent>([&seen](RegionPushReleaseEvent&) { seen.push_back("PushRelease"); });

    setMode(core::ToolLocalSmooth);
    press(kCentreX, kCentreY);
    // The smoothing stroke is still open at this point. The move and release that follow belong to
    // no remesh stroke and must publish neither a remesh move nor a remesh end.
    setMode(core::ToolLocalRemesh);
    move(kCentreX + 5, kCentreY);
    release(kCentreX + 5, kCentreY);
    setMode(core::ToolLocalSmooth);
    press(kCentreX, kCentreY);
    release(kCentreX, kCentreY);
    // Two starts but one end: the first stroke is dropped without an end event, and the second
    // pair shows that smoothing still works normally after the interruption.
    EXPECT_EQ(seen, (Names{"SmoothStart", "SmoothStart", "SmoothEnd"}));

    seen.clear();
    events.clear();
    setMode(core::ToolRegionSelect);
    press(kCentreX, kCentreY);
    setMode(core::ToolRegionPush);
    move(kCentreX + 5, kCentreY);
    release(kCentreX + 5, kCentreY);
    // The press is all the select mode publishes, as its drag and release never reach it. The push
    // mode saw no press of its own, so it stays silent too.
    EXPECT_EQ(events, Names{"RegionSelectPress"});
    EXPECT_TRUE(seen.empty());
}
