/*
 * Checks how rim picks become flare segments and how those segments are applied to the mesh. The
 * first handler test works through bus events: a pick request arms the picker, and the clicks that
 * follow create a segment, set its ends or place split points. The later tests call
 * applyFlareSegments directly; the work runs on a worker and its result counts only once the
 * dispatcher delivers it, which runUntil waits for. That gap is used to move the mesh or to hold
 * the history before the result lands.
 */
#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/RimFlare.h"
#include "geometry/splint/RimLoops.h"
#include "geometry/splint/SplintToolIds.h"
#include "support/SplintRims.h"
#include "tools/splint/RimOverlayActors.h"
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

const splintFlare::GlobalFlareParams kNoSmoothing{1.0, 0, 0};

} // namespace

TEST(SplintRimOverlay, NoMarkerWithoutARadius)
{
    // A marker without a radius yields a null actor, so callers have to be ready for one.
    EXPECT_EQ(makeRimMarkerActor({0, 0, 0}, 0.0, {1, 1, 1}), nullptr);
    EXPECT_NE(makeRimMarkerActor({0, 0, 0}, 1.0, {1, 1, 1}), nullptr);
}

namespace {

// The base is constructed first, so deps() is usable in the member initialisers, and destroyed
// last, so the handler goes before the bus it listens on. The recorders are attached before
// subscribeEvents runs in the constructor body.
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
        // The loops must have been extracted before a click: at() throws when there is no top rim
        // or the vertex is out of range. They are read afresh on each click, so no reference
        // outlives a rebuild.
        const geometry::splint::RimLoop& loop =
            handler.rimLoops().at(static_cast<std::size_t>(test::topRimIndex(handler.rimLoops())));
        const geometry::splint::RimVector& p = loop.points.at(static_cast<std::size_t>(loopVertex));
        // The point lies 0.2 below the rim vertex, so the test also relies on the handler taking
        // the nearest vertex instead of needing an exact hit.
        testBus.bus->publish(viewport::FlareSegmentPickedEvent{{{p[0], p[1], p[2] - 0.2}}});
    }
};

} // namespace

TEST(SplintFlareHandler, APickedRimBecomesASegmentAndTwoPicksCutItIntoTwoArcs)
{
    FlareFixture f(test::splintRimTube());
    // Mode 1 with segment -1 asks for a new segment from a whole rim; mode 2, used further down,
    // sets the ends of the segment named beside it.
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{1, -1});
    EXPECT_EQ(f.tools->back().toolId, core::ToolSplintFlarePicker);
    f.click(0);
    ASSERT_EQ(f.added->size(), 1u);
    const int top = test::topRimIndex(f.handler.rimLoops());
    EXPECT_EQ(f.added->back().segmentId, 0);
    EXPECT_EQ(f.added->back().ringIndex, top);
    EXPECT_EQ(f.added->back().ringSize, 64);
    EXPECT_DOUBLE_EQ(f.added->back().colorR, 0.231);
    EXPECT_DOUBLE_EQ(f.added->back().defaultAngleDeg, 15.0);
    EXPECT_DOUBLE_EQ(f.added->back().defaultOffsetMm, 8.0);
    // One pick uses up the request: the tool and the pick mode both fall back to none.
    EXPECT_EQ(f.tools->back().toolId, core::ToolNone);
    EXPECT_EQ(f.handler.pickMode(), 0);
    ASSERT_NE(f.handler.segments().at(0).ringOutline, nullptr);

    // Two different points on the whole-loop segment: one removed, two added, four endpoints.
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{2, 0});
    f.click(10);
    f.click(20);
    ASSERT_EQ(f.removed->size(), 1u);
    EXPECT_EQ(f.removed->back().segmentId, 0);
    // The recorder keeps counting from the first pick: 1 whole loop + 2 pieces = 3. Each piece
    // reports both of its ends, which makes the 4 endpoint events.
    ASSERT_EQ(f.added->size(), 3u);
    ASSERT_EQ(f.endpoints->size(), 4u);
    const auto& pieces = f.handler.segments();
    ASSERT_EQ(pieces.size(), 2u);
    // The order of the clicks gives the direction. Of the 64 rim vertices, piece 1 runs from 10 up
    // to 20, while piece 2 runs from 20 on past the end of the loop and through 0 to 10. Ids go on
    // from 1, although segment 0 is gone.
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
    // Splitting 10 to 20 at 13 turns one arc into two, so the count goes from 2 to 3; the new id 3
    // covers 10 to 13.
    EXPECT_EQ(f.handler.segments().size(), 3u);
    EXPECT_EQ(f.handler.segments().at(3).startVertex, 10);
    EXPECT_EQ(f.handler.segments().at(3).endVertex, 13);
    EXPECT_EQ(f.handler.splitMarkerCount(), 0u);

    // Hiding the step drops the previews; showing it again rebuilds them; teardown restarts ids.
    f.testBus.bus->publish(workspace::StepActiveChangedEvent{"splint_flare", false});
    // Only the preview actor is dropped; the segment keeps its entry and its ends, from which the
    // arc is built again.
    EXPECT_EQ(f.handler.segments().at(3).arc, nullptr);
    f.testBus.bus->publish(workspace::StepActiveChangedEvent{"splint_flare", true});
    EXPECT_NE(f.handler.segments().at(3).arc, nullptr);
    f.testBus.bus->publish(workspace::WorkspaceTeardownEvent{});
    EXPECT_TRUE(f.handler.segments().empty());
    f.handler.selectStrategy("Lower Extremity");
    f.testBus.bus->publish(ui::FlareSegmentPickRequestedEvent{1, -1});
    f.click(0);
    // The id is 0 again because teardown restarted the count, and the chosen strategy raises the
    // default offset from 8 to 15.
    EXPECT_EQ(f.added->back().segmentId, 0);
    EXPECT_DOUBLE_EQ(f.added->back().defaultOffsetMm, 15.0);
}

