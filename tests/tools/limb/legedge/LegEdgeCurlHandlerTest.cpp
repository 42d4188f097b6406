/*
 * The tests drive the curl tool as the application does, by publishing events on a bus, and judge
 * it by the events it sends back, the working mesh's coordinates and the undo history. Activating
 * the step makes the tool look for open edges, angle events then deform the working mesh in place,
 * Apply hands the curl to the history, and leaving the step takes an unapplied curl back. Pointer
 * tests project world points through an off-screen renderer and publish presses and drags at those
 * pixels. Most expected numbers follow from a leg with 96 points per ring and rings 1 mm apart, so
 * ring r starts at point r × 96 and lies at height r. Coordinates are often compared without a
 * tolerance, because reverting and redoing must restore stored values and not recompute them.
 */
#include "tools/limb/legedge/LegEdgeCurlHandler.h"

#include "ScanCorpus.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "geometry/limb/legedge/LegEdgeAdjacency.h"
#include "geometry/limb/legedge/LegEdgeTestShells.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::legedge;
using namespace fendral::geometry::legedge;
using namespace commandtest;

namespace {

// Splitting is turned off because the filter would otherwise duplicate points along sharp edges,
// and the tests address points by ring and side number. The deep copy detaches the result from the
// filter.
vtkSmartPointer<vtkPolyData> withNormals(vtkSmartPointer<vtkPolyData> surface)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(surface);
    normals->SplittingOff();
    normals->ComputePointNormalsOn();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(normals->GetOutput());
    return out;
}

// Sixty rings over 60 mm put the rim at ring 60 and make a ring's number its height in
// millimetres.
vtkSmartPointer<vtkPolyData> plainLeg()
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 60;
    shellShape.length = 60.0;
    return withNormals(legedgetest::legShell(shellShape));
}

// The working mesh's normals, for exact comparisons.
std::vector<double> normalsOf(vtkPolyData* mesh)
{
    std::vector<double> values;
    vtkDataArray* normals = mesh->GetPointData()->GetNormals();
    // A mesh without normals gives an empty list. Each tuple is copied out at once, because the
    // pointer from GetTuple3 refers to a buffer that the next call may reuse.
    for (vtkIdType i = 0; normals && i < normals->GetNumberOfTuples(); ++i) {
        const double* n = normals->GetTuple3(i);
        values.insert(values.end(), n, n + 3);
    }
    return values;
}

// Member order matters here: the handler keeps pointers to the bus, workspace and history, so
// these are declared before it and destroyed after it. The renderer is fetched through a callback
// at the time of use. Derived fixtures pass another surface to the constructor.
class LegEdgeCurlHandlerTest : public ::testing::Test {
protected:
    explicit LegEdgeCurlHandlerTest(vtkSmartPointer<vtkPolyData> surface = plainLeg())
        : app(test::coreApp())
        , workspace(surface, events.bus.get())
        , history(events.bus.get())
        , handler(LegEdgeCurlDeps{events.bus.get(),
                                  &workspace.module,
                                  &workspace.scene,
                                  &history,
                                  [this]() -> vtkRenderer* { return renderer; },
                                  {}})
    {
        // The handler hears nothing until it has subscribed, so this comes before any test
        // publishes an event.
        handler.subscribeToEvents();
        window->SetSize(800, 800);
        window->AddRenderer(renderer);
        // Nothing is shown on screen, yet the 800 × 800 size still defines the pixel coordinates
        // used for presses and drags.
        window->SetOffScreenRendering(1);
        // Looking at the leg from the side (−y), z up: the whole-edge arrow (at the back of the
        // rim, x = −40) moves across the screen.
        renderer->GetActiveCamera()->SetPosition(0.0, -400.0, 40.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 40.0);
        renderer->GetActiveCamera()->SetViewUp(0.0, 0.0, 1.0);
        // The camera was placed by hand, so the clipping range is fitted again to a box around the
        // leg.
        renderer->ResetCameraClippingRange(-100, 100, -100, 100, -50, 150);
    }

