/*
 * Checks how openings for a splint are laid out, previewed and cut. The first tests call the
 * layout and preview functions directly on flat sheets and a scan-like shell. The handler tests
 * follow the whole path: a generate request yields pattern points and preview actors, an apply
 * request cuts them into the working mesh through the command manager, and undo brings the old
 * points back. Handlers built without a dispatcher answer before the call returns; with one, the
 * test has to pump the dispatcher until the finished event arrives.
 */
#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/cutting/OpeningPreviewActors.h"
#include "tools/splint/OpeningLayout.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/ThroughWall.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/CountingRenderWindow.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkFeatureEdges.h>
#include <vtkMapper.h>
#include <vtkMassProperties.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkRenderer.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::splint;

namespace {

constexpr double kPatternPi = 3.14159265358979323846;

// A flat sheet width x height in the plane z = 0 with 1 mm squares split into triangles.
vtkSmartPointer<vtkPolyData> plate(int width, int height)
{
    // Resolution equals size, so a sheet has (width + 1) x (height + 1) points, numbered along x
    // first. On a 40 x 40 sheet a row holds 41 points, and id 100 = 2 x 41 + 18 lies at (18, 2).
    vtkNew<vtkPlaneSource> source;
    source->SetOrigin(0.0, 0.0, 0.0);
    source->SetPoint1(width, 0.0, 0.0);
    source->SetPoint2(0.0, height, 0.0);
    source->SetResolution(width, height);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(source->GetOutputPort());
    triangles->Update();
    // The smart pointer takes its own reference, so the mesh outlives the local filter that
    // produced it.
    vtkSmartPointer<vtkPolyData> result = triangles->GetOutput();
    return result;
}

double area(vtkPolyData* mesh)
{
    // vtkMassProperties expects triangles. Its surface area is also valid for an open sheet; only
    // its volume needs a closed one.
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetSurfaceArea();
}

// The number of closed chains of open edges.
int boundaryLoops(vtkPolyData* mesh)
{
    // Keeps just the edges used by a single triangle, then counts their connected groups. Two rims
    // that share a point therefore count as one loop.
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    // A closed mesh has no open edges; it returns 0 here, before the connectivity filter is given
    // an empty input.
    if (edges->GetOutput()->GetNumberOfCells() == 0) {
        return 0;
    }
    vtkNew<vtkPolyDataConnectivityFilter> connectivity;
    connectivity->SetInputConnection(edges->GetOutputPort());
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    return connectivity->GetNumberOfExtractedRegions();
}

double smallestCentreDistance(const std::vector<PatternPoint>& openings)
{
    // Stays at 1e300 when there are fewer than two openings, which would pass any lower bound, so
    // callers check the number of openings first.
    double smallest = 1e300;
    for (std::size_t i = 0; i < openings.size(); ++i) {
        for (std::size_t j = i + 1; j < openings.size(); ++j) {
            const double dx = openings[i].position[0] - openings[j].position[0];
            const double dy = openings[i].position[1] - openings[j].position[1];
            const double dz = openings[i].position[2] - openings[j].position[2];
            smallest = std::min(smallest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    return smallest;
}

// The splint fixture with the pattern handler's answers recorded.
struct PatternFixture : splint_test::SplintFixture {
    // The recorders can use testBus in their initialisers because the base fixture is fully
    // constructed before these members.
    std::shared_ptr<std::vector<WholeObjectPatternStartedEvent>> layoutStarted =
        testBus.record<WholeObjectPatternStartedEvent>();
    std::shared_ptr<std::vector<WholeObjectPatternFinishedEvent>> layoutFinished =
        testBus.record<WholeObjectPatternFinishedEvent>();
    std::shared_ptr<std::vector<ApplyPatternFinishedEvent>> applyFinished = testBus.record<ApplyPatternFinishedEvent>();

    using SplintFixture::SplintFixture;
    // Looks the mesh up on each call rather than keeping a pointer, so a check after apply or undo
    // reads the workspace's current mesh.
    vtkPolyData* working() const { return workspace.working()->polyData; }
};

// Width and height are full sizes, while the handler reports halves: 6.0 becomes a half width of
// 3.0. Passing 0 for both asks for the automatic size.
ui::GeneratePatternForWholeObjectRequestedEvent request(double spacing, double border, int sides, double width,
                                                        double height)
{
    return {spacing, border, sides, width, height, 0};
}

} // namespace

TEST(OpeningLayout, TheDrawAndTheShuffleFollowTheRejectionRuleOverThirtyTwoBitOutputs)
{
    // Bound 1 always draws 0; small bounds take the output modulo the bound (no output of the
    // first few is rejected for them).
    std::mt19937 reference(42);
    // Both generators start from the same seed and stay in step only as long as each draw consumes
    // exactly one output.
    std::mt19937 generator(42);
    EXPECT_EQ(drawBelow(generator, 1), 0u);
    // Moves the reference past the output that the bound 1 draw used up; without it the
    // comparisons below would be one output apart.
    reference();
    for (const std::uint32_t bound : {2u, 3u, 7u, 1000u}) {
        EXPECT_EQ(drawBelow(generator, bound), reference() % bound) << bound;
    }
    // 2^31 + 1: outputs at or above the largest multiple below 2^32 - 1 are drawn again.
    std::mt19937 skipping(42);
    std::mt19937 raw(42);
    const std::uint32_t bound = 2147483649u;
    std::uint32_t expected = 0;
    while (true) {
        // By this rule 0xFFFFFFFF / bound is 1, so only outputs below 2147483649 are accepted and
        // nearly half are drawn again. For bound 1000 the same rule rejects just the top 296
        // values, which is why the loop above can ignore rejection.
        const std::uint64_t x = raw();
        if (x / bound < 0xFFFFFFFFull / bound) {
            expected = static_cast<std::uint32_t>(x % bound);
            break;
        }
    }
    EXPECT_EQ(drawBelow(skipping, bound), expected);

    std::vector<vtkIdType> ids(1000);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<vtkIdType>(i);
    }
    // Equal input and equal seeds must give equal order. The checks after that show that the order
    // did change and that the ids are still 0 to 999, with none lost or doubled.
    std::vector<vtkIdType> again = ids;
    std::mt19937 first(42);
    std::mt19937 second(42);
    shuffleCandidates(ids, first);
    shuffleCandidates(again, second);
    EXPECT_EQ(ids, again);
    std::vector<vtkIdType> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NE(ids, sorted);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_EQ(sorted[i], static_cast<vtkIdType>(i));
    }
}

TEST(OpeningLayout, SeedFortyTwoRepeatsAndGapsAndBorderHold)
{
    const auto sheet = plate(200, 100);
    // No seed is set here, so the repeatability checked below rests on the default one. Spacing is
    // the gap between footprints, not between centres.
    OpeningLayoutParams params;
    params.spacing = 10.0;
    params.halfWidth = 3.0;
    params.halfHeight = 3.0;
    // An empty list of allowed points means no restriction: the whole sheet supplies candidates.
    const auto first = layoutOpenings(sheet, {}, params);
    const auto second = layoutOpenings(sheet, {}, params);
    ASSERT_GT(first.size(), 20u);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            // Exact comparison is intended: two runs on the same input must agree to the last bit,
            // not just closely.
            ASSERT_EQ(first[i].position[k], second[i].position[k]);
            ASSERT_EQ(first[i].normal[k], second[i].normal[k]);
        }
        EXPECT_EQ(first[i].radius, -1.0);
    }
    EXPECT_GE(smallestCentreDistance(first), 16.0 - 1e-9) << "3 + 3 + 10 along the centre line";
    EXPECT_LT(smallestCentreDistance(first), 20.0) << "the layout is dense, not sparse";

    // Border offset 5: every footprint stays 5 mm inside the rim (centres 8 mm in).
    params.borderOffset = 5.0;
    // The limits follow from offset plus half size: 5 + 3 = 8 on the low side, 200 - 8 = 192 and
    // 100 - 8 = 92 on the high side.
    const auto bordered = layoutOpenings(sheet, {}, params);
    ASSERT_FALSE(bordered.empty());
    for (const PatternPoint& p : bordered) {
        EXPECT_GE(p.position[0], 8.0 - 1e-9);
        EXPECT_LE(p.position[0], 192.0 + 1e-9);
        EXPECT_GE(p.position[1], 8.0 - 1e-9);
        EXPECT_LE(p.position[1], 92.0 + 1e-9);
    }
    // Border offset 0: no border search, so centres reach the rim.
    params.borderOffset = 0.0;
    double nearestToRim = 1e300;
    for (const PatternPoint& p : first) {
        nearestToRim =
            std::min({nearestToRim, p.position[0], 200.0 - p.position[0], p.position[1], 100.0 - p.position[1]});
    }
    // The half size is 3, so a centre closer than that to the rim has a footprint that hangs over
    // the edge.
    EXPECT_LT(nearestToRim, 3.0);
}

