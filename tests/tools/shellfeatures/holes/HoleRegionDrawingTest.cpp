/*
 * Drives the hole region tool the way the viewport and panel do, by publishing events on the
 * scene's bus, and checks the handler, the markers, the undo history and the events sent back.
 * Dome points are projected to display positions for clicks, hovers and drags. Clicks place
 * markers, a click near the first closes the loop, and finishing turns the loop into a stored
 * region. Later tests pass such regions to previews and cuts, where a recording layout function
 * shows which cells were allowed. Region mode has to be active before clicks count.
 */
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/shellfeatures/HoleRegions.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/region/RegionMarkerLoop.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/holes/HoleTestScene.h"
#include "tools/shellfeatures/holes/HsdHoleHandler.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

using DomePoint = std::array<double, 3>;

// GoogleTest builds a new fixture for each test, so regions, history and recorded events start out
// empty of earlier tests' work. The recorders are members with initialisers and thus exist before
// the constructor body runs, which lets them catch the events of the first activation too.
class HoleRegionDrawingTest : public ::testing::Test {
protected:
    HoleRegionDrawingTest()
    {
        // The handler is activated before region mode is requested, so that it is in place when
        // the request event goes out.
        scene.handler->activate();
        scene.events.bus->publish(HsdHoleRegionActivateRequestedEvent{});
    }

    void click(const DomePoint& p)
    {
        // The point goes through the scene's camera to a display position, as a mouse click would
        // arrive; the handler has to pick the surface again, so markers land close to the point
        // but not exactly on it.
        const std::array<double, 2> at = scene.display(p);
        scene.events.bus->publish(viewport::HsdHoleRegionClickedEvent{{at[0], at[1], scene.renderer.Get()}});
    }

    void hover(const DomePoint& p)
    {
        const std::array<double, 2> at = scene.display(p);
        scene.events.bus->publish(viewport::HsdHoleRegionHoverEvent{{at[0], at[1], scene.renderer.Get()}});
    }

    std::size_t markerCount() const { return scene.module.markerHandler()->markers.size(); }
    std::vector<core::Vec3> centres() const { return tools::loopMarkerCentres(*scene.module.markerHandler()); }

    // Clicks the points in order, checking that each one placed a marker.
    void place(const std::vector<DomePoint>& points)
    {
        for (const DomePoint& p : points) {
            const std::size_t before = markerCount();
            click(p);
            // Besides a miss, this catches a click that grabs an existing marker or closes the
            // loop, as neither adds one. A failed ASSERT leaves only this helper, not the test
            // that called it.
            ASSERT_EQ(markerCount(), before + 1) << "the click at (" << p[0] << ", " << p[1] << ") hit the surface";
        }
    }

    // Places a loop of `corners` points at the polar angle around the pole (first corner at
    // azimuth `turn`), then closes it with a click near the first.
    void drawClosedLoop(double polarDeg, int corners = 3, double turn = 0.0)
    {
        std::vector<DomePoint> points;
        for (int i = 0; i < corners; ++i) {
            points.push_back(test::domePoint(polarDeg, turn + 360.0 * i / corners));
        }
        place(points);
        // 0.45 of the spacing is below the 0.5 that still closes a loop, so this click adds no
        // marker. The point is computed from the markers just placed, so it must come after them.
        click(towardsFirst(0.45));
        ASSERT_TRUE(scene.handler->loopClosed());
    }

    void finish() { scene.events.bus->publish(HsdHoleRegionFinishRequestedEvent{}); }

    // The dome point at chord distance `fraction` x the first marker's spacing from the first
    // marker, further down its meridian.
    DomePoint towardsFirst(double fraction) const
    {
        // Needs at least one marker, since the first one is read below.
        const std::vector<core::Vec3> c = centres();
        const double spacing = tools::firstMarkerSpacing(c);
        const double polar = test::polarAngleDeg(c.front().data());
        const double azimuth = std::atan2(c.front()[1], c.front()[0]) * 180.0 / M_PI;
        // Inverts the chord formula for a sphere of diameter 120: chord = 120 * sin(delta / 2).
        // Three markers 30 degrees from the pole are about 52 mm apart, so a fraction of 0.5 asks
        // for a chord of 26 mm, which is about 25 degrees and ends near polar angle 55.
        const double deltaDeg = 2.0 * std::asin(fraction * spacing / 120.0) * 180.0 / M_PI;
        // Adding to the polar angle moves away from the pole, to the outside of a loop drawn
        // around it and so away from the other markers.
        return test::domePoint(polar + deltaDeg, azimuth);
    }