    void enter() { events.bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", true}); }
    void leave() { events.bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", false}); }
    // The defaults address the whole rim of a leg that has one open edge and no splits.
    void setAngle(double angle, int edge = 0, int segment = 0)
    {
        events.bus->publish(workspace::LegEdgeSegmentAngleChangedEvent{edge, segment, angle});
    }
    double angleOf(int edge = 0, int segment = 0) const { return handler.edgeStates()[edge].segments[segment].angle; }
    // Radial distance of the rim point at angle 0 (the rim's first row is the last ring).
    double rimRadius() const
    {
        // Looks the point up by its id, so it holds only while the working mesh keeps the 96-point
        // ring layout.
        const double* p = workspace.working()->polyData->GetPoint(rimPoint);
        return std::hypot(p[0], p[1]);
    }
    // Presses on segment k's arrow and drags it by `pixels` along its on-screen direction.
    void dragArrowBy(double pixels, int edge = 0, int segment = 0)
    {
        // A failed ASSERT leaves only this helper and the calling test goes on, so callers check
        // the grab or the angle themselves. The button is still down on return, and the caller has
        // to release it.
        Vec3 base, direction;
        ASSERT_TRUE(handler.handleGeometry(edge, segment, base, direction));
        // Projecting the base and a point 10 mm along the arrow gives its direction in pixels.
        // Seen end on, the two would coincide and the division by their distance would fail, hence
        // the check on l.
        const auto from = screenOf(base), to = screenOf(base + direction * 10.0);
        const double dx = to[0] - from[0], dy = to[1] - from[1], l = std::hypot(dx, dy);
        ASSERT_GT(l, 1.0) << "the arrow is seen from the side";
        const auto at = handlePickPoint(edge, segment);
        press(at[0], at[1]);
        // Each step gives the whole offset from the press and not an increment: a 30 pixel drag
        // passes 5, 10, 15 and so on up to 30.
        for (int step = 1; step <= 6; ++step)
            drag(at[0] + dx / l * pixels * step / 6.0, at[1] + dy / l * pixels * step / 6.0);
    }
    std::array<double, 2> screenOf(const Vec3& world)
    {
        // The fourth coordinate must be 1 for an ordinary point. The result is in display pixels,
        // counted from the lower left corner.
        renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
        renderer->WorldToDisplay();
        return {renderer->GetDisplayPoint()[0], renderer->GetDisplayPoint()[1]};
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The point lies
    // 11.52 mm along the arrow from its base, clear of the rim itself.
    std::array<double, 2> handlePickPoint(int edge = 0, int segment = 0)
    {
        Vec3 base, direction;
        EXPECT_TRUE(handler.handleGeometry(edge, segment, base, direction));
        return screenOf(base + direction * (7.2 * 1.6));
    }
    void press(double x, double y) { events.bus->publish(viewport::LegEdgePressEvent{{x, y, renderer}}); }
    void drag(double x, double y) { events.bus->publish(viewport::LegEdgeDragEvent{{x, y, renderer}}); }
    void release() { events.bus->publish(viewport::LegEdgeReleaseEvent{}); }

    QCoreApplication* app;
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    LegEdgeCurlHandler handler;
    // The point of the rim facing the camera: ring 60, side 0, at (40, 0, 60).
    vtkIdType rimPoint = 60 * 96;
    // The recorders are in place before a test enters the step, so their sizes count from the
    // start of the test and back() is the latest event of its kind.
    std::shared_ptr<std::vector<LegEdgeStatusEvent>> statuses = events.record<LegEdgeStatusEvent>();
    std::shared_ptr<std::vector<viewport::LegEdgeHandleGrabbedEvent>> grabs =
        events.record<viewport::LegEdgeHandleGrabbedEvent>();
    std::shared_ptr<std::vector<tools::DefaultMeshSurfaceReplacedEvent>> replaced =
        events.record<tools::DefaultMeshSurfaceReplacedEvent>();
    std::shared_ptr<std::vector<LegEdgeNoOpenEdgeEvent>> noOpenEdge = events.record<LegEdgeNoOpenEdgeEvent>();
    std::shared_ptr<std::vector<LegEdgeBoundaryCountEvent>> edgeCounts = events.record<LegEdgeBoundaryCountEvent>();
};

} // namespace

TEST_F(LegEdgeCurlHandlerTest, EnteringFindsTheRimAndAnAngleRollsItOutwards)
{
    enter();
    ASSERT_EQ(edgeCounts->size(), 1u);
    EXPECT_EQ(edgeCounts->back().count, 1);
    ASSERT_FALSE(statuses->empty());
    EXPECT_TRUE(statuses->back().hasRegion);
    EXPECT_FALSE(statuses->back().canApply) << "all angles 0";
    EXPECT_EQ(statuses->back().curlAngleDeg, 0.0);
    EXPECT_EQ(statuses->back().activeEdge, 0);
    // The rim is a polygon with 96 sides, so its length is 96 chords of 2 × 40 × sin(π/96), about
    // 251.28 mm, and not the circle's 251.33.
    EXPECT_NEAR(statuses->back().edgeLength, 2.0 * 96 * 40.0 * std::sin(M_PI / 96), 1e-9);

    setAngle(30.0);
    EXPECT_GT(rimRadius(), 40.0 + 1.0) << "the rim moves outwards";
    EXPECT_TRUE(handler.hasCurl());
    EXPECT_TRUE(statuses->back().canApply);
    EXPECT_EQ(statuses->back().curlAngleDeg, 30.0);
    EXPECT_EQ(statuses->back().foldedCount, 0);
    // Taken between two angles to show that the set of written points depends on the strip and not
    // on the angle.
    const std::vector<int> written = handler.writtenVertices();
    setAngle(35.0);
    EXPECT_EQ(handler.writtenVertices(), written) << "an angle change keeps the written region";
    const double far[3] = {40.0, 0.0, 10.0};
    // Ring 10 lies 50 mm below the rim, far outside the strip. The comparison is exact because a
    // point out of reach must not be written at all.
    const double* untouched = workspace.working()->polyData->GetPoint(10 * 96);
    EXPECT_EQ(std::vector<double>(untouched, untouched + 3), std::vector<double>(far, far + 3));
}

namespace {

// The plain leg roughened like a scan: near the rim a few triangles turn over at small curls.
vtkSmartPointer<vtkPolyData> roughLeg()
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 60;
    shellShape.length = 60.0;
    vtkSmartPointer<vtkPolyData> leg = legedgetest::legShell(shellShape);
    // The roughness comes from a fixed seed, so the angle at which triangles first fold is the
    // same in every run. It is added before the normals are computed so that these fit the rough
    // surface.
    corpus::addScanNoise(leg, 0.9, 0.3, 13u);
    return withNormals(leg);
}

// Reuses the whole fixture and swaps only the surface. Ring and side numbering stay as in the
// plain leg.
class RoughLegEdgeCurlTest : public LegEdgeCurlHandlerTest {
protected:
    RoughLegEdgeCurlTest()
        : LegEdgeCurlHandlerTest(roughLeg())
    { }
};

} // namespace

// The safe angle offered beside a folding curl is one at which nothing folds: clamping to it
// gives a clean curl (it was once 36.82° next to "Triangle folding detected (40)" at 15°).
TEST_F(RoughLegEdgeCurlTest, TheSafeAngleOfAFoldingCurlFoldsNothing)
{
    enter();
    double folding = 0.0;
    // Climbs in 5° steps to the first angle that folds. Zero stands for not found and also keeps
    // the loop going.
    for (double angle = 5.0; angle <= 180.0 && folding == 0.0; angle += 5.0) {
        setAngle(angle);
        if (statuses->back().foldedCount > 0)
            folding = angle;
    }
    ASSERT_GT(folding, 0.0) << "some curl of the fixture folds triangles";
    // Read before the next setAngle, because that publishes a new status with its own safe angle.
    const double safe = statuses->back().safeAngleDeg;
    EXPECT_GT(safe, 0.0);
    EXPECT_LT(safe, folding);
    setAngle(safe);
    EXPECT_EQ(statuses->back().foldedCount, 0) << "at the safe angle " << safe << "°";
    EXPECT_FALSE(statuses->back().torn) << "at the safe angle " << safe << "°";
}

// Beside a clean curl the page offers a larger safe angle; curling to it must fold nothing
// either (the crease estimate alone offered angles past the first fold).
TEST_F(RoughLegEdgeCurlTest, TheSafeAngleBesideACleanCurlFoldsNothing)
{
    enter();
    int checked = 0;
    // The angle jumps to the offered value and then back to the next multiple of 5, so each offer
    // is made beside a curl from the sweep itself.
    for (double angle = 5.0; angle <= 60.0; angle += 5.0) {
        setAngle(angle);
        if (statuses->back().foldedCount > 0)
            break;
        const double safe = statuses->back().safeAngleDeg;
        // Only an offer beyond the present angle says anything new, and the others are passed
        // over.
        if (safe <= angle)
            continue;
        // The curl ends at 180°, so a larger offer is tried at that limit.
        setAngle(std::min(safe, 180.0));
        EXPECT_EQ(statuses->back().foldedCount, 0) << "safe angle " << safe << "° offered at " << angle << "°";
        EXPECT_FALSE(statuses->back().torn) << "safe angle " << safe << "° offered at " << angle << "°";
        ++checked;
    }
    EXPECT_GT(checked, 0) << "some clean curl of the fixture offers a larger safe angle";
}

// The clamp beside a curl that tears touching surfaces apart offers an angle the same
// tearing test passes (the linear estimate from the separation alone can lie past it).
TEST_F(LegEdgeCurlHandlerTest, TheSafeAngleOfATearingCurlTearsNothing)
{
    enter();
    double tearing = 0.0;
    // The first tearing angle is looked for in 10° steps. The offered angle has to be smaller than
    // this one, though it may lie above the last step that held.
    for (double angle = 10.0; angle <= 180.0 && tearing == 0.0; angle += 10.0) {
        setAngle(angle);
        if (statuses->back().torn)
            tearing = angle;
    }
    ASSERT_GT(tearing, 0.0) << "some curl of the fixture tears";
    const double safe = statuses->back().safeAngleDeg;
    EXPECT_GT(safe, 0.0);
    EXPECT_LT(safe, tearing);
    setAngle(safe);
    EXPECT_FALSE(statuses->back().torn) << "at the safe angle " << safe << "°";
    EXPECT_EQ(statuses->back().foldedCount, 0) << "at the safe angle " << safe << "°";
}

TEST_F(LegEdgeCurlHandlerTest, ApplyUndoRedoGiveCurledFlatCurled)
{
    enter();
    setAngle(40.0);
    // Recorded before Apply, which must keep the previewed points exactly as they are and only
    // commit them.
    const std::vector<double> curled = workspace.workingPoints();
    events.bus->publish(workspace::LegEdgeApplyEvent{});
    ASSERT_TRUE(handler.applied());
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(statuses->back().canApply) << "an applied curl is not applied twice";
    EXPECT_EQ(workspace.workingPoints(), curled);

    ASSERT_TRUE(history.undo());
    EXPECT_NEAR(rimRadius(), 40.0, 1e-12);
    EXPECT_FALSE(handler.applied());
    // The undo comes from the history and not from the tool, yet the tool's own angle has to
    // follow the mesh back to 0.
    EXPECT_EQ(angleOf(), 0.0);
    EXPECT_FALSE(statuses->back().canApply);
    ASSERT_TRUE(history.redo());
    // Redo must bring back the same coordinates bit for bit, so no tolerance is allowed.
    EXPECT_EQ(workspace.workingPoints(), curled);
}

TEST_F(LegEdgeCurlHandlerTest, RedoAfterALaterDragShowsTheEndOfThatDrag)
{
    enter();
    setAngle(20.0);
    events.bus->publish(workspace::LegEdgeApplyEvent{});
    ASSERT_TRUE(handler.applied());
    const auto at = handlePickPoint();
    press(at[0], at[1]);
    ASSERT_FALSE(grabs->empty());
    ASSERT_TRUE(grabs->back().grabbed) << "the press lands on the arrow";
    // Both positions are measured from the press, first 60 pixels sideways and then 60 upwards, so
    // the drag ends directly above its start.
    drag(at[0] + 60.0, at[1]);
    drag(at[0], at[1] + 60.0);
    release();
    // Had the drag left the angle at 20°, the redo below would match the applied curl and prove
    // nothing.
    EXPECT_NE(angleOf(), 20.0);
    const std::vector<double> endOfDrag = workspace.workingPoints();
    ASSERT_TRUE(history.undo());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(workspace.workingPoints(), endOfDrag);
}

TEST_F(LegEdgeCurlHandlerTest, DraggingTheArrowFollowsThePointer)
{
    enter();
    setAngle(5.0);
    const double before = rimRadius();
    // The helper leaves the button down, so the arrow still counts as grabbed in the checks that
    // follow.
    dragArrowBy(30.0);
    ASSERT_TRUE(grabs->back().grabbed);
    EXPECT_TRUE(handler.handleGrabbed());
    const double afterThirty = angleOf();
    EXPECT_GT(afterThirty, 5.0 + 1.0);
    // Thirty pixels can add at most 15°, so the angle ends no higher than 20°.
    EXPECT_LE(afterThirty, 5.0 + 30.0 * 0.5 + 1e-9) << "never faster than 0.5° per pixel";
    release();
    // A new drag starts from the angle already reached, and the arrow's position is worked out
    // again because the curl has moved it.
    dragArrowBy(60.0);
    EXPECT_GT(angleOf(), afterThirty) << "the angle follows the pointer";
    release();
    EXPECT_FALSE(handler.handleGrabbed());
    EXPECT_NE(rimRadius(), before);
    press(5.0, 5.0);
    EXPECT_FALSE(grabs->back().grabbed) << "a press on nothing belongs to the camera";
}

TEST_F(LegEdgeCurlHandlerTest, EscapeDropsSplitModeThenTheCurlThenTheSplits)
{
    enter();
    const double perimeter = handler.openEdges()[0].perimeter;
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    // Split points are given as a distance along the rim from its start: a tenth and six tenths of
    // about 251 mm are roughly 25 and 151 mm.
    events.bus->publish(LegEdgeSplitPointEvent{0, 0.1 * perimeter});
    events.bus->publish(LegEdgeSplitPointEvent{0, 0.6 * perimeter});
    EXPECT_TRUE(statuses->back().canCommitSplits);
    events.bus->publish(workspace::LegEdgeSplitCommitEvent{});
    ASSERT_EQ(handler.edgeStates()[0].segments.size(), 2u);
    setAngle(25.0, 0, 1);
    // Split mode is opened again on top of the curl and the committed splits, so that three things
    // are there to be cancelled, one for each call.
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    ASSERT_TRUE(handler.splitMode());

    EXPECT_TRUE(handler.cancelInteraction());
    EXPECT_FALSE(handler.splitMode());
    EXPECT_TRUE(handler.hasCurl());
    EXPECT_TRUE(handler.cancelInteraction());
    EXPECT_FALSE(handler.hasCurl());
    EXPECT_NEAR(rimRadius(), 40.0, 1e-9);
    EXPECT_EQ(handler.edgeStates()[0].segments.size(), 2u) << "the splits survive the first steps";
    EXPECT_TRUE(handler.cancelInteraction());
    EXPECT_EQ(handler.edgeStates()[0].segments.size(), 1u);
    // With nothing left to cancel the call returns false, which tells the caller that Escape was
    // not used here.
    EXPECT_FALSE(handler.cancelInteraction());
}

TEST_F(LegEdgeCurlHandlerTest, NudgeSnapsOntoTheStepGrid)
{
    enter();
    // A nudge goes to the next grid line and does not add a full step: from 12.34 the coarse one
    // gives 13.0 and not 13.34, and the fine one 12.4.
    for (const auto& [fine, expected] : {std::pair{false, 13.0}, std::pair{true, 12.4}}) {
        setAngle(12.34);
        events.bus->publish(viewport::LegEdgeNudgeAngleEvent{+1, fine});
        EXPECT_NEAR(angleOf(), expected, 1e-12) << fine;
    }
    setAngle(180.0);
    // At 180° the nudge upwards changes nothing, so the number of statuses must not grow either.
    const std::size_t published = statuses->size();
    events.bus->publish(viewport::LegEdgeNudgeAngleEvent{+1, false});
    EXPECT_EQ(angleOf(), 180.0);
    EXPECT_EQ(statuses->size(), published) << "nothing to recompute at the end stop";
}

TEST_F(LegEdgeCurlHandlerTest, UndoDropsTheUncommittedCurlAndLeavesTheHistory)
{
    enter();
    setAngle(30.0);
    ASSERT_TRUE(handler.canUndoLocally());
    EXPECT_TRUE(handler.handleUndo());
    EXPECT_EQ(angleOf(), 0.0);
    EXPECT_NEAR(rimRadius(), 40.0, 1e-9);
    // The uncommitted curl had no entry in the history: the tool itself took it back.
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(handler.handleUndo()) << "the next Undo goes to the history";
}

TEST_F(LegEdgeCurlHandlerTest, ApplyRefusedByABusyHistoryKeepsTheCurlUncommitted)
{
    enter();
    setAngle(30.0);
    const std::vector<double> curled = workspace.workingPoints();
    auto hints = events.record<ui::OverlayHintRequestedEvent>();
    auto finished = events.record<LegEdgeCurlApplyFinishedEvent>();
    // Holding the job slot makes the history busy, which is what Apply runs into below. It has to
    // be released before the second attempt.
    core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
    ASSERT_TRUE(hold);
    events.bus->publish(workspace::LegEdgeApplyEvent{});
    EXPECT_FALSE(handler.applied());
    EXPECT_TRUE(finished->empty()) << "a refused apply is no finished apply";
    ASSERT_EQ(hints->size(), 1u);
    EXPECT_EQ(hints->back().text, core::Lang::s("leg_edge_curl_apply_blocked").toStdString());
    EXPECT_TRUE(statuses->back().canApply);
    EXPECT_EQ(workspace.workingPoints(), curled) << "the user's curl stays on screen";
    EXPECT_TRUE(handler.canUndoLocally());
    hold.release();
    events.bus->publish(workspace::LegEdgeApplyEvent{});
    EXPECT_TRUE(handler.applied());
    // The count is one in total, so the refused attempt added none and the successful one added
    // exactly one.
    EXPECT_EQ(finished->size(), 1u);
    EXPECT_TRUE(history.canUndo());
}

TEST_F(LegEdgeCurlHandlerTest, AnotherSurfaceDuringAnUncommittedCurlRestartsTheTool)
{
    enter();
    setAngle(30.0);
    legedgetest::LegShellShape other;
    other.rings = 30;
    other.length = 50.0;
    other.sides = 64;
    vtkSmartPointer<vtkPolyData> replacement = withNormals(legedgetest::legShell(other));
    const std::vector<double> expected = coordinates(replacement);
    // The new surface is copied into the same mesh object and has a different number of points.
    // The tool learns of it through the event that follows, so any positions it keeps from the old
    // leg no longer fit.
    workspace.working()->polyData->DeepCopy(replacement);
    events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
    // A second count event shows that the tool looked for open edges again, the first having come
    // on entering.
    EXPECT_EQ(edgeCounts->size(), 2u);
    EXPECT_FALSE(handler.hasCurl());
    EXPECT_EQ(angleOf(), 0.0);
    EXPECT_EQ(workspace.workingPoints(), expected);
    leave();
    EXPECT_EQ(workspace.workingPoints(), expected) << "leaving never puts the old surface back";

    enter();
    // A closed sphere has no rim, so here the restart ends with the report that there is no open
    // edge, and a press in the middle of the window is still answered as not grabbed.
    workspace.working()->polyData->DeepCopy(corpus::sphere(30.0, 8, 16));
    events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
    EXPECT_EQ(noOpenEdge->size(), 1u);
    press(400.0, 400.0);
    EXPECT_FALSE(grabs->back().grabbed);
}

TEST_F(LegEdgeCurlHandlerTest, LeavingRevertsAnUnappliedCurlAndKeepsAnAppliedOne)
{
    const std::vector<double> flat = workspace.workingPoints();
    const std::vector<double> flatNormals = normalsOf(workspace.working()->polyData);
    enter();
    setAngle(45.0);
    EXPECT_NE(normalsOf(workspace.working()->polyData), flatNormals) << "the preview turns the normals";
    // Leaving with an unapplied curl must announce the surface change exactly once, so the count
    // is taken just before.
    const std::size_t before = replaced->size();
    leave();
    EXPECT_EQ(replaced->size(), before + 1);
    EXPECT_EQ(workspace.workingPoints(), flat);
    // The preview rewrites normals as well as points, so both have to be put back exactly for the
    // surface to look as it did.
    EXPECT_EQ(normalsOf(workspace.working()->polyData), flatNormals);

    enter();
    setAngle(45.0);
    events.bus->publish(workspace::LegEdgeApplyEvent{});
    const std::vector<double> curled = workspace.workingPoints();
    leave();
    EXPECT_EQ(workspace.workingPoints(), curled);
}

// A curl applied, the step left and entered again (the curled surface is now the tool's), then
// Ctrl+Z: the tool reads the restored surface, so 0° folds nothing and the rim is the flat
// one's again; Ctrl+Y brings the curled surface back as the tool's.
TEST_F(LegEdgeCurlHandlerTest, AnUndoAfterReenteringMeasuresTheRestoredSurface)
{
    const std::vector<double> flat = workspace.workingPoints();
    // The flat rim's length as a polygon of 96 chords, about 251.28 mm.
    const double flatRim = 2.0 * 96 * 40.0 * std::sin(M_PI / 96);
    enter();
    setAngle(60.0);
    events.bus->publish(workspace::LegEdgeApplyEvent{});
    ASSERT_TRUE(handler.applied());
    const std::vector<double> curled = workspace.workingPoints();
    leave();
    enter();
    const double curledRim = statuses->back().edgeLength;
    // Ten more millimetres of length mean a radius at least 1.6 mm larger, so the tool must have
    // measured the curled surface on entering again.
    EXPECT_GT(curledRim, flatRim + 10.0) << "the curled rim lies farther out";

    // The history changes the mesh while the step is active, so the tool has to take the restored
    // surface as its new base before it measures or writes anything.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.workingPoints(), flat);
    EXPECT_EQ(angleOf(), 0.0);
    EXPECT_NEAR(statuses->back().edgeLength, flatRim, 1e-9);
    EXPECT_EQ(statuses->back().foldedCount, 0) << "0° on the restored surface folds nothing";
    EXPECT_FALSE(statuses->back().canApply);
    EXPECT_EQ(workspace.workingPoints(), flat) << "nothing of the old base is written back";

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(workspace.workingPoints(), curled);
    EXPECT_NEAR(statuses->back().edgeLength, curledRim, 1e-9);
    EXPECT_EQ(statuses->back().foldedCount, 0);
}

TEST(LegEdgeCurlHandlerWithoutEdge, ClosedSurfaceReportsNoOpenEdge)
{
    test::coreApp();
    TestBus events;
    Workspace workspace(corpus::sphere(30.0, 10, 20), events.bus.get());
    // The history is null and the renderer callback is empty. Entering and pressing must both cope
    // with that when there is no edge to work on.
    LegEdgeCurlHandler handler(LegEdgeCurlDeps{events.bus.get(), &workspace.module, &workspace.scene, nullptr, {}, {}});
    handler.subscribeToEvents();
    auto none = events.record<LegEdgeNoOpenEdgeEvent>();
    auto statuses = events.record<LegEdgeStatusEvent>();
    auto grabs = events.record<viewport::LegEdgeHandleGrabbedEvent>();
    events.bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", true});
    EXPECT_EQ(none->size(), 1u);
    EXPECT_TRUE(statuses->empty());
    // The press has to be answered even without an edge, so that its sender learns it was not
    // taken.
    events.bus->publish(viewport::LegEdgePressEvent{{10.0, 10.0, nullptr}});
    ASSERT_EQ(grabs->size(), 1u);
    EXPECT_FALSE(grabs->back().grabbed);
}

// A scan-like open leg of about a million triangles: noise, holes near the rim, slivers and
// a second open edge at the foot.
TEST(LegEdgeCurlScanLikeLeg, AngleOnlyUpdatesReuseTheFrameFieldAndRevertIsExact)
{
    test::coreApp();
    legedgetest::LegShellShape shellShape;
    // A thousand rings of 500 sides give about a million triangles, two for each quad, and the
    // holes punched later take some away.
    shellShape.length = 400.0;
    shellShape.rings = 1000;
    shellShape.sides = 500;
    shellShape.footRadius = 35.0;
    shellShape.rimRadius = 55.0;
    shellShape.closedFoot = false;
    vtkSmartPointer<vtkPolyData> leg = legedgetest::legShell(shellShape);
    corpus::addScanNoise(leg, 0.2, 0.1, 21);
    corpus::HoleLayout layout;
    layout.holeCount = 6;
    leg = corpus::punchHoles(leg, layout, 4).mesh;
    // Three small holes just below the rim, close enough to count as part of it.
    std::vector<std::array<double, 3>> nearRim;
    for (int k = 0; k < 3; ++k) {
        const double a = 2.0 * M_PI * k / 3.0;
        // The holes lie a third of a turn apart, 1.8 mm below the rim.
        nearRim.push_back({54.9 * std::cos(a), 54.9 * std::sin(a), shellShape.length - 1.8});
    }
    leg = legedgetest::withHolesAt(leg, nearRim, 0.8);
    // Normals are computed last, because each earlier step moves points or changes the triangles
    // they are averaged from.
    leg = withNormals(corpus::withSliversAndNeedles(leg, 30, 8));
    ASSERT_GT(leg->GetNumberOfCells(), 900000);
    TestBus events;
    Workspace workspace(leg, events.bus.get());
    const std::vector<double> flat = workspace.workingPoints();
    const std::vector<double> flatNormals = normalsOf(workspace.working()->polyData);
    core::CommandManager history(events.bus.get());
    LegEdgeCurlHandler handler(
        LegEdgeCurlDeps{events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}});
    handler.subscribeToEvents();
    auto statuses = events.record<LegEdgeStatusEvent>();
    events.bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", true});
    // Two open ends and the three holes below the rim make five. The other punched holes are open
    // edges too, so this is only a lower bound.
    ASSERT_GE(handler.openEdges().size(), 2u + 3u);
    events.bus->publish(workspace::LegEdgeSegmentAngleChangedEvent{0, 0, 0.6});
    EXPECT_FALSE(handler.edgeStates()[0].neighbourSeeds.empty()) << "the holes below the rim are seeds of it";
    // Read after the first angle, so the building that angle needs is already counted and only
    // later rebuilds would raise the number.
    const int builds = handler.edgeStates()[0].frameCache.buildCount();
    // The angle climbs from 0.6° at step 2 to 30° at step 51 in 0.6° steps, which makes 50
    // updates.
    for (int step = 2; step <= 51; ++step)
        events.bus->publish(workspace::LegEdgeSegmentAngleChangedEvent{0, 0, 0.6 * step - 0.6});
    EXPECT_EQ(handler.edgeStates()[0].frameCache.buildCount(), builds) << "50 angle-only updates, no rebuild";
    EXPECT_EQ(statuses->back().foldedCount, 0) << "a 30° curl folds no triangle";
    EXPECT_NEAR(statuses->back().curlAngleDeg, 30.0, 1e-9);
    EXPECT_NE(workspace.workingPoints(), flat);
    // Leaving without Apply must undo all of these updates at once, down to the last bit of points
    // and normals.
    events.bus->publish(workspace::StepActiveChangedEvent{"leg_edge_curl", false});
    EXPECT_EQ(workspace.workingPoints(), flat);
    EXPECT_EQ(normalsOf(workspace.working()->polyData), flatNormals);
}