TEST(OpeningLayout, AllowedPointsRestrictCentresAndCoincidentPointsAreRejectedAtZeroSpacing)
{
    const auto sheet = plate(40, 40);
    // With no gap and no size the required distance is 0, so distinct points can't exclude each
    // other. Only the repeated id is turned away, leaving three openings from four ids.
    OpeningLayoutParams params;
    params.spacing = 0.0;
    params.halfWidth = 0.0;
    params.halfHeight = 0.0;
    // Point 5 named twice: the second copy sits on an accepted centre.
    const std::vector<vtkIdType> allowed{5, 5, 100, 200};
    const auto openings = layoutOpenings(sheet, allowed, params);
    ASSERT_EQ(openings.size(), 3u);
    for (const PatternPoint& p : openings) {
        bool named = false;
        for (const vtkIdType id : allowed) {
            const double* q = sheet->GetPoint(id);
            // Coordinates may be compared exactly because a centre is the sheet point itself, not
            // a computed position.
            named = named || (q[0] == p.position[0] && q[1] == p.position[1]);
        }
        EXPECT_TRUE(named);
    }
}

TEST(OpeningLayout, BorderPointsOfASheetAndNoneOfAClosedShell)
{
    // A 10 x 5 sheet has 2 x (10 + 5) = 30 points on its rim.
    EXPECT_EQ(boundaryPointIds(plate(10, 5)).size(), 30u);
    EXPECT_TRUE(boundaryPointIds(corpus::sphere(10.0, 10, 20)).empty());

    // On a scan-like shell (holes, slivers, needles, a second shell) the border points are
    // exactly the points of VTK's boundary edges.
    auto shell = corpus::scanLikePalmPlate(60, 60, 11);
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(shell);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    // Compared by coordinates because vtkFeatureEdges numbers its output points anew, so their ids
    // don't match those of the shell.
    std::set<std::array<double, 3>> expected;
    for (vtkIdType i = 0; i < edges->GetOutput()->GetNumberOfPoints(); ++i) {
        const double* p = edges->GetOutput()->GetPoint(i);
        expected.insert({p[0], p[1], p[2]});
    }
    std::set<std::array<double, 3>> found;
    for (const vtkIdType id : boundaryPointIds(shell)) {
        const double* p = shell->GetPoint(id);
        found.insert({p[0], p[1], p[2]});
    }
    // Guards the comparison below against passing with two empty or nearly empty sets.
    ASSERT_GT(expected.size(), 50u);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(layoutOpenings(nullptr, {}, {}).empty());
}