    static double distance(const core::Vec3& a, const DomePoint& b)
    {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }

    // Declared before the recorders because their initialisers use its event bus; members are
    // initialised in declaration order.
    test::HoleTestScene scene;
    std::shared_ptr<std::vector<HsdHoleRegionListChangedEvent>> lists =
        scene.events.record<HsdHoleRegionListChangedEvent>();
    std::shared_ptr<std::vector<HsdHoleRegionLoopStateChangedEvent>> loopStates =
        scene.events.record<HsdHoleRegionLoopStateChangedEvent>();
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints =
        scene.events.record<ui::OverlayHintRequestedEvent>();
    std::shared_ptr<std::vector<core::ActiveToolChangedEvent>> toolChanges =
        scene.events.record<core::ActiveToolChangedEvent>();
    std::shared_ptr<std::vector<HsdHolePreviewReadyEvent>> previews = scene.events.record<HsdHolePreviewReadyEvent>();
};

} // namespace

TEST_F(HoleRegionDrawingTest, ClicksPlaceUndoableMarkersAndOnlyANearClickClosesTheLoop)
{
    EXPECT_TRUE(scene.handler->regionMode());
    place({test::domePoint(30.0, 0.0), test::domePoint(30.0, 120.0), test::domePoint(30.0, 240.0)});
    ASSERT_EQ(scene.history.undoStack().size(), 3u);
    EXPECT_EQ(scene.history.undoStack().back()->name(), "InsertMarkerCommand");
    EXPECT_LT(distance(centres()[1], test::domePoint(30.0, 120.0)), 1.0);

    // The closing segment shows from 0.9 x the first marker's spacing, wider than a click closes.
    hover(towardsFirst(0.8));
    EXPECT_TRUE(scene.handler->spline()->closingPreviewShown());
    hover(towardsFirst(0.97));
    EXPECT_FALSE(scene.handler->spline()->closingPreviewShown());
    hover(towardsFirst(0.7));
    EXPECT_TRUE(scene.handler->spline()->closingPreviewShown());
    click(towardsFirst(0.7));
    EXPECT_EQ(markerCount(), 4u) << "0.7 x spacing appends although the closing segment was shown";
    EXPECT_FALSE(scene.handler->loopClosed());

    // Takes back the marker that the 0.7 click appended. This has to happen before the next click,
    // because towardsFirst works from the markers present at that moment.
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(markerCount(), 3u);
    click(towardsFirst(0.5));
    EXPECT_EQ(markerCount(), 3u);
    EXPECT_TRUE(scene.handler->loopClosed());
    EXPECT_FALSE(scene.handler->spline()->closingPreviewShown());
    ASSERT_FALSE(loopStates->empty());
    EXPECT_TRUE(loopStates->back().closed);
    EXPECT_EQ(scene.history.undoStack().back()->name(), "CloseCropLoopCommand");
    ASSERT_FALSE(hints->empty());
    // The hints are told apart by their duration: 3500 ms after closing a loop, 4000 ms on
    // entering region mode and 3000 ms when an open loop cannot be finished.
    EXPECT_EQ(hints->back().durationMs, 3500);

    // On a closed loop a click goes into the nearest segment (between the 2nd and 3rd marker).
    click(test::domePoint(32.0, 180.0));
    ASSERT_EQ(markerCount(), 4u);
    EXPECT_TRUE(scene.handler->loopClosed());
    EXPECT_LT(distance(centres()[2], test::domePoint(32.0, 180.0)), 1.0);
    EXPECT_LT(distance(centres()[3], test::domePoint(30.0, 240.0)), 1.0);

    // The first undo removes the inserted marker and the second reopens the loop; the three
    // original markers stay.
    ASSERT_TRUE(scene.history.undo());
    ASSERT_TRUE(scene.history.undo());
    EXPECT_FALSE(scene.handler->loopClosed()) << "closing is an undo step of its own";
}

