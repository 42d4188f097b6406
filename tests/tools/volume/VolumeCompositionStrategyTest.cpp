/*
 * Checks how a solid is combined with the parts that belong to it, and which strategy is chosen
 * for a product name. The Lower Extremity tests call partition and compose directly on small
 * meshes and follow the flag array that marks anchor cells. The helmet tests go through the event
 * bus: seats are published first, then the strategy composes at once or hands out a worker
 * composer. The fixture's fake lock services record what was planned, stored and cleared, so the
 * tests can check both the mesh and the calls behind it. Two further tests call withoutEmptyPieces
 * directly on meshes with flat slivers.
 */
#include "tools/volume/VolumeCompositionStrategy.h"

#include "ClosedBox.h"
#include "ScanCorpus.h"
#include "core/events/EventBus.h"
#include "mesh/boolean/MeshBooleans.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <atomic>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::volume;

namespace {

// Attaches the anchor flag array to the mesh in place, so callers pass a copy when the source must
// stay unflagged. The count is separate from the mesh's own cell count so that a test can attach
// an array of the wrong length.
void flagCells(vtkPolyData* mesh, const std::function<unsigned char(vtkIdType)>& flag, vtkIdType count)
{
    vtkNew<vtkUnsignedCharArray> flags;
    flags->SetName(kAnchorExtensionPartArray);
    flags->SetNumberOfTuples(count);
    for (vtkIdType c = 0; c < count; ++c) {
        flags->SetValue(c, flag(c));
    }
    mesh->GetCellData()->AddArray(flags);
}

// Makes a level seat at height z. The height also goes into placement[0], because the fixture's
// fake build receives just the placement and reads the height back from there.
LidSeat seatAt(double z, double width, bool side)
{
    LidSeat seat;
    seat.point = {0.0, 0.0, z};
    seat.normal = {0.0, 0.0, 1.0};
    seat.width = width;
    seat.sideFlag = side;
    seat.placement[0] = z;
    return seat;
}

} // namespace

// Upper and lower case must not matter for the two named products, while an empty name and one
// without a strategy of its own both fall to Standard. The null bus shows that the factory can
// construct each of these strategies without one.
TEST(VolumeCompositionStrategy, FactoryChoosesByProductInAnyCapitalisation)
{
    struct Case {
        const char* product;
        const char* strategy;
    };
    for (const Case& c : {Case{"Lower Extremity", "LowerExtremityAnchorAware"},
                          Case{"LOWER extremity", "LowerExtremityAnchorAware"}, Case{"Vava Vuvavi Rodezi", "HSD"},
                          Case{"vava VUVAVI rodezi", "HSD"}, Case{"", "Standard"}, Case{"AFO", "Standard"}}) {
        EXPECT_EQ(makeVolumeCompositionStrategy(c.product, nullptr)->name(), c.strategy) << c.product;
    }
}