namespace {

// Enters the step before each test and notes the flat rim's length of about 251.28 mm. Split
// positions in these tests are distances along that rim.
class LegEdgeSplitTest : public LegEdgeCurlHandlerTest {
protected:
    void SetUp() override
    {
        enter();
        perimeter = handler.openEdges()[0].perimeter;
    }
    // Goes through a whole split session: begin, place the points, commit. Repeated calls add to
    // the splits that are already there.
    void splitAt(std::initializer_list<double> positions)
    {
        events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
        for (double p : positions)
            events.bus->publish(LegEdgeSplitPointEvent{0, p});
        events.bus->publish(workspace::LegEdgeSplitCommitEvent{});
    }
    // Fetched anew on each call, so a check made after an event sees the state that event left
    // behind.
    const LegEdgeState& edge() const { return handler.edgeStates()[0]; }
    double perimeter = 0.0;
};

} // namespace

TEST_F(LegEdgeSplitTest, PendingPointsNeedTwoAndKeepTheirSpacing)
{
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    events.bus->publish(LegEdgeSplitPointEvent{0, -10.0});
    EXPECT_FALSE(statuses->back().canCommitSplits) << "a closed edge needs two points";
    ASSERT_EQ(handler.pendingSplits().size(), 1u);
    // Positions run around the rim, so −10 becomes about 241.28, which is 10 mm before the start.
    EXPECT_NEAR(handler.pendingSplits()[0].position, perimeter - 10.0, 1e-9) << "positions wrap";
    // Only half a millimetre from the point just placed, so it is dropped and the list keeps its
    // one entry.
    events.bus->publish(LegEdgeSplitPointEvent{0, -10.5});
    EXPECT_EQ(handler.pendingSplits().size(), 1u) << "closer than the minimum spacing";
    events.bus->publish(LegEdgeSplitPointEvent{0, 100.0});
    EXPECT_TRUE(statuses->back().canCommitSplits);
    events.bus->publish(workspace::LegEdgeSplitCommitEvent{});
    ASSERT_EQ(edge().splitPositions.size(), 2u);
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    // The edge already has two committed splits, so the requirement of two is met and a single new
    // point may be committed.
    events.bus->publish(LegEdgeSplitPointEvent{0, 50.0});
    EXPECT_TRUE(statuses->back().canCommitSplits) << "one new point on an edge that has split points";
}

