#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "tools/splint/RimFlare.h"
#include "tools/splint/RimLoops.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintFlareHandler.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::splint;
using splint_test::runUntil;
using splint_test::SplintFixture;

namespace {

constexpr double kFlarePi = 3.14159265358979323846;
constexpr double kTubeHeight = 60.0;

vtkSmartPointer<vtkPolyData> tube()
{
    return corpus::openCylinder(30.0, kTubeHeight, 30, 64);
}

splintFlare::FlareSegment wholeLoop(int ring, double angle, double depth)
{
    splintFlare::FlareSegment s;
    s.ringIndex = ring;
    s.angleDeg = angle;
    s.offsetMm = depth;
    return s;
}

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

int topLoopIndex(const std::vector<RimLoop>& loops)
{
    return loops.at(0).centroid[2] > kTubeHeight / 2 ? 0 : 1;
}

std::vector<double> pointsOf(vtkPolyData* mesh)
{
    std::vector<double> out;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

const splintFlare::GlobalFlareParams kNoSmoothing{1.0, 0, 0};

} // namespace

TEST(SplintRimLoops, AnOpenTubeHasTwoRimsWithFramesAndArcsAlongThem)
{
    auto shell = tube();
    const std::vector<RimLoop> loops = extractRimLoops(shell);
    ASSERT_EQ(loops.size(), 2u);
    for (const RimLoop& loop : loops) {
        EXPECT_EQ(loop.points.size(), 64u);
        EXPECT_NEAR(std::abs(loop.centroid[2] - kTubeHeight / 2), kTubeHeight / 2, 1e-9);
    }
    EXPECT_TRUE(extractRimLoops(corpus::sphere(10.0, 10, 20)).empty()) << "a closed shell has no rim";
    EXPECT_TRUE(extractRimLoops(nullptr).empty());

    auto normals = computeRimPointNormals(shell);
    normals->BuildLinks();
    const RimFrames frames = computeRimFrames(loops[0], normals, normals->GetPointData()->GetNormals());
    for (std::size_t k = 0; k < loops[0].points.size(); ++k) {
        const RimVector& n = frames.normals[k];
        const RimVector& u = frames.outwards[k];
        const RimVector& p = loops[0].points[k];
        // A radial normal; the outward lies in the tangent plane and points away from the
        // faces below (or above): along the axis, leaning with the diagonals of the triangles.
        EXPECT_NEAR(std::abs(n[0] * p[0] + n[1] * p[1]) / 30.0, 1.0, 1e-3);
        EXPECT_NEAR(n[0] * u[0] + n[1] * u[1] + n[2] * u[2], 0.0, 1e-6);
        EXPECT_NEAR(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.0, 1e-9);
        EXPECT_GT(u[2] * (p[2] - kTubeHeight / 2) / (kTubeHeight / 2), 0.8);
    }

    // Arcs: both ends included, a tie goes forward, short loops give nothing.
    const RimLoop& loop = loops[0];
    EXPECT_EQ(rimArcIndices(loop, 62, 1, true), (std::vector<vtkIdType>{62, 63, 0, 1}));
    EXPECT_EQ(rimArcIndices(loop, 1, 62, false), (std::vector<vtkIdType>{1, 0, 63, 62}));
    EXPECT_EQ(rimArcIndices(loop, 5, 5, true), (std::vector<vtkIdType>{5}));
    EXPECT_EQ(rimArcPolyline(loop, 5, 5, true), nullptr);
    EXPECT_TRUE(isForwardArcShorter(loop, 0, 32)) << "equal ways: forward";
    EXPECT_FALSE(isForwardArcShorter(loop, 0, 40));
    RimLoop two;
    two.points = {{0, 0, 0}, {1, 0, 0}};
    two.meshPointIds = {0, 1};
    EXPECT_TRUE(rimArcIndices(two, 0, 1, true).empty());
    EXPECT_TRUE(isForwardArcShorter(two, 0, 1));
    std::vector<RimVector> pair{{1, 0, 0}, {0, 1, 0}};
    smoothClosedVectors(pair, 3);
    EXPECT_EQ(pair, (std::vector<RimVector>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(makeRimMarkerActor({0, 0, 0}, 0.0, {1, 1, 1}), nullptr);
}

TEST(SplintRimFlare, ARimVertexTurnsByTwiceTheDepthTimesTheSineOfHalfTheAngle)
{
    auto shell = tube();
    const std::vector<RimLoop> loops = extractRimLoops(shell);
    const int top = topLoopIndex(loops);
    for (const double angle : {15.0, 30.0, 60.0}) {
        auto out = flareRimSegments(shell, {wholeLoop(top, angle, 8.0)}, kNoSmoothing, 1.0);
        ASSERT_NE(out, nullptr);
        const double expected = 2.0 * 8.0 * std::sin(angle * kFlarePi / 360.0);
        for (const vtkIdType id : loops[static_cast<std::size_t>(top)].meshPointIds) {
            EXPECT_NEAR(distance(out->GetPoint(id), shell->GetPoint(id)), expected, 1e-6) << angle;
        }
        // Farther than the depth from every rim vertex: untouched, bit for bit; the other rim too.
        for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
            if (shell->GetPoint(i)[2] < kTubeHeight - 8.0 - 1e-9) {
                ASSERT_EQ(distance(out->GetPoint(i), shell->GetPoint(i)), 0.0) << i;
            }
        }
    }
}

TEST(SplintRimFlare, ClampsOverlapsAndWhatIsSkipped)
{
    auto shell = tube();
    const int top = topLoopIndex(extractRimLoops(shell));
    const auto flare = [&](std::vector<splintFlare::FlareSegment> segments) {
        return pointsOf(flareRimSegments(shell, segments, {1.0, 2, 3}, 1.0));
    };
    EXPECT_EQ(flare({wholeLoop(top, 90.0, 8.0)}), flare({wholeLoop(top, 60.0, 8.0)}));
    EXPECT_EQ(flare({wholeLoop(top, 20.0, 1.0)}), flare({wholeLoop(top, 20.0, 3.0)}));
    EXPECT_EQ(flare({wholeLoop(top, 20.0, 50.0)}), flare({wholeLoop(top, 20.0, 20.0)}));

    // Overlapping segments: every point takes the larger single move, never the sum.
    splintFlare::FlareSegment arc = wholeLoop(top, 40.0, 8.0);
    arc.startVertexInRing = 10;
    arc.endVertexInRing = 20;
    auto both = flareRimSegments(shell, {wholeLoop(top, 20.0, 8.0), arc}, kNoSmoothing, 1.0);
    auto small = flareRimSegments(shell, {wholeLoop(top, 20.0, 8.0)}, kNoSmoothing, 1.0);
    auto large = flareRimSegments(shell, {arc}, kNoSmoothing, 1.0);
    int fromArc = 0;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        const double moveSmall = distance(small->GetPoint(i), shell->GetPoint(i));
        const double moveLarge = distance(large->GetPoint(i), shell->GetPoint(i));
        const double moveBoth = distance(both->GetPoint(i), shell->GetPoint(i));
        ASSERT_EQ(moveBoth, std::max(moveSmall, moveLarge)) << i;
        fromArc += moveLarge > moveSmall ? 1 : 0;
    }
    EXPECT_GT(fromArc, 10);

    // Nothing to flare: a copy (with normals); a single-vertex segment or a missing loop is skipped.
    splintFlare::FlareSegment single = wholeLoop(top, 30.0, 8.0);
    single.startVertexInRing = single.endVertexInRing = 4;
    for (const auto& segments : {std::vector<splintFlare::FlareSegment>{},
                                 std::vector<splintFlare::FlareSegment>{single, wholeLoop(7, 30.0, 8.0)}}) {
        auto copy = flareRimSegments(shell, segments, kNoSmoothing, 1.0);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.Get(), shell.Get());
        EXPECT_EQ(pointsOf(copy), pointsOf(shell));
    }
    auto closed = corpus::sphere(20.0, 12, 24);
    EXPECT_EQ(flareRimSegments(closed, {wholeLoop(0, 30.0, 8.0)}, kNoSmoothing, 1.0), nullptr);
    auto wholeClosed = flareWholeRim(closed, {30.0, 8.0, 1.0, 2}, 1.0);
    ASSERT_NE(wholeClosed, nullptr);
    EXPECT_EQ(pointsOf(wholeClosed), pointsOf(closed));
    EXPECT_EQ(flareRimSegments(nullptr, {wholeLoop(0, 30.0, 8.0)}, kNoSmoothing, 1.0), nullptr);

