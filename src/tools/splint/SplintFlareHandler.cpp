/*
 * Lets the user mark arcs on the rim loops of the working mesh and runs a flare over a list of
 * such arcs as a job. Bus events drive it: requestPick sets a pick mode, pickedPoint snaps each
 * picked position to a rim vertex, and cutSegment replaces a segment by new ones. Segments hold
 * indices into rimLoops_, so the pick entry points refresh that cache first and the drawing code
 * checks the indices again. A flare request takes its segments from the event, not from the
 * segment map, and goes through launch, Job::run and complete. Only complete changes the mesh, and
 * it does so through the command manager.
 */
#include "tools/splint/SplintFlareHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tools/splint/RimOverlayActors.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintJob.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

std::string flareToolText(const char* key)
{
    return toolMessage(key, "tool_splint_flare");
}

std::string flareStatus(int percent)
{
    return percentMessage("splint_flare_status_fmt", percent);
}

// Left squared because it is only compared with other squared distances; the ordering is the same
// without a root.
double squaredDistance(const geometry::splint::RimVector& a, const geometry::splint::RimVector& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The vertex of the loop nearest to x, ties to the lowest index; -1 for an empty loop.
vtkIdType nearestLoopVertex(const geometry::splint::RimLoop& loop, const geometry::splint::RimVector& x,
                            const std::vector<vtkIdType>* candidates = nullptr)
{
    vtkIdType best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The explicit tie rule makes the result independent of the order in which candidates are
    // listed.
    const auto consider = [&](vtkIdType i) {
        const double d = squaredDistance(loop.points[static_cast<std::size_t>(i)], x);
        if (d < bestDistance || (d == bestDistance && i < best)) {
            bestDistance = d;
            best = i;
        }
    };
    if (candidates) {
        for (const vtkIdType i : *candidates) {
            consider(i);
        }
    } else {
        for (vtkIdType i = 0; i < static_cast<vtkIdType>(loop.points.size()); ++i) {
            consider(i);
        }
    }
    return best;
}

// Stored endpoints can outlast the rim they were picked on. Once the loop is extracted again with
// fewer vertices, an index at or past its size counts as no arc, so rebuildArc does not pass it
// on.
bool hasArc(const SplintFlareHandler::Segment& segment, const geometry::splint::RimLoop& loop)
{
    const auto n = static_cast<vtkIdType>(loop.points.size());
    return segment.startVertex >= 0 && segment.endVertex >= 0 && segment.startVertex < n && segment.endVertex < n;
}

// Hands the subscription to the holder, so one subscriptions.clear() ends them together. The bus
// is dereferenced here and must not be null.
template <typename Event, typename Handler>
void subscribeTo(core::BusSubscriptions& subscriptions, core::EventBus* bus, Handler handler)
{
    subscriptions.add(bus, bus->subscribe<Event>(std::move(handler)));
}

} // namespace

// The match ignores case but nothing else: "Lower Extremity" gives 15, 15 and "LE", while a
// trailing space already falls through to the default-constructed values. The lambda takes
// unsigned char because tolower is undefined for negative char values.
FlareDefaults flareDefaultsFor(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "lower extremity") {
        return {15.0, 15.0, "LE"};
    }
    return {};
}

// Colours repeat after ten ids: id 12 takes entry 2, the same as id 2. A negative id takes entry
// 0.
geometry::splint::RimVector flareSegmentColor(int segmentId)
{
    static const geometry::splint::RimVector palette[10] = {
        {0.231, 0.51, 0.965},  {0.937, 0.267, 0.267}, {0.133, 0.773, 0.369}, {0.961, 0.62, 0.043},
        {0.694, 0.349, 0.957}, {0.024, 0.714, 0.831}, {0.937, 0.388, 0.573}, {0.502, 0.502, 0.502},
        {0.847, 0.871, 0.067}, {0.18, 0.345, 0.541}};
    return palette[segmentId < 0 ? 0 : segmentId % 10];
}

// Carries one flare run from launch to complete. The input is a deep copy, so the run does not
// read the live surface, and the stamp records which surface that copy came from. A null result
// after run() is reported as a failure.
struct SplintFlareHandler::Job {
    vtkSmartPointer<vtkPolyData> before;
    vtkSmartPointer<vtkPolyData> after;
    splint::GeometryStamp stamp;
    double lengthScale = 1.0;
    std::vector<splintFlare::FlareSegment> segments;
    splintFlare::GlobalFlareParams params;

