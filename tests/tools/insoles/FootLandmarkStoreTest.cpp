/*
 * Exercises the landmark store on a synthetic foot slab: landmarks snap to the working surface,
 * travel with it when it is turned, are found again after a remesh, and are dropped or given back
 * around a crop. Most tests place landmarks, install another surface through the shared bus and
 * then ask the store what became of them. The commands that align or replace the surface run
 * against the same workspace, so the effect of execute, undo and redo on points, pose and body
 * preview is checked as well. The store has to be subscribed before a surface is replaced.
 */
#include "tools/insoles/FootLandmarkStore.h"

#include "mesh/BodyPreview.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/FootTestMeshes.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/insoles/AfoAlignCommand.h"
#include "tools/insoles/FootPoseCommand.h"
#include "tools/insoles/MeshReplacementCommands.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using namespace fendral::geometry::insoles;
using core::Vec3;

namespace {

class FootLandmarkStoreTest : public ::testing::Test {
protected:
    // The initialisers depend on each other: the workspace takes the slab's mesh and the bus, the
    // store takes the workspace's module and the bus. They run in the order of the member
    // declarations, not in the order written here.
    FootLandmarkStoreTest()
        : foot(insoletest::footSlab())
        , workspace(foot.mesh, events.bus.get())
        , store(workspace.module, *events.bus)
        , changes(events.record<InsolesLandmarksChangedEvent>())
    {
        // Subscribed before a test body starts, so the surface replacements a test makes are
        // announced to a store that already listens.
        store.subscribeEvents();
    }

    // Installs the surface with the scene and the bus, the route a real edit takes. Setting the
    // poly data directly would bypass this route, as the case with the cell-less surface does on
    // purpose.
    void replaceSurface(vtkSmartPointer<vtkPolyData> surface)
    {
        tools::installWorkingSurface(*workspace.working(), surface, &workspace.scene, events.bus.get());
    }

    // Places the three required landmarks and one optional one, the toe tip. An ASSERT in here
    // ends only this helper; the calling test records the failure but goes on.
    void placeAll()
    {
        ASSERT_TRUE(store.placeLandmark(LandmarkHeel, foot.heel, -1));
        ASSERT_TRUE(store.placeLandmark(LandmarkFirstMetatarsal, foot.firstMetatarsal, -1));
        ASSERT_TRUE(store.placeLandmark(LandmarkFifthMetatarsal, foot.fifthMetatarsal, -1));
        // The toe tip on the top of the slab near its front.
        ASSERT_TRUE(store.placeLandmark(LandmarkLongestToe, {0.0, 240.0, 60.0}, -1));
    }

    // Declaration order matters: bus and slab come first because the later members are built from
    // them, and destruction in reverse takes the store down before the workspace and the bus it
    // refers to.
    commandtest::TestBus events;
    insoletest::FootSlab foot;
    commandtest::Workspace workspace;
    FootLandmarkStore store;
    std::shared_ptr<std::vector<InsolesLandmarksChangedEvent>> changes;
};

// The tolerance holds for each axis on its own, so with 1e-6 two points may be up to about 1.7e-6
// apart. EXPECT rather than ASSERT reports all three axes of one failure.
void expectNear(const Vec3& a, const Vec3& b, double tolerance)
{
    EXPECT_NEAR(a[0], b[0], tolerance);
    EXPECT_NEAR(a[1], b[1], tolerance);
    EXPECT_NEAR(a[2], b[2], tolerance);
}

} // namespace