TEST_F(LegEdgeSplitTest, NewSegmentsInheritAndRemovalKeepsTheLongerPartsSettings)
{
    setAngle(15.0);
    events.bus->publish(workspace::LegEdgeSegmentBandChangedEvent{0, 0, 9.0});
    // One cut leaves a closed rim in one piece. The next one, at 80, divides it into 20 to 80,
    // which is 60 mm long, and 80 round to 20, about 191 mm.
    splitAt({20.0});
    ASSERT_EQ(edge().segments.size(), 1u);
    EXPECT_EQ(edge().segments[0].angle, 15.0) << "the first split keeps the edge's settings";
    EXPECT_EQ(edge().segments[0].band, 9.0);
    splitAt({80.0});
    ASSERT_EQ(edge().segments.size(), 2u);
    EXPECT_EQ(edge().segments[1].angle, 15.0) << "a later split copies the segment it cuts";
    setAngle(35.0, 0, 1); // segment 1: 80 .. 20 through the start, the longer one
    // Removing segment 1 takes away the cut at its start, 80, and joins it to the segment before,
    // so the cut at 20 remains.
    events.bus->publish(workspace::LegEdgeSegmentRemovedEvent{0, 1});
    ASSERT_EQ(edge().segments.size(), 1u);
    EXPECT_EQ(edge().segments[0].angle, 35.0) << "the merged segment keeps the longer part's settings";
    // With cuts at 20 and 150 the first segment is 130 mm long and the second about 121 mm, so
    // this time the removed segment is the shorter one and its 5° must be lost.
    splitAt({150.0});
    setAngle(5.0, 0, 1); // 150 .. 20: the shorter one now
    events.bus->publish(workspace::LegEdgeSegmentRemovedEvent{0, 1});
    EXPECT_EQ(edge().segments[0].angle, 35.0);
    events.bus->publish(workspace::LegEdgeSegmentRemovedEvent{0, 0});
    EXPECT_TRUE(edge().splitPositions.empty()) << "removing the only split gives the whole edge back";
    EXPECT_EQ(edge().segments.size(), 1u);
    EXPECT_EQ(edge().segments[0].angle, 35.0);
}