    void run() { after = geometry::splint::flareRimSegments(before, segments, params, lengthScale); }
};

SplintFlareHandler::SplintFlareHandler(SplintToolDeps deps)
    : deps_(std::move(deps))
{ }

// The job's callbacks capture this, so the shared flag is lowered first and the task is waited for
// before the members go away. A job that ends during the wait can already see the lowered flag.
SplintFlareHandler::~SplintFlareHandler()
{
    alive_->store(false);
    if (task_.valid()) {
        task_.wait();
    }
    subscriptions_.clear();
    for (auto& entry : segments_) {
        dropActors(entry.second);
    }
    for (auto& marker : splitMarkers_) {
        if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
            renderer->RemoveActor(marker);
        }
    }
}

// Dropping the old subscriptions first means a second call does not make each event arrive twice.
// Without a bus the handler ends up with no subscriptions.
void SplintFlareHandler::subscribeEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscribeTo<ui::SplintFlareActivateRequestedEvent>(subscriptions_, bus,
                                                       [this](ui::SplintFlareActivateRequestedEvent&) { activate(); });
    subscribeTo<ui::ApplyFlareSegmentsRequestedEvent>(
        subscriptions_, bus, [this](ui::ApplyFlareSegmentsRequestedEvent& e) {
            applyFlareSegments(e.segments, {e.falloffK, e.smoothingPasses, e.rimSmoothingPasses});
        });
    subscribeTo<ui::FlareSegmentPickRequestedEvent>(
        subscriptions_, bus, [this](ui::FlareSegmentPickRequestedEvent& e) { requestPick(e.mode, e.segmentId); });
    subscribeTo<viewport::FlareSegmentPickedEvent>(
        subscriptions_, bus, [this](viewport::FlareSegmentPickedEvent& e) { pickedPoint(e.position); });
    // cutSegment publishes this same event after it has removed the segment itself. removeSegment
    // ignores an unknown id, so that second arrival only renders.
    subscribeTo<ui::FlareSegmentRemovedEvent>(subscriptions_, bus, [this](ui::FlareSegmentRemovedEvent& e) {
        removeSegment(e.segmentId);
        render();
    });
    subscribeTo<ui::FlareSegmentArcFlippedEvent>(
        subscriptions_, bus, [this](ui::FlareSegmentArcFlippedEvent& e) { flipArc(e.segmentId, e.forward); });
    subscribeTo<ui::SplintFlareSegmentsClearedEvent>(subscriptions_, bus, [this](ui::SplintFlareSegmentsClearedEvent&) {
        clearSegments();
        render();
    });
    // Resets the id counter as well, so ids and their colours start again at 0. The cleared event
    // published here comes back to the subscription above, which does not publish again, so there
    // is no loop.
    subscribeTo<workspace::WorkspaceTeardownEvent>(subscriptions_, bus, [this](workspace::WorkspaceTeardownEvent&) {
        clearSegments();
        cancelSplit();
        nextSegmentId_ = 0;
        if (deps_.eventBus) {
            deps_.eventBus->publish(ui::SplintFlareSegmentsClearedEvent{});
        }
    });
    // While the step is suspended the loops are only marked stale, because a refresh would put the
    // hidden actors back in the view; setStepActive rebuilds them on return. With no segments
    // nothing needs redrawing, and the next refreshRimLoops notices the new surface by its stamp.
    const auto meshChanged = [this]() {
        if (segments_.empty()) {
            return;
        }
        if (previewsSuspended_) {
            rimLoopsKnown_ = false;
        } else {
            refreshPreviews();
        }
    };
    subscribeTo<mesh::SculptSetTargetMeshEvent>(subscriptions_, bus,
                                                [meshChanged](mesh::SculptSetTargetMeshEvent&) { meshChanged(); });
    subscribeTo<DefaultMeshSurfaceReplacedEvent>(subscriptions_, bus,
                                                 [meshChanged](DefaultMeshSurfaceReplacedEvent&) { meshChanged(); });
    subscribeTo<workspace::StepActiveChangedEvent>(subscriptions_, bus, [this](workspace::StepActiveChangedEvent& e) {
        if (e.stepKey == "splint_flare")
            setStepActive(e.active);
    });
    subscribeTo<ui::FlareSegmentSplitStartRequestedEvent>(
        subscriptions_, bus, [this](ui::FlareSegmentSplitStartRequestedEvent& e) { startSplit(e.segmentId); });
    subscribeTo<ui::FlareSegmentSplitCommitRequestedEvent>(
        subscriptions_, bus, [this](ui::FlareSegmentSplitCommitRequestedEvent&) { commitSplit(); });
    subscribeTo<ui::FlareSegmentSplitCancelRequestedEvent>(
        subscriptions_, bus, [this](ui::FlareSegmentSplitCancelRequestedEvent&) { cancelSplit(); });
}