TEST(OpeningLayout, TheStopFlagGivesAnEmptyLayout)
{
    // The flag is raised before the call. The single progress value 5 shows that the run reports
    // once and then gives up before the next report.
    std::atomic<bool> stop{true};
    std::vector<int> progress;
    EXPECT_TRUE(layoutOpenings(
                    plate(20, 20), {}, {}, [&](int p) { progress.push_back(p); }, &stop)
                    .empty());
    EXPECT_EQ(progress, std::vector<int>{5});
}

TEST(OpeningPreview, SideCountsAndCornersFollowTheShapeAndHalfSizes)
{
    struct Case {
        // For 3, 4 and 6 the outline has as many points as the shape number. For shape 1 the count
        // follows the size: 32 at half size 1 and 76 at 10.
        int shape;
        double halfWidth;
        double halfHeight;
        vtkIdType points;
    };
    // The outline actors are closed polylines: N points.
    for (const Case& c : {Case{1, 1.0, 1.0, 32}, Case{1, 10.0, 10.0, 76}, Case{0, 3.0, 3.0, 128}, Case{3, 3.0, 3.0, 3},
                          Case{6, 3.0, 2.0, 6}, Case{4, 2.0, 1.0, 4}}) {
        PatternPoint opening;
        const auto actors = buildOpeningPreviewActors({opening}, c.halfWidth, c.halfHeight, c.shape);
        ASSERT_EQ(actors.size(), 1u);
        auto* outline = vtkPolyData::SafeDownCast(actors[0]->GetMapper()->GetInput());
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->GetNumberOfPoints(), c.points) << c.shape << " " << c.halfWidth;
        if (c.shape == 4) {
            // Normal +z: u = (0, -1, 0) x ... the frame of the cut; corners on the axes at 2 and 1.
            double lengths[4];
            for (vtkIdType i = 0; i < 4; ++i) {
                const double* p = outline->GetPoint(i);
                lengths[i] = std::hypot(p[0], p[1], p[2]);
            }
            // Distances alternate 2, 1, 2, 1, so the four-sided shape is a rhombus with its
            // corners on the axes. A 4 x 2 rectangle would have all corners at sqrt(5), about
            // 2.24.
            EXPECT_NEAR(lengths[0], 2.0, 1e-12);
            EXPECT_NEAR(lengths[1], 1.0, 1e-12);
            EXPECT_NEAR(lengths[2], 2.0, 1e-12);
            EXPECT_NEAR(lengths[3], 1.0, 1e-12);
        }
    }
}