TEST_F(HoleRegionDrawingTest, AClickOutsideRegionModeOrOffTheSurfaceDoesNothing)
{
    // Leaving region mode also announces that no tool is active, which other parts listening for
    // the active tool rely on.
    scene.events.bus->publish(HsdHoleRegionDeactivateRequestedEvent{});
    EXPECT_FALSE(scene.handler->regionMode());
    ASSERT_FALSE(toolChanges->empty());
    EXPECT_EQ(toolChanges->back().toolId, core::ToolNone);
    click(test::domePoint(30.0, 0.0));
    EXPECT_EQ(markerCount(), 0u);

    scene.events.bus->publish(HsdHoleRegionActivateRequestedEvent{});
    EXPECT_EQ(toolChanges->back().toolId, core::ToolHsdHoleRegion);
    EXPECT_EQ(hints->back().durationMs, 4000);
    // Display position (3, 3) is in the corner of the view, beside the dome, so the click finds no
    // surface. Neither a marker nor an undo step may result.
    scene.events.bus->publish(viewport::HsdHoleRegionClickedEvent{{3.0, 3.0, scene.renderer.Get()}});
    EXPECT_EQ(markerCount(), 0u);
    EXPECT_TRUE(scene.history.undoStack().empty());
}

TEST_F(HoleRegionDrawingTest, FinishingNeedsAClosedLoopAndTurnsItIntoARegion)
{
    place({test::domePoint(30.0, 0.0), test::domePoint(30.0, 120.0), test::domePoint(30.0, 240.0)});
    // Entering region mode may already have sent list events, so the check compares with this
    // count rather than with zero.
    const std::size_t listsBefore = lists->size();
    finish();
    EXPECT_EQ(lists->size(), listsBefore) << "an open loop is not finished";
    EXPECT_EQ(markerCount(), 3u);
    EXPECT_EQ(hints->back().durationMs, 3000);

    click(towardsFirst(0.3));
    ASSERT_TRUE(scene.handler->loopClosed());
    // Finishing deletes the markers, so their positions are copied first to compare with the
    // stored region.
    const std::vector<core::Vec3> drawn = centres();
    // Recording starts only now, so that the single event expected below can only come from
    // finishing.
    const auto deleted = scene.events.record<mesh::MarkersBeingDeletedEvent>();
    finish();
    ASSERT_EQ(scene.handler->regions().size(), 1u);
    const HsdHoleHandler::HoleRegion& region = scene.handler->regions()[0];
    ASSERT_EQ(region.markerPositions.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(region.markerPositions[1][k], drawn[1][k]);
        // The seed is the mean of the marker centres. For three markers at 30 degrees on a 60 mm
        // dome that is about (0, 0, 52), straight below the pole and so on the inner side of the
        // loop, the side whose cells the region takes.
        EXPECT_NEAR(region.seed[k], (drawn[0][k] + drawn[1][k] + drawn[2][k]) / 3.0, 1e-9);
    }
    EXPECT_GT(region.outline->GetNumberOfPoints(), 2);
    EXPECT_TRUE(scene.renderer->HasViewProp(region.outlineActor));
    EXPECT_DOUBLE_EQ(region.outlineActor->GetProperty()->GetLineWidth(), 3.0);
    EXPECT_EQ(markerCount(), 0u);
    ASSERT_EQ(deleted->size(), 1u);
    EXPECT_EQ(deleted->back().count, 3);
    // Commands for the deleted markers must not stay on the stack, where an undo would act on
    // markers that no longer exist.
    EXPECT_TRUE(scene.history.undoStack().empty()) << "the loop's marker commands leave the history";
    EXPECT_FALSE(scene.handler->loopClosed());
    EXPECT_FALSE(loopStates->back().closed);
    EXPECT_EQ(lists->back().count, 1);
    EXPECT_EQ(lists->back().editingIndex, -1);
}