    EXPECT_EQ(segmentVertexMask(6, 4, 1, true), (std::vector<bool>{true, true, false, false, true, true}));
    EXPECT_EQ(segmentVertexMask(6, -1, 1, true), std::vector<bool>(6, true));
    EXPECT_DOUBLE_EQ(flareFalloff(0.0, 0.0, 1.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(flareFalloff(1.0, 0.0, 1.0, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(flareFalloff(0.5, 0.0, 1.0, 1.0), 0.5);
    EXPECT_GT(flareFalloff(0.5, 0.0, 1.0, 2.0), 0.5) << "a stiffer falloff keeps more of the turn";
}

TEST(SplintRimFlare, AScanLikePlateFlaresOnlyNearItsRims)
{
    auto plate = corpus::scanLikePalmPlate(60, 120, 7);
    const std::vector<RimLoop> loops = extractRimLoops(plate);
    ASSERT_GT(loops.size(), 2u) << "outer rims plus the punched holes";
    std::size_t longest = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].points.size() > loops[longest].points.size()) {
            longest = i;
        }
    }
    auto out = flareRimSegments(plate, {wholeLoop(static_cast<int>(longest), 30.0, 5.0)}, {1.0, 2, 3}, 1.0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetNumberOfPoints(), plate->GetNumberOfPoints());
    EXPECT_EQ(out->GetNumberOfCells(), plate->GetNumberOfCells());
    double largest = 0.0;
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        const double move = distance(out->GetPoint(i), plate->GetPoint(i));
        ASSERT_TRUE(std::isfinite(move));
        largest = std::max(largest, move);
        ASSERT_LE(move, 2.0 * 5.0 * std::sin(15.0 * kFlarePi / 180.0) + 1.0) << i;
    }
    EXPECT_GT(largest, 1.0);
}