TEST_F(FootLandmarkStoreTest, PlacingSnapsToTheSurfaceAndIgnoresBadRequests)
{
    // One id above the slots and one below them: both are refused, and a refused request must not
    // publish a change either.
    EXPECT_FALSE(store.placeLandmark(9, foot.heel, -1));
    EXPECT_FALSE(store.placeLandmark(-1, foot.heel, -1));
    EXPECT_TRUE(changes->empty());

    // A point 3 mm under the sole lands on it; the second placement replaces the first.
    ASSERT_TRUE(store.placeLandmark(LandmarkHeel, {0.0, 40.0, -3.0}, -1));
    ASSERT_TRUE(store.placeLandmark(LandmarkHeel, foot.heel + Vec3{0, 0, -3}, -1));
    expectNear(*store.landmarkPosition(LandmarkHeel), foot.heel, 1e-9);
    // Two placements went into the same slot, so the count of filled required slots is one, not
    // two.
    EXPECT_EQ(store.requiredLandmarkCount(), 1);
    // Optional slots do not count; no frame without all three required ones.
    ASSERT_TRUE(store.placeLandmark(LandmarkNavicular, {-20.0, 100.0, 30.0}, -1));
    ASSERT_TRUE(store.placeLandmark(LandmarkMedialMalleolus, {-20.0, 30.0, 50.0}, -1));
    EXPECT_EQ(store.requiredLandmarkCount(), 1);
    EXPECT_FALSE(store.footFrame());

    // A surface without cells takes nothing.
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    // Only the points are taken over; without cells there is no surface to snap to, although the
    // point array is full.
    pointsOnly->SetPoints(foot.mesh->GetPoints());
    workspace.working()->setPolyData(pointsOnly);
    // Counted after the surface was swapped, so that only an event from the refused placement
    // itself could change the number.
    const std::size_t before = changes->size();
    EXPECT_FALSE(store.placeLandmark(LandmarkFirstMetatarsal, foot.firstMetatarsal, -1));
    EXPECT_EQ(changes->size(), before);
}

// The side is a setting that outlives clear(), while landmarks and foot pose go back to their
// empty state.
TEST_F(FootLandmarkStoreTest, SideAndClear)
{
    placeAll();
    const std::size_t before = changes->size();
    // Right is the side the store starts with, so this call changes nothing and must stay silent.
    store.setFootSide(FootRight);
    EXPECT_EQ(changes->size(), before) << "same side, nothing published";
    store.setFootSide(FootLeft);
    store.setFootPose({true, 4.0});
    store.clear();
    EXPECT_EQ(store.footSide(), FootLeft);
    EXPECT_FALSE(store.footPose().aligned);
    EXPECT_EQ(store.requiredLandmarkCount(), 0);
    // Three events for three effective calls: the side, the pose and the clear. Clearing counts
    // once, although it takes off four landmarks and resets the pose together.
    EXPECT_EQ(changes->size(), before + 3);
}

// Covers the two ways a landmark survives a new surface. With unchanged topology it stays on its
// cell and moves with it; with other counts the old cell id means nothing and the position is
// snapped again.
TEST_F(FootLandmarkStoreTest, LandmarksFollowARotationAndReSnapAfterARemesh)
{
    placeAll();
    const std::int64_t heelCell = store.slot(LandmarkHeel).cellId;
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->RotateWXYZ(37.0, 0.3, 1.0, -0.2);
    // vtkTransform premultiplies by default, so the step added last acts first: a point is shifted
    // by (12, -40, 7) and then turned by 37 degrees.
    turn->Translate(12.0, -40.0, 7.0);
    replaceSurface(insoletest::transformed(foot.mesh, turn));
    EXPECT_EQ(store.slot(LandmarkHeel).cellId, heelCell) << "same topology: no re-snap";
    expectNear(*store.landmarkPosition(LandmarkHeel), insoletest::apply(turn, foot.heel), 1e-9);
    expectNear(*store.landmarkPosition(LandmarkFirstMetatarsal), insoletest::apply(turn, foot.firstMetatarsal), 1e-9);

    // A remesh (every triangle split in four): other counts, the same surface.
    const Vec3 heelBefore = *store.landmarkPosition(LandmarkHeel);
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputData(workspace.working()->polyData);
    subdivide->SetNumberOfSubdivisions(1);
    subdivide->Update();
    auto finer = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the surface from the filter, so the working mesh does not share data
    // with a pipeline output.
    finer->DeepCopy(subdivide->GetOutput());
    replaceSurface(finer);
    // The slot numbers of the four landmarks that placeAll() puts down. All of them must be found
    // again, the optional toe tip included.
    for (int i : {0, 1, 2, 6}) {
        EXPECT_TRUE(store.hasLandmark(i)) << i;
    }
    // Looser than the 1e-9 above: here the point was projected anew onto other triangles instead
    // of being carried along by its own cell.
    expectNear(*store.landmarkPosition(LandmarkHeel), heelBefore, 1e-6);
    EXPECT_TRUE(store.takeDroppedLandmarks().empty());
}