// A split needs an array with one value per cell and both kinds of cell present. In the other
// cases the input must come back whole as the part to thicken.
TEST(VolumeCompositionStrategy, LowerExtremitySplitsOnlyAMixedValidFlagArray)
{
    LEVolumeCompositionStrategy strategy;
    auto surface = corpus::sphere(10.0, 10, 20);
    const vtkIdType cells = surface->GetNumberOfCells();
    // A null surface is accepted and gives a null first part.
    EXPECT_EQ(strategy.partition(nullptr).first, nullptr);
    struct Case {
        const char* what;
        vtkIdType length;
        std::function<unsigned char(vtkIdType)> flag;
        bool splits;
    };
    for (const Case& c :
         {Case{"no array", -1, nullptr, false}, Case{"short array", cells - 1, [](vtkIdType) { return 1; }, false},
          Case{"all body", cells, [](vtkIdType) { return 0; }, false},
          Case{"all anchor", cells, [](vtkIdType) { return 1; }, false},
          Case{"mixed", cells, [cells](vtkIdType id) { return id < cells / 4 ? 1 : 0; }, true}}) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(surface);
        // A length of -1 means no array is attached. That case has a null flag function, so
        // flagCells must not be called for it.
        if (c.length >= 0) {
            flagCells(copy, c.flag, c.length);
        }
        auto [thicken, passthrough] = strategy.partition(copy);
        if (!c.splits) {
            // Comparing pointers, not contents, shows that an unsplit surface is handed back as
            // the same object and not as a copy.
            EXPECT_EQ(thicken.Get(), copy.Get()) << c.what;
            EXPECT_EQ(passthrough, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(passthrough, nullptr);
        // The mixed case flags ids below cells / 4, so a mesh of 360 cells, for example, would
        // split into 90 anchor cells and 270 to thicken.
        EXPECT_EQ(passthrough->GetNumberOfCells(), cells / 4);
        EXPECT_EQ(thicken->GetNumberOfCells(), cells - cells / 4);
        // Compacted: every point is used.
        EXPECT_LT(passthrough->GetNumberOfPoints(), surface->GetNumberOfPoints());
        // Cell 0 is flagged in the mixed case, so the first point of the compacted anchor part
        // must be the first corner of the surface's cell 0. This pins the point order as well as
        // the exact coordinates.
        double first[3], original[3];
        passthrough->GetPoint(0, first);
        surface->GetPoint(surface->GetCell(0)->GetPointId(0), original);
        EXPECT_EQ(first[0], original[0]);
        EXPECT_EQ(first[2], original[2]);
    }
}

TEST(VolumeCompositionStrategy, LowerExtremityComposeTagsSolidAndAnchor)
{
    LEVolumeCompositionStrategy strategy;
    auto solid = corpus::closedBox(0, 0, 0, 1, 1, 1);
    auto anchor = corpus::closedBox(5, 0, 0, 6, 1, 1);
    auto composed = strategy.compose(solid, anchor);
    ASSERT_EQ(composed->GetNumberOfCells(), 24);
    auto* flags = vtkUnsignedCharArray::SafeDownCast(composed->GetCellData()->GetArray(kAnchorExtensionPartArray));
    ASSERT_NE(flags, nullptr);
    // Each box has 12 triangles and the solid goes in first, so cells 0 to 11 carry 0 and cells 12
    // to 23 carry 1. Swapping the append order would fail here.
    for (vtkIdType c = 0; c < 24; ++c) {
        EXPECT_EQ(flags->GetValue(c), c < 12 ? 0 : 1);
    }
    EXPECT_FALSE(solid->GetCellData()->GetArray(kAnchorExtensionPartArray)) << "inputs are not changed";
    // With one side missing there is nothing to combine, and the other side comes back as the same
    // object, without tags.
    EXPECT_EQ(strategy.compose(nullptr, anchor).Get(), anchor.Get());
    EXPECT_EQ(strategy.compose(solid, nullptr).Get(), solid.Get());
    // A solid that already carries the array keeps its values.
    auto tagged = tagAnchorExtensionPart(solid, 7);
    auto again = tagAnchorExtensionPart(tagged, 0);
    EXPECT_EQ(
        vtkUnsignedCharArray::SafeDownCast(again->GetCellData()->GetArray(kAnchorExtensionPartArray))->GetValue(0), 7);
}

// Supplies the helmet tests with a bus and fake lock services that log their calls in the members
// below. A strategy is a local of the test body, so it is destroyed before the bus it points to.
class HelmetStrategyTest : public ::testing::Test {
protected:
    // The callbacks capture this and read the members when they are called, so a test can change
    // failPlans or empty the logs after its strategy exists.
    HelmetStrategyTest()
    {
        // Logs the height before deciding the outcome, so failed plans count in builtFor too. A
        // failed plan still carries parts, which means a caller has to look at ok and not at
        // whether parts are present.
        locks.build = [this](const std::array<double, 12>& placement, vtkPolyData*, vtkAbstractCellLocator*) {
            builtFor.push_back(placement[0]);
            LidLockPlan plan;
            plan.ok = !failPlans;
            plan.statusKey = failPlans ? "hsd_lid_status_lock_off_edge" : "";
            const double z = placement[0];
            // Heights follow the seat. The first box spans x -20 to -16 and the third 16 to 22, so
            // they straddle the test wall's faces at -18 and 18 and fuse with it. The second, at
            // 60 to 62, touches nothing. The last two slots are null, so the code under test must
            // cope with absent parts.
            plan.parts = {corpus::closedBox(-20, -2, z - 2, -16, 2, z + 2),
                          corpus::closedBox(60, -1, z - 1, 62, 1, z + 1),
                          corpus::closedBox(16, -2, z - 2, 22, 2, z + 2), nullptr, nullptr};
            return plan;
        };
        locks.clear = [this] { ++clears; };
        // Logs the middle height of what is stored: for a seat at -5 the parts span z -7 to -3,
        // which gives -5. Null parts are logged as 0 cells at height 0, since the bounds then keep
        // their initial zeros.
        locks.store = [this](std::size_t seat, bool side, vtkSmartPointer<vtkPolyData> parts) {
            double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            if (parts) {
                parts->GetBounds(bounds);
            }
            stored.push_back({seat, side, parts ? parts->GetNumberOfCells() : 0, 0.5 * (bounds[4] + bounds[5])});
        };
    }

    // One call to store, in call order.
    struct Stored {
        std::size_t seat;
        bool side;
        vtkIdType cells;
        double middleZ; // of the stored solid
    };
    core::EventBus bus;
    LidLockServices locks;
    bool failPlans = false;
    int clears = 0;
    // Seat heights in the order their locks were planned. Its size doubles as the number of plans
    // made so far.
    std::vector<double> builtFor;
    std::vector<Stored> stored;
};

// Covers both ways of having no seats: none published yet, and an event that says there are none.
// The solid must come back as the same object, and the empty exclusion and composer tell callers
// that there is nothing to do.
TEST_F(HelmetStrategyTest, WithoutSeatsTheSolidPassesThroughAndCachesAreCleared)
{
    HSDVolumeCompositionStrategy strategy(&bus, locks);
    auto solid = corpus::closedBox(-18, -10, -10, 18, 10, 10);
    EXPECT_EQ(strategy.compose(solid, nullptr).Get(), solid.Get());
    EXPECT_FALSE(strategy.gradientBoundaryExclusion());
    EXPECT_FALSE(strategy.workerComposer());
    bus.publish(HsdLidSeatDefinedEvent{false, {}, {}});
    EXPECT_EQ(strategy.compose(solid, nullptr).Get(), solid.Get());
    // Two compositions, two clears: lock parts kept from an earlier composition must not outlive
    // it when the seats are gone.
    EXPECT_EQ(clears, 2);
}

// For a width of 2.0 the excluded slab reaches 2.5 to either side of the seat, and the limit
// itself is outside it. The points at x = 50 and y = 9 lie well away from the seat's centre, so
// height decides here and not distance.
TEST_F(HelmetStrategyTest, SeatSlabsExcludeTheGradientJustInsideTheirHalfWidth)
{
    HSDVolumeCompositionStrategy strategy(&bus, locks);
    bus.publish(HsdLidSeatDefinedEvent{true, {seatAt(0.0, 2.0, false)}, {}});
    const geometry::volume::BoundaryExclusion excluded = strategy.gradientBoundaryExclusion();
    ASSERT_TRUE(excluded);
    const double onEdge[3] = {50.0, 0.0, 2.5};
    const double inside[3] = {50.0, 0.0, 2.4999};
    const double below[3] = {0.0, 9.0, -2.4999};
    EXPECT_FALSE(excluded(onEdge));
    EXPECT_TRUE(excluded(inside));
    EXPECT_TRUE(excluded(below));
}

TEST_F(HelmetStrategyTest, LockPartsAndKeysAreUnitedWithEachSeatInItsOwnSlot)
{
    HSDVolumeCompositionStrategy strategy(&bus, locks);
    auto solid = corpus::closedBox(-18, -10, -10, 18, 10, 10);
    // Two seats on the same side: both keep their parts.
    bus.publish(HsdLidSeatDefinedEvent{true, {seatAt(-5.0, 1.0, true), seatAt(5.0, 1.0, true)}, {}});
    auto composed = strategy.compose(solid, nullptr);
    ASSERT_NE(composed, nullptr);
    // Locks are planned once per seat, in the order the seats were published.
    EXPECT_EQ(builtFor, (std::vector<double>{-5.0, 5.0}));
    // The frames and keepers overlap the solid and fuse with it; the two keys stay apart.
    EXPECT_EQ(corpus::countShells(composed), 3);
    // Fusing must leave no open edge where the lock parts enter the wall. Two frames and two
    // keepers join the wall in one shell, and with the two loose keys that makes the three counted
    // above.
    EXPECT_TRUE(mesh::isWatertight(composed));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].seat, 0u);
    EXPECT_EQ(stored[1].seat, 1u);
    EXPECT_TRUE(stored[0].side && stored[1].side);
    // Each seat's slot holds the union of its own parts (the parts lie about the seat's height).
    for (std::size_t i = 0; i < 2; ++i) {
        // Three separate boxes of 12 triangles give 36 cells. The null fills add nothing, and a
        // count of 72 would mean both seats' parts had landed in one slot.
        EXPECT_EQ(stored[i].cells, 36) << i;
        EXPECT_NEAR(stored[i].middleZ, builtFor[i], 1e-9) << i;
    }

    // A lock that no longer fits the wall: no solid, and the worker's composer says why.
    failPlans = true;
    EXPECT_EQ(strategy.compose(solid, nullptr), nullptr);
    // Plain compose can just return null, while the worker's result also carries the plan's
    // statusKey unchanged, so the reason reaches the caller. The null cancel flag is allowed and
    // means the run cannot be stopped.
    const ComposedVolume refused = strategy.workerComposer()(solid, nullptr, nullptr);
    EXPECT_EQ(refused.solid, nullptr);
    EXPECT_EQ(refused.failureKey, "hsd_lid_status_lock_off_edge");
}