TEST_F(HoleRegionDrawingTest, AGrabbedMarkerFollowsTheDragAndGetsItsColourBack)
{
    drawClosedLoop(30.0);
    // The second entry of the marker map is taken to be the second marker of the loop, so it must
    // match centres()[1], which is the position grabbed below.
    const std::int32_t id = std::next(scene.module.markerHandler()->markers.begin())->first;
    vtkActor* actor = scene.module.markerHandler()->getMarker(id)->mesh->actor;
    double colour[3];
    actor->GetProperty()->GetColor(colour);
    std::vector<double> curveBefore = commandtest::coordinates(scene.handler->spline()->sampledPolyline());

    const std::array<double, 2> onMarker = scene.display({centres()[1][0], centres()[1][1], centres()[1][2]});
    scene.events.bus->publish(viewport::HsdHoleRegionGrabProbeEvent{{onMarker[0], onMarker[1], scene.renderer.Get()}});
    ASSERT_EQ(scene.handler->grabbedMarker(), id);
    ASSERT_FALSE(scene.routerGrabs.empty());
    // The grab has to reach the input router as well, which needs the id to send the following
    // mouse moves as drags of this marker.
    EXPECT_EQ(scene.routerGrabs.back(), id);
    double grabbed[3];
    actor->GetProperty()->GetColor(grabbed);
    EXPECT_DOUBLE_EQ(grabbed[1], 0.55);

    const DomePoint target = test::domePoint(45.0, 120.0);
    const std::array<double, 2> to = scene.display(target);
    scene.events.bus->publish(viewport::HsdHoleRegionMarkerDragEvent{{id, to[0], to[1]}});
    EXPECT_LT(distance(centres()[1], target), 1.0);
    EXPECT_NE(commandtest::coordinates(scene.handler->spline()->sampledPolyline()), curveBefore)
        << "the curve follows the marker";
    EXPECT_EQ(markerCount(), 3u);

    // An end event carrying another id must leave the grab alone; only the grabbed marker's own
    // end event releases it and restores the colour read before the grab.
    scene.events.bus->publish(viewport::HsdHoleRegionMarkerDragEndEvent{{id + 1}}); // not the grabbed one
    EXPECT_EQ(scene.handler->grabbedMarker(), id);
    scene.events.bus->publish(viewport::HsdHoleRegionMarkerDragEndEvent{{id}});
    EXPECT_EQ(scene.handler->grabbedMarker(), -1);
    double restored[3];
    actor->GetProperty()->GetColor(restored);
    EXPECT_EQ(std::vector<double>(restored, restored + 3), std::vector<double>(colour, colour + 3));

    // A press on a marker grabs it too (instead of adding a point).
    click({centres()[0][0], centres()[0][1], centres()[0][2]});
    EXPECT_EQ(markerCount(), 3u);
    EXPECT_EQ(scene.handler->grabbedMarker(), scene.module.markerHandler()->markers.begin()->first);
}

