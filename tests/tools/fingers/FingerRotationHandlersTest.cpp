/*
 * Drives the selection and rotation handlers as a user would, with lassos, joint clicks, ring
 * drags and typed angles. A confirmed lasso fills a segment with point ids, a region event and
 * activate() hand that segment to the rotation handler, and an edit then moves its points in the
 * workspace's mesh. Results are read from the mesh, the undo stack and the recorded status events.
 * Undone and refused steps are compared bit for bit with a deep copy taken beforehand, since
 * turning back by the opposite angle could leave rounding errors.
 */
#include "FingerRotationFixture.h"
#include "HandTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/MeshEditEvents.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "tools/fingers/FingerRotationHandler.h"
#include "tools/fingers/FingerRotationSelectionHandler.h"
#include "viewport/NeighbourInputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <cstring>

using namespace fendral;
using namespace fendral::tools::fingers;
using namespace fendral::geometry::fingers;
using core::Vec3;
using fingertest::FingerRotationFixture;

namespace {

constexpr double kQuarter = M_PI / 2.0;

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* poly)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The copy must be deep: the handlers change the mesh's arrays, and a shared array would
    // change along with them and make a later comparison meaningless.
    copy->DeepCopy(poly);
    return copy;
}

bool sameBits(vtkDataArray* a, vtkDataArray* b)
{
    // A missing array counts as different, even from another missing one, so a mesh that lost its
    // normals cannot pass.
    if (!a || !b || a->GetDataType() != b->GetDataType() || a->GetNumberOfValues() != b->GetNumberOfValues()) {
        return false;
    }
    // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 differ here. That is what
    // an exact undo calls for.
    return std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0),
                       static_cast<std::size_t>(a->GetNumberOfValues() * a->GetDataTypeSize())) == 0;
}