// A flat closed sliver beside the wall (a box folded flat) encloses nothing and is left out; the
// wall and a small but real body stay, and a mesh without slivers comes back as it was.
TEST(HelmetComposedWall, BodiesThatEncloseNothingAreLeftOut)
{
    vtkNew<vtkAppendPolyData> parts;
    parts->AddInputData(corpus::closedBox(-18, -10, -10, 18, 10, 10));
    // Both x limits are -25, so this box has 12 triangles and closed edges but no thickness.
    // Having no open edge is therefore not enough to be kept.
    parts->AddInputData(corpus::closedBox(-25, -3, -1, -25, 3, 1));
    parts->AddInputData(corpus::closedBox(30, 0, 0, 30.2, 0.2, 0.2)); // 0.008 mm³
    parts->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(parts->GetOutput());
    bool dropped = false;
    const vtkSmartPointer<vtkPolyData> kept = withoutEmptyPieces(mesh, dropped);
    EXPECT_TRUE(dropped);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(corpus::countShells(kept), 2);
    // Of the 36 triangles that went in, the sliver's 12 are gone.
    EXPECT_EQ(kept->GetNumberOfCells(), 2 * 12);
    EXPECT_TRUE(mesh::isWatertight(kept));
    // The sliver lay at x = -25, so a lower bound near the wall's -18 proves it was removed. The
    // upper bound beyond 30 proves the 0.2 mm body was not.
    EXPECT_GT(kept->GetBounds()[0], -18.5);
    EXPECT_GT(kept->GetBounds()[1], 30.0);

    const vtkSmartPointer<vtkPolyData> wall = corpus::closedBox(-18, -10, -10, 18, 10, 10);
    EXPECT_EQ(withoutEmptyPieces(wall, dropped).Get(), wall.Get());
    // The flag was true from the call before, so this shows it is reset when nothing is dropped.
    EXPECT_FALSE(dropped);
}