TEST_F(LegEdgeSplitTest, SplitsComeBackAtTheSameFractionsAfterLeaving)
{
    splitAt({0.25 * perimeter, 0.75 * perimeter});
    // Gives one segment an angle, to show that leaving keeps the splits but not the curl.
    setAngle(20.0, 0, 1);
    leave();
    enter();
    ASSERT_EQ(edge().splitPositions.size(), 2u);
    EXPECT_NEAR(edge().splitPositions[0], 0.25 * perimeter, 1e-9);
    EXPECT_NEAR(edge().splitPositions[1], 0.75 * perimeter, 1e-9);
    EXPECT_EQ(edge().segments[1].angle, 0.0) << "the angles start at 0";
}

TEST_F(LegEdgeSplitTest, SecondaryPressOnAMarkerRemovesIt)
{
    splitAt({0.25 * perimeter, 0.5 * perimeter, 0.75 * perimeter});
    ASSERT_EQ(edge().splitPositions.size(), 3u);
    // The marker at a quarter of the rim faces the camera side (−y) of the leg.
    Vec3 marker{0.0, 0.0, 0.0};
    {
        const LegEdgeLoop& loop = handler.openEdges()[0];
        const auto& arc = edge().cumulativeArc;
        // Finds the last rim vertex at or before the split position: upper_bound gives the first
        // one beyond it, and one is taken off.
        const auto i = std::upper_bound(arc.begin(), arc.end(), edge().splitPositions[0]) - arc.begin() - 1;
        const int v = loop.vertices[i];
        // Preview positions are a flat list of x, y, z, so vertex v starts at 3 × v.
        marker = {handler.previewPositions()[3 * v], handler.previewPositions()[3 * v + 1],
                  handler.previewPositions()[3 * v + 2]};
    }
    const auto at = screenOf(marker);
    // The secondary press removes one marker of three, and the reply still has to say that the
    // press was taken.
    events.bus->publish(viewport::LegEdgeSecondaryPressEvent{{at[0], at[1], renderer}});
    ASSERT_TRUE(grabs->back().grabbed);
    EXPECT_EQ(edge().splitPositions.size(), 2u);
    events.bus->publish(viewport::LegEdgeSecondaryPressEvent{{3.0, 3.0, renderer}});
    EXPECT_FALSE(grabs->back().grabbed);
}