namespace {

// The working surface without its cells whose centre lies at y = 200 or beyond.
vtkSmartPointer<vtkPolyData> withoutTheToes(vtkPolyData* full)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < full->GetNumberOfCells(); ++c) {
        double centre[3] = {0, 0, 0};
        // GetCell hands back an object that the data set reuses, so its point ids are used before
        // the next call overwrites them.
        vtkCell* cell = full->GetCell(c);
        for (vtkIdType k = 0; k < cell->GetNumberOfPoints(); ++k) {
            const double* p = full->GetPoint(cell->GetPointId(k));
            // Only the y part of the centre is summed, since the cut looks at nothing else.
            // Corners at y = 195, 198 and 204 give 65 + 66 + 68 = 199, so that triangle stays
            // although one corner lies beyond the cut.
            centre[1] += p[1] / static_cast<double>(cell->GetNumberOfPoints());
        }
        if (centre[1] < 200.0) {
            kept->InsertNextCell(cell->GetPointIds());
        }
    }
    auto cropped = vtkSmartPointer<vtkPolyData>::New();
    // The point array is shared with the full surface and still holds the toes' points, which no
    // kept cell uses any more.
    cropped->SetPoints(full->GetPoints());
    cropped->SetPolys(kept);
    // Drops the unused points, so that the cropped surface differs from the full one in its point
    // count as well as in its cells.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(cropped);
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    return result;
}

} // namespace

// A crop that cuts the toes away must not move the toe tip onto the cut rim (its length
// would silently be wrong): it is taken off and named.
TEST_F(FootLandmarkStoreTest, ALandmarkWhosePartWasCutAwayIsTakenOffNotMovedToTheRim)
{
    placeAll();
    // The toe tip stands at y = 240 and the cut runs near y = 200, so the nearest surface left is
    // the rim, far from where the landmark was placed.
    replaceSurface(withoutTheToes(workspace.working()->polyData));
    EXPECT_FALSE(store.hasLandmark(LandmarkLongestToe));
    // The list names exactly one slot: the landmarks behind the cut were snapped again and are not
    // reported as lost.
    EXPECT_EQ(store.takeDroppedLandmarks(), std::vector<int>{LandmarkLongestToe});
    EXPECT_TRUE(store.hasLandmark(LandmarkHeel));
    expectNear(*store.landmarkPosition(LandmarkHeel), foot.heel, 1e-6);
}

// Ctrl+Z on a crop that took the metatarsal heads off (a 3/4 insole) must give them back, or the
// next outline would run on estimated axes.
TEST_F(FootLandmarkStoreTest, ACutTakenBackBringsBackTheLandmarksItTookOffAndKeepsThosePlacedSince)
{
    placeAll();
    auto uncut = vtkSmartPointer<vtkPolyData>::New();
    // Copied before the crop, so the test has the uncut surface at hand whatever happens to the
    // working one.
    uncut->DeepCopy(workspace.working()->polyData);
    const Vec3 toe = *store.landmarkPosition(LandmarkLongestToe);
    replaceSurface(withoutTheToes(workspace.working()->polyData));
    ASSERT_FALSE(store.hasLandmark(LandmarkLongestToe));
    // The heel is placed again after the cut. Taking the cut back must return the lost toe without
    // putting the heel back to its older position.
    const Vec3 movedHeel{5.0, 30.0, 0.0};
    ASSERT_TRUE(store.placeLandmark(LandmarkHeel, movedHeel, -1));
    // Empties the list the cut has filled, so that the check after the undo sees only what the
    // undo itself drops.
    store.takeDroppedLandmarks();

    // The undo puts the very surface back (a copy of it).
    auto back = vtkSmartPointer<vtkPolyData>::New();
    // A new object with the same contents, so the store has to recognise the surface by its data;
    // comparing pointers would fail here.
    back->DeepCopy(uncut);
    replaceSurface(back);
    ASSERT_TRUE(store.hasLandmark(LandmarkLongestToe));
    // The tight tolerance shows that the remembered position comes back, not a fresh projection
    // from somewhere near it.
    expectNear(*store.landmarkPosition(LandmarkLongestToe), toe, 1e-9);
    expectNear(*store.landmarkPosition(LandmarkHeel), movedHeel, 1e-6);
    expectNear(*store.landmarkPosition(LandmarkFirstMetatarsal), foot.firstMetatarsal, 1e-6);
    EXPECT_TRUE(store.takeDroppedLandmarks().empty());

    // Another surface of the same size is not the one the toe was placed on; nor is any
    // surface once the landmarks were cleared.
    replaceSurface(withoutTheToes(back));
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(uncut);
    // One moved point is enough to make it another surface. Point and cell counts still match, so
    // a comparison by size alone would wrongly return the toe.
    moved->GetPoints()->SetPoint(0, 0.0, 0.0, -0.5);
    replaceSurface(moved);
    EXPECT_FALSE(store.hasLandmark(LandmarkLongestToe));
    replaceSurface(withoutTheToes(moved));
    // Clearing while the surface is cropped must also forget what was remembered for the uncut
    // one; otherwise the next replacement would bring the landmarks back.
    store.clear();
    auto again = vtkSmartPointer<vtkPolyData>::New();
    again->DeepCopy(moved);
    replaceSurface(again);
    EXPECT_FALSE(store.hasLandmark(LandmarkHeel));
}