void SplintFlareHandler::render()
{
    renderRegionTool(deps_);
}

void SplintFlareHandler::publishActiveTool(int toolId)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(core::SetActiveToolEvent{static_cast<core::ToolId>(toolId)});
    }
}

// Extracts the loops again only when the surface stamp changed or the cache was marked stale. An
// empty result is not treated as cached, so a surface without rims is searched on each call.
// Without a mesh the list is emptied, which makes validRing fail for every index.
void SplintFlareHandler::refreshRimLoops()
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        rimLoops_.clear();
        rimLoopsKnown_ = false;
        return;
    }
    const splint::GeometryStamp stamp = splint::geometryStamp(working->polyData);
    if (rimLoopsKnown_ && stamp == rimLoopsStamp_ && !rimLoops_.empty()) {
        return;
    }
    rimLoops_ = geometry::splint::extractRimLoops(working->polyData);
    rimLoopsStamp_ = stamp;
    rimLoopsKnown_ = true;
}

bool SplintFlareHandler::validRing(int ringIndex) const
{
    return ringIndex >= 0 && ringIndex < static_cast<int>(rimLoops_.size());
}

// Mode 0 ends picking, 1 creates a segment on the ring nearest to the next point, and 2 picks a
// start vertex, after which pickedPoint moves on to 3 for the end vertex. Mode 4 belongs to
// splitting and is entered through startSplit.
void SplintFlareHandler::requestPick(int mode, int segmentId)
{
    pickMode_ = mode;
    pickSegmentId_ = segmentId;
    refreshRimLoops();
    if (mode == 2 && segmentId >= 0) {
        auto found = segments_.find(segmentId);
        if (found != segments_.end()) {
            Segment& segment = found->second;
            // Kept because the first pick overwrites startVertex. pickedPoint puts both values
            // back before cutting, so the cut is made on the arc as it was when picking began.
            savedStartVertex_ = segment.startVertex;
            savedEndVertex_ = segment.endVertex;
            vtkRenderer* renderer = regionToolRenderer(deps_);
            for (vtkSmartPointer<vtkActor>* actor : {&segment.arc, &segment.startMarker}) {
                if (renderer && *actor) {
                    renderer->RemoveActor(*actor);
                }
                *actor = nullptr;
            }
            // Relies on pickMode_ and pickSegmentId_ being set above: the outline of a segment
            // that already has an arc is drawn only while that segment is being picked.
            rebuildRingOutline(segmentId, segment);
            render();
        }
    }
    if (mode == 0) {
        savedStartVertex_ = savedEndVertex_ = -1;
    }
    publishActiveTool(mode != 0 ? core::ToolSplintFlarePicker : core::ToolNone);
}