TEST_F(HoleRegionDrawingTest, EditingReloadsARegionAndDeletingKeepsTheEditingIndexInStep)
{
    drawClosedLoop(20.0);
    finish();
    drawClosedLoop(40.0, 3, 60.0);
    finish();
    ASSERT_EQ(scene.handler->regions().size(), 2u);
    // A copy, not a reference, since the region list changes while regions are edited and finished
    // below.
    const std::vector<HsdHoleHandler::Point> second = scene.handler->regions()[1].markerPositions;

    scene.events.bus->publish(HsdHoleRegionEditRequestedEvent{1});
    EXPECT_EQ(scene.handler->editingIndex(), 1);
    EXPECT_TRUE(scene.handler->loopClosed());
    ASSERT_EQ(markerCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LT(distance(centres()[i], second[i]), 1e-3);
    }
    EXPECT_FALSE(scene.renderer->HasViewProp(scene.handler->regions()[1].outlineActor));
    EXPECT_TRUE(scene.history.undoStack().empty()) << "loading a region records nothing";
    EXPECT_TRUE(scene.history.redoStack().empty());
    EXPECT_EQ(lists->back().count, 2);
    EXPECT_EQ(lists->back().editingIndex, 1);
    EXPECT_TRUE(loopStates->back().closed);

    // Editing region 0 while region 1 is loaded finishes region 1 first (replacing it).
    const DomePoint moved = test::domePoint(48.0, 60.0);
    // Drags the first marker of region 1 from 40 to 48 degrees, so that the stored region can be
    // told from the version before the edit.
    const std::array<double, 2> from = scene.display({centres()[0][0], centres()[0][1], centres()[0][2]});
    scene.events.bus->publish(viewport::HsdHoleRegionGrabProbeEvent{{from[0], from[1], scene.renderer.Get()}});
    const std::array<double, 2> to = scene.display(moved);
    scene.events.bus->publish(viewport::HsdHoleRegionMarkerDragEvent{{scene.handler->grabbedMarker(), to[0], to[1]}});
    scene.events.bus->publish(HsdHoleRegionEditRequestedEvent{0});
    // Still two regions: the edited one goes back into its own slot instead of being appended, and
    // index 1 holds the moved marker.
    ASSERT_EQ(scene.handler->regions().size(), 2u);
    EXPECT_LT(
        distance({scene.handler->regions()[1].markerPositions[0][0], scene.handler->regions()[1].markerPositions[0][1],
                  scene.handler->regions()[1].markerPositions[0][2]},
                 moved),
        1.0);
    EXPECT_EQ(scene.handler->editingIndex(), 0);

    // Deleting the region being edited empties the loop; deleting one before it shifts the index.
    scene.events.bus->publish(HsdHoleRegionDeleteRequestedEvent{0});
    EXPECT_EQ(scene.handler->regions().size(), 1u);
    EXPECT_EQ(scene.handler->editingIndex(), -1);
    EXPECT_EQ(markerCount(), 0u);
    EXPECT_FALSE(scene.handler->loopClosed());

    // The new region is appended at index 1, behind the one left over. Deleting index 0 then
    // shifts the edited region to 0 without ending the edit.
    drawClosedLoop(20.0);
    finish();
    scene.events.bus->publish(HsdHoleRegionEditRequestedEvent{1});
    EXPECT_EQ(scene.handler->editingIndex(), 1);
    scene.events.bus->publish(HsdHoleRegionDeleteRequestedEvent{0});
    EXPECT_EQ(scene.handler->editingIndex(), 0);
    EXPECT_EQ(lists->back().count, 1);
    EXPECT_EQ(lists->back().editingIndex, 0);
    scene.events.bus->publish(HsdHoleRegionDeleteRequestedEvent{5}); // out of range: ignored
    EXPECT_EQ(scene.handler->regions().size(), 1u);

    scene.events.bus->publish(HsdHoleRegionDeactivateRequestedEvent{});
    const std::size_t hintsBefore = hints->size();
    // Index 0 is valid here, so the extra hint comes from region mode being off and not from a bad
    // index.
    scene.events.bus->publish(HsdHoleRegionEditRequestedEvent{0});
    EXPECT_EQ(hints->size(), hintsBefore + 1) << "editing asks for region mode first";
    EXPECT_EQ(scene.handler->regions().size(), 1u) << "leaving region mode keeps the regions";
}

TEST_F(HoleRegionDrawingTest, LeavingRegionModeByAnotherToolOrStepDiscardsTheRegions)
{
    drawClosedLoop(25.0);
    finish();
    // Tool id 0 means that no tool is active, and the handler keeps its mode on it. Only another
    // tool such as the crop tool, activated next, ends region mode and drops the regions.
    scene.events.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    EXPECT_TRUE(scene.handler->regionMode()) << "mode 0 keeps region mode";
    scene.events.bus->publish(core::ActiveToolChangedEvent{core::ToolCrop});
    EXPECT_FALSE(scene.handler->regionMode());
    EXPECT_TRUE(scene.handler->regions().empty());

    scene.events.bus->publish(HsdHoleRegionActivateRequestedEvent{});
    drawClosedLoop(25.0);
    finish();
    // Leaving by request keeps the finished regions, so it is the activation after it that clears
    // them.
    scene.events.bus->publish(HsdHoleRegionDeactivateRequestedEvent{});
    scene.events.bus->publish(HsdHoleRegionActivateRequestedEvent{});
    EXPECT_TRUE(scene.handler->regions().empty()) << "switching region mode on again starts afresh";

    drawClosedLoop(25.0);
    // Earlier steps have already announced ToolNone, so the count shows that the step change sent
    // an event of its own.
    const std::size_t changes = toolChanges->size();
    scene.events.bus->publish(mesh::workspaceStepChangedEvent{});
    EXPECT_FALSE(scene.handler->regionMode());
    EXPECT_FALSE(scene.handler->loopClosed());
    EXPECT_EQ(markerCount(), 0u);
    ASSERT_GT(toolChanges->size(), changes);
    EXPECT_EQ(toolChanges->back().toolId, core::ToolNone);
}