TEST(SplintPatternHandler, GenerateAndApplyCutOneOpeningPerPointAndUndoRestoresThePlate)
{
    PatternFixture f(plate(200, 100));
    const std::vector<double> original = f.workspace.workingPoints();
    // Without a dispatcher, generate and apply finish inside publish, so the events can be checked
    // on the next line.
    SplintPatternHandler handler(f.deps(false));
    handler.subscribeEvents();
    f.testBus.bus->publish(request(10.0, 5.0, 0, 6.0, 6.0));
    ASSERT_EQ(f.layoutFinished->size(), 1u);
    ASSERT_TRUE(f.layoutFinished->back().success);
    const int n = f.layoutFinished->back().openingCount;
    ASSERT_GT(n, 10);
    EXPECT_EQ(f.layoutFinished->back().message, "Pattern: 100%");
    EXPECT_EQ(handler.previewActorCount(), static_cast<std::size_t>(n));
    EXPECT_DOUBLE_EQ(handler.halfWidth(), 3.0);

    f.testBus.bus->publish(ui::ApplyPatternRequestedEvent{});
    ASSERT_EQ(f.applyFinished->size(), 1u);
    ASSERT_TRUE(f.applyFinished->back().success) << f.applyFinished->back().message;
    // One loop for the outer rim plus one per opening; openings that ran into each other would
    // lower the count.
    EXPECT_EQ(boundaryLoops(f.working()), n + 1);
    // Each round opening of radius 3 removes 9 pi, about 28.27 mm2, from the 20000 mm2 sheet.
    const double expected = 20000.0 - n * kPatternPi * 9.0;
    EXPECT_NEAR(area(f.working()), expected, 0.005 * expected);
    EXPECT_EQ(handler.previewActorCount(), 0u);

    // A second apply has nothing left to cut.
    f.testBus.bus->publish(ui::ApplyPatternRequestedEvent{});
    EXPECT_EQ(f.applyFinished->back().message, "Apply: failed (no points)");

    // A single undo must restore the whole pattern, which also shows that the refused second apply
    // left no command of its own on the history.
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), original);
    EXPECT_EQ(boundaryLoops(f.working()), 1);
}

TEST(SplintPatternHandler, AScanLikeSplintShellGetsANewRimOnEverySkinAnOpeningCrosses)
{
    auto shell = corpus::scanLikePalmPlate(60, 60, 11);
    // Counted before anything is cut, since the shell brings its own rims and only the increase
    // belongs to the pattern.
    const int loopsBefore = boundaryLoops(shell);
    ASSERT_GT(loopsBefore, 20) << "the punched holes are rims of their own";
    PatternFixture f(shell);
    SplintPatternHandler handler(f.deps(false));
    handler.onGeneratePatternRequested(request(8.0, 2.0, 6, 4.0, 4.0));
    ASSERT_TRUE(f.layoutFinished->back().success);
    const int n = f.layoutFinished->back().openingCount;
    ASSERT_GT(n, 10);
    // An opening through both skins of the trough's wall opens a rim in each; one through a
    // single sheet (the strips that join the skins) opens one.
    int expected = loopsBefore;
    // Must run before applyPattern, which empties the pattern on success, and while the shell is
    // still uncut. With 30 rims before, 10 openings through two skins and 2 through one would give
    // 30 + 20 + 2 = 52.
    for (const PatternPoint& opening : throughWallOpenings(shell, handler.patternPoints(), 10.0, 1.0)) {
        expected += opening.halfDepth > 0.0 ? 2 : 1;
    }
    handler.applyPattern();
    ASSERT_TRUE(f.applyFinished->back().success) << f.applyFinished->back().message;
    EXPECT_EQ(boundaryLoops(f.working()), expected) << n << " openings";
}