void SplintFlareHandler::pickedPoint(const geometry::splint::RimVector& x)
{
    if (pickMode_ == 0) {
        return;
    }
    // The surface may have changed since the pick was requested, and the vertex found below must
    // index the current loops.
    refreshRimLoops();
    // Searches every vertex of every loop. The strict comparison keeps the earlier loop, and
    // within it the lower vertex, when distances are equal.
    int loopHit = -1;
    vtkIdType vertexHit = -1;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t e = 0; e < rimLoops_.size(); ++e) {
        for (std::size_t d = 0; d < rimLoops_[e].points.size(); ++d) {
            const double distance = squaredDistance(rimLoops_[e].points[d], x);
            if (distance < best) {
                best = distance;
                loopHit = static_cast<int>(e);
                vertexHit = static_cast<vtkIdType>(d);
            }
        }
    }
    if (loopHit < 0) {
        return;
    }
    // The nearest vertex only decides the ring here; no endpoints are set by this pick. One
    // request creates one segment, then picking ends.
    if (pickMode_ == 1) {
        const int id = nextSegmentId_++;
        const geometry::splint::RimVector colour = flareSegmentColor(id);
        Segment& segment = segments_[id];
        segment.ringIndex = loopHit;
        segment.colour = colour;
        rebuildRingOutline(id, segment);
        render();
        if (deps_.eventBus) {
            deps_.eventBus->publish(FlareSegmentAddedEvent{
                id, loopHit, static_cast<long long>(rimLoops_[static_cast<std::size_t>(loopHit)].points.size()),
                colour[0], colour[1], colour[2], defaultAngleDeg(), defaultOffsetMm()});
        }
        pickMode_ = 0;
        publishActiveTool(core::ToolNone);
        return;
    }
    // Split picking stays on after each point, so several can be gathered until commitSplit or
    // cancelSplit.
    if (pickMode_ == 4) {
        auto found = segments_.find(splitSourceId_);
        if (found == segments_.end() || !validRing(found->second.ringIndex)) {
            cancelSplit();
            return;
        }
        const Segment& segment = found->second;
        const geometry::splint::RimLoop& loop = rimLoops_[static_cast<std::size_t>(segment.ringIndex)];
        const auto n = static_cast<vtkIdType>(loop.points.size());
        // Limits the choice to the segment's arc, counted upward from its start with wrap-around.
        // On a ring of 10 with start 8 and end 2 the span is 4, so 0, 1, 2, 8 and 9 qualify and 3,
        // at distance 5, does not. Without both endpoints the whole ring qualifies.
        std::vector<vtkIdType> candidates;
        if (segment.startVertex >= 0 && segment.endVertex >= 0) {
            const vtkIdType span = (segment.endVertex - segment.startVertex + n) % n;
            for (vtkIdType k = 0; k < n; ++k) {
                if ((k - segment.startVertex + n) % n <= span) {
                    candidates.push_back(k);
                }
            }
        } else {
            for (vtkIdType k = 0; k < n; ++k) {
                candidates.push_back(k);
            }
        }
        // A point picked beside the arc is therefore moved to the closest vertex on it instead of
        // being refused.
        const vtkIdType chosen = nearestLoopVertex(loop, x, &candidates);
        if (chosen >= 0) {
            addSplitPoint(chosen);
        }
        return;
    }
    auto found = segments_.find(pickSegmentId_);
    if (found == segments_.end() || !validRing(found->second.ringIndex)) {
        pickMode_ = 0;
        publishActiveTool(core::ToolNone);
        return;
    }
    Segment& segment = found->second;
    // The nearest rim was a different one, so its vertex index means nothing on this ring; the
    // search is repeated on the segment's own ring.
    if (segment.ringIndex != loopHit) {
        vertexHit = nearestLoopVertex(rimLoops_[static_cast<std::size_t>(segment.ringIndex)], x);
    }
    // The first of two picks. The picker tool stays active, and the next point is taken as the end
    // vertex.
    if (pickMode_ == 2) {
        segment.startVertex = vertexHit;
        showStartMarker(segment, vertexHit);
        render();
        pickMode_ = 3;
        return;
    }
    // The second pick. The first vertex is held locally while the old endpoints return to the
    // segment, since cutSegment decides from them whether it cuts an arc or a whole ring.
    const vtkIdType provisionalStart = segment.startVertex;
    segment.startVertex = savedStartVertex_;
    segment.endVertex = savedEndVertex_;
    const bool hadArc = savedStartVertex_ >= 0 && savedEndVertex_ >= 0;
    const int id = pickSegmentId_;
    // Pick state is cleared before cutSegment draws anything, so the new outlines are not decided
    // by a pick that is over.
    pickMode_ = 0;
    pickSegmentId_ = -1;
    savedStartVertex_ = savedEndVertex_ = -1;
    publishActiveTool(core::ToolNone);
    if (vertexHit == provisionalStart) {
        return;
    }
    // With picks 10 and 30 on an arc from 5 to 50, the pieces are 5-10, 10-30 and 30-50, and the
    // first keeps the colour. On a ring without an arc they are 10-30 and 30-10, and piece 1, the
    // way back from the second pick, keeps it.
    cutSegment(id, {provisionalStart, vertexHit}, hadArc ? 0 : 1);
}