// A flat closed sliver (two triangles over the same three corners, wound apart) that shares a
// corner with the wall is part of the wall's piece and stays; the same sliver on its own
// encloses nothing and is left out. Beside a second real body, so the mesh has several pieces.
TEST(HelmetComposedWall, ASliverJoinedToTheWallByACornerIsPartOfTheWall)
{
    vtkNew<vtkAppendPolyData> parts;
    parts->AddInputData(corpus::closedBox(-18, -10, -10, 18, 10, 10));
    parts->AddInputData(corpus::closedBox(30, 0, 0, 34, 4, 4));
    parts->Update();
    for (const bool joined : {true, false}) {
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        // Each round adds points and triangles, so it works on its own deep copy and the second
        // round does not inherit the first one's sliver.
        mesh->DeepCopy(parts->GetOutput());
        vtkIdType corner = 0; // a corner of the wall
        double at[3];
        mesh->GetPoint(corner, at);
        if (!joined) {
            // A new point 5 mm away gives the sliver a corner of its own, so it shares no point id
            // with the wall.
            corner = mesh->GetPoints()->InsertNextPoint(at[0] - 5.0, at[1], at[2]);
        }
        const vtkIdType q = mesh->GetPoints()->InsertNextPoint(at[0] - 8.0, at[1] + 1.0, at[2]);
        const vtkIdType r = mesh->GetPoints()->InsertNextPoint(at[0] - 8.0, at[1], at[2] + 1.0);
        const vtkIdType up[3] = {corner, q, r};
        // The same corners in the opposite order: each edge is run once each way, so the pair
        // counts as closed while its two signed volumes cancel.
        const vtkIdType down[3] = {corner, r, q};
        mesh->GetPolys()->InsertNextCell(3, up);
        mesh->GetPolys()->InsertNextCell(3, down);
        const vtkIdType cells = mesh->GetNumberOfCells();

        bool dropped = !joined;
        const vtkSmartPointer<vtkPolyData> kept = withoutEmptyPieces(mesh, dropped);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(dropped, !joined);
        if (joined) {
            EXPECT_EQ(kept.Get(), mesh.Get());
        } else {
            EXPECT_EQ(kept->GetNumberOfCells(), cells - 2);
            EXPECT_EQ(corpus::countShells(kept), 2);
        }
    }
}

