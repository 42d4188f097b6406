/*
 * Connects the leg edge curl page with its tool through the event bus. Page edits and button
 * presses are published as workspace request events. Status, missing-edge, applied and edge-count
 * events come back and are shown on the page that a lookup finds at delivery. pageStatusOf
 * translates the tool's status into the page's own struct, which keeps the tool's event types out
 * of the calls to the page.
 */
#include "app/connections/LegEdgeCurlConnectionBinder.h"

#include "app/connections/ToolPageLookup.h"
#include "core/events/EventBus.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "workspace/LegEdgeRequestEvents.h"

namespace fendral::app {

namespace {

// The tool's status in the page's terms.
ui::LegEdgeCurlPageStatus pageStatusOf(const tools::legedge::LegEdgeStatusEvent& e)
{
    ui::LegEdgeCurlPageStatus s;
    s.hasSelection = e.hasRegion;
    s.canApply = e.canApply;
    s.segments.reserve(e.segments.size());
    for (const tools::legedge::LegEdgeStatusSegment& segment : e.segments) {
        // The braces fill the page's segment by position, so these six values must stay in the
        // order that its type expects.
        s.segments.push_back(
            {segment.edgeIndex, segment.segmentIndex, segment.angle, segment.band, segment.length, segment.active});
    }
    // What the tool calls an edge is a loop on the page, and the active segment becomes an index.
    s.activeLoop = e.activeEdge;
    s.activeIndex = e.activeSegment;
    s.loopCount = e.edgeCount;
    s.splitMode = e.splitMode;
    s.splitPointCount = e.pendingSplitCount;
    s.splitReady = e.canCommitSplits;
    s.edgeLengthMm = e.edgeLength;
    s.segmentLengthMm = e.segmentLength;
    s.affectedPercent = e.affectedPercent;
    s.creaseDeg = e.creaseChangeDeg;
    // Several names change on the way: the worst crease change becomes worstEdgeDeg here, and the
    // sliver count becomes degenerateCount below.
    s.worstEdgeDeg = e.worstCreaseChangeDeg;
    s.roughnessDeg = e.roughnessDeg;
    s.foldedCount = e.foldedCount;
    s.torn = e.torn;
    s.worstEdgeFlagged = e.worstEdgeNotable;
    s.degenerateCount = e.sliverCount;
    s.separationMm = e.maxSeparationMm;
    s.safeAngleDeg = e.safeAngleDeg;
    s.curlAngleDeg = e.curlAngleDeg;
    s.taperMm = e.taper;
    s.arcFocus = e.arcFocus;
    s.arcPeak = e.arcPeak;
    return s;
}

} // namespace

void LegEdgeCurlConnectionBinder::bind(ui::LegEdgeCurlTool* panel, core::EventBus* bus, QObject* context,
                                       workspace::WorkspaceTemplate* workspace)
{
    // A null bus falls back to the global one, and only when that is missing too does nothing get
    // connected. The raw pointer takes no share in the bus's ownership, so the bus must be kept
    // alive elsewhere while the connections exist.
    if (!bus) {
        bus = core::globalEventBus().get();
    }
    if (!bus) {
        return;
    }
    // A null panel drops only the outgoing requests. The subscriptions below are still made,
    // because the lookup is also given the workspace.
    if (panel) {
        // Destroying this object or the panel ends the request connections; the bus subscriptions
        // do not depend on it.
        QObject* ctx = context ? context : panel;
        using ui::LegEdgeCurlTool;
        using namespace workspace;
        // Loop and index together address a segment: loop 1, index 2 and 15 degrees go out
        // unchanged as {1, 2, 15}.
        QObject::connect(panel, &LegEdgeCurlTool::segmentAngleChanged, ctx, [bus](int loop, int index, double deg) {
            bus->publish(LegEdgeSegmentAngleChangedEvent{loop, index, deg});
        });
        QObject::connect(panel, &LegEdgeCurlTool::segmentBandChanged, ctx, [bus](int loop, int index, double mm) {
            bus->publish(LegEdgeSegmentBandChangedEvent{loop, index, mm});
        });
        QObject::connect(panel, &LegEdgeCurlTool::segmentActivated, ctx, [bus](int loop, int index) {
            bus->publish(LegEdgeSegmentActivatedEvent{loop, index});
        });
        // Splitting uses three events: begin, then commit or cancel. They carry no data from the
        // page; the number of pending points comes back in the status.
        QObject::connect(panel, &LegEdgeCurlTool::splitModeRequested, ctx,
                         [bus]() { bus->publish(LegEdgeSplitBeginEvent{}); });
        QObject::connect(panel, &LegEdgeCurlTool::splitCommitRequested, ctx,
                         [bus]() { bus->publish(LegEdgeSplitCommitEvent{}); });
        QObject::connect(panel, &LegEdgeCurlTool::splitCancelRequested, ctx,
                         [bus]() { bus->publish(LegEdgeSplitCancelEvent{}); });
        QObject::connect(panel, &LegEdgeCurlTool::segmentRemoved, ctx, [bus](int loop, int index) {
            bus->publish(LegEdgeSegmentRemovedEvent{loop, index});
        });
        // Taper, arc focus and arc peak carry no loop or index, unlike the angle and band of a
        // segment.
        QObject::connect(panel, &LegEdgeCurlTool::taperChanged, ctx,
                         [bus](double mm) { bus->publish(LegEdgeTaperChangedEvent{mm}); });
        QObject::connect(panel, &LegEdgeCurlTool::arcFocusChanged, ctx,
                         [bus](double focus) { bus->publish(LegEdgeArcFocusChangedEvent{focus}); });
        QObject::connect(panel, &LegEdgeCurlTool::arcPeakChanged, ctx,
                         [bus](double peak) { bus->publish(LegEdgeArcPeakChangedEvent{peak}); });
        QObject::connect(panel, &LegEdgeCurlTool::applyRequested, ctx, [bus]() { bus->publish(LegEdgeApplyEvent{}); });
        QObject::connect(panel, &LegEdgeCurlTool::clearRequested, ctx, [bus]() { bus->publish(LegEdgeClearEvent{}); });
    }
    // Each handler captures its own copy of this lookup and calls it when an event arrives, so a
    // null result just skips the update.
    const ToolPageLookup<ui::LegEdgeCurlTool> pageOf(workspace, panel, "leg_edge_curl");
    // Passed to all four subscriptions, since the context above governs only the Qt connections.
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    bus->subscribe<tools::legedge::LegEdgeStatusEvent>(
        [pageOf](tools::legedge::LegEdgeStatusEvent& e) {
            // The status is converted only after a page was found, so no segment list is built
            // when nothing can show it.
            if (ui::LegEdgeCurlTool* page = pageOf()) {
                page->updateFromStatus(pageStatusOf(e));
            }
        },
        lifetime);
    bus->subscribe<tools::legedge::LegEdgeNoOpenEdgeEvent>(
        [pageOf](tools::legedge::LegEdgeNoOpenEdgeEvent&) {
            if (ui::LegEdgeCurlTool* page = pageOf()) {
                page->showNoOpenEdge();
            }
        },
        lifetime);
    // Nothing is read from this event; its arrival alone makes the page show the applied state.
    bus->subscribe<tools::legedge::LegEdgeCurlApplyFinishedEvent>(
        [pageOf](tools::legedge::LegEdgeCurlApplyFinishedEvent&) {
            if (ui::LegEdgeCurlTool* page = pageOf()) {
                page->showApplied();
            }
        },
        lifetime);
    bus->subscribe<tools::legedge::LegEdgeBoundaryCountEvent>(
        [pageOf](tools::legedge::LegEdgeBoundaryCountEvent& e) {
            if (ui::LegEdgeCurlTool* page = pageOf()) {
                page->setPickedEdgeCount(e.count);
            }
        },
        lifetime);
}

} // namespace fendral::app