// Replaces one segment by the pieces between its cut points, each a new segment with a new id. All
// refusals come before removeSegment, so a cut that cannot be made leaves the source segment in
// place. keptPiece is the index of the piece that inherits the colour.
void SplintFlareHandler::cutSegment(int segmentId, const std::vector<vtkIdType>& cutPoints, int keptPiece)
{
    auto found = segments_.find(segmentId);
    if (segmentId < 0 || cutPoints.empty() || found == segments_.end() || !validRing(found->second.ringIndex)) {
        return;
    }
    const int ring = found->second.ringIndex;
    const auto m = static_cast<vtkIdType>(rimLoops_[static_cast<std::size_t>(ring)].points.size());
    if (m <= 2) {
        return;
    }
    const Segment& segment = found->second;
    std::vector<std::pair<vtkIdType, vtkIdType>> pieces;
    if (segment.startVertex >= 0 && segment.endVertex >= 0) {
        const vtkIdType t = segment.startVertex;
        const vtkIdType o = segment.endVertex;
        // Adding m before the modulo handles arcs that pass index 0. With m 10, start 8 and end 3,
        // the span is 5: a cut at 1 lies 3 along and is used, a cut at 5 lies 7 along and is
        // dropped.
        const vtkIdType span = (o - t + m) % m;
        if (span == 0) {
            return;
        }
        std::vector<vtkIdType> inner;
        for (const vtkIdType p : cutPoints) {
            const vtkIdType along = (p - t + m) % m;
            if (p >= 0 && p < m && p != t && p != o && along > 0 && along < span) {
                inner.push_back(p);
            }
        }
        // Sorted by distance from the start, not by index: with start 8 on a ring of 10, vertex 9
        // comes before vertex 1. Equal vertices end up side by side, which std::unique needs to
        // remove them.
        std::sort(inner.begin(), inner.end(),
                  [t, m](vtkIdType a, vtkIdType b) { return (a - t + m) % m < (b - t + m) % m; });
        inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
        if (inner.empty()) {
            return;
        }
        // Chains the pieces so that each starts where the previous one ended. Start 8, cut 1 and
        // end 3 give 8-1 and 1-3.
        vtkIdType from = t;
        for (const vtkIdType q : inner) {
            pieces.emplace_back(from, q);
            from = q;
        }
        pieces.emplace_back(from, o);
    } else if (cutPoints.size() == 2) {
        if (cutPoints[0] == cutPoints[1]) {
            return;
        }
        // The two points are left in the order given because keptPiece counts on it: piece 0 runs
        // from the first to the second, piece 1 closes the ring.
        pieces = {{cutPoints[0], cutPoints[1]}, {cutPoints[1], cutPoints[0]}};
    } else {
        std::vector<vtkIdType> sorted;
        for (const vtkIdType p : cutPoints) {
            if (p >= 0 && p < m) {
                sorted.push_back(p);
            }
        }
        // Here order of picking does not matter. Points 7, 2 and 5 become 2-5, 5-7 and 7-2, the
        // modulo closing the ring. Fewer than two distinct points would not divide it, so nothing
        // is changed.
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        if (sorted.size() < 2) {
            return;
        }
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            pieces.emplace_back(sorted[i], sorted[(i + 1) % sorted.size()]);
        }
    }
    // Copied now because removeSegment erases the map entry that segment refers to; the reference
    // must not be used after that.
    const geometry::splint::RimVector keptColour = segment.colour;
    removeSegment(segmentId);
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::FlareSegmentRemovedEvent{segmentId});
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto [a, b] = pieces[i];
        if (a == b) {
            continue;
        }
        // Read without advancing the counter. addSegment takes this same value as the id, so the
        // palette colour matches it.
        const int id = nextSegmentId_;
        addSegment(ring, a, b, static_cast<int>(i) == keptPiece ? keptColour : flareSegmentColor(id));
    }
    render();
}

// Indexes rimLoops_ without a check when a bus is present, so the caller must have validated
// ringIndex, as cutSegment does.
void SplintFlareHandler::addSegment(int ringIndex, vtkIdType start, vtkIdType end,
                                    const geometry::splint::RimVector& colour)
{
    const int id = nextSegmentId_++;
    Segment& segment = segments_[id];
    segment.ringIndex = ringIndex;
    segment.startVertex = start;
    segment.endVertex = end;
    segment.colour = colour;
    rebuildRingOutline(id, segment);
    rebuildArc(segment);
    if (!deps_.eventBus) {
        return;
    }
    const auto size = static_cast<long long>(rimLoops_[static_cast<std::size_t>(ringIndex)].points.size());
    // The added event goes first so that listeners know the id before its two endpoints arrive.
    deps_.eventBus->publish(FlareSegmentAddedEvent{id, ringIndex, size, colour[0], colour[1], colour[2],
                                                   defaultAngleDeg(), defaultOffsetMm()});
    deps_.eventBus->publish(FlareSegmentEndpointSetEvent{id, 0, start});
    deps_.eventBus->publish(FlareSegmentEndpointSetEvent{id, 1, end});
}