TEST(SplintFlareHandler, FlaresOnAWorkerUndoRedoAreExactAndFailuresKeepTheMesh)
{
    FlareFixture f(test::splintRimTube());
    const std::vector<double> imported = f.workspace.workingPoints();
    // An empty list is answered at once, without a worker, so no wait is needed here.
    f.handler.applyFlareSegments({}, kNoSmoothing);
    ASSERT_EQ(f.completed->size(), 1u);
    EXPECT_EQ(f.completed->back().message, core::Lang::s("splint_flare_status_no_segments").toStdString());

    const int top = test::topRimIndex(geometry::splint::extractRimLoops(f.workspace.working()->polyData));
    auto started = f.testBus.record<SplintFlareStartedEvent>();
    f.handler.applyFlareSegments({test::wholeRimSegment(top, 30.0, 8.0)}, kNoSmoothing);
    f.handler.applyFlareSegments({test::wholeRimSegment(top, 30.0, 8.0)}, kNoSmoothing); // busy: dropped
    // Completions add up over the test: 1 for the empty list and 1 for the first job. A second job
    // that was not dropped would also show in the count of started events.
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
    f.handler.applyFlareSegments({test::wholeRimSegment(top, 30.0, 8.0)}, kNoSmoothing);
    vtkPoints* points = f.workspace.working()->polyData->GetPoints();
    points->SetPoint(0, 100.0, 0.0, 0.0);
    // SetPoint alone does not raise the modified time of vtkPoints, so a change check based on it
    // would miss the moved point without this call.
    points->Modified();
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.completed->size() == 3; }));
    EXPECT_EQ(f.completed->back().message,
              core::Lang::s("status_stale_fmt").arg(core::Lang::s("tool_splint_flare")).toStdString());

    // A background command holds the history: failure with the reason, the mesh stays.
    const std::vector<double> before = f.workspace.workingPoints();
    const std::size_t undoDepth = f.manager.undoStack().size();
    {
        // The hold has to outlast the wait: if it ended earlier, the history could be free again
        // by the time the result is committed.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        ASSERT_TRUE(hold);
        f.handler.applyFlareSegments({test::wholeRimSegment(top, 30.0, 8.0)}, kNoSmoothing);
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
    // A closed sphere has no border and so no rim at all, which makes the whole run fail.
    f.handler.applyFlareSegments({test::wholeRimSegment(0, 30.0, 8.0)}, kNoSmoothing);
    ASSERT_TRUE(runUntil(f.dispatcher, [&] { return f.completed->size() == 1; }));
    EXPECT_EQ(f.completed->back().message,
              core::Lang::s("status_failed_fmt").arg(core::Lang::s("tool_splint_flare")).toStdString());

    FlareFixture g(test::splintRimTube());
    // This tube does have rims, but none with index 5. The segment finds no loop, yet the run
    // counts as a success and still leaves one undo entry.
    g.handler.applyFlareSegments({test::wholeRimSegment(5, 30.0, 8.0)}, kNoSmoothing);
    ASSERT_TRUE(runUntil(g.dispatcher, [&] { return g.completed->size() == 1; }));
    EXPECT_TRUE(g.completed->back().success);
    EXPECT_EQ(g.manager.undoStack().size(), 1u);
}