Vec3 pointOf(vtkPolyData* poly, vtkIdType id)
{
    // The coordinates are copied out at once, as VTK may reuse the memory behind this pointer on
    // the next GetPoint call.
    const double* p = poly->GetPoint(id);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(FingerRotationSelectionTest, StrategySegmentsRegionsAndExclusiveLassos)
{
    FingerRotationFixture f(false);
    ASSERT_EQ(f.added->size(), 6u);
    const char* keys[6] = {"finger_rotation_seg_wrist",  "finger_rotation_seg_thumb", "finger_rotation_seg_index",
                           "finger_rotation_seg_middle", "finger_rotation_seg_ring",  "finger_rotation_seg_pinky"};
    for (int i = 0; i < 6; ++i) {
        const auto& e = (*f.added)[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.selectionId, i + 1);
        EXPECT_EQ(e.name, core::Lang::s(keys[i]).toStdString());
        const auto& c = FingerRotationSelectionHandler::kPalette[static_cast<std::size_t>(i)];
        EXPECT_EQ((std::array<int, 3>{e.red, e.green, e.blue}), (std::array<int, 3>{c[0], c[1], c[2]}));
    }
    // The fixture has already started the step. Activating it again must not announce the six
    // segments a second time.
    f.selection->setStepActive(true);
    EXPECT_EQ(f.added->size(), 6u);
    f.events.bus->publish(FingerRotationAddRegionRequestedEvent{});
    ASSERT_EQ(f.added->size(), 7u);
    EXPECT_EQ(f.added->back().selectionId, 7);
    EXPECT_EQ(f.added->back().name,
              core::Lang::s("finger_rotation_custom_region_fmt").replace("%1", "1").toStdString());
    EXPECT_EQ(f.added->back().red, 45);

    // The thumb, then the wrist over the thumb: the wrist takes points from nobody.
    f.lassoRectangle(2, -0.5, 8.5, 40.5, 81);
    const std::size_t thumb = f.segment(2).pointIds.size();
    EXPECT_EQ(thumb, f.hand.fingerPoints[0].size());
    // This rectangle covers the whole thumb, x from -0.5 to 8.5 and y from 40.5 to 81, so an
    // unchanged count shows that the wrist took nothing from it.
    f.lassoRectangle(1, -0.5, 30, -0.5, 90);
    EXPECT_EQ(f.segment(2).pointIds.size(), thumb);
    // The index over part of the thumb's region takes those points from the thumb.
    f.lassoRectangle(3, 4.5, 26.5, 40.5, 101);
    EXPECT_LT(f.segment(2).pointIds.size(), thumb);
    EXPECT_EQ(f.selection->rotationPointIds(3), f.segment(3).pointIds);

    // Leaving the step gives the painted points their saved colours back; entering repaints.
    auto* colours = vtkUnsignedCharArray::SafeDownCast(f.mesh()->GetPointData()->GetScalars());
    ASSERT_NE(colours, nullptr);
    const vtkIdType indexPoint = f.segment(3).pointIds.front();
    const auto colourOf = [&](vtkIdType id) {
        const unsigned char* c = colours->GetPointer(3 * id);
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    EXPECT_EQ(colourOf(indexPoint), (std::array<int, 3>{249, 115, 22}));
    f.selection->setStepActive(false);
    double base[3];
    // The colour given back is the actor's own: its components run from 0 to 1 and are rounded to
    // bytes for the comparison.
    f.workspace.working()->actor->GetProperty()->GetColor(base);
    EXPECT_EQ(colourOf(indexPoint), (std::array<int, 3>{static_cast<int>(std::lround(base[0] * 255)),
                                                        static_cast<int>(std::lround(base[1] * 255)),
                                                        static_cast<int>(std::lround(base[2] * 255))}));
    f.selection->setStepActive(true);
    EXPECT_EQ(colourOf(indexPoint), (std::array<int, 3>{249, 115, 22}));
}

TEST(FingerRotationSelectionTest, FootChainAndJointClicks)
{
    FingerRotationFixture f(false, "AFO");
    // Shank 1, ankle 2, heel 3, toes 4: give each one finger of the lattice.
    f.lassoRectangle(1, -0.5, 8.5, 40.5, 81);
    f.lassoRectangle(2, 17.5, 26.5, 40.5, 101);
    f.lassoRectangle(3, 35.5, 44.5, 40.5, 101);
    f.lassoRectangle(4, 53.5, 62.5, 40.5, 101);
    // The shank has points from its lasso and still turns nothing. The ankle turns itself with
    // heel and toes, while the toes turn alone.
    EXPECT_TRUE(f.selection->rotationPointIds(1).empty());
    EXPECT_EQ(f.selection->rotationPointIds(2).size(),
              f.segment(2).pointIds.size() + f.segment(3).pointIds.size() + f.segment(4).pointIds.size());
    EXPECT_EQ(f.selection->rotationPointIds(4), f.segment(4).pointIds);
    EXPECT_EQ(f.selection->distalSegmentIds(2), (std::vector<std::int32_t>{3, 4}));

    // A click on the mesh 12 mm from the toes (beyond max(1, 4 % of the diagonal)) adds nothing.
    f.selection->toggleAddJointMode(true, 4);
    // 4 % of hypot(80, 100) = 128.06 is about 5.1 mm, so the click 12 mm away is refused and the
    // one in the middle of the toes is taken.
    const double diagonal = std::hypot(80.0, 100.0);
    ASSERT_LT(0.04 * diagonal, 12.0);
    const auto far = f.display({74, 70, 0});
    f.selection->addJointPoint(far[0], far[1]);
    EXPECT_TRUE(f.selection->jointPoints().empty());
    EXPECT_EQ(f.selection->jointMarkers().size(), 0u);
    const auto near = f.display({58, 70, 0});
    f.selection->addJointPoint(near[0], near[1]);
    EXPECT_EQ(f.selection->jointPoints().size(), 1u);
    EXPECT_EQ(f.selection->jointMarkers().size(), 1u);
    // Leaving the mode is what turns the joint into a segment: one joint adds one child of segment
    // 4, so four segments become five.
    f.selection->toggleAddJointMode(false, 4);
    ASSERT_EQ(f.selection->segments().size(), 5u);
    EXPECT_EQ(f.selection->segments().back().parentId, 4);
    EXPECT_EQ(f.selection->segments().back().name, f.segment(4).name + ".1");
}

// The parameter is the fixture's scanLike flag, so each test here runs on the plain generated hand
// and on the scan-like one.
class FingerRotationOnHands : public ::testing::TestWithParam<bool> { };

TEST_P(FingerRotationOnHands, TypedAngleTurnsTheIndexAboutYAndUndoRestoresBitForBit)
{
    FingerRotationFixture f(GetParam());
    f.lassoIndex();
    const std::vector<vtkIdType> index = f.segment(3).pointIds;
    ASSERT_FALSE(index.empty());
    f.events.bus->publish(FingerRotationRegionSelectedEvent{3});
    f.rotation->activate();
    ASSERT_TRUE(f.rotation->gizmo().visible());
    const auto startPoints = copyOf(f.mesh());
    vtkDataArray* startNormals = startPoints->GetPointData()->GetNormals();
    ASSERT_NE(startNormals, nullptr);
    // This is a copy, not a reference: the rest positions, weights and pivot from before the edit
    // are needed after the angle has changed the handler's own state.
    const SegmentRotationState state = f.rotation->states().at(3);

    const auto fields = f.rotation->angleFields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].label, "2");
    // Begin, set and end form one edit. With true at the end it is recorded as a single undo step;
    // with false it is dropped.
    f.rotation->beginAngleEdit(1);
    f.rotation->setAngle(1, 45.0);
    f.rotation->endAngleEdit(1, true);
    EXPECT_EQ(f.history.undoStack().size(), 1u);

    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    int full = 0;
    for (std::size_t i = 0; i < state.pointIds.size(); ++i) {
        // Points with a weight below 1 turn only in part, so the plain rotation predicts just
        // those of full weight. The count checked after the loop keeps the test from passing with
        // every point skipped.
        if (state.weights[i] < 1.0) {
            continue;
        }
        Vec3 expected = state.restPositions[i];
        rotateAboutAxis({0, 1, 0}, c, s, state.pivot, expected);
        const Vec3 got = pointOf(f.mesh(), state.pointIds[i]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(got[k], expected[k], 1e-9);
        }
        ++full;
    }
    EXPECT_GT(full, 100);
    if (!GetParam()) {
        // On the flat hand the moved normals of the finger's middle are (0, 0, 1) turned too.
        vtkDataArray* normals = f.mesh()->GetPointData()->GetNormals();
        int checked = 0;
        for (vtkIdType id : index) {
            const Vec3 rest = pointOf(startPoints, id);
            // Only points well inside the finger are taken, 20 to 24 across and 70 to 90 along it.
            // Nearer the joint the surface bends, and a normal there need not follow the full
            // turn.
            if (rest[1] < 70 || rest[1] > 90 || rest[0] < 20 || rest[0] > 24) {
                continue;
            }
            double n[3];
            normals->GetTuple(id, n);
            // Turning (0, 0, 1) by 45 degrees about Y gives (sin, 0, cos), that is (0.7071, 0,
            // 0.7071).
            EXPECT_NEAR(n[0], s, 1e-6);
            EXPECT_NEAR(n[1], 0.0, 1e-6);
            EXPECT_NEAR(n[2], c, 1e-6);
            ++checked;
        }
        EXPECT_GT(checked, 50);
    }
    // Entry 0 of this list is the thumb, so entry 2 is the finger after the index. Its points must
    // be exactly where they were, with no tolerance.
    for (vtkIdType id : f.hand.fingerPoints[2]) {
        const Vec3 now = pointOf(f.mesh(), id);
        const Vec3 then = pointOf(startPoints, id);
        EXPECT_EQ(now, then);
    }
    ASSERT_TRUE(f.history.undo());
    EXPECT_TRUE(sameBits(f.mesh()->GetPoints()->GetData(), startPoints->GetPoints()->GetData()));
    EXPECT_TRUE(sameBits(f.mesh()->GetPointData()->GetNormals(), startNormals));
}