// Neither publishes nor renders; callers do that. An unknown id is ignored, which makes a repeated
// removal harmless.
void SplintFlareHandler::removeSegment(int segmentId)
{
    auto found = segments_.find(segmentId);
    if (found == segments_.end()) {
        return;
    }
    dropActors(found->second);
    segments_.erase(found);
}

// The endpoints stay as they are; only the way round the ring between them changes.
void SplintFlareHandler::flipArc(int segmentId, bool forward)
{
    auto found = segments_.find(segmentId);
    if (found == segments_.end()) {
        return;
    }
    found->second.forward = forward;
    rebuildArc(found->second);
    render();
}

// Leaves nextSegmentId_ alone, so ids of cleared segments are not handed out again before a
// workspace teardown.
void SplintFlareHandler::clearSegments()
{
    for (auto& entry : segments_) {
        dropActors(entry.second);
    }
    segments_.clear();
}

// Pointers are reset even when there is no renderer, so later rebuilds start without old actors.
void SplintFlareHandler::dropActors(Segment& segment)
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    for (vtkSmartPointer<vtkActor>* actor : {&segment.ringOutline, &segment.arc, &segment.startMarker}) {
        if (renderer && *actor) {
            renderer->RemoveActor(*actor);
        }
        *actor = nullptr;
    }
}

// The full ring is drawn only while the segment lacks an endpoint or is being picked; otherwise
// its arc stands for it. The old actor is removed before the checks, so an invalid ring leaves no
// outline behind.
void SplintFlareHandler::rebuildRingOutline(int segmentId, Segment& segment)
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (renderer && segment.ringOutline) {
        renderer->RemoveActor(segment.ringOutline);
    }
    segment.ringOutline = nullptr;
    if (!renderer || !validRing(segment.ringIndex)) {
        return;
    }
    const bool picking = segmentId == pickSegmentId_ && (pickMode_ == 2 || pickMode_ == 3);
    if (segment.startVertex < 0 || segment.endVertex < 0 || picking) {
        segment.ringOutline =
            makeRimLineActor(geometry::splint::rimLoopPolyline(rimLoops_[static_cast<std::size_t>(segment.ringIndex)]),
                             segment.colour, 3.5);
        if (segment.ringOutline) {
            renderer->AddActor(segment.ringOutline);
        }
    }
}

// Can be called in any state: the previous arc is taken down first, and a new one appears only for
// a valid ring with both endpoints inside it.
void SplintFlareHandler::rebuildArc(Segment& segment)
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (renderer && segment.arc) {
        renderer->RemoveActor(segment.arc);
    }
    segment.arc = nullptr;
    if (!renderer || !validRing(segment.ringIndex) ||
        !hasArc(segment, rimLoops_[static_cast<std::size_t>(segment.ringIndex)])) {
        return;
    }
    segment.arc =
        makeRimLineActor(geometry::splint::rimArcPolyline(rimLoops_[static_cast<std::size_t>(segment.ringIndex)],
                                                          segment.startVertex, segment.endVertex, segment.forward),
                         segment.colour, 4.5);
    if (segment.arc) {
        renderer->AddActor(segment.arc);
    }
}