// Counterpart to the undo case: the same surface returns, but a load event lies in between, and
// that makes the difference.
TEST_F(FootLandmarkStoreTest, ANewScanNeverGetsTheLandmarksTheLastScanHadOnTheSameSurface)
{
    placeAll();
    auto uncut = vtkSmartPointer<vtkPolyData>::New();
    uncut->DeepCopy(workspace.working()->polyData);
    replaceSurface(withoutTheToes(workspace.working()->polyData));
    ASSERT_FALSE(store.hasLandmark(LandmarkLongestToe));

    // The next scan (another patient's, or the same file opened again) has the very surface
    // the toe stood on: the last scan's landmarks stay behind.
    events.bus->publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("next.ply"), QStringLiteral("/scans/next.ply")});
    // The contents equal the uncut surface exactly. Without the event published just before, this
    // replacement would count as an undo and restore the toe.
    auto next = vtkSmartPointer<vtkPolyData>::New();
    next->DeepCopy(uncut);
    replaceSurface(next);
    EXPECT_FALSE(store.hasLandmark(LandmarkLongestToe));
}

// Runs the align command on its own and wrapped in the pose command, which adds the foot pose to
// what undo and redo carry.
TEST_F(FootLandmarkStoreTest, AlignCommandInstallsUndoesAndRedoesAndPoseCommandRestoresItsPose)
{
    placeAll();
    vtkPolyData* original = workspace.working()->polyData;
    // Kept as plain numbers, so that later comparisons do not depend on which poly data object is
    // installed at the time.
    const std::vector<double> originalPoints = commandtest::coordinates(original);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    // A quarter turn about z takes (x, y, z) to (-y, x, z): the toe tip at (0, 240, 60) ends up at
    // (-240, 0, 60).
    turn->RotateZ(90.0);
    vtkSmartPointer<vtkPolyData> result = insoletest::transformed(original, turn);
    const std::vector<double> turnedPoints = commandtest::coordinates(result);

    // Set before the pose command is built, because the command notes the pose it will restore at
    // construction and not when it is executed.
    store.setFootPose({true, 3.0});
    auto align =
        std::make_unique<AfoAlignCommand>(&workspace.module, &workspace.scene, nullptr, result, turn, events.bus.get());
    // The pose command takes over ownership of the align command, so from here on both are driven
    // through this one object.
    InsolesFootPoseCommand pose(std::move(align), &store, {true, 0.0}, "InsolesAlignCommand");
    store.setFootPose({false, 0.0}); // changed after creation: undo still restores {true, 3}
    pose.execute();
    EXPECT_TRUE(pose.succeeded());
    EXPECT_EQ(workspace.working()->polyData.Get(), result.Get()) << "the result itself is installed";
    EXPECT_EQ(pose.name(), "InsolesAlignCommand");
    expectNear(*store.landmarkPosition(LandmarkHeel), insoletest::apply(turn, foot.heel), 1e-9);
    pose.undo();
    EXPECT_EQ(workspace.workingPoints(), originalPoints);
    EXPECT_NE(workspace.working()->polyData.Get(), original) << "a copy of the earlier surface";
    EXPECT_TRUE(store.footPose().aligned);
    EXPECT_EQ(store.footPose().rearfootAngleDeg, 3.0);
    pose.redo();
    EXPECT_EQ(workspace.workingPoints(), turnedPoints);
    // Redo, like undo, installs a copy. A pointer to the surface taken before either step no
    // longer points at the working one.
    EXPECT_NE(workspace.working()->polyData.Get(), result.Get());

    // Redo without an undo does nothing.
    AfoAlignCommand fresh(&workspace.module, &workspace.scene, nullptr, result, turn, events.bus.get());
    const std::vector<double> now = workspace.workingPoints();
    fresh.redo();
    EXPECT_EQ(workspace.workingPoints(), now);
    // Without a working mesh nothing happens and nothing would be recorded.
    commandtest::Workspace empty(nullptr, events.bus.get());
    AfoAlignCommand nothing(&empty.module, &empty.scene, nullptr, result, turn, events.bus.get());
    nothing.execute();
    EXPECT_FALSE(nothing.succeeded());
}