// When the wall stays open no union is possible, and the composition still returns a mesh instead
// of failing: the wall's triangles unchanged, with the lock parts beside them.
TEST_F(HelmetStrategyTest, ASolidThatCannotBeClosedGetsItsPartsAppended)
{
    HSDVolumeCompositionStrategy strategy(&bus, locks);
    // A sphere with holes wider than the 2 mm the fill closes.
    const corpus::PunchedHoles open = corpus::punchHoles(corpus::sphere(15.0, 20, 40), {3, 2, 0}, 4u);
    bus.publish(HsdLidSeatDefinedEvent{true, {seatAt(0.0, 1.0, false)}, {}});
    auto composed = strategy.compose(open.mesh, nullptr);
    ASSERT_NE(composed, nullptr);
    // The 3 * 12 are the three non-null boxes of one seat, added whole. A union would have changed
    // the triangles where the boxes cut the sphere.
    ASSERT_EQ(composed->GetNumberOfCells(), open.mesh->GetNumberOfCells() + 3 * 12);
    double first[3], original[3];
    composed->GetPoint(0, first);
    open.mesh->GetPoint(0, original);
    EXPECT_EQ(first[0], original[0]) << "the solid as it came in first";
}

// A stop asked before the composition, or while a seat's lock is planned, ends it at its next
// look: no solid, no later lock planned, no lock parts kept for the lock files; the same
// composer unstopped still composes the two locks.
TEST_F(HelmetStrategyTest, AStoppedWorkerComposerReturnsNoSolidAndKeepsNoLockParts)
{
    // A copy of the fixture's services taken before build is replaced, so the wrapper can call the
    // original without calling itself. The original still logs in builtFor.
    const LidLockServices planning = locks;
    std::atomic<bool> cancel{false};
    std::size_t stopAtPlan = 0;
    locks.build = [&](const std::array<double, 12>& placement, vtkPolyData* solid, vtkAbstractCellLocator* at) {
        LidLockPlan plan = planning.build(placement, solid, at);
        // The plan just made is already in builtFor, so stopAtPlan = 1 raises the flag during the
        // first seat's plan. The value 0 never matches here; that round sets the flag before the
        // composer runs.
        if (builtFor.size() == stopAtPlan)
            cancel.store(true);
        return plan;
    };
    HSDVolumeCompositionStrategy strategy(&bus, locks);
    bus.publish(HsdLidSeatDefinedEvent{true, {seatAt(-5.0, 1.0, true), seatAt(5.0, 1.0, false)}, {}});
    const VolumeComposer composer = strategy.workerComposer();
    ASSERT_TRUE(composer);
    // Stops before any plan, after the first of two, and after both. The last case shows that even
    // fully planned locks are not stored once a stop has been asked.
    for (const std::size_t stop : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(stop);
        builtFor.clear();
        stored.clear();
        stopAtPlan = stop;
        // The flag is still raised from the round before, so it has to be set afresh each time.
        cancel.store(stop == 0);
        const ComposedVolume composed = composer(corpus::closedBox(-18, -10, -10, 18, 10, 10), nullptr, &cancel);
        EXPECT_EQ(composed.solid, nullptr);
        EXPECT_EQ(builtFor.size(), stop) << "no lock is planned after the stop";
        EXPECT_TRUE(stored.empty());
    }
    builtFor.clear();
    // Two seats never reach 99 plans, so the wrapper stays in place without raising the flag.
    stopAtPlan = 99;
    cancel.store(false);
    const ComposedVolume composed = composer(corpus::closedBox(-18, -10, -10, 18, 10, 10), nullptr, &cancel);
    ASSERT_NE(composed.solid, nullptr);
    EXPECT_EQ(corpus::countShells(composed.solid), 3);
    EXPECT_EQ(stored.size(), 2u);
    // With a flag the union and the rounding run on threads of their own, on copies: the
    // same solid, corner for corner, as without one.
    const ComposedVolume unflagged = composer(corpus::closedBox(-18, -10, -10, 18, 10, 10), nullptr, nullptr);
    ASSERT_NE(unflagged.solid, nullptr);
    ASSERT_EQ(unflagged.solid->GetNumberOfPoints(), composed.solid->GetNumberOfPoints());
    ASSERT_EQ(unflagged.solid->GetNumberOfCells(), composed.solid->GetNumberOfCells());
    // Exact equality, with no tolerance, also requires the same point order in both runs.
    for (vtkIdType i = 0; i < composed.solid->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        composed.solid->GetPoint(i, a);
        unflagged.solid->GetPoint(i, b);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << "corner " << i;
    }
}

// The composer works on the seats as they were when it was taken, so an event published before it
// runs cannot change a composition already handed out.
TEST_F(HelmetStrategyTest, AWorkerComposerKeepsTheSeatsItWasTakenWith)
{
    HSDVolumeCompositionStrategy strategy(&bus, locks);
    LidSeat seat = seatAt(-5.0, 1.0, false);
    // The seat also carries a preview mesh, yet its lock is still planned from the placement, as
    // the logged -5.0 shows.
    seat.preview = corpus::closedBox(0, 0, 0, 1, 1, 1);
    bus.publish(HsdLidSeatDefinedEvent{true, {seat}, {}});
    const VolumeComposer composer = strategy.workerComposer();
    ASSERT_TRUE(composer);
    bus.publish(HsdLidSeatDefinedEvent{true, {seatAt(5.0, 1.0, false)}, {}});
    auto composed = composer(corpus::closedBox(-18, -10, -10, 18, 10, 10), nullptr, nullptr).solid;
    ASSERT_NE(composed, nullptr);
    // Exactly one plan, at the old height. A 5.0 here would mean the later event had leaked into
    // the composer.
    EXPECT_EQ(builtFor, std::vector<double>{-5.0});
}