TEST_F(HoleRegionDrawingTest, HolesAreLaidOutOnlyInsideTheDrawnLoops)
{
    // Nothing drawn yet: the whole object.
    scene.handler->execute();
    EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_preview_whole");
    // takeCalls hands over the recorded layout calls and empties the record, so at(0) is the first
    // call since the previous take. If there was none, at() throws and the test fails.
    EXPECT_FALSE(scene.layout.takeCalls().at(0).hadAllowed);
    const std::size_t shown = scene.handler->previewActorCount();
    ASSERT_GT(shown, 0u);

    // An open loop cannot be used: refused, the old preview stays.
    place({test::domePoint(25.0, 0.0), test::domePoint(25.0, 90.0)});
    scene.handler->execute();
    EXPECT_FALSE(previews->back().ok);
    EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_close_region");
    EXPECT_EQ(scene.handler->previewActorCount(), shown);
    const auto finished = scene.events.record<HsdHoleApplyFinishedEvent>();
    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ(finished->back().statusKey, "hsd_hole_status_close_region");
    // A refused apply must not leave the gate busy, as that would block the work that comes after
    // it.
    EXPECT_FALSE(scene.gate.busy());

    // These two join the markers at 0 and 90 degrees to make a loop of four corners, which can
    // then be closed.
    place({test::domePoint(25.0, 180.0), test::domePoint(25.0, 270.0)});
    click(towardsFirst(0.3));
    ASSERT_TRUE(scene.handler->loopClosed());
    scene.handler->execute();
    EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_preview_ready");
    const test::HoleLayoutCall call = scene.layout.takeCalls().at(0);
    ASSERT_TRUE(call.hadAllowed);
    ASSERT_EQ(call.perRegion.size(), 1u);
    EXPECT_EQ(call.perRegion[0], call.allowed);

    // On the noisy, holed dome the loop through four points 25 degrees from the pole takes the
    // cap inside it: the curve sags to about 22 degrees between the points, and the cells it
    // crosses belong to neither side.
    vtkPolyData* dome = scene.working()->polyData;
    int insideMissing = 0;
    int outsideTaken = 0;
    for (vtkIdType id = 0; id < dome->GetNumberOfCells(); ++id) {
        double centroid[3] = {0.0, 0.0, 0.0};
        vtkCell* cell = dome->GetCell(id);
        for (vtkIdType k = 0; k < cell->GetNumberOfPoints(); ++k) {
            const double* p = dome->GetPoint(cell->GetPointId(k));
            for (int a = 0; a < 3; ++a) {
                centroid[a] += p[a] / cell->GetNumberOfPoints();
            }
        }
        const double polar = test::polarAngleDeg(centroid);
        // Cells between 18 and 30 degrees are not judged. That band leaves room for the sagging
        // curve, the noise and the cells the curve crosses, so both counts can be required to be
        // exactly zero.
        insideMissing += polar < 18.0 && call.allowed.count(id) == 0;
        outsideTaken += polar > 30.0 && call.allowed.count(id) > 0;
    }
    EXPECT_EQ(insideMissing, 0);
    EXPECT_EQ(outsideTaken, 0);
    EXPECT_GT(call.allowed.size(), 50u);
    // The preview shows one actor for each hole it reports.
    EXPECT_EQ(scene.handler->previewActorCount(), static_cast<std::size_t>(previews->back().holeCount));

    // A finished second region is laid out separately, in list order, the loop being drawn last.
    finish();
    EXPECT_EQ(scene.layout.takeCalls().size(), 1u) << "finishing lays the shown preview out again";
    // A loop 12 degrees from the pole is drawn but not finished, so the next preview has one
    // stored region and one live loop to combine.
    drawClosedLoop(12.0, 4, 45.0);
    scene.handler->execute();
    const test::HoleLayoutCall two = scene.layout.takeCalls().at(0);
    ASSERT_EQ(two.perRegion.size(), 2u);
    // The stored outline must select the same cells as the live loop did before it was finished.
    EXPECT_EQ(two.perRegion[0], call.allowed);
    EXPECT_LT(two.perRegion[1].size(), two.perRegion[0].size());
}

