/*
 * Checks the anchor extension at two levels. The first tests call the geometry functions directly,
 * in the order the data takes: rim points are extracted from a mesh, sampled together with the
 * block outline into a pair of rings, and lofted into a connection shell. The later tests use a
 * fixture that publishes events on a bus and then reads the handler's preview, the recorded status
 * events, the working mesh and the undo history. The ring functions take half sizes of the block,
 * while the size events carry full widths.
 */
#include "core/commands/CommandManager.h"
#include "geometry/limb/AnchorConnectionShell.h"
#include "mesh/commands/AnchorExtensionSurfaces.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"
#include "tools/limb/anchor/AnchorExtensionHandler.h"
#include "ui/panels/LimbPageEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::limb;
using namespace fendral::geometry::limb;
using namespace commandtest;

namespace {

// Points run counter-clockwise seen from +Z, start on the +X side of the centre, and the first one
// is not repeated at the end. With a count of 12 the step is 30 degrees and the last point sits at
// 330.
std::vector<AnchorPoint> circlePoints(double radius, int count, double z, double cx = 0.0, double cy = 0.0)
{
    std::vector<AnchorPoint> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
    }
    return points;
}

} // namespace

TEST(AnchorConnectionShell, RingPairSamplesAreBoundedAndMeetTheBlockOutline)
{
    // A small rim still gives 96 samples; a very long one at most 512.
    EXPECT_EQ(sampleRingPair(circlePoints(10.0, 12, 5.0), 0, 0, 20, 10, 0).rimRing.size(), 96u);
    // Both demands pass the cap here: the perimeter is about 3141 mm and three times the point
    // count is 1200.
    EXPECT_EQ(sampleRingPair(circlePoints(500.0, 400, 5.0), 0, 0, 20, 10, 0).rimRing.size(), 512u);
    // Three times the point count when that is more than the perimeter asks for.
    EXPECT_EQ(sampleRingPair(circlePoints(20.0, 50, 5.0), 0, 0, 20, 10, 0).rimRing.size(), 150u);

    // Sample 48 of 192 is a quarter turn. From the centre (5, -3) with half sizes 20 and 10,
    // sample 0 lies at x = 5 + 20 = 25 and sample 48 at y = -3 + 10 = 7.
    const AnchorRingPair pair = sampleRingPair(circlePoints(30.0, 64, 40.0, 5.0, -3.0), 5.0, -3.0, 20.0, 10.0, 2.0);
    ASSERT_EQ(pair.blockRing.size(), 192u);
    EXPECT_NEAR(pair.blockRing[0][0], 25.0, 1e-9);
    EXPECT_NEAR(pair.blockRing[0][1], -3.0, 1e-9);
    EXPECT_NEAR(pair.blockRing[48][0], 5.0, 1e-9);
    EXPECT_NEAR(pair.blockRing[48][1], 7.0, 1e-9);
    EXPECT_DOUBLE_EQ(pair.blockRing[48][2], 2.0);
    for (const AnchorPoint& p : pair.rimRing) {
        // A sample on the chord between two of the 64 points lies up to 30 x (1 - cos(pi / 64)),
        // about 0.036, inside the circle, hence the tolerance of 0.05.
        EXPECT_NEAR(std::hypot(p[0] - 5.0, p[1] + 3.0), 30.0, 0.05);
        EXPECT_DOUBLE_EQ(p[2], 40.0);
    }

    // Fewer than 3 distinct points in XY: no pair.
    EXPECT_TRUE(sampleRingPair({{0, 0, 0}, {1, 0, 0}}, 0, 0, 5, 5, 0).empty());
    // Four different points in space, but only two places in XY: a difference in height alone does
    // not make a point distinct.
    EXPECT_TRUE(sampleRingPair({{0, 0, 0}, {1, 0, 0}, {1, 0, 9}, {0, 0, 3}}, 0.5, 0.5, 5, 5, 0).empty());
}