INSTANTIATE_TEST_SUITE_P(GeneratedAndScanLike, FingerRotationOnHands, ::testing::Values(false, true));

// Presses on the Z ring (face-on from above) and moves the cursor around the pivot.
TEST(FingerRotationDragTest, QuarterTurnAtAnyZoomSnapsAndRecordsOneStep)
{
    for (double zoom : {0.6, 1.0, 2.5}) {
        SCOPED_TRACE(zoom);
        FingerRotationFixture f(false);
        f.lookFromAbove(zoom);
        f.lassoIndex();
        f.events.bus->publish(FingerRotationRegionSelectedEvent{3});
        f.rotation->activate();
        const SegmentRotationState& state = f.rotation->states().at(3);
        const Vec3 pivot = state.pivot;
        const double r = f.rotation->gizmoRadius();
        // Works from the pivot and radius in world units, so the same angles can be used at each
        // zoom and only the resulting pixels differ.
        const auto at = [&](double degrees) {
            const double t = degrees * M_PI / 180.0;
            // The Z ring starts along +Y and turns towards -X.
            return f.display(pivot + r * Vec3{-std::sin(t), std::cos(t), 0.0});
        };
        // Grabbed away from where the edge-on X and Y rings cross it.
        const auto press = at(45);
        f.rotation->beginDrag(press[0], press[1]);
        ASSERT_TRUE(f.rotation->dragging());
        ASSERT_EQ(f.rotation->activeAxis(), 2);
        // The press was at 45, so these positions mean turns of 20, 45, 70 and 90 degrees. Each
        // update gives the turn since the press, and the four of them must end up as one undo
        // step.
        for (double a : {65.0, 90.0, 115.0, 135.0}) {
            const auto p = at(a);
            f.rotation->updateDrag(p[0], p[1]);
        }
        EXPECT_NEAR(f.rotation->states().at(3).angles[2], kQuarter, 1e-6);
        f.rotation->finishDrag();
        EXPECT_EQ(f.history.undoStack().size(), 1u);
        EXPECT_NEAR(f.rotation->states().at(3).gizmoAngles[2], kQuarter, 1e-6);
    }
    FingerRotationFixture f(false);
    f.lassoIndex();
    f.events.bus->publish(FingerRotationRegionSelectedEvent{3});
    f.rotation->activate();
    const Vec3 pivot = f.rotation->states().at(3).pivot;
    const double r = f.rotation->gizmoRadius();
    const double t0 = 45.0 * M_PI / 180.0;
    const auto press = f.display(pivot + r * Vec3{-std::sin(t0), std::cos(t0), 0.0});
    f.rotation->beginDrag(press[0], press[1]);
    ASSERT_EQ(f.rotation->activeAxis(), 2);
    // The cursor has moved 29.5 degrees, yet the angle must be 30 to within 1e-9, so it has
    // snapped instead of following the cursor.
    const double t = (45.0 + 29.5) * M_PI / 180.0;
    const auto p = f.display(pivot + r * Vec3{-std::sin(t), std::cos(t), 0.0});
    f.rotation->updateDrag(p[0], p[1]);
    EXPECT_NEAR(f.rotation->states().at(3).gizmoAngles[2] * 180.0 / M_PI, 30.0, 1e-9);

    // The X ring is seen exactly edge-on in a parallel view from above: it is under the
    // cursor, yet a press on it starts no drag.
    f.rotation->finishDrag();
    f.renderer->GetActiveCamera()->ParallelProjectionOn();
    f.renderer->ResetCameraClippingRange();
    // Pivot and radius are read again because the drag has ended and the projection has changed
    // since they were last taken.
    const Vec3 pivotNow = f.rotation->states().at(3).pivot;
    const double radius = f.rotation->gizmoRadius();
    // Since 0.5 and 0.866 are the cosine and sine of 60 degrees, this point lies on the X ring.
    // Seen from above it falls at half the radius along Y, well inside the Z ring.
    const auto xRing = f.display(pivotNow + Vec3{0, 0.5 * radius, 0.866 * radius});
    auto* gizmo = const_cast<FingerRotationGizmo*>(&f.rotation->gizmo());
    // The pick confirms that the ring really is under the cursor. Without it, the refused drag
    // below could just mean that the press had missed.
    ASSERT_EQ(gizmo->pickPart(static_cast<int>(xRing[0]), static_cast<int>(xRing[1]), f.renderer), 0);
    f.rotation->beginDrag(xRing[0], xRing[1]);
    EXPECT_FALSE(f.rotation->dragging());
    EXPECT_EQ(f.rotation->activeAxis(), -1);
}