TEST_F(HoleRegionDrawingTest, APreviewWhileEditingUsesTheEditedLoop)
{
    drawClosedLoop(20.0);
    finish();
    scene.handler->execute();
    const std::size_t storedCells = scene.layout.takeCalls().at(0).allowed.size();

    scene.events.bus->publish(HsdHoleRegionEditRequestedEvent{0});
    const std::array<double, 2> from = scene.display({centres()[0][0], centres()[0][1], centres()[0][2]});
    scene.events.bus->publish(viewport::HsdHoleRegionGrabProbeEvent{{from[0], from[1], scene.renderer.Get()}});
    // Pulling one corner from 20 out to 40 degrees enlarges the loop, so a preview made from the
    // stored outline would not show more cells than before.
    const std::array<double, 2> to = scene.display(test::domePoint(40.0, 0.0));
    scene.events.bus->publish(viewport::HsdHoleRegionMarkerDragEvent{{scene.handler->grabbedMarker(), to[0], to[1]}});
    scene.handler->execute();
    const test::HoleLayoutCall call = scene.layout.takeCalls().at(0);
    ASSERT_EQ(call.perRegion.size(), 1u) << "the stored outline of the region being edited is left out";
    EXPECT_GT(call.allowed.size(), storedCells);

    // A finish while a preview is shown lays out again.
    finish();
    EXPECT_EQ(scene.layout.takeCalls().size(), 1u);
    EXPECT_EQ(scene.handler->regions().size(), 1u);
}

TEST_F(HoleRegionDrawingTest, ALoopEnclosingNoCellRemovesThePreview)
{
    scene.handler->execute();
    ASSERT_GT(scene.handler->previewActorCount(), 0u);
    drawClosedLoop(25.0);
    // The surface the layout reads has no cell, so none lies inside the loop.
    scene.handler->setLayoutFunctions([](vtkPolyData*) { return vtkSmartPointer<vtkPolyData>::New(); },
                                      scene.layout.function());
    // Throws away the call recorded by the first preview, so that the record must stay empty if
    // the layout is skipped.
    scene.layout.takeCalls();
    scene.handler->execute();
    EXPECT_FALSE(previews->back().ok);
    EXPECT_EQ(previews->back().statusKey, "hsd_hole_status_region_empty");
    // Unlike an open loop, which leaves the old preview standing, a closed loop without cells
    // takes it away, since the preview no longer matches what was drawn.
    EXPECT_EQ(scene.handler->previewActorCount(), 0u);
    EXPECT_TRUE(scene.layout.takeCalls().empty());
}

TEST_F(HoleRegionDrawingTest, ASuccessfulCutDiscardsTheRegionsAndThePreview)
{
    drawClosedLoop(25.0, 4);
    finish();
    scene.handler->execute();
    ASSERT_TRUE(previews->back().ok);
    ASSERT_GT(previews->back().holeCount, 0);
    const std::vector<double> before = commandtest::coordinates(scene.working()->polyData);
    const auto finished = scene.events.record<HsdHoleApplyFinishedEvent>();

    scene.events.bus->publish(HsdHoleApplyRequestedEvent{});
    // The cut is only requested by the event above; its result and its layout call are read after
    // it has been brought to an end here.
    scene.finishCut();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().ok);
    // Nothing was taken since the preview, so the record holds the preview's call first and the
    // cut's call second. Both must allow the same cells, or the cut would differ from what was
    // shown.
    const std::vector<test::HoleLayoutCall> calls = scene.layout.takeCalls();
    ASSERT_EQ(calls.size(), 2u) << "the cut lays out again on its own copy";
    EXPECT_EQ(calls[1].allowed, calls[0].allowed);
    EXPECT_TRUE(scene.handler->regions().empty());
    EXPECT_EQ(lists->back().count, 0);
    EXPECT_EQ(scene.handler->previewActorCount(), 0u);
    EXPECT_TRUE(scene.handler->regionMode()) << "the user may draw the next region at once";

    ASSERT_TRUE(scene.history.undo());
    // Exact equality is meant: undo must bring back the mesh as it was, not a close copy.
    EXPECT_EQ(commandtest::coordinates(scene.working()->polyData), before);
}