TEST_F(LegEdgeCurlHandlerTest, NarrowingTheStripPutsTheLeftPointsBack)
{
    enter();
    setAngle(40.0);
    events.bus->publish(workspace::LegEdgeSegmentBandChangedEvent{0, 0, 6.0});
    // Ring 50 lies 10 mm below the rim: inside the 12 mm strip, outside the 6 mm one.
    const vtkIdType left = 50 * 96 + 10;
    const double* p = workspace.working()->polyData->GetPoint(left);
    const double a = 2.0 * M_PI * 10 / 96;
    // Side 10 of 96 lies at 37.5°. The comparison is exact because a point that drops out of the
    // strip has to get its stored position back, with nothing left over from the wider curl.
    EXPECT_EQ(p[0], 40.0 * std::cos(a));
    EXPECT_EQ(p[1], 40.0 * std::sin(a));
    EXPECT_EQ(p[2], 50.0);
    EXPECT_GT(rimRadius(), 40.5) << "the narrower strip still curls";
    EXPECT_EQ(statuses->back().activeBand, 6.0);
}

TEST_F(LegEdgeCurlHandlerTest, TaperAndFalloffRebuildOnlyASplitEdge)
{
    enter();
    setAngle(30.0);
    const std::vector<double> whole = workspace.workingPoints();
    events.bus->publish(workspace::LegEdgeArcFocusChangedEvent{std::nan("")});
    EXPECT_EQ(statuses->back().arcFocus, 1.0) << "a NaN focus is 1";
    EXPECT_EQ(workspace.workingPoints(), whole) << "a whole-edge segment has no falloff";
    // Cuts at 10 and 130 make segments of 120 and about 131 mm. Both inherit the 30°, so the
    // change in shape comes from the segment ends and not from a different angle.
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    events.bus->publish(LegEdgeSplitPointEvent{0, 10.0});
    events.bus->publish(LegEdgeSplitPointEvent{0, 130.0});
    events.bus->publish(workspace::LegEdgeSplitCommitEvent{});
    EXPECT_NE(workspace.workingPoints(), whole) << "with two segments the falloff shapes the angle";
    events.bus->publish(workspace::LegEdgeTaperChangedEvent{30.0});
    EXPECT_EQ(handler.taper(), 30.0);
}