// Undoing an alignment after a later step replaced the aligned surface (a crop) must keep that
// later work: the later surface is turned back by the inverse motion, and the user is told.
TEST_F(FootLandmarkStoreTest, UndoingAnAlignmentAfterALaterCropKeepsTheCrop)
{
    vtkPolyData* original = workspace.working()->polyData;
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->RotateX(180.0);
    // The shift acts before the half turn, so (x, y, z) becomes (x + 5, -(y + 6), -(z + 7)). A
    // sphere centred at (1, 2, 3) lands at (6, -8, -10).
    turn->Translate(5.0, 6.0, 7.0);
    AfoAlignCommand align(&workspace.module, &workspace.scene, nullptr, insoletest::transformed(original, turn), turn,
                          events.bus.get());
    int notices = 0;
    // The flag says whether later work was kept, and only such calls are counted.
    align.setUndoNotice([&notices](bool kept) { notices += kept ? 1 : 0; });
    align.execute();
    // The later step: a smaller surface replaces the aligned one.
    vtkSmartPointer<vtkPolyData> later = insoletest::transformed(commandtest::sphereSurface(5.0, 1.0, 2.0, 3.0), turn);
    // The point count serves as the mark by which the later surface is recognised after the undo,
    // since its coordinates will have changed.
    const vtkIdType laterPoints = later->GetNumberOfPoints();
    replaceSurface(later);
    align.undo();
    EXPECT_EQ(notices, 1);
    vtkPolyData* now = workspace.working()->polyData;
    ASSERT_EQ(now->GetNumberOfPoints(), laterPoints) << "the cropped surface stays";
    double bounds[6];
    now->GetBounds(bounds);
    // The middle of the bounding box stands for the sphere's centre: (6, -8, -10) turned back by
    // the inverse motion has to give (1, 2, 3) again.
    EXPECT_NEAR((bounds[0] + bounds[1]) / 2.0, 1.0, 1e-6) << "turned back into the scan's pose";
    EXPECT_NEAR((bounds[2] + bounds[3]) / 2.0, 2.0, 1e-6);
    EXPECT_NEAR((bounds[4] + bounds[5]) / 2.0, 3.0, 1e-6);
    // Undo while the aligned surface is still the working one restores as before.
    AfoAlignCommand plain(&workspace.module, &workspace.scene, nullptr, insoletest::transformed(now, turn), turn,
                          events.bus.get());
    plain.setUndoNotice([&notices](bool kept) { notices += kept ? 1 : 0; });
    const std::vector<double> beforePlain = workspace.workingPoints();
    plain.execute();
    plain.undo();
    EXPECT_EQ(workspace.workingPoints(), beforePlain);
    // Still one: a plain restore does not report kept work. A notice with false would leave the
    // count unchanged too.
    EXPECT_EQ(notices, 1);
}

// The commands that swap in a finished surface follow the same pattern: execute installs the given
// object, undo restores the old points, and redo takes effect only after an undo.
TEST_F(FootLandmarkStoreTest, MeshReplacementCommands)
{
    vtkSmartPointer<vtkPolyData> raised = commandtest::sphereSurface(20.0);
    const std::vector<double> originalPoints = workspace.workingPoints();
    ApplyMoldCommand mould(&workspace.module, &workspace.scene, raised, events.bus.get());
    EXPECT_EQ(mould.name(), "ApplyMoldCommand");
    mould.redo();
    EXPECT_EQ(workspace.workingPoints(), originalPoints) << "redo before undo does nothing";
    mould.execute();
    EXPECT_EQ(workspace.working()->polyData.Get(), raised.Get());
    mould.undo();
    EXPECT_EQ(workspace.workingPoints(), originalPoints);
    mould.redo();
    EXPECT_EQ(workspace.workingPoints(), commandtest::coordinates(raised));
    // Only built to check its name; it is not executed, so the working surface stays as the mould
    // left it.
    ToeCapApplyCommand toeCap(&workspace.module, &workspace.scene, commandtest::sphereSurface(3.0), events.bus.get());
    EXPECT_EQ(toeCap.name(), "ToeCapApplyCommand");
}