TEST(AnchorConnectionShell, RowsFallOffAndTheRimComesFromTheOpenEndOrTheCut)
{
    // The sign of the height does not matter. The three values fit one row per 2 mm, held between
    // 8 and 20: 10 would give 5 and is raised to 8, 60 would give 30 and is cut to 20.
    EXPECT_EQ(connectionShellRows(10.0), 8);
    EXPECT_EQ(connectionShellRows(-60.0), 20);
    EXPECT_EQ(connectionShellRows(30.0), 15);
    // The weight is full before the start of the range, half in its middle and zero beyond its
    // end. In the last case 0.5 lies before the start at 1.0, so the weight is full again.
    EXPECT_DOUBLE_EQ(smoothFalloff(-1.0, 0.0, 1.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(smoothFalloff(0.5, 0.0, 1.0, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(smoothFalloff(2.0, 0.0, 1.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(smoothFalloff(0.5, 1.0, 1.0, 1.0), 1.0);

    // An open tube: its lower rim (z = 0) is within the tolerance (0.6 x 70 mm) of a rim level
    // of 40 for a block top at -30; for a block top at 3 (tolerance 22.2) the rim is the cut.
    vtkSmartPointer<vtkPolyData> tube = limbTube(30.0, 200);
    for (const AnchorPoint& p : extractRimPoints(tube, 40.0, 3.0)) {
        EXPECT_NEAR(p[2], 40.0, 1e-9);
    }
    const std::vector<AnchorPoint> open = extractRimPoints(tube, 40.0, -30.0);
    // One whole lower rim, point for point. The size is asserted first because the loop below
    // would also pass on an empty list.
    ASSERT_EQ(open.size(), 64u);
    for (const AnchorPoint& p : open) {
        EXPECT_DOUBLE_EQ(p[2], 0.0);
    }
    // A closed sphere: its cross-section at the rim level.
    vtkSmartPointer<vtkPolyData> ball = corpus::sphere(30.0, 24, 48);
    // The ball has no open edge to prefer, so the plane z = -20 decides; its circle there has a
    // radius of about sqrt(900 - 400) = 22.4.
    const std::vector<AnchorPoint> cut = extractRimPoints(ball, -20.0, -33.0);
    ASSERT_GE(cut.size(), 3u);
    for (const AnchorPoint& p : cut) {
        EXPECT_NEAR(p[2], -20.0, 1e-9);
    }
    // The plane z = 100 passes above the ball's top at 30, so there is neither an open end nor a
    // cut. A null mesh is answered with the same empty list.
    EXPECT_TRUE(extractRimPoints(ball, 100.0, 90.0).empty());
    EXPECT_TRUE(extractRimPoints(nullptr, 0.0, 0.0).empty());
}

TEST(AnchorConnectionShell, TheShellJoinsRimAndBlockAndStaysOutOfTheModel)
{
    // A noisy open leg with holes near its lower end; the block below it is wider than the leg.
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(30.0, 200.0, 100, 96);
    corpus::addScanNoise(leg, 0.2, 0.2, 3);
    corpus::HoleLayout layout;
    layout.holeCount = 6;
    corpus::PunchedHoles punched = corpus::punchHoles(leg, layout, 9);
    vtkPolyData* scan = punched.mesh;
    // One cache serves both the rim search and the loft on the same scan. It is optional: the
    // other tests here call both functions without it.
    AnchorModelCache cache;
    const std::vector<AnchorPoint> rim = extractRimPoints(scan, 40.0, -7.0, &cache);
    ASSERT_GE(rim.size(), 3u);
    const AnchorRingPair pair = sampleRingPair(rim, 0.0, 0.0, 40.0, 40.0, -7.0);
    vtkSmartPointer<vtkPolyData> shell = buildConnectionShell(scan, pair, 0.0, 0.0, 40.0, 40.0, &cache);
    ASSERT_TRUE(shell);
    // The height is taken from the ring itself, not from the requested level of 40, because the
    // rim may come from an open end at another height.
    const int rows = connectionShellRows(-7.0 - pair.rimRing[0][2]);
    const vtkIdType n = static_cast<vtkIdType>(pair.rimRing.size());
    // Bands between rows need one ring more than there are bands. Each band has n quads of two
    // triangles, the last quad joining column n - 1 back to column 0.
    EXPECT_EQ(shell->GetNumberOfPoints(), (rows + 1) * n);
    EXPECT_EQ(shell->GetNumberOfCells(), 2 * rows * n);
    // Row 0 is the rim ring itself; the last row is on the block outline (pushed out only
    // where the model is near).
    for (vtkIdType i = 0; i < n; ++i) {
        // The pointer form of GetPoint is only good until the next call, so p is fully checked
        // before q is fetched.
        const double* p = shell->GetPoint(i);
        EXPECT_NEAR(p[0], pair.rimRing[i][0], 1e-9);
        EXPECT_NEAR(p[2], pair.rimRing[i][2], 1e-9);
        const double* q = shell->GetPoint(rows * n + i);
        EXPECT_NEAR(q[2], -7.0, 1e-9);
        // On a square of half size 40 round the origin the larger of |x| and |y| is exactly 40,
        // corners included. A push away from the centre can only raise it, so a lower bound is
        // enough.
        EXPECT_GE(std::max(std::abs(q[0]), std::abs(q[1])), 40.0 - 1e-6);
    }
    EXPECT_EQ(&cache.distance(scan), &cache.distance(scan)) << "one distance object per surface revision";
}

TEST(AnchorConnectionShell, ALoftPointStartingInsideTheModelIsPushedOut)
{
    // A closed ball round the centre: the block outline (half sizes 5) lies inside it, so the
    // upper rows start inside and are pushed out along their ray until clear or moved 9 times.
    vtkSmartPointer<vtkPolyData> ball = corpus::sphere(30.0, 24, 48);
    // At z = -10 the ball's radius is about 28.3, so the rim circle of 29 starts just outside it.
    // At z = 10 the block outline reaches at most 7.07 from the axis, deep inside.
    const AnchorRingPair pair = sampleRingPair(circlePoints(29.0, 64, -10.0), 0.0, 0.0, 5.0, 5.0, 10.0);
    vtkSmartPointer<vtkPolyData> shell = buildConnectionShell(ball, pair, 0.0, 0.0, 5.0, 5.0);
    ASSERT_TRUE(shell);
    // An independent signed distance to the ball, negative inside, so the check does not rely on
    // the distance used by the loft.
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(ball);
    const vtkIdType n = static_cast<vtkIdType>(pair.rimRing.size());
    const int rows = connectionShellRows(20.0);
    double outside = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        double q[3];
        shell->GetPoint(rows * n + i, q);
        // The corner is the farthest point of the outline, 5 x sqrt(2) = 7.07 from the axis.
        // Whatever lies beyond that has moved, whichever side it started on.
        EXPECT_GT(std::hypot(q[0], q[1]), 5.0 * std::sqrt(2.0)) << "moved out of the block outline";
        // Points up to 5 mm deep still count, since the pushing stops after its last move even
        // when a point is not clear yet. For the same reason one point in ten may miss the mark.
        outside += distance->EvaluateFunction(q) > -5.0 ? 1 : 0;
    }
    EXPECT_GT(outside, 0.9 * n);
}

namespace {

// Drives a real handler over a test bus. Member order matters: bus, workspace, history and
// renderer are declared before the handler, so they exist when it is built and are destroyed after
// it.
class AnchorHandlerTest : public ::testing::Test {
protected:
    AnchorHandlerTest()
        : app(test::guiApp())
        , workspace(limbTube(30.0, 200, 0.0, 0.0), events.bus.get())
        , history(events.bus.get())
    {
        makeHandler({});
    }

    // The old handler is destroyed before the new one is built, so two of them never listen on the
    // bus at once. Plain assignment would build the new one first. An empty confirm function is
    // what the fixture itself passes.
    void makeHandler(std::function<bool()> confirm)
    {
        handler.reset();
        handler = std::make_unique<AnchorExtensionHandler>(
            AnchorExtensionHandlerDeps{events.bus.get(),
                                       &workspace.module,
                                       &workspace.scene,
                                       &history,
                                       [this]() -> vtkRenderer* { return renderer; },
                                       {},
                                       std::move(confirm)});
        handler->subscribeToEvents();
    }

    void enable() { events.bus->publish(ui::AnchorExtensionActivateRequestedEvent{}); }
    void applyAnchor() { events.bus->publish(ui::ApplyAnchorExtensionRequestedEvent{}); }
    // An empty text can mean no status yet or a status without a key, so tests that expect an
    // empty key check the state first.
    std::string lastState() const { return statuses->empty() ? "" : statuses->back().state; }
    std::string lastKey() const { return statuses->empty() ? "" : statuses->back().messageKey; }

    QCoreApplication* app;
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<AnchorExtensionHandler> handler;
    // These recorders are set up before the constructor body runs, so they already listen when the
    // first handler subscribes.
    std::shared_ptr<std::vector<AnchorExtensionStatusEvent>> statuses = events.record<AnchorExtensionStatusEvent>();
    std::shared_ptr<std::vector<AnchorExtensionInitialSizeEvent>> sizes =
        events.record<AnchorExtensionInitialSizeEvent>();
    std::shared_ptr<std::vector<tools::DefaultMeshSurfaceReplacedEvent>> replaced =
        events.record<tools::DefaultMeshSurfaceReplacedEvent>();
};

// Gives null when the mesh has no flag array, so check the result before reading from a mesh that
// may be unflagged.
vtkDataArray* partFlags(vtkPolyData* mesh)
{
    return mesh->GetCellData()->GetArray(mesh::kAnchorExtensionPartArray);
}

} // namespace

TEST_F(AnchorHandlerTest, TheZOffsetPutsTheBlockBelowTheLowestPointAndTheBoxesGetItsSize)
{
    events.bus->publish(ui::AnchorExtensionOffsetZChangedEvent{10.0});
    events.bus->publish(ui::AnchorExtensionXSizeChangedEvent{40.0});
    events.bus->publish(ui::AnchorExtensionYSizeChangedEvent{20.0});
    EXPECT_FALSE(handler->isActive()) << "sizes while idle are only stored";
    enable();
    ASSERT_TRUE(handler->isActive());
    // The tube's lowest point is at z = 0, so an offset of 10 puts the bottom at 0 - 10 = -10. A
    // negative offset raises the block: -10 gives +10 further down.
    EXPECT_DOUBLE_EQ(handler->blockBottomZ(), -10.0);
    double bounds[6];
    handler->preview().blockActor()->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -10.0, 1e-9);
    EXPECT_NEAR(bounds[1] - bounds[0], 40.0, 1e-9);
    ASSERT_FALSE(sizes->empty());
    EXPECT_DOUBLE_EQ(sizes->back().xSize, 40.0);
    EXPECT_DOUBLE_EQ(sizes->back().ySize, 20.0);
    EXPECT_EQ(lastState(), "placed");
    EXPECT_EQ(lastKey(), "") << "the open tube's lower rim gives a shell";
    EXPECT_TRUE(workspace.scene.hasProp(handler->preview().shellActor()));

    events.bus->publish(ui::AnchorExtensionOffsetZChangedEvent{-10.0});
    EXPECT_DOUBLE_EQ(handler->blockBottomZ(), 10.0);
    // One undo is enough although the offset changed after placing, so that change leaves no
    // separate step in the history.
    ASSERT_TRUE(history.undo());
    EXPECT_FALSE(handler->isActive()) << "undo of the place command removes the block";
    EXPECT_FALSE(workspace.scene.hasProp(handler->preview().blockActor()));
}

TEST_F(AnchorHandlerTest, ADragOf10Point4ReadsAndMovesExactly10AndAShortDragRecordsNothing)
{
    enable();
    events.bus->publish(ui::TranslateAnchorExtensionRequestedEvent{true});
    ASSERT_TRUE(handler->arrows().shown());
    // Kept as a number before the drag, because the later checks measure the movement from it.
    const double origin = handler->originX();
    events.bus->publish(viewport::AnchorExtensionArrowDragStartedEvent{0});
    // Eight moves of 1.3 add up to 10.4, which snaps to 10. Rounding each move by itself to 1
    // would end at 8, so the raw sum has to be carried from event to event.
    for (int i = 0; i < 8; ++i) {
        events.bus->publish(viewport::AnchorExtensionArrowDragEvent{1.3, 0.0});
    }
    EXPECT_NEAR(handler->centreX() - origin, 10.0, 1e-12);
    double bounds[6];
    handler->preview().blockActor()->GetBounds(bounds);
    EXPECT_NEAR(0.5 * (bounds[0] + bounds[1]) - origin, 10.0, 1e-9);
    const std::size_t commands = history.undoStack().size();
    events.bus->publish(viewport::AnchorExtensionArrowDragStoppedEvent{origin, 0.0, handler->centreX(), 0.0});
    EXPECT_EQ(history.undoStack().size(), commands + 1);

    events.bus->publish(viewport::AnchorExtensionArrowDragStartedEvent{1});
    // The end differs from the start by only 0.0005 mm, which counts as no movement, so the
    // history keeps its length.
    events.bus->publish(viewport::AnchorExtensionArrowDragStoppedEvent{5.0, 5.0, 5.0005, 5.0});
    EXPECT_EQ(history.undoStack().size(), commands + 1);

    // This undo also shows that the short drag left nothing behind: it reaches the long drag
    // directly and brings the centre back to the origin.
    ASSERT_TRUE(history.undo());
    EXPECT_NEAR(handler->centreX(), origin, 1e-12);
}

TEST_F(AnchorHandlerTest, ApplyFlagsExactlyTheBlockAndShellCellsAndKeepsEarlierFlags)
{
    // The working mesh already carries flags: a first part of the mesh flagged 1.
    vtkPolyData* surface = workspace.working()->polyData;
    vtkSmartPointer<vtkPolyData> flagged = mesh::extractAnchorExtensionPart(surface, 0);
    vtkDataArray* before = partFlags(flagged);
    for (vtkIdType c = 0; c < 10; ++c) {
        before->SetTuple1(c, 1.0);
    }
    // Copied into the existing object, so the workspace keeps the same mesh pointer but now with
    // the flag array.
    surface->DeepCopy(flagged);
    const vtkIdType meshCells = surface->GetNumberOfCells();

    enable();
    // The preview's counts are read before the apply, because the apply ends the active state and
    // takes the preview as its input.
    const vtkIdType blockCells = handler->preview().blockPolyData()->GetNumberOfCells();
    ASSERT_TRUE(handler->preview().shell());
    const vtkIdType shellCells = handler->preview().shell()->GetNumberOfCells();
    applyAnchor();
    EXPECT_EQ(lastState(), "applied");
    vtkPolyData* merged = workspace.working()->polyData;
    // Has to hold before the loop: the expected flags rest on the original cells keeping their
    // indices and the block and shell cells following them.
    ASSERT_EQ(merged->GetNumberOfCells(), meshCells + blockCells + shellCells);
    vtkDataArray* flags = partFlags(merged);
    ASSERT_TRUE(flags);
    for (vtkIdType c = 0; c < merged->GetNumberOfCells(); ++c) {
        // Original cells 0 to 9 keep their 1, the other original cells keep 0, and everything from
        // index meshCells on is new and must be 1.
        const double expected = c < 10 || c >= meshCells ? 1.0 : 0.0;
        ASSERT_EQ(flags->GetTuple1(c), expected) << "cell " << c;
    }
    EXPECT_FALSE(handler->isActive());
    // Apply, undo and redo each announce one replaced surface, so the count goes 1, 2, 3.
    EXPECT_EQ(replaced->size(), 1u);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), meshCells);
    EXPECT_TRUE(handler->isActive()) << "undo of an apply shows the preview again";
    EXPECT_EQ(replaced->size(), 2u);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), meshCells + blockCells + shellCells);
    EXPECT_EQ(replaced->size(), 3u);
}