TEST_F(LegEdgeCurlHandlerTest, SplitModeHidesTheArrowsAndAPressOnTheRimPlacesAPoint)
{
    enter();
    std::vector<std::string> order;
    // Both kinds of event go into one list, because separate recorders would not show which came
    // first. The press has to be claimed before the split point is announced.
    events.bus->subscribe<viewport::LegEdgeHandleGrabbedEvent>(
        [&order](auto& e) { order.push_back(e.grabbed ? "grabbed" : "missed"); },
        core::SubscriptionLifetime::Application);
    events.bus->subscribe<LegEdgeSplitPointEvent>([&order](auto&) { order.push_back("split point"); },
                                                  core::SubscriptionLifetime::Application);
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    for (const auto& arrow : handler.overlay().handleActors())
        EXPECT_FALSE(arrow->GetVisibility()) << "no arrows in split mode";
    // Rim point 72 faces the camera (−y), away from the arrow at the back.
    const double* p = workspace.working()->polyData->GetPoint(rimPoint + 72);
    const auto at = screenOf({p[0], p[1], p[2]});
    // The press is a few pixels off on purpose: the point must land on the nearby rim vertex and
    // not at the raw pointer position.
    press(at[0] + 3.0, at[1] - 2.0);
    EXPECT_EQ(order, (std::vector<std::string>{"grabbed", "split point"}));
    ASSERT_EQ(handler.pendingSplits().size(), 1u);
    const std::vector<int>& rim = handler.openEdges()[0].vertices;
    // Looks up where the vertex stands in the loop's own order, since the running length is
    // indexed by that order and not by point id.
    const auto j = std::find(rim.begin(), rim.end(), int(rimPoint + 72)) - rim.begin();
    EXPECT_NEAR(handler.pendingSplits()[0].position, handler.edgeStates()[0].cumulativeArc[j], 1e-9);
    EXPECT_TRUE(handler.overlay().splitPointsActor()->GetVisibility());
}