TEST(FingerRotationDragTest, EscapeRecordsNothingAndResetUndoesDragsAndApplyInOneStep)
{
    FingerRotationFixture f(false);
    f.lassoIndex();
    f.events.bus->publish(FingerRotationRegionSelectedEvent{3});
    f.rotation->activate();
    const auto start = copyOf(f.mesh());

    f.rotation->beginAngleEdit(0);
    f.rotation->setAngle(0, 20.0);
    // Back at 0 the points must have their exact starting bits, which holds if each angle is
    // applied to the rest positions and not to the previous result.
    f.rotation->setAngle(0, 0.0);
    f.rotation->endAngleEdit(0, false);
    EXPECT_TRUE(f.history.undoStack().empty());
    EXPECT_TRUE(sameBits(f.mesh()->GetPoints()->GetData(), start->GetPoints()->GetData()));

    for (double degrees : {30.0, 60.0}) {
        f.rotation->beginAngleEdit(1);
        f.rotation->setAngle(1, degrees);
        f.rotation->endAngleEdit(1, true);
    }
    // Applying keeps the turned mesh and sets the ring angles to zero, but records no step of its
    // own: two edits and the reset make the three steps counted below.
    EXPECT_TRUE(f.rotation->applyRotation());
    EXPECT_EQ(f.rotation->states().at(3).gizmoAngles, (Vec3{0, 0, 0}));
    const auto rotated = copyOf(f.mesh());
    f.events.bus->publish(FingerRotationResetRequestedEvent{});
    EXPECT_EQ(f.history.undoStack().size(), 3u);
    EXPECT_TRUE(sameBits(f.mesh()->GetPoints()->GetData(), start->GetPoints()->GetData()));
    ASSERT_TRUE(f.history.undo());
    EXPECT_TRUE(sameBits(f.mesh()->GetPoints()->GetData(), rotated->GetPoints()->GetData()));
    // With nothing rotated since the reset, another reset records nothing.
    f.events.bus->publish(FingerRotationResetRequestedEvent{});
    // The undo left two steps, so the first reset may bring them back to three; a second one that
    // still recorded would make four.
    f.events.bus->publish(FingerRotationResetRequestedEvent{});
    EXPECT_LE(f.history.undoStack().size(), 3u);
}