namespace {

struct FlareFixture : SplintFixture {
    SplintFlareHandler handler{deps()};
    std::shared_ptr<std::vector<FlareSegmentAddedEvent>> added = testBus.record<FlareSegmentAddedEvent>();
    std::shared_ptr<std::vector<FlareSegmentEndpointSetEvent>> endpoints =
        testBus.record<FlareSegmentEndpointSetEvent>();
    std::shared_ptr<std::vector<ui::FlareSegmentRemovedEvent>> removed = testBus.record<ui::FlareSegmentRemovedEvent>();
    std::shared_ptr<std::vector<core::SetActiveToolEvent>> tools = testBus.record<core::SetActiveToolEvent>();
    std::shared_ptr<std::vector<SplintFlareCompletedEvent>> completed = testBus.record<SplintFlareCompletedEvent>();

    explicit FlareFixture(vtkSmartPointer<vtkPolyData> surface)
        : SplintFixture(std::move(surface))
    {
        handler.subscribeEvents();
    }
    // A click on the shell the view turns into a pick (the rim vertex of the top loop).
    void click(vtkIdType loopVertex)
    {
        const RimLoop& loop = handler.rimLoops().at(static_cast<std::size_t>(topLoopIndex(handler.rimLoops())));
        const RimVector& p = loop.points.at(static_cast<std::size_t>(loopVertex));
        testBus.bus->publish(viewport::FlareSegmentPickedEvent{{{p[0], p[1], p[2] - 0.2}}});
    }
};

} // namespace

TEST(SplintFlareHandler, APickedRimBecomesASegmentAndTwoPicksCutItIntoTwoArcs)
{
    FlareFixture f(tube());
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{1, -1});
    EXPECT_EQ(f.tools->back().toolId, core::ToolSplintFlarePicker);
    f.click(0);
    ASSERT_EQ(f.added->size(), 1u);
    const int top = topLoopIndex(f.handler.rimLoops());
    EXPECT_EQ(f.added->back().segmentId, 0);
    EXPECT_EQ(f.added->back().ringIndex, top);
    EXPECT_EQ(f.added->back().ringSize, 64);
    EXPECT_DOUBLE_EQ(f.added->back().colorR, 0.231);
    EXPECT_DOUBLE_EQ(f.added->back().defaultAngleDeg, 15.0);
    EXPECT_DOUBLE_EQ(f.added->back().defaultOffsetMm, 8.0);
    EXPECT_EQ(f.tools->back().toolId, core::ToolNone);
    EXPECT_EQ(f.handler.pickMode(), 0);
    ASSERT_NE(f.handler.segments().at(0).ringOutline, nullptr);

    // Two different points on the whole-loop segment: one removed, two added, four endpoints.
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{2, 0});
    f.click(10);
    f.click(20);
    ASSERT_EQ(f.removed->size(), 1u);
    EXPECT_EQ(f.removed->back().segmentId, 0);
    ASSERT_EQ(f.added->size(), 3u);
    ASSERT_EQ(f.endpoints->size(), 4u);
    const auto& pieces = f.handler.segments();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces.at(1).startVertex, 10);
    EXPECT_EQ(pieces.at(1).endVertex, 20);
    EXPECT_EQ(pieces.at(1).colour, flareSegmentColor(1)) << "piece (s, d) takes a new colour";
    EXPECT_EQ(pieces.at(2).startVertex, 20);
    EXPECT_EQ(pieces.at(2).endVertex, 10);
    EXPECT_EQ(pieces.at(2).colour, flareSegmentColor(0)) << "piece (d, s) keeps the old colour";
    EXPECT_NE(pieces.at(1).arc, nullptr);

    // The same vertex twice changes nothing; a split of arc 1 at an inner point makes two arcs.
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{2, 1});
    f.click(15);
    f.click(15);
    EXPECT_EQ(f.handler.segments().size(), 2u);
    f.testBus.bus->publish(ui::FlareSegmentSplitStartRequestedEvent{1});
    f.click(13);
    f.click(13);
    EXPECT_EQ(f.handler.splitPoints().size(), 1u) << "the same split vertex is placed once";
    f.testBus.bus->publish(ui::FlareSegmentSplitCommitRequestedEvent{});
    EXPECT_EQ(f.handler.segments().size(), 3u);
    EXPECT_EQ(f.handler.segments().at(3).startVertex, 10);
    EXPECT_EQ(f.handler.segments().at(3).endVertex, 13);
    EXPECT_EQ(f.handler.splitMarkerCount(), 0u);

    // Hiding the step drops the previews; showing it again rebuilds them; teardown restarts ids.
    f.testBus.bus->publish(workspace::SplintFlareStepActiveChangedEvent{false});
    EXPECT_EQ(f.handler.segments().at(3).arc, nullptr);
    f.testBus.bus->publish(workspace::SplintFlareStepActiveChangedEvent{true});
    EXPECT_NE(f.handler.segments().at(3).arc, nullptr);
    f.testBus.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_TRUE(f.handler.segments().empty());
    f.handler.selectStrategy("Lower Extremity");
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{1, -1});
    f.click(0);
    EXPECT_EQ(f.added->back().segmentId, 0);
    EXPECT_DOUBLE_EQ(f.added->back().defaultOffsetMm, 15.0);
}