TEST(SplintPatternHandler, BusyStaleAndDroppedRequestsNeverChangeThePattern)
{
    PatternFixture f(plate(120, 60));
    // With the dispatcher, a result is delivered only when runUntil pumps it. The second request
    // below therefore surely arrives while the first is still pending.
    SplintPatternHandler handler(f.deps(true));
    handler.subscribeEvents();

    // A second generate while one runs is dropped without an event, and its shape is not taken.
    handler.onGeneratePatternRequested(request(6.0, 0.0, 4, 4.0, 2.0));
    handler.onGeneratePatternRequested(request(6.0, 0.0, 6, 8.0, 8.0));
    ASSERT_TRUE(splint_test::runUntil(f.dispatcher, [&] { return f.layoutFinished->size() == 1; }));
    EXPECT_EQ(f.layoutStarted->size(), 1u);
    EXPECT_TRUE(f.layoutFinished->back().success);
    EXPECT_EQ(handler.shapeSides(), 4);
    EXPECT_DOUBLE_EQ(handler.halfWidth(), 2.0);
    EXPECT_DOUBLE_EQ(handler.halfHeight(), 1.0);
    const std::size_t count = handler.patternPoints().size();
    ASSERT_GT(count, 0u);

    // An edit of the mesh while the layout runs: stale, no pattern.
    handler.onGeneratePatternRequested(request(6.0, 0.0, 0, 0.0, 0.0));
    vtkPoints* points = f.working()->GetPoints();
    // SetPoint alone does not raise VTK's modification time, so Modified() is needed for the edit
    // to show up in a time stamp.
    points->SetPoint(0, -1.0, -1.0, 0.0);
    points->Modified();
    ASSERT_TRUE(splint_test::runUntil(f.dispatcher, [&] { return f.layoutFinished->size() == 2; }));
    EXPECT_FALSE(f.layoutFinished->back().success);
    EXPECT_EQ(f.layoutFinished->back().message, "Pattern: stale");
    // The earlier pattern is gone as well: a stale result leaves no points behind, although the
    // shape settings survive.
    EXPECT_TRUE(handler.patternPoints().empty());
    EXPECT_EQ(handler.shapeSides(), 4) << "a stale layout keeps the shape of the last accepted one";

    // Auto size: 0.3 x spacing as half size.
    handler.onGeneratePatternRequested(request(6.0, 0.0, 0, 0.0, 0.0));
    ASSERT_TRUE(splint_test::runUntil(f.dispatcher, [&] { return f.layoutFinished->size() == 3; }));
    // 0.3 x 6.0 = 1.8, used in both directions because width and height were both 0.
    EXPECT_DOUBLE_EQ(handler.halfWidth(), 1.8);
    EXPECT_DOUBLE_EQ(handler.halfHeight(), 1.8);

    // A held history refuses the command: the pattern and its preview stay, no success.
    const std::vector<double> before = f.workspace.workingPoints();
    {
        // The hold lasts until the end of this block; the apply after it succeeds only because the
        // history has been released by then.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold);
        handler.applyPattern();
        // The second call comes while the first is pending and must be dropped silently. An extra
        // finished event would upset the exact counts of 1 and 2 that the waits look for.
        handler.applyPattern();
        ASSERT_TRUE(splint_test::runUntil(f.dispatcher, [&] { return f.applyFinished->size() == 1; }));
        EXPECT_FALSE(f.applyFinished->back().success);
        // Compared with the looked-up text rather than a literal, so the check holds in whichever
        // language is loaded.
        EXPECT_EQ(f.applyFinished->back().message, core::Lang::s("history_locked_hint").toStdString());
        EXPECT_EQ(f.workspace.workingPoints(), before);
        EXPECT_FALSE(handler.patternPoints().empty());
        EXPECT_EQ(handler.previewActorCount(), handler.patternPoints().size());
    }
    // Free again: the kept pattern applies.
    handler.applyPattern();
    ASSERT_TRUE(splint_test::runUntil(f.dispatcher, [&] { return f.applyFinished->size() == 2; }));
    EXPECT_TRUE(f.applyFinished->back().success);
    EXPECT_EQ(f.applyFinished->back().message, "Apply: 100%");
    EXPECT_TRUE(handler.patternPoints().empty());
}