TEST(FingerRotationFaultsTest, BusyHistoryRefusesThePressAndARefusedStepLeavesTheMesh)
{
    FingerRotationFixture f(false);
    f.lassoIndex();
    f.events.bus->publish(FingerRotationRegionSelectedEvent{3});
    f.rotation->activate();
    const auto start = copyOf(f.mesh());
    const Vec3 pivot = f.rotation->states().at(3).pivot;
    const double r = f.rotation->gizmoRadius();
    // Both points lie on the Z ring, since (h, h) has length r. They stand at 45 and 135 degrees,
    // a quarter turn apart.
    const double h = r / std::sqrt(2.0);
    const auto press = f.display(pivot + Vec3{-h, h, 0});
    const auto quarter = f.display(pivot + Vec3{-h, -h, 0});
    {
        // The hold lasts to the end of this block. While it exists the press is refused with a
        // status text, and once it is released the next press can start a drag.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.history);
        f.rotation->beginDrag(press[0], press[1]);
        EXPECT_FALSE(f.rotation->dragging());
        ASSERT_FALSE(f.statuses->empty());
        EXPECT_EQ(f.statuses->back().text, core::Lang::s("finger_rotation_history_busy").toStdString());
    }
    // The history becomes busy during the drag: the refused step is taken back off the mesh.
    f.rotation->beginDrag(press[0], press[1]);
    ASSERT_TRUE(f.rotation->dragging());
    f.rotation->updateDrag(quarter[0], quarter[1]);
    // Shows that the drag really moved the mesh. Without this, finding the starting bits again
    // after the refusal would prove nothing.
    EXPECT_FALSE(sameBits(f.mesh()->GetPoints()->GetData(), start->GetPoints()->GetData()));
    // Taken in mid-drag and kept to the end of the test, so finishDrag() finds the history busy
    // when it tries to record the step.
    auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.history);
    f.rotation->finishDrag();
    EXPECT_TRUE(f.history.undoStack().empty());
    EXPECT_TRUE(sameBits(f.mesh()->GetPoints()->GetData(), start->GetPoints()->GetData()));
    EXPECT_EQ(f.rotation->states().at(3).angles, (Vec3{0, 0, 0}));
}