TEST_F(FootLandmarkStoreTest, TheBodyPreviewTurnsWithTheAlignmentAndBack)
{
    // Declared before the command that is given its address, so it is still alive for as long as
    // the command may use it.
    mesh::BodyPreview preview;
    preview.polyData = commandtest::sphereSurface(4.0, 0.0, 100.0, 200.0);
    preview.shown = true;
    const std::vector<double> previewPoints = commandtest::coordinates(preview.polyData);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    // A quarter turn about y takes (x, y, z) to (z, y, -x), which moves the preview's centre from
    // (0, 100, 200) to (200, 100, 0).
    turn->RotateY(90.0);
    AfoAlignCommand align(&workspace.module, &workspace.scene, &preview,
                          insoletest::transformed(workspace.working()->polyData, turn), turn, events.bus.get());
    align.execute();
    EXPECT_EQ(
        commandtest::coordinates(preview.polyData),
        commandtest::coordinates(insoletest::transformed(commandtest::sphereSurface(4.0, 0.0, 100.0, 200.0), turn)));
    align.undo();
    // Compared without a tolerance: undo has to return the very coordinates, not values that carry
    // rounding from being turned back.
    EXPECT_EQ(commandtest::coordinates(preview.polyData), previewPoints);
}

// The same on a scan-like foot: noise, holes with pinch vertices, slivers, a second shell.
TEST(FootLandmarkStoreScanLike, KeepsCellsThroughARotationAndReSnapsAfterARemesh)
{
    commandtest::TestBus events;
    insoletest::FootSlab foot = insoletest::footSlab(200, 60);
    commandtest::Workspace workspace(insoletest::scanLike(foot.mesh, 0.3, 21), events.bus.get());
    FootLandmarkStore store(workspace.module, *events.bus);
    // No fixture here, so the test has to subscribe the store itself before the first surface is
    // replaced.
    store.subscribeEvents();
    for (int i : {0, 1, 2}) {
        const Vec3 target = i == 0 ? foot.heel : i == 1 ? foot.firstMetatarsal : foot.fifthMetatarsal;
        ASSERT_TRUE(store.placeLandmark(i, target, -1));
        // The scan is noisy, so the snapped point need not coincide with the target taken from the
        // smooth slab; half a unit is allowed.
        EXPECT_LT(core::distance(*store.landmarkPosition(i), target), 0.5) << i;
    }
    // Keeps the snapped positions rather than the targets. The rotation check below needs what the
    // store really held, or the snapping distance would exceed its 1e-9 tolerance.
    std::array<std::int64_t, 3> cells{};
    std::array<Vec3, 3> placed{};
    for (int i = 0; i < 3; ++i) {
        cells[static_cast<std::size_t>(i)] = store.slot(i).cellId;
        placed[static_cast<std::size_t>(i)] = *store.landmarkPosition(i);
    }
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->RotateWXYZ(-120.0, 1.0, 2.0, 3.0);
    tools::installWorkingSurface(*workspace.working(), insoletest::transformed(workspace.working()->polyData, turn),
                                 &workspace.scene, events.bus.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.slot(i).cellId, cells[static_cast<std::size_t>(i)]);
        EXPECT_LT(
            core::distance(*store.landmarkPosition(i), insoletest::apply(turn, placed[static_cast<std::size_t>(i)])),
            1e-9);
    }
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    // The number of subdivisions is left at the filter's default of one, so each triangle becomes
    // four here as well.
    subdivide->SetInputData(workspace.working()->polyData);
    subdivide->Update();
    auto finer = vtkSmartPointer<vtkPolyData>::New();
    finer->DeepCopy(subdivide->GetOutput());
    const Vec3 heelBefore = *store.landmarkPosition(0);
    tools::installWorkingSurface(*workspace.working(), finer, &workspace.scene, events.bus.get());
    EXPECT_EQ(store.requiredLandmarkCount(), 3);
    EXPECT_LT(core::distance(*store.landmarkPosition(0), heelBefore), 1e-6);
    // The frame needs all three required landmarks, so it also shows that none of them was lost in
    // the remesh.
    ASSERT_TRUE(store.footFrame());
}