void SplintFlareHandler::showStartMarker(Segment& segment, vtkIdType loopVertex)
{
    vtkRenderer* renderer = regionToolRenderer(deps_);
    if (renderer && segment.startMarker) {
        renderer->RemoveActor(segment.startMarker);
    }
    segment.startMarker = nullptr;
    if (!renderer || !validRing(segment.ringIndex)) {
        return;
    }
    const geometry::splint::RimLoop& loop = rimLoops_[static_cast<std::size_t>(segment.ringIndex)];
    if (loopVertex < 0 || loopVertex >= static_cast<vtkIdType>(loop.points.size())) {
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // The marker size follows the mesh's length scale but has a floor: a scale of 1 gives 1.5,
    // while 0.0001 would give 0.00015 and is raised to 0.0005.
    const double scale = geometry::splint::meshLengthScale(working ? working->polyData.Get() : nullptr);
    segment.startMarker = makeRimMarkerActor(loop.points[static_cast<std::size_t>(loopVertex)],
                                             std::max(1.5 * scale, 0.0005), segment.colour);
    if (segment.startMarker) {
        renderer->AddActor(segment.startMarker);
    }
}

void SplintFlareHandler::startSplit(int segmentId)
{
    refreshRimLoops();
    if (segments_.find(segmentId) == segments_.end()) {
        return;
    }
    // Must run before the new split state is set, since it clears the source id and leaves mode 4.
    // If a split was already running, listeners first hear that it ended.
    cancelSplit();
    splitSourceId_ = segmentId;
    pickMode_ = 4;
    publishActiveTool(core::ToolSplintFlarePicker);
    if (deps_.eventBus) {
        deps_.eventBus->publish(FlareSplitModeChangedEvent{true, segmentId, 0});
    }
}

// Rejects vertices outside the loop and ones already chosen, so the published count is one of
// distinct points. The point is recorded even when no marker can be drawn.
void SplintFlareHandler::addSplitPoint(vtkIdType loopVertex)
{
    auto found = segments_.find(splitSourceId_);
    if (found == segments_.end() || !validRing(found->second.ringIndex)) {
        return;
    }
    const geometry::splint::RimLoop& loop = rimLoops_[static_cast<std::size_t>(found->second.ringIndex)];
    if (loopVertex < 0 || loopVertex >= static_cast<vtkIdType>(loop.points.size()) ||
        std::find(splitPoints_.begin(), splitPoints_.end(), loopVertex) != splitPoints_.end()) {
        return;
    }
    splitPoints_.push_back(loopVertex);
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
        const double scale = geometry::splint::meshLengthScale(working ? working->polyData.Get() : nullptr);
        if (auto marker = makeRimMarkerActor(loop.points[static_cast<std::size_t>(loopVertex)],
                                             std::max(2.0 * scale, 0.0007), {0.96, 0.92, 0.07})) {
            renderer->AddActor(marker);
            splitMarkers_.push_back(marker);
        }
    }
    render();
    if (deps_.eventBus) {
        deps_.eventBus->publish(
            FlareSplitModeChangedEvent{true, splitSourceId_, static_cast<long long>(splitPoints_.size())});
    }
}

void SplintFlareHandler::commitSplit()
{
    if (splitSourceId_ < 0) {
        return;
    }
    auto found = segments_.find(splitSourceId_);
    const bool arcSource = found != segments_.end() && found->second.startVertex >= 0 && found->second.endVertex >= 0;
    // One point divides an arc in two, but a ring without endpoints needs two points before it
    // falls into pieces. With fewer, the split ends and the segment stays whole.
    if (splitPoints_.size() < (arcSource ? 1u : 2u)) {
        cancelSplit();
        return;
    }
    // Has to come before cancelSplit, which empties the points and the source id that are passed
    // here.
    cutSegment(splitSourceId_, splitPoints_, 0);
    cancelSplit();
}

void SplintFlareHandler::cancelSplit()
{
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        for (auto& marker : splitMarkers_) {
            renderer->RemoveActor(marker);
        }
    }
    splitMarkers_.clear();
    splitPoints_.clear();
    // Decided before the state is cleared. A call with no split running, as from hidePreviews or a
    // teardown, then announces nothing.
    const bool announce = splitSourceId_ >= 0 || pickMode_ == 4;
    splitSourceId_ = -1;
    // Only split picking is ended; an endpoint or ring pick in progress keeps its mode and its
    // tool.
    if (pickMode_ == 4) {
        pickMode_ = 0;
        publishActiveTool(core::ToolNone);
    }
    if (announce && deps_.eventBus) {
        deps_.eventBus->publish(FlareSplitModeChangedEvent{false, -1, 0});
    }
    render();
}