TEST_F(AnchorHandlerTest, ABlockWithoutShellIsAddedOnlyWhenTheUserAgrees)
{
    // A closed disc 0.5 mm thick: no open end, and nothing to cut at the rim level 1 mm above
    // its bottom.
    int asked = 0;
    // Captured by reference, so the test can change the user's reply between two applies without
    // building another handler.
    bool answer = false;
    makeHandler([&]() {
        ++asked;
        return answer;
    });
    std::vector<std::array<double, 2>> outline;
    for (const AnchorPoint& p : circlePoints(10.0, 16, 0.0)) {
        outline.push_back({p[0], p[1]});
    }
    workspace.working()->polyData->DeepCopy(corpus::closedPrism(outline, 0.5, 1));
    // Applying before anything is placed is refused without a question; the count of 1 further
    // down includes this attempt.
    applyAnchor();
    EXPECT_EQ(lastKey(), "anchor_status_not_placed");
    enable();
    EXPECT_EQ(lastKey(), "anchor_status_no_shell");
    const vtkIdType cells = workspace.working()->polyData->GetNumberOfCells();
    applyAnchor();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lastState(), "blocked");
    EXPECT_EQ(lastKey(), "anchor_status_apply_cancelled");
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), cells);
    answer = true;
    // No new activation is needed: a cancelled apply leaves the block placed, so the same preview
    // can be applied once the answer is yes.
    applyAnchor();
    EXPECT_EQ(lastState(), "applied");
    EXPECT_GT(workspace.working()->polyData->GetNumberOfCells(), cells);
}