TEST(FingerRotationFaultsTest, PointCountChangeDropsSegmentsAndRecordsAndRefusesTheOlderUndo)
{
    FingerRotationFixture f(false);
    f.lassoIndex();
    f.events.bus->publish(FingerRotationRegionSelectedEvent{3});
    f.rotation->activate();
    f.rotation->beginAngleEdit(1);
    f.rotation->setAngle(1, 30.0);
    f.rotation->endAngleEdit(1, true);
    ASSERT_EQ(f.history.undoStack().size(), 1u);

    // A crop: the working mesh loses its stray points and gains another point count.
    auto cropped = copyOf(f.mesh());
    auto fewer = vtkSmartPointer<vtkPoints>::New();
    fewer->DeepCopy(cropped->GetPoints());
    // One added point is enough to change the count. The stored point ids and the recorded step
    // belong to the old count, so none of them may be used on this mesh.
    fewer->InsertNextPoint(500, 500, 0);
    cropped->SetPoints(fewer);
    f.workspace.working()->setPolyData(cropped);
    f.events.bus->publish(tools::DefaultMeshSurfaceReplacedEvent{});
    EXPECT_TRUE(f.segment(3).pointIds.empty());
    EXPECT_TRUE(f.rotation->states().empty());
    ASSERT_GE(f.statuses->size(), 2u);

    const auto afterCrop = copyOf(f.mesh());
    // The result is not checked, only the effect: the mesh keeps its size and its bits, and the
    // last status gives the reason.
    f.history.undo();
    EXPECT_EQ(f.mesh()->GetNumberOfPoints(), afterCrop->GetNumberOfPoints());
    EXPECT_TRUE(sameBits(f.mesh()->GetPoints()->GetData(), afterCrop->GetPoints()->GetData()));
    EXPECT_EQ(f.statuses->back().text, core::Lang::s("finger_rotation_undo_surface_changed").toStdString());
}

TEST(FingerRotationOverlaysTest, HandlesAreGrabbedWithinTwelvePixelsAndClearingTwiceIsHarmless)
{
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    FingerRotationLassoEditOverlay overlay;
    overlay.begin(renderer, {{100, 100}, {124, 100}, {112, 150}});
    // The cursor is exactly 12 pixels from handles 0 and 1, so the limit itself still counts as a
    // hit. At 12.5 pixels, two lines down, nothing is found.
    EXPECT_EQ(overlay.handleAt(112, 100, 12.0), 1) << "equal distances: the later handle";
    EXPECT_EQ(overlay.handleAt(100, 112, 12.0), 0);
    EXPECT_EQ(overlay.handleAt(100, 112.5, 12.0), -1);
    // With three handles, -1 and 3 are just outside the valid range on either side. Since
    // handleAt() returns -1 for a miss, passing its result straight on must change nothing.
    overlay.moveHandle(-1, 0, 0);
    overlay.moveHandle(3, 0, 0);
    EXPECT_EQ(overlay.vertices()[0], (DisplayPoint{100, 100}));
    overlay.clear(renderer);
    overlay.clear(renderer);
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), 0);
    FingerRotationJointMarkers markers;
    // A marker of radius 0 is not added, so the size stays at 0.
    markers.addMarker(renderer, {0, 0, 0}, 0.0);
    EXPECT_EQ(markers.size(), 0u);
}

TEST(FingerRotationSelectionTest, DeletingAPieceMakesTheParentWholeAndDeletingAFingerKeepsItsRow)
{
    FingerRotationFixture f(false);
    f.lassoIndex();
    const std::size_t whole = f.segment(3).pointIds.size();
    f.selection->toggleAddJointMode(true, 3);
    // Two joints on the index add two pieces with the ids 7 and 8, which takes the six rows to
    // eight and marks the index as split.
    for (double y : {60.0, 80.0}) {
        const auto at = f.display({22, y, 0});
        f.selection->addJointPoint(at[0], at[1]);
    }
    f.selection->toggleAddJointMode(false, 3);
    ASSERT_EQ(f.selection->segments().size(), 8u);
    EXPECT_TRUE(f.segment(3).split);
    EXPECT_LT(f.segment(8).pointIds.size(), f.segment(7).pointIds.size());
    // Removing one piece removes its sibling as well: eight rows go back to six, and the index has
    // all its points again. Removing a main segment, as done next, only empties it and keeps the
    // row.
    f.events.bus->publish(FingerRotationSelectionRemoveRequestedEvent{8});
    EXPECT_EQ(f.selection->segments().size(), 6u);
    EXPECT_FALSE(f.segment(3).split);
    EXPECT_EQ(f.segment(3).pointIds.size(), whole);
    f.events.bus->publish(FingerRotationSelectionRemoveRequestedEvent{3});
    EXPECT_EQ(f.selection->segments().size(), 6u);
    EXPECT_TRUE(f.segment(3).pointIds.empty());
}