void SplintFlareHandler::refreshPreviews()
{
    // Forces a new extraction even if the stamp is unchanged.
    rimLoopsKnown_ = false;
    refreshRimLoops();
    for (auto& [id, segment] : segments_) {
        // The segment loses its actors but stays in the map, so it is drawn again if a later
        // surface has a ring at that index.
        if (!validRing(segment.ringIndex)) {
            dropActors(segment);
            continue;
        }
        vtkRenderer* renderer = regionToolRenderer(deps_);
        if (renderer && segment.startMarker) {
            renderer->RemoveActor(segment.startMarker);
        }
        segment.startMarker = nullptr;
        rebuildRingOutline(id, segment);
        rebuildArc(segment);
    }
    render();
}

// Removes only the drawing. The segments keep their rings and endpoints, from which
// refreshPreviews can rebuild it, but a split in progress is given up.
void SplintFlareHandler::hidePreviews()
{
    for (auto& entry : segments_) {
        dropActors(entry.second);
    }
    cancelSplit();
}

// Acts on changes only: repeating the current state does nothing. On return the previews are
// rebuilt from the current surface, which covers mesh changes made while they were hidden.
void SplintFlareHandler::setStepActive(bool active)
{
    if (active) {
        if (previewsSuspended_) {
            previewsSuspended_ = false;
            if (!segments_.empty()) {
                refreshPreviews();
            }
        }
        return;
    }
    if (!previewsSuspended_) {
        previewsSuspended_ = true;
        hidePreviews();
        render();
    }
}

void SplintFlareHandler::publishCompleted(bool success, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(SplintFlareCompletedEvent{success, message});
    }
}

void SplintFlareHandler::publishProgress(int percent)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(SplintFlareProgressEvent{percent, flareStatus(percent)});
    }
}

void SplintFlareHandler::applyFlareSegments(const std::vector<splintFlare::FlareSegment>& segments,
                                            const splintFlare::GlobalFlareParams& params)
{
    auto job = std::make_shared<Job>();
    job->segments = segments;
    job->params = params;
    launch(std::move(job));
}

void SplintFlareHandler::launch(std::shared_ptr<Job> job)
{
    bool idle = false;
    // Claims the single run atomically. A request that arrives during a run is dropped without any
    // event.
    if (!busy_.compare_exchange_strong(idle, true)) {
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        // Each early exit must release the claim, or no later request could start. It is released
        // before publishing, so a listener that asks again at once is not dropped.
        busy_.store(false);
        publishCompleted(false, flareToolText("status_failed_no_mesh_fmt"));
        return;
    }
    if (job->segments.empty()) {
        busy_.store(false);
        publishCompleted(false, core::Lang::s("splint_flare_status_no_segments").toStdString());
        return;
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(SplintFlareStartedEvent{});
    }
    // Copy and stamp are taken together from the same surface, so the stamp describes exactly what
    // the job works on.
    job->before = mesh::deepCopyPolyData(working->polyData);
    job->stamp = splint::geometryStamp(working->polyData);
    job->lengthScale = geometry::splint::meshLengthScale(job->before);
    runSplintJob(
        task_, deps_.dispatcher, alive_, [job]() { job->run(); }, [this](int percent) { publishProgress(percent); },
        [this, job]() { complete(job); });
}

void SplintFlareHandler::complete(const std::shared_ptr<Job>& job)
{
    // Released first, so that each outcome below, including the failures, leaves the handler ready
    // for another run.
    busy_.store(false);
    if (!job->after) {
        publishCompleted(false, flareToolText("status_failed_fmt"));
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // The result was computed from the surface as it was at launch. If the mesh has gone or its
    // stamp differs, installing it would overwrite the newer surface, so it is discarded and
    // reported as stale.
    if (!working || !working->polyData || splint::geometryStamp(working->polyData) != job->stamp) {
        publishCompleted(false, flareToolText("status_stale_fmt"));
        return;
    }
    // Installing the surface (also by undo and redo) announces the replaced surface, which
    // refreshes the previews against the new rim.
    auto command = std::make_unique<ReplaceWorkingSurfaceCommand>(deps_.meshModule, regionToolScene(deps_),
                                                                  deps_.eventBus, job->after, "SplintFlareCommand");
    // A missing command manager counts as a refusal. Success is published only after the command
    // was accepted.
    const bool recorded = deps_.commandManager && deps_.commandManager->executeCommand(std::move(command));
    if (!recorded) {
        publishCompleted(false, core::Lang::s("history_locked_hint").toStdString());
        return;
    }
    publishCompleted(true, flareStatus(100));
}

} // namespace fendral::tools::splint