TEST(SplintFlareHandler, FlaresOnAWorkerUndoRedoAreExactAndFailuresKeepTheMesh)
{
    FlareFixture f(tube());
    const std::vector<double> imported = f.workspace.workingPoints();
    f.handler.applyFlareSegments({}, kNoSmoothing);
    ASSERT_EQ(f.completed->size(), 1u);
    EXPECT_EQ(f.completed->back().message, core::Lang::s("splint_flare_status_no_segments").toStdString());

    const int top = topLoopIndex(extractRimLoops(f.workspace.working()->polyData));
    auto started = f.testBus.record<SplintFlareStartedEvent>();
    f.handler.applyFlareSegments({wholeLoop(top, 30.0, 8.0)}, kNoSmoothing);
    f.handler.applyFlareSegments({wholeLoop(top, 30.0, 8.0)}, kNoSmoothing); // busy: dropped
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.completed->size() == 2; }));
    EXPECT_EQ(started->size(), 1u);
    EXPECT_TRUE(f.completed->back().success);
    const std::vector<double> flared = f.workspace.workingPoints();
    EXPECT_NE(flared, imported);
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), imported);
    ASSERT_TRUE(f.manager.redo());
    EXPECT_EQ(f.workspace.workingPoints(), flared);

    // The mesh moves while the worker runs: discarded.
    f.handler.applyFlareSegments({wholeLoop(top, 30.0, 8.0)}, kNoSmoothing);
    vtkPoints* points = f.workspace.working()->polyData->GetPoints();
    points->SetPoint(0, 100.0, 0.0, 0.0);
    points->Modified();
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.completed->size() == 3; }));
    EXPECT_EQ(f.completed->back().message,
              core::Lang::s("status_stale_fmt").arg(core::Lang::s("tool_splint_flare")).toStdString());

    // A background command holds the history: failure with the reason, the mesh stays.
    const std::vector<double> before = f.workspace.workingPoints();
    const std::size_t undoDepth = f.manager.undoStack().size();
    {
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold);
        f.handler.applyFlareSegments({wholeLoop(top, 30.0, 8.0)}, kNoSmoothing);
        ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.completed->size() == 4; }));
    }
    EXPECT_FALSE(f.completed->back().success) << "a refused command is not reported as a success";
    EXPECT_EQ(f.completed->back().message, core::Lang::s("history_locked_hint").toStdString());
    EXPECT_EQ(f.workspace.workingPoints(), before);
    EXPECT_EQ(f.manager.undoStack().size(), undoDepth);
    EXPECT_FALSE(f.handler.busy());
}

TEST(SplintFlareHandler, AClosedShellFailsAndLoopsThatVanishedStillSucceed)
{
    FlareFixture f(corpus::sphere(20.0, 12, 24));
    f.handler.applyFlareSegments({wholeLoop(0, 30.0, 8.0)}, kNoSmoothing);
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.completed->size() == 1; }));
    EXPECT_EQ(f.completed->back().message,
              core::Lang::s("status_failed_fmt").arg(core::Lang::s("tool_splint_flare")).toStdString());

    FlareFixture g(tube());
    g.handler.applyFlareSegments({wholeLoop(5, 30.0, 8.0)}, kNoSmoothing);
    ASSERT_TRUE(runUntil(g.dispatcher, [&] { return g.completed->size() == 1; }));
    EXPECT_TRUE(g.completed->back().success);
    EXPECT_EQ(g.manager.undoStack().size(), 1u);
}