namespace {

// A tube open at both ends (rims at z = 0 and z = 60), seen from above.
vtkSmartPointer<vtkPolyData> openTube()
{
    legedgetest::LegShellShape shellShape;
    shellShape.rings = 60;
    shellShape.length = 60.0;
    shellShape.closedFoot = false;
    return legedgetest::legShell(shellShape);
}

// Replaces the base fixture's side view with one from above and in front, so that vertices on both
// rims can be projected and aimed at.
class LegEdgeMarkerDragTest : public LegEdgeCurlHandlerTest {
protected:
    LegEdgeMarkerDragTest()
        : LegEdgeCurlHandlerTest(openTube())
    {
        renderer->GetActiveCamera()->SetPosition(0.0, -150.0, 400.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 30.0);
        renderer->ResetCameraClippingRange(-100, 100, -100, 100, -50, 150);
    }
    std::array<double, 2> screenOfVertex(int edge, double arc)
    {
        const LegEdgeLoop& loop = handler.openEdges()[edge];
        const auto& cumulative = handler.edgeStates()[edge].cumulativeArc;
        // The small addition guards against rounding: without it a length of k × step could fall
        // just short of vertex k and select the one before it.
        const auto i = std::upper_bound(cumulative.begin(), cumulative.end(), arc + 1e-9) - cumulative.begin() - 1;
        const int v = loop.vertices[i];
        const double* p = workspace.working()->polyData->GetPoint(v);
        return screenOf({p[0], p[1], p[2]});
    }
};

} // namespace

TEST_F(LegEdgeMarkerDragTest, AMarkerStopsBeforeItsNeighbourAndIgnoresTheOtherEdge)
{
    enter();
    ASSERT_EQ(handler.openEdges().size(), 2u);
    // The order in which the two rims are found is not assumed. Ids from 5760 upwards belong to
    // ring 60, the upper rim.
    const int top = handler.openEdges()[0].vertices.front() >= 60 * 96 ? 0 : 1;
    // The running length at the second vertex is one rim chord, about 2.62 mm, so multiples of it
    // fall on vertices.
    const double step = handler.edgeStates()[top].cumulativeArc[1];
    events.bus->publish(workspace::LegEdgeSplitBeginEvent{});
    for (int k : {10, 30, 50})
        events.bus->publish(LegEdgeSplitPointEvent{top, k * step});
    events.bus->publish(workspace::LegEdgeSplitCommitEvent{});
    ASSERT_EQ(handler.edgeStates()[top].splitPositions.size(), 3u);
    const auto marker = screenOfVertex(top, 30 * step);
    press(marker[0], marker[1]);
    ASSERT_TRUE(grabs->back().grabbed) << "the press lands on the middle marker";
    const auto other = screenOfVertex(1 - top, 70 * step);
    // The pointer now lies over the other rim, and the marker may move only along its own.
    drag(other[0], other[1]);
    EXPECT_NEAR(handler.edgeStates()[top].splitPositions[1], 30 * step, 1e-9) << "another edge's vertex is ignored";
    const auto beyond = screenOfVertex(top, 70 * step);
    drag(beyond[0], beyond[1]);
    release();
    // Clamped to the margin min(0.4 × span, max(3 E, 1)) before its neighbour at 50 steps.
    const legedgetest::MeshArrays arrays(workspace.working()->polyData);
    LegEdgeAdjacency adjacency;
    ASSERT_TRUE(buildAdjacency(adjacency, arrays.view()));
    // The neighbours at 10 and 50 steps are 40 steps apart, so the first limit is about 41.9 mm.
    // The tube's edges measure between 1 and 2.8 mm, so three mean edge lengths come to between 3
    // and 8.4 mm, and that value decides.
    const double margin = std::min(0.4 * 40 * step, std::max(3.0 * adjacency.meanEdgeLength, 1.0));
    EXPECT_NEAR(handler.edgeStates()[top].splitPositions[1], 50 * step - margin, 1e-9);
}

TEST_F(LegEdgeCurlHandlerTest, AnArrowSeenEndOnBlocksTheDragAndSaysSo)
{
    enter();
    setAngle(10.0);
    Vec3 base, direction;
    ASSERT_TRUE(handler.handleGeometry(0, 0, base, direction));
    // Look straight down the arrow.
    const Vec3 eye = base + direction * 300.0;
    // The eye is placed 300 mm out along the arrow, looking back at its base, so the arrow shrinks
    // to about a point on the screen and gives no direction to drag along.
    renderer->GetActiveCamera()->SetPosition(eye[0], eye[1], eye[2]);
    renderer->GetActiveCamera()->SetFocalPoint(base[0], base[1], base[2]);
    renderer->GetActiveCamera()->SetViewUp(0.0, 0.0, 1.0);
    renderer->ResetCameraClippingRange(-100, 100, -100, 100, -50, 150);
    const auto at = handlePickPoint();
    press(at[0], at[1]);
    ASSERT_TRUE(grabs->back().grabbed);
    // A drag of about 47 pixels would change the angle if the arrow were seen from the side.
    drag(at[0] + 40.0, at[1] + 25.0);
    EXPECT_EQ(angleOf(), 10.0) << "a blocked drag keeps the angle of the press";
    const std::string label = handler.overlay().labelActor()->GetInput();
    // The expected words come from the language table, so the check does not depend on the
    // language in use.
    EXPECT_NE(label.find(core::Lang::s("leg_edge_curl_readout_blocked").toStdString()), std::string::npos) << label;
    release();
    EXPECT_FALSE(handler.overlay().labelActor()->GetVisibility()) << "the read-out goes with the drag";
}

TEST_F(LegEdgeCurlHandlerTest, HoverPutsTheSphereOnTheRimVertexUnderThePointer)
{
    enter();
    const double* p = workspace.working()->polyData->GetPoint(rimPoint + 72);
    const auto at = screenOf({p[0], p[1], p[2]});
    // Two pixels beside the vertex, so the sphere has to snap to it and not follow the pointer.
    events.bus->publish(viewport::LegEdgeHoverEvent{{at[0] + 2.0, at[1], renderer}});
    vtkActor* sphere = handler.overlay().hoverSphereActor();
    ASSERT_TRUE(sphere->GetVisibility());
    EXPECT_NEAR(sphere->GetPosition()[0], p[0], 1e-9);
    EXPECT_NEAR(sphere->GetPosition()[1], p[1], 1e-9);
    EXPECT_EQ(sphere->GetScale()[0], 1.6);
    // Near the window's corner there is no rim, so the sphere has to disappear and not stay on the
    // last vertex.
    events.bus->publish(viewport::LegEdgeHoverEvent{{2.0, 2.0, renderer}});
    EXPECT_FALSE(sphere->GetVisibility());
}