TEST(FingerRotationSelectionTest, JointsOnAFingerWithoutPointsAreRefusedWithTheReasonAndTheModeStaysOff)
{
    FingerRotationFixture f(true);
    auto modes = f.events.record<viewport::FingerRotationAddJointModeChangedEvent>();
    // This recorder starts after the fixture has been set up, so a status found in it can only
    // come from the calls below.
    auto statuses = f.events.record<FingerRotationStatusEvent>();
    // "+" on the index before its lasso: every click would have been ignored without a word.
    f.selection->toggleAddJointMode(true, 3);
    // A segment id of -1 means that no segment is taking joints.
    EXPECT_EQ(f.selection->addJointSegmentId(), -1);
    ASSERT_FALSE(modes->empty());
    EXPECT_FALSE(modes->back().enabled) << "the page's + goes back off";
    ASSERT_FALSE(statuses->empty());
    EXPECT_EQ(statuses->back().text, core::Lang::s("finger_rotation_joint_needs_lasso").toStdString());
    const auto at = f.display({22, 70, 0});
    f.selection->addJointPoint(at[0], at[1]);
    EXPECT_TRUE(f.selection->jointPoints().empty());

    // Once lassoed, the same + takes joints.
    f.lassoIndex();
    f.selection->toggleAddJointMode(true, 3);
    EXPECT_EQ(f.selection->addJointSegmentId(), 3);
    EXPECT_TRUE(modes->back().enabled);
    // The same pixel as in the ignored click, and the camera has not moved, so only the lasso made
    // in between can explain why the joint is now accepted.
    f.selection->addJointPoint(at[0], at[1]);
    EXPECT_EQ(f.selection->jointPoints().size(), 1u);
}

TEST(FingerRotationSelectionTest, ALassoWithoutAPickedRowOrAroundNoPointIsRefusedWithTheReason)
{
    FingerRotationFixture f(true);
    // Unlike lassoRectangle(), this neither picks a row first nor confirms afterwards, so the test
    // can look at the state between those steps.
    const auto drawLasso = [&f](double x0, double x1, double y0, double y1) {
        const auto a = f.display({x0, y0, 0}), b = f.display({x1, y0, 0}), c = f.display({x1, y1, 0}),
                   d = f.display({x0, y1, 0});
        f.selection->startLasso(a[0], a[1]);
        for (const auto& p : {b, c, d})
            f.selection->extendLasso(p[0], p[1]);
        f.selection->finishLasso();
    };
    // Round the index with no row picked: no lasso to edit, and the page hears why.
    drawLasso(17.5, 26.5, 40.5, 101);
    EXPECT_FALSE(f.selection->lassoEditMode());
    ASSERT_FALSE(f.statuses->empty());
    EXPECT_EQ(f.statuses->back().text, core::Lang::s("finger_rotation_lasso_needs_row").toStdString());

    // The index picked, a lasso beside the hand: confirmed, it takes nothing and says so.
    f.selection->selectRegion(3);
    drawLasso(90.0, 110.0, 40.5, 101);
    // With a row picked, a lasso around nothing still reaches edit mode. Only confirming it finds
    // that no point lies inside, as the hand ends near x = 80 and this lasso starts at 90.
    ASSERT_TRUE(f.selection->lassoEditMode());
    f.selection->confirmLasso();
    EXPECT_TRUE(f.segment(3).pointIds.empty());
    EXPECT_EQ(f.statuses->back().text, core::Lang::s("finger_rotation_lasso_empty").toStdString());
}
