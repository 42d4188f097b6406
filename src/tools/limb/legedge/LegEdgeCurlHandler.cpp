/*
 * Turns presses, drags and panel events into bends along the open edges of the working mesh, shown
 * as a live preview and committed through an undoable command. Activation copies the mesh as the
 * base and finds its open loops. An angle edit then runs solveEdge, mergeInfluence and
 * writePreview, which rolls the strip anew from the base positions. Edits that alter the strip
 * itself go through rebuildCurl first, which also renews the normals and the quality reference.
 * Flags such as fullWrite_, qualityStale_ and snapshotStale_ carry work owed from one call to a
 * later one.
 */
#include "tools/limb/legedge/LegEdgeCurlHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolId.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/limb/legedge/LegEdgeAdjacency.h"
#include "geometry/limb/legedge/OpenEdgeLoops.h"
#include "geometry/limb/legedge/TouchingPairs.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/ViewCoordinates.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/legedge/ApplyLegEdgeCurlCommand.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace fendral::tools::legedge {

using core::cross;
using core::dot;
using core::length;
using core::Vec3;

namespace legedge = geometry::legedge;

namespace {

constexpr double kHandleSize = 7.2; // mm
constexpr double kHandlePickOffset = 7.2 * 1.6; // mm from the base to the pick point
constexpr double kHandlePickRadius = 38.0; // px
constexpr double kMarkerPickRadius = 22.0; // px
constexpr double kVertexPickRadius = 36.0; // px
constexpr double kDepthTolerance = 6.0; // px
// onPress projects a point this far along the handle's direction and divides the length out again
// to get pixels per millimetre.
constexpr double kProbeLength = 10.0; // mm
constexpr double kHoverRadius = 1.6;
constexpr double kMaxDegreesPerPixel = 0.5;
// 0.1 s in nanoseconds: during a drag writePreview evaluates the quality at most about ten times a
// second.
constexpr std::int64_t kQualityIntervalNs = 100000000;

// The steady clock never runs backwards, so the interval measured in writePreview cannot turn
// negative when the system time is set.
std::int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double clampAngle(double angle)
{
    // std::clamp would hand a NaN straight through, since its comparisons are all false, so NaN is
    // mapped to 180 before the clamp.
    return std::isnan(angle) ? 180.0 : std::clamp(angle, -180.0, 180.0);
}

// A normal array with one 3-component tuple per point, or null.
vtkDataArray* usableNormals(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPointData())
        return nullptr;
    vtkDataArray* normals = mesh->GetPointData()->GetNormals();
    return normals && normals->GetNumberOfComponents() == 3 && normals->GetNumberOfTuples() == mesh->GetNumberOfPoints()
               ? normals
               : nullptr;
}

bool project(vtkRenderer* renderer, const Vec3& world, legedge::ScreenPoint& screen)
{
    if (!renderer)
        return false;
    const Vec3 display = mesh::worldToDisplay(renderer, world.data());
    screen = {display[0], display[1], display[2]};
    return true;
}

double screenDistance2(const legedge::ScreenPoint& p, double x, double y)
{
    // Squared pixels, so the pickers compare it with a squared radius and need no root.
    return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
}

} // namespace

LegEdgeCurlHandler::LegEdgeCurlHandler(LegEdgeCurlDeps deps)
    : deps_(std::move(deps))
{ }

LegEdgeCurlHandler::~LegEdgeCurlHandler()
{
    // The overlay is taken off the renderer it was attached to, not off whatever deps_.renderer
    // would return now.
    if (attachedRenderer_)
        overlay_.detach(attachedRenderer_);
}

void LegEdgeCurlHandler::subscribeToEvents()
{
    // Dropping the old subscriptions first makes a second call replace them; otherwise each event
    // would be handled twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus)
        return;
    const auto add = [&](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<workspace::StepActiveChangedEvent>([this](auto& e) {
        if (e.stepKey != "leg_edge_curl")
            return;
        // A repeated activation of the step sets the tool mode again but does not run activate,
        // which would throw away the current segments and angles.
        if (e.active) {
            if (!active_)
                activate();
            if (deps_.setToolMode)
                deps_.setToolMode(core::ToolLegEdgeCurl);
        } else if (active_) {
            deactivate();
            if (deps_.setToolMode)
                deps_.setToolMode(0);
        }
    }));
    add(bus->subscribe<viewport::LegEdgePressEvent>([this](auto& e) { onPress(e.x, e.y, e.renderer); }));
    add(bus->subscribe<viewport::LegEdgeDragEvent>([this](auto& e) { onDrag(e.x, e.y, e.renderer); }));
    add(bus->subscribe<viewport::LegEdgeReleaseEvent>([this](auto&) { onRelease(); }));
    add(bus->subscribe<viewport::LegEdgeHoverEvent>([this](auto& e) { onHover(e.x, e.y, e.renderer); }));
    add(bus->subscribe<viewport::LegEdgeSecondaryPressEvent>(
        [this](auto& e) { onSecondaryPress(e.x, e.y, e.renderer); }));
    add(bus->subscribe<workspace::LegEdgeSegmentAngleChangedEvent>(
        [this](auto& e) { setSegmentAngle(e.edgeIndex, e.segmentIndex, e.angle); }));
    add(bus->subscribe<workspace::LegEdgeSegmentBandChangedEvent>(
        [this](auto& e) { setSegmentBand(e.edgeIndex, e.segmentIndex, e.band); }));
    add(bus->subscribe<workspace::LegEdgeSegmentActivatedEvent>([this](auto& e) {
        if (!validSegment(e.edgeIndex, e.segmentIndex))
            return;
        // Only the selection moves here, so the curl needs no solving; the overlay highlight and
        // the status are enough.
        select(e.edgeIndex, e.segmentIndex);
        refreshOverlay();
        publishStatus();
        render();
    }));
    add(bus->subscribe<workspace::LegEdgeSplitBeginEvent>([this](auto&) {
        // Entering split mode again starts with an empty list, so points placed but not yet
        // committed are dropped.
        if (!active_ || openEdges_.empty())
            return;
        splitMode_ = true;
        pendingSplits_.clear();
        refreshOverlay();
        publishStatus();
        render();
    }));
    // The handler publishes this event itself in onPress when a vertex is hit in split mode, so a
    // press and any other publisher of the event take the same path through addPendingSplit.
    add(bus->subscribe<LegEdgeSplitPointEvent>([this](auto& e) { addPendingSplit(e.edgeIndex, e.position); }));
    add(bus->subscribe<workspace::LegEdgeSplitCommitEvent>([this](auto&) { commitSplits(); }));
    add(bus->subscribe<workspace::LegEdgeSplitCancelEvent>([this](auto&) { cancelSplitMode(); }));
    add(bus->subscribe<workspace::LegEdgeSegmentRemovedEvent>(
        [this](auto& e) { onSegmentRemoved(e.edgeIndex, e.segmentIndex); }));
    add(bus->subscribe<workspace::LegEdgeTaperChangedEvent>([this](auto& e) {
        taper_ = e.taper;
        onParameterChanged();
    }));
    add(bus->subscribe<workspace::LegEdgeArcFocusChangedEvent>([this](auto& e) {
        // NaN becomes 1.0 explicitly because std::clamp would keep it; other values are limited to
        // 0..1.
        arcFocus_ = std::isnan(e.value) ? 1.0 : std::clamp(e.value, 0.0, 1.0);
        onParameterChanged();
    }));
    add(bus->subscribe<workspace::LegEdgeArcPeakChangedEvent>([this](auto& e) {
        arcPeak_ = std::isnan(e.value) ? 1.0 : std::clamp(e.value, 0.0, 1.0);
        // With an arc focus of zero a new peak is only reported in the status; it is stored and
        // goes into the next solve.
        if (arcFocus_ < 1e-9)
            publishStatus();
        else
            onParameterChanged();
    }));
    add(bus->subscribe<workspace::LegEdgeApplyEvent>([this](auto&) { apply(); }));
    add(bus->subscribe<workspace::LegEdgeClearEvent>([this](auto&) { clear(); }));
    add(bus->subscribe<viewport::LegEdgeNudgeAngleEvent>([this](auto& e) { onNudgeAngle(e.direction, e.fine); }));
    add(bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](auto&) { onMeshReplaced(); }));
    add(bus->subscribe<workspace::WorkspaceTeardownEvent>([this](auto&) {
        if (active_)
            deactivate();
    }));
}

// ---------------------------------------------------------------------------------------
// Lifecycle

void LegEdgeCurlHandler::activate()
{
    // Set before the mesh is read, and left set when no open edge is found, so onMeshReplaced
    // still reacts to a later surface.
    active_ = true;
    resetToolState();
    if (!rebuildFromMesh()) {
        if (deps_.bus)
            deps_.bus->publish(LegEdgeNoOpenEdgeEvent{});
        return;
    }
    if (vtkRenderer* renderer = deps_.renderer ? deps_.renderer() : nullptr) {
        overlay_.attach(renderer);
        attachedRenderer_ = renderer;
    }
    overlay_.setVisible(true);
    if (deps_.bus)
        deps_.bus->publish(LegEdgeBoundaryCountEvent{static_cast<std::int32_t>(openEdges_.size())});
    // The order counts: fresh edge states first, then the remembered splits inserted into them,
    // then the solve over the resulting segments. publishStatus has to come after the restore
    // because it overwrites the remembered fractions with the current splits.
    resetEdgeStates();
    restoreRememberedSplits();
    rebuildCurl();
    // The first segment of the first loop starts out selected; -1 for both means no selection.
    select(openEdges_.empty() ? -1 : 0, openEdges_.empty() ? -1 : 0);
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::deactivate()
{
    // An uncommitted preview lives in the working mesh itself, so it has to be undone before the
    // state that describes it is cleared. An applied curl stays, since the history owns it.
    if (active_ && hasCurl_ && !applied_)
        revertPreview();
    if (attachedRenderer_) {
        overlay_.detach(attachedRenderer_);
        attachedRenderer_ = nullptr;
    }
    resetToolState();
    active_ = false;
    render();
}

// Clears the edit, the pointer interaction and the overlay, but keeps the base geometry, the taper
// and arc settings, the default band and the remembered split fractions. That is what lets
// activate bring the splits back after the step was left.
void LegEdgeCurlHandler::resetToolState()
{
    edgeStates_.clear();
    activeEdge_ = activeSegment_ = -1;
    influenceWeights_.clear();
    influencedVertices_.clear();
    quality_ = legedge::CurlQualityReport();
    reference_ = legedge::CurlReferenceAnalysis();
    dirtyVertices_.clear();
    dirtyBaseNormals_.clear();
    dirtySavedNormals_.clear();
    writtenVertices_.clear();
    // With the list of written vertices gone, the next writePreview has to write and record its
    // strip afresh.
    fullWrite_ = true;
    splitMode_ = false;
    pendingSplits_.clear();
    handleGrabbed_ = false;
    grabbedEdge_ = grabbedSegment_ = -1;
    markerEdge_ = markerIndex_ = -1;
    hoverEdge_ = hoverVertex_ = -1;
    hasCurl_ = false;
    overlay_.hideSplitPoints();
    overlay_.hideHoverSphere();
    overlay_.clearSegments();
}

// Looked up on each call instead of being kept, so a mesh that has been removed or exchanged is
// noticed. Callers have to handle null.
vtkPolyData* LegEdgeCurlHandler::workingPolyData() const
{
    if (!deps_.meshModule || !deps_.meshModule->meshHandler())
        return nullptr;
    mesh::Mesh* working = deps_.meshModule->meshHandler()->getMesh("default");
    return working ? working->polyData.Get() : nullptr;
}

void LegEdgeCurlHandler::render()
{
    if (deps_.scene)
        deps_.scene->render();
}

// Reads the working mesh as the new base: a copy, flat positions, triangles, adjacency and open
// loops. Returns false when there are no points, no triangles, no adjacency or no open loop;
// whatever was read up to then stays in the members.
bool LegEdgeCurlHandler::rebuildFromMesh()
{
    basePositions_.clear();
    triangles_.clear();
    openEdges_.clear();
    edgeStates_.clear();
    touchingPairs_.clear();
    baseMesh_ = nullptr;
    applied_ = false;
    appliedSnapshot_.reset();
    snapshotStale_ = false;
    adjacency_ = legedge::LegEdgeAdjacency();
    vtkPolyData* working = workingPolyData();
    if (!working || working->GetNumberOfPoints() == 0)
        return false;
    // A new object each time instead of a copy into the old one, because an applied command may
    // still hold the old one as its surface to undo to.
    baseMesh_ = vtkSmartPointer<vtkPolyData>::New();
    baseMesh_->DeepCopy(working);
    const vtkIdType points = working->GetNumberOfPoints();
    basePositions_.resize(static_cast<std::size_t>(3 * points));
    for (vtkIdType i = 0; i < points; ++i)
        working->GetPoint(i, &basePositions_[static_cast<std::size_t>(3 * i)]);
    if (vtkCellArray* polys = working->GetPolys()) {
        auto cell = vtkSmartPointer<vtkIdList>::New();
        polys->InitTraversal();
        while (polys->GetNextCell(cell)) {
            // Polygons are split as a fan around their first corner: a cell 4, 7, 9, 2 gives the
            // triangles (4, 7, 9) and (4, 9, 2). Cells with fewer than three corners add nothing.
            for (vtkIdType k = 2; k < cell->GetNumberOfIds(); ++k) {
                triangles_.push_back(static_cast<int>(cell->GetId(0)));
                triangles_.push_back(static_cast<int>(cell->GetId(k - 1)));
                triangles_.push_back(static_cast<int>(cell->GetId(k)));
            }
        }
    }
    if (basePositions_.empty() || triangles_.empty())
        return false;
    // The adjacency first: the loops are found through it.
    if (!legedge::buildAdjacency(adjacency_, view()))
        return false;
    openEdges_ = legedge::findOpenEdgeLoops(view(), adjacency_);
    if (openEdges_.empty())
        return false;
    totalArea_ = legedge::totalSurfaceArea(view());
    // The preview array always starts at the base's size, so code that indexes both by the same
    // vertex can rely on equal lengths.
    previewPositions_ = basePositions_;
    return true;
}

// Gives each loop one unsplit segment with angle 0 and the band last used. New state objects also
// drop the cached neighbour seeds and frames, which belong to the loops they were built from.
void LegEdgeCurlHandler::resetEdgeStates()
{
    edgeStates_.clear();
    edgeStates_.resize(openEdges_.size());
    for (std::size_t e = 0; e < openEdges_.size(); ++e) {
        LegEdgeState& state = edgeStates_[e];
        const legedge::LegEdgeLoop& loop = openEdges_[e];
        state.cumulativeArc.assign(loop.vertices.size(), 0.0);
        // Arc length from the loop's first vertex to each vertex. Edge lengths 10, 15 and 5 give
        // 0, 10 and 25; the closing edge of 5 appears only in the perimeter of 30.
        for (std::size_t k = 1; k < loop.vertices.size(); ++k)
            state.cumulativeArc[k] = state.cumulativeArc[k - 1] + loop.edgeLengths[k - 1];
        state.segments = {{0.0, defaultBand_}};
        state.legFrame = legedge::computeLegFrame(view(), loop.vertices);
    }
}

void LegEdgeCurlHandler::restoreRememberedSplits()
{
    // Fractions are matched to loops by index, so they are used only when the number of loops is
    // the same as when they were stored.
    if (rememberedSplitFractions_.empty() || rememberedSplitFractions_.size() != edgeStates_.size())
        return;
    for (std::size_t e = 0; e < edgeStates_.size(); ++e) {
        const double perimeter = openEdges_[e].perimeter;
        if (!(perimeter > 1e-9))
            continue;
        // Stored as shares of the perimeter, so they survive a change of size: 0.25 on a loop of
        // 400 mm becomes a split at 100 mm. insertSplit still merges those that land too close
        // together.
        for (const double fraction : rememberedSplitFractions_[e])
            insertSplit(static_cast<int>(e), fraction * perimeter);
    }
}

void LegEdgeCurlHandler::rememberSplitFractions()
{
    // After resetToolState there are no edge states; returning here keeps the fractions from
    // before instead of wiping them.
    if (edgeStates_.empty())
        return;
    rememberedSplitFractions_.assign(edgeStates_.size(), {});
    for (std::size_t e = 0; e < edgeStates_.size(); ++e) {
        const double perimeter = openEdges_[e].perimeter;
        if (!(perimeter > 1e-9))
            continue;
        for (const double split : edgeStates_[e].splitPositions)
            rememberedSplitFractions_[e].push_back(split / perimeter);
    }
}

void LegEdgeCurlHandler::select(int edge, int segment)
{
    activeEdge_ = edge;
    activeSegment_ = segment;
}

// The edge is checked first, so the segment count is never read through an edge index out of
// range.
bool LegEdgeCurlHandler::validSegment(int edge, int segment) const
{
    return validEdge(edge) && segment >= 0 && segment < static_cast<int>(edgeStates_[edge].segments.size());
}

// The path for changes that can move the strip or its segments. rebuildCurl has to precede
// writePreview, which rolls the strip from the fields and normal lists it produces; the overlay
// then draws the new preview positions and the status reports the new quality.
void LegEdgeCurlHandler::fullRebuild()
{
    rebuildCurl();
    writePreview();
    refreshOverlay();
    publishStatus();
    render();
}

// Changes the segments only. The roll uses the solved vertex parameters, so callers re-solve the
// edges before the preview follows.
void LegEdgeCurlHandler::zeroAllAngles()
{
    for (LegEdgeState& state : edgeStates_)
        for (legedge::CurlSegment& segment : state.segments)
            segment.angle = 0.0;
}

// Returns to one flat segment per loop, discarding splits and angles. An uncommitted curl is first
// removed from the mesh by restoring the base copy.
void LegEdgeCurlHandler::clear()
{
    if (hasCurl_ && !applied_)
        revertPreview();
    splitMode_ = false;
    pendingSplits_.clear();
    resetEdgeStates();
    select(openEdges_.empty() ? -1 : 0, openEdges_.empty() ? -1 : 0);
    fullRebuild();
}

// True only while an uncommitted curl is on screen. Zeroing the angles makes writePreview clear
// hasCurl_, so a second undo in a row is no longer taken here.
bool LegEdgeCurlHandler::canUndoLocally() const
{
    return active_ && !applied_ && hasCurl_ && !influencedVertices_.empty();
}

// Takes one undo for the preview by flattening the segments, without touching the command history.
// Splits and bands stay. The return value tells the caller whether the undo was used up.
bool LegEdgeCurlHandler::handleUndo()
{
    if (!canUndoLocally())
        return false;
    zeroAllAngles();
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e)
        solveEdge(e);
    mergeInfluence();
    writePreview();
    refreshOverlay();
    publishStatus();
    render();
    return true;
}

// Backs out of one thing per call, the most immediate first: split mode, a held handle, a held
// marker, an uncommitted curl, then the splits themselves. Returns false when none applies, so the
// caller can treat the cancel as unhandled.
bool LegEdgeCurlHandler::cancelInteraction()
{
    if (!active_)
        return false;
    if (splitMode_) {
        cancelSplitMode();
        return true;
    }
    if (handleGrabbed_ && validSegment(grabbedEdge_, grabbedSegment_)) {
        edgeStates_[grabbedEdge_].segments[grabbedSegment_].angle = grabStartAngle_;
        // Kept in a local because the next lines reset grabbedEdge_, while the edge still has to
        // be solved with its old angle.
        const int edge = grabbedEdge_;
        handleGrabbed_ = false;
        grabbedEdge_ = grabbedSegment_ = -1;
        overlay_.hideLabel();
        solveEdge(edge);
        mergeInfluence();
    } else if (markerEdge_ >= 0 && markerIndex_ >= 0) {
        moveSplit(markerEdge_, markerIndex_, markerStartPosition_);
        // The marker is let go before rebuildCurl runs; while one is held, rebuildCurl skips the
        // reference analysis and would leave the quality stale.
        markerEdge_ = markerIndex_ = -1;
        rebuildCurl();
    } else if (!applied_ && hasCurl_ && !influencedVertices_.empty()) {
        zeroAllAngles();
        for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e)
            solveEdge(e);
        mergeInfluence();
    } else if (someEdgeIsSplit()) {
        clear();
        return true;
    } else {
        return false;
    }
    writePreview();
    refreshOverlay();
    publishStatus();
    render();
    return true;
}

bool LegEdgeCurlHandler::someEdgeIsSplit() const
{
    return std::any_of(edgeStates_.begin(), edgeStates_.end(), [](const LegEdgeState& s) { return s.hasSplits(); });
}

// ---------------------------------------------------------------------------------------
// Segments and split points

double LegEdgeCurlHandler::reduced(int edge, double position) const
{
    const double perimeter = openEdges_[edge].perimeter;
    double r = std::fmod(position, perimeter);
    if (r < 0.0)
        r += perimeter;
    // A tiny negative remainder plus the perimeter can round to the perimeter itself, which is the
    // same place as 0.
    return r >= perimeter ? 0.0 : r;
}

// The shorter way round the loop: with a perimeter of 100, positions 5 and 95 differ by 90 but lie
// 10 apart.
double LegEdgeCurlHandler::circularDistance(int edge, double a, double b) const
{
    const double perimeter = openEdges_[edge].perimeter;
    const double r = std::fmod(std::abs(a - b), perimeter);
    return std::min(r, perimeter - r);
}

double LegEdgeCurlHandler::minimumSpacing() const
{
    // Three mean edge lengths, but at least 1: a mean of 0.2 gives 1, a mean of 2 gives 6. This
    // keeps splits from crowding into the space of a few vertices.
    return std::max(3.0 * adjacency_.meanEdgeLength, 1.0);
}

// Returns the index of the segment that starts at the split, or -1 when the edge cannot be split.
// A position too close to an existing split adds nothing and returns that split's index.
int LegEdgeCurlHandler::insertSplit(int edge, double position)
{
    if (!validEdge(edge) || !(openEdges_[edge].perimeter > 1e-9))
        return -1;
    LegEdgeState& state = edgeStates_[edge];
    const double p = reduced(edge, position);
    // The first split only gives the loop a start point. There is still one segment, running all
    // the way round, and it keeps its angle and band.
    if (!state.hasSplits()) {
        const legedge::CurlSegment kept =
            state.segments.empty() ? legedge::CurlSegment{0.0, defaultBand_} : state.segments.front();
        state.splitPositions = {p};
        state.segments = {kept};
        return 0;
    }
    const int n = static_cast<int>(state.splitPositions.size());
    // The distance is taken round the loop, so a split just before the start also blocks one just
    // after it.
    for (int i = 0; i < n; ++i) {
        if (circularDistance(edge, p, state.splitPositions[i]) < minimumSpacing())
            return i;
    }
    const double perimeter = openEdges_[edge].perimeter;
    int k = 0;
    if (n >= 2) {
        // Finds the segment that contains the new point by comparing its distance past each split
        // with the segment's length. With a perimeter of 100 and splits 10 and 60, point 5 lies 95
        // past the first (length 50, no) and 45 past the second (length 50, yes), so k is 1.
        for (int i = 0; i < n; ++i) {
            if (segmentLength(edge, i) > std::fmod(p - state.splitPositions[i] + perimeter, perimeter)) {
                k = i;
                break;
            }
        }
    }
    // Splits are kept in order round the loop, not sorted by value: point 5 after splits 10 and 60
    // gives 10, 60, 5. Segment i runs from split i to the next, so both lists grow at the same
    // index, and the two halves begin with the same angle and band.
    state.splitPositions.insert(state.splitPositions.begin() + k + 1, p);
    state.segments.insert(state.segments.begin() + k + 1, state.segments[k]);
    return k + 1;
}

// Moves a split between its two neighbours without letting it pass them, so the circular order and
// the pairing with the segments hold.
void LegEdgeCurlHandler::moveSplit(int edge, int index, double position)
{
    if (!validEdge(edge) || !edgeStates_[edge].hasSplits() || !(openEdges_[edge].perimeter > 1e-9))
        return;
    std::vector<double>& splits = edgeStates_[edge].splitPositions;
    const int n = static_cast<int>(splits.size());
    if (index < 0 || index >= n)
        return;
    const double p = reduced(edge, position);
    if (n == 1) {
        splits[0] = p;
        return;
    }
    const double perimeter = openEdges_[edge].perimeter;
    const int prev = (index - 1 + n) % n, next = (index + 1) % n;
    // With two splits both neighbours are the same one, and the difference would come out as 0
    // instead of the whole loop.
    const double span = n == 2 ? perimeter : std::fmod(splits[next] - splits[prev] + perimeter, perimeter);
    // The 0.4 keeps the clamp's lower limit below its upper one when the neighbours are close: a
    // span of 2 and a spacing of 6 give a margin of 0.8 and a range of 0.8 to 1.2.
    const double margin = std::min(0.4 * span, minimumSpacing());
    const double offset = std::clamp(std::fmod(p - splits[prev] + perimeter, perimeter), margin, span - margin);
    splits[index] = reduced(edge, splits[prev] + offset);
}

// Removes the split at which the segment starts, so the segment merges into the one before it.
void LegEdgeCurlHandler::removeSegment(int edge, int segment)
{
    if (!validEdge(edge) || !edgeStates_[edge].hasSplits())
        return;
    LegEdgeState& state = edgeStates_[edge];
    const int n = static_cast<int>(state.splitPositions.size());
    if (segment < 0 || segment >= n)
        return;
    // Removing the last split turns the loop back into one unsplit segment that keeps its angle
    // and band.
    if (n == 1) {
        state.splitPositions.clear();
        state.segments.resize(1);
        return;
    }
    const int prev = (segment - 1 + n) % n;
    // The merged segment takes the settings of the longer part. With a perimeter of 100 and splits
    // 0, 30 and 50, removing segment 1 (length 20) keeps the settings of segment 0 (length 30),
    // which then runs from 0 to 50.
    if (segmentLength(edge, segment) > segmentLength(edge, prev))
        state.segments[prev] = state.segments[segment];
    state.splitPositions.erase(state.splitPositions.begin() + segment);
    state.segments.erase(state.segments.begin() + segment);
}

void LegEdgeCurlHandler::onSegmentRemoved(int edge, int segment)
{
    if (!validEdge(edge) || !edgeStates_[edge].hasSplits())
        return;
    removeSegment(edge, segment);
    // The list is shorter by now, so a selection at its end is pulled back to the last segment. An
    // unsplit loop keeps its one segment, so the result never drops below 0 for a valid selection.
    if (edge == activeEdge_)
        activeSegment_ = std::min(activeSegment_, static_cast<int>(edgeStates_[edge].segments.size()) - 1);
    fullRebuild();
}

// The short path for an angle change: only this edge is solved again, while the normal lists, the
// reference and the touching pairs from the last rebuildCurl are reused.
void LegEdgeCurlHandler::resolveEdgeAndWrite(int edge)
{
    solveEdge(edge);
    mergeInfluence();
    writePreview();
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::setSegmentAngle(int edge, int segment, double angle)
{
    if (!validSegment(edge, segment)) {
        // Nothing was changed, but publishing the status again lets the sender show the actual
        // values instead of the refused one.
        publishStatus();
        return;
    }
    edgeStates_[edge].segments[segment].angle = clampAngle(angle);
    select(edge, segment);
    resolveEdgeAndWrite(edge);
}

void LegEdgeCurlHandler::setSegmentBand(int edge, int segment, double band)
{
    if (!validSegment(edge, segment)) {
        publishStatus();
        return;
    }
    edgeStates_[edge].segments[segment].band = band;
    // The band also becomes the default that resetEdgeStates gives to new segments.
    defaultBand_ = band;
    select(edge, segment);
    // The band takes part in shaping the strip, so the saved normals and the quality reference
    // have to be collected anew, which the angle path does not do.
    fullRebuild();
}

void LegEdgeCurlHandler::onParameterChanged()
{
    // Taper and arc settings trigger a new solve only when some loop has two or more segments.
    // Otherwise they are stored and reported, and the next solve picks them up.
    const bool split = std::any_of(edgeStates_.begin(), edgeStates_.end(),
                                   [](const LegEdgeState& s) { return s.segments.size() >= 2; });
    if (split)
        fullRebuild();
    else
        publishStatus();
}

// Collects a point for commitSplits without touching the segments. It is dropped when it lies
// within the minimum spacing of an existing split or of another pending point on the same edge,
// measured round the loop.
void LegEdgeCurlHandler::addPendingSplit(int edge, double position)
{
    if (!splitMode_ || !validEdge(edge) || !(openEdges_[edge].perimeter > 1e-9))
        return;
    const double p = reduced(edge, position);
    for (const double split : edgeStates_[edge].splitPositions)
        if (circularDistance(edge, p, split) < minimumSpacing())
            return;
    for (const PendingSplit& pending : pendingSplits_)
        if (pending.edgeIndex == edge && circularDistance(edge, p, pending.position) < minimumSpacing())
            return;
    pendingSplits_.push_back({edge, p});
    refreshOverlay();
    publishStatus();
    render();
}

void LegEdgeCurlHandler::commitSplits()
{
    if (!splitMode_)
        return;
    splitMode_ = false;
    if (pendingSplits_.empty()) {
        refreshOverlay();
        publishStatus();
        render();
        return;
    }
    int lastEdge = -1, lastIndex = -1;
    // The selection follows the point inserted last: earlier indices could have shifted through
    // later insertions on the same edge, its own cannot.
    for (const PendingSplit& pending : pendingSplits_) {
        const int index = insertSplit(pending.edgeIndex, pending.position);
        if (index >= 0) {
            lastEdge = pending.edgeIndex;
            lastIndex = index;
        }
    }
    pendingSplits_.clear();
    if (lastEdge >= 0)
        select(lastEdge, std::min(static_cast<int>(edgeStates_[lastEdge].segments.size()) - 1, lastIndex));
    fullRebuild();
}

void LegEdgeCurlHandler::cancelSplitMode()
{
    if (!splitMode_)
        return;
    splitMode_ = false;
    pendingSplits_.clear();
    refreshOverlay();
    publishStatus();
    render();
}

double LegEdgeCurlHandler::segmentLength(int edge, int segment) const
{
    if (!validEdge(edge))
        return 0.0;
    const double perimeter = openEdges_[edge].perimeter;
    const std::vector<double>& splits = edgeStates_[edge].splitPositions;
    const int n = static_cast<int>(splits.size());
    // The modulo wraps the last segment past the start: with a perimeter of 100 and splits 10 and
    // 60, segment 1 measures 10 - 60 + 100 = 50. With fewer than two splits the one segment is the
    // whole loop.
    if (n >= 2 && edgeStates_[edge].hasSplits() && segment >= 0 && segment < n)
        return std::fmod(splits[(segment + 1) % n] - splits[segment] + perimeter, perimeter);
    return perimeter;
}

double LegEdgeCurlHandler::segmentMidpoint(int edge, int segment) const
{
    if (!validEdge(edge))
        return 0.0;
    const LegEdgeState& state = edgeStates_[edge];
    const double start = state.hasSplits() && segment >= 0 && segment < static_cast<int>(state.splitPositions.size())
                             ? state.splitPositions[segment]
                             : 0.0;
    // Wrapped like any other position: a segment from 80 with length 50 on a loop of 100 has its
    // middle at 105, which is 5.
    const double middle = start + segmentLength(edge, segment) / 2.0;
    return openEdges_[edge].perimeter > 1e-9 ? reduced(edge, middle) : middle;
}

// Numbers the segments through all edges in order, the order in which the status and the overlay
// list them. With 2, 1 and 3 segments, segment 1 of edge 2 has index 4.
int LegEdgeCurlHandler::flatSegmentIndex(int edge, int segment) const
{
    if (!validEdge(edge))
        return -1;
    int index = 0;
    for (int e = 0; e < edge; ++e)
        index += static_cast<int>(edgeStates_[e].segments.size());
    return index + segment;
}

double LegEdgeCurlHandler::activeAngle() const
{
    return validSegment(activeEdge_, activeSegment_) ? edgeStates_[activeEdge_].segments[activeSegment_].angle : 0.0;
}

// Interpolates between the two loop vertices around the position, using the preview positions, so
// handles and markers ride on the curled edge. Unusable input gives the origin.
Vec3 LegEdgeCurlHandler::pointOnEdge(int edge, double position) const
{
    if (!validEdge(edge))
        return {0.0, 0.0, 0.0};
    const legedge::LegEdgeLoop& loop = openEdges_[edge];
    const std::vector<double>& arc = edgeStates_[edge].cumulativeArc;
    const int n = static_cast<int>(loop.vertices.size());
    if (n < 2 || static_cast<int>(arc.size()) != n || !(loop.perimeter > 1e-9))
        return {0.0, 0.0, 0.0};
    const double c = reduced(edge, position);
    // The last vertex whose arc is not past the position. With arcs 0, 10, 25 and a closing edge
    // of 5, position 27 finds vertex 2 and t = 0.4, a point on the closing edge back to vertex 0.
    const int i = std::max(0, static_cast<int>(std::upper_bound(arc.begin(), arc.end(), c) - arc.begin()) - 1);
    const double t = loop.edgeLengths[i] > 1e-12 ? std::clamp((c - arc[i]) / loop.edgeLengths[i], 0.0, 1.0) : 0.0;
    const int a = loop.vertices[i], b = loop.vertices[(i + 1) % n];
    const int points = static_cast<int>(previewPositions_.size() / 3);
    if (a < 0 || b < 0 || a >= points || b >= points)
        return {0.0, 0.0, 0.0};
    const Vec3 pa{previewPositions_[3 * a], previewPositions_[3 * a + 1], previewPositions_[3 * a + 2]};
    const Vec3 pb{previewPositions_[3 * b], previewPositions_[3 * b + 1], previewPositions_[3 * b + 2]};
    return pa + (pb - pa) * t;
}

// ---------------------------------------------------------------------------------------
// Preview

void LegEdgeCurlHandler::rebuildCurl()
{
    vtkPolyData* working = workingPolyData();
    // Normals of the outgoing strip are put back first. A vertex that leaves the strip is not in
    // the new dirty list, so updateNormals would never correct it again.
    if (!dirtyVertices_.empty()) {
        if (vtkDataArray* normals = usableNormals(working)) {
            for (std::size_t i = 0; i < dirtyVertices_.size(); ++i)
                normals->SetTuple(dirtyVertices_[i], dirtySavedNormals_[i].data());
            normals->Modified();
        }
    }
    reference_ = legedge::CurlReferenceAnalysis();
    dirtyVertices_.clear();
    dirtyBaseNormals_.clear();
    dirtySavedNormals_.clear();
    // Makes the next writePreview also write back the vertices of the old strip, some of which may
    // not belong to the new one.
    fullWrite_ = true;
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e)
        solveEdge(e);
    mergeInfluence();
    collectDirtyVertices();
    // While a split marker is being dragged the analysis is put off to keep the drag responsive.
    // The reference stays empty and onRelease makes up for it.
    if (markerEdge_ >= 0 && markerIndex_ >= 0) {
        qualityStale_ = true;
        return;
    }
    analyseReference();
}

void LegEdgeCurlHandler::analyseReference()
{
    // Measured on the uncurled base and limited to the strip, this is what analyseCurlDeformation
    // later compares the curled positions with.
    reference_ =
        legedge::analyseCurlReference(view(), adjacency_, {&influenceWeights_, &influencedVertices_, 0.0}, totalArea_);
    // Only pairs with a point in the strip can be pulled apart, so only those are searched.
    touchingPairs_ = legedge::findTouchingPairsAround(
        view(), adjacency_, std::max(4.0 * adjacency_.meanEdgeLength, 1.0), influenceWeights_);
}

void LegEdgeCurlHandler::solveEdge(int edge)
{
    if (!validEdge(edge))
        return;
    LegEdgeState& state = edgeStates_[edge];
    const legedge::LegEdgeLoop& loop = openEdges_[edge];
    // A loop with fewer than two vertices has no edge to roll about; the empty field makes
    // writePreview and mergeInfluence pass over it.
    if (loop.vertices.size() < 2) {
        state.curlField = legedge::CurlField();
        state.vertexParams = legedge::CurlVertexParams();
        return;
    }
    // The seeds come from the base surface and the loops, which angles and splits do not change,
    // so they are gathered once per edge state. resetEdgeStates discards them.
    if (!state.seedsReady) {
        state.neighbourSeeds = legedge::collectNeighbourEdgeSeeds(view(), openEdges_, edge, loop.vertices,
                                                                  std::max(4.0 * adjacency_.meanEdgeLength, 1.0), true);
        state.seedsReady = true;
    }
    legedge::buildCurlField(view(), adjacency_, loop, state.neighbourSeeds, state.legFrame,
                            {state.splitPositions, state.segments}, taper_, {arcFocus_, arcPeak_}, state.curlField,
                            state.vertexParams, state.frameCache);
}

// Combines the strips of all edges into one weight per vertex and a list of the vertices
// concerned. Where strips overlap, the larger weight wins: 0.3 from one edge and 0.8 from another
// give 0.8.
void LegEdgeCurlHandler::mergeInfluence()
{
    influenceWeights_.assign(basePositions_.size() / 3, 0.0f);
    influencedVertices_.clear();
    for (const LegEdgeState& state : edgeStates_) {
        for (const int v : state.curlField.vertices) {
            if (v < 0 || v >= static_cast<int>(influenceWeights_.size()) ||
                v >= static_cast<int>(state.curlField.weights.size()))
                continue;
            // The weight is still zero on the first visit, so a vertex reached with positive
            // weights from two edges is listed once.
            if (!(influenceWeights_[v] > 0.0f))
                influencedVertices_.push_back(v);
            influenceWeights_[v] = std::max(influenceWeights_[v], state.curlField.weights[v]);
        }
    }
}

// Moving a vertex turns the normal of every corner of its triangles, so the list takes in the ring
// just outside the strip as well. For each it stores the normal computed from the base triangles
// and the one the base mesh carries.
void LegEdgeCurlHandler::collectDirtyVertices()
{
    if (influencedVertices_.empty() || !adjacency_.ready)
        return;
    const int points = static_cast<int>(basePositions_.size() / 3);
    for (const int v : influencedVertices_) {
        for (const vtkIdType* t = adjacency_.trianglesBegin(v); t != adjacency_.trianglesEnd(v); ++t)
            for (int k = 0; k < 3; ++k) {
                const int id = triangles_[3 * *t + k];
                if (id >= 0 && id < points)
                    dirtyVertices_.push_back(id);
            }
    }
    // Neighbouring strip vertices share triangles and report the same corners many times; sorting
    // brings the repeats together for unique.
    std::sort(dirtyVertices_.begin(), dirtyVertices_.end());
    dirtyVertices_.erase(std::unique(dirtyVertices_.begin(), dirtyVertices_.end()), dirtyVertices_.end());
    dirtyBaseNormals_.resize(dirtyVertices_.size());
    // A zero vector marks a vertex without a usable geometric normal; updateNormals leaves such
    // vertices alone.
    for (std::size_t i = 0; i < dirtyVertices_.size(); ++i)
        if (!vertexNormal(dirtyVertices_[i], basePositions_, dirtyBaseNormals_[i]))
            dirtyBaseNormals_[i] = {0.0, 0.0, 0.0};
    if (vtkDataArray* saved = usableNormals(baseMesh_)) {
        dirtySavedNormals_.resize(dirtyVertices_.size());
        for (std::size_t i = 0; i < dirtyVertices_.size(); ++i)
            saved->GetTuple(dirtyVertices_[i], dirtySavedNormals_[i].data());
    } else {
        // Without stored normals both lists are equal, and the correction in updateNormals reduces
        // to the newly computed normal.
        dirtySavedNormals_ = dirtyBaseNormals_;
    }
}

// Sums the cross products of the triangles round the vertex. Each is twice its triangle's area
// long, so large triangles weigh more and slivers hardly count. Returns false, leaving normal
// untouched, when the sum nearly vanishes.
bool LegEdgeCurlHandler::vertexNormal(int vertex, const std::vector<double>& positions, Vec3& normal) const
{
    const int points = static_cast<int>(basePositions_.size() / 3);
    if (vertex < 0 || vertex >= adjacency_.pointCount())
        return false;
    Vec3 sum{0.0, 0.0, 0.0};
    const auto at = [&](int id) { return Vec3{positions[3 * id], positions[3 * id + 1], positions[3 * id + 2]}; };
    for (const vtkIdType* t = adjacency_.trianglesBegin(vertex); t != adjacency_.trianglesEnd(vertex); ++t) {
        const int* c = &triangles_[3 * *t];
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= points || c[1] >= points || c[2] >= points)
            continue;
        const Vec3 p0 = at(c[0]);
        sum = sum + cross(at(c[1]) - p0, at(c[2]) - p0);
    }
    if (!(length(sum) > 1e-12))
        return false;
    normal = sum * (1.0 / length(sum));
    return true;
}

// Rolls the strip from the base positions, evaluates the quality when due and copies the result
// with new normals into the working mesh. Starting from the base each time means repeated edits do
// not accumulate.
void LegEdgeCurlHandler::writePreview()
{
    vtkPolyData* working = workingPolyData();
    if (!working || !working->GetPoints() || basePositions_.empty())
        return;
    // Vertices written last time return to the base first, so those that have since left the strip
    // do not keep their old curl.
    for (const int v : writtenVertices_)
        std::copy_n(&basePositions_[3 * v], 3, &previewPositions_[3 * v]);
    // The roll adds to the positions, so the strip starts from its base positions.
    for (const int v : influencedVertices_)
        std::copy_n(&basePositions_[3 * v], 3, &previewPositions_[3 * v]);
    double largestAngle = 0.0;
    for (const LegEdgeState& state : edgeStates_) {
        if (state.curlField.vertices.empty() || state.vertexParams.stripPosition.empty())
            continue;
        legedge::applyCurl(view(), state.curlField, state.vertexParams, state.vertexParams.maxAbsAngle,
                           previewPositions_.data());
        largestAngle = std::max(largestAngle, std::abs(state.vertexParams.maxAbsAngle));
    }
    // Runs once, after all edges have been rolled, because it works on the positions they produce
    // together.
    legedge::keepSliversUpright(view(), reference_, {&influenceWeights_, &influencedVertices_, 0.0},
                                previewPositions_.data());
    const bool dragging = handleGrabbed_ || (markerEdge_ >= 0 && markerIndex_ >= 0);
    const std::int64_t now = steadyNow();
    // Outside a drag the quality is always evaluated. During one, it is skipped within 0.1 s of
    // the last evaluation and marked stale, so that onRelease or apply catches up.
    if (!dragging || now - lastQualityTime_ >= kQualityIntervalNs) {
        evaluateQuality();
        lastQualityTime_ = now;
    } else {
        qualityStale_ = true;
    }
    vtkPoints* points = working->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    const auto put = [&](int v) {
        if (v >= 0 && v < count)
            points->SetPoint(v, &previewPositions_[3 * v]);
    };
    // The old strip is written before the new one. The preview already holds base positions for
    // the vertices that left, so this is what flattens them in the mesh.
    if (fullWrite_)
        std::for_each(writtenVertices_.begin(), writtenVertices_.end(), put);
    std::for_each(influencedVertices_.begin(), influencedVertices_.end(), put);
    points->Modified();
    updateNormals();
    working->Modified();
    if (fullWrite_) {
        // Remembered once per rebuild: until the next one, the angle edits write the same strip.
        writtenVertices_ = influencedVertices_;
        fullWrite_ = false;
    }
    // Judged by the angles, not by distances moved, so a strip whose segments are all flat does
    // not count as a curl to apply or undo.
    hasCurl_ = largestAngle > 1e-9 && !influencedVertices_.empty();
    // After an apply, edits still change the mesh; the flag records that the redo surface is
    // behind what is on screen.
    if (appliedSnapshot_)
        snapshotStale_ = true;
}

void LegEdgeCurlHandler::evaluateQuality()
{
    constexpr double kLargestAngleDeg = 180.0;
    if (previewPositions_.empty())
        return;
    double maxBand = 0.0, curlAngle = 0.0;
    for (const LegEdgeState& state : edgeStates_) {
        // The widest band and the steepest angle over all edges stand for the whole curl in the
        // analysis.
        maxBand = std::max(maxBand, state.curlField.maxBand);
        curlAngle = std::max(curlAngle, std::abs(state.vertexParams.maxAbsAngle));
    }
    // No reference exists while a marker is dragged or when the strip is empty. The previous
    // report is kept and marked as out of date.
    if (reference_.empty()) {
        qualityStale_ = true;
        return;
    }
    quality_ =
        legedge::analyseCurlDeformation(view(), previewPositions_.data(), reference_,
                                        {&influenceWeights_, &influencedVertices_, maxBand}, curlAngle, touchingPairs_);
    // The safe angle is an angle at which the curl is clean: the offered angle is checked by
    // the same fold count and tearing test the page shows, and lowered until it passes them.
    if (quality_.curlAngleDeg > 1e-6) {
        const double curl = quality_.curlAngleDeg;
        const bool cleanNow = quality_.foldedCount == 0 && !quality_.torn();
        // Fills the trial array with the whole base, because failsAtShare resets only the strip's
        // vertices before each roll.
        trialPositions_ = basePositions_;
        // Angles past the largest a segment takes are never reached, so never checked.
        double offered = std::min(quality_.safeAngleDeg, kLargestAngleDeg);
        // The analysis offers no angle although the current curl fails, so the limit is searched
        // between flat (share 0) and the current curl (share 1).
        if (offered <= 1e-9 && !cleanNow) {
            offered = curl * cleanShare(0.0, 1.0, maxBand, curlAngle);
        } else if (offered > 1e-9 && failsAtShare(offered / curl, maxBand, curlAngle)) {
            // The search starts from the best share known to pass. With a clean curl of 60 degrees
            // and an offer of 90 that fails, it runs between 1 and 1.5; if the curl itself fails,
            // or the offer is not above it, it starts from 0.
            const double clean = cleanNow && offered > curl ? 1.0 : 0.0;
            offered = curl * cleanShare(clean, offered / curl, maxBand, curlAngle);
        }
        quality_.safeAngleDeg = offered;
    }
    qualityStale_ = false;
}

// Rolls the trial positions with every edge's angle scaled by the same share and tests them for
// folds and tears. At a share of 0.5, edges at 60 and 30 degrees are tried at 30 and 15. It
// follows the steps of writePreview, including the sliver correction, so a share of 1 judges the
// surface that is shown.
bool LegEdgeCurlHandler::failsAtShare(double share, double maxBand, double curlAngle)
{
    for (const int v : influencedVertices_)
        std::copy_n(&basePositions_[3 * v], 3, &trialPositions_[3 * v]);
    for (const LegEdgeState& state : edgeStates_) {
        if (state.curlField.vertices.empty() || state.vertexParams.stripPosition.empty())
            continue;
        legedge::applyCurl(view(), state.curlField, state.vertexParams, share * state.vertexParams.maxAbsAngle,
                           trialPositions_.data());
    }
    legedge::keepSliversUpright(view(), reference_, {&influenceWeights_, &influencedVertices_, 0.0},
                                trialPositions_.data());
    const legedge::CurlQualityReport trial = legedge::analyseCurlDeformation(
        view(), trialPositions_.data(), reference_, {&influenceWeights_, &influencedVertices_, maxBand},
        share * curlAngle, touchingPairs_);
    return trial.foldedCount > 0 || trial.torn();
}

// Bisects between a share taken as clean and one that fails, and returns the clean end, so the
// answer is the given start or a share that passed the test.
double LegEdgeCurlHandler::cleanShare(double clean, double failing, double maxBand, double curlAngle)
{
    constexpr int kBisections = 10;
    // Ten halvings shrink the interval 1024 times: a range from 0 to 1 on a curl of 60 degrees
    // ends within about 0.06 degrees.
    for (int step = 0; step < kBisections; ++step) {
        const double share = 0.5 * (clean + failing);
        (failsAtShare(share, maxBand, curlAngle) ? failing : clean) = share;
    }
    return clean;
}

// Turns each stored normal by the change in the computed one instead of replacing it, which
// preserves the mesh's own shading. At angle 0 the change is zero and the saved normal comes back.
void LegEdgeCurlHandler::updateNormals()
{
    vtkDataArray* normals = usableNormals(workingPolyData());
    if (dirtyVertices_.empty() || !normals)
        return;
    for (std::size_t i = 0; i < dirtyVertices_.size(); ++i) {
        const Vec3& base = dirtyBaseNormals_[i];
        Vec3 now;
        if (dot(base, base) == 0.0 || !vertexNormal(dirtyVertices_[i], previewPositions_, now))
            continue;
        // For example, a base normal (0, 0, 1), a saved one (0.6, 0, 0.8) and a new one (1, 0, 0)
        // give (1.6, 0, -0.2), which is then scaled to length 1.
        const Vec3 turned = now - base + dirtySavedNormals_[i];
        if (length(turned) > 1e-9) {
            const Vec3 unit = turned * (1.0 / length(turned));
            normals->SetTuple(dirtyVertices_[i], unit.data());
        }
    }
    normals->Modified();
}

void LegEdgeCurlHandler::revertPreview()
{
    vtkPolyData* working = workingPolyData();
    if (!working || !baseMesh_)
        return;
    // Copies the base mesh back whole, so normals and all other arrays return too, not just the
    // strip's positions.
    working->DeepCopy(baseMesh_);
    working->Modified();
    // meshModule and meshHandler need no check here: workingPolyData returned a mesh, which it can
    // only do through both.
    if (mesh::Mesh* mesh = deps_.meshModule->meshHandler()->getMesh("default"); mesh && mesh->mapper) {
        mesh->mapper->SetInputData(working);
        mesh->mapper->Update();
    }
    // The mesh equals the base again, so no written vertices are left to put back.
    writtenVertices_.clear();
    fullWrite_ = true;
    hasCurl_ = false;
    previewPositions_ = basePositions_;
    if (deps_.bus)
        deps_.bus->publish(DefaultMeshSurfaceReplacedEvent{});
}

// Decides whether a replaced surface is one of the tool's own. If so, the loops and segments stay;
// if not, the tool starts over on the new surface. An empty or missing mesh leaves everything as
// it is.
void LegEdgeCurlHandler::onMeshReplaced()
{
    if (!active_)
        return;
    vtkPolyData* working = workingPolyData();
    if (!working || working->GetNumberOfPoints() == 0)
        return;
    // The tool's own surfaces come back: its base (a revert, or the undo of its apply) or its
    // preview (the apply itself). Any other surface of the same size (an undo or redo past a
    // curl applied before the step was entered again) is a new base: its rim, lengths and folds
    // are read from it, not measured against the old one.
    const auto holds = [working](const std::vector<double>& positions) {
        if (static_cast<std::size_t>(working->GetNumberOfPoints()) * 3 != positions.size())
            return false;
        for (vtkIdType i = 0; i < working->GetNumberOfPoints(); ++i) {
            double p[3];
            working->GetPoint(i, p);
            const double* q = &positions[static_cast<std::size_t>(3 * i)];
            // A scan's points are floats: the tool's positions come back rounded to them.
            constexpr double kSamePoint = 1e-4;
            // The tolerance covers float rounding at the usual sizes: near 1000 neighbouring
            // floats lie about 0.00006 apart, so a rounded coordinate is off by about 0.00003.
            if (std::abs(p[0] - q[0]) > kSamePoint || std::abs(p[1] - q[1]) > kSamePoint ||
                std::abs(p[2] - q[2]) > kSamePoint)
                return false;
        }
        return true;
    };
    if (holds(basePositions_) || holds(previewPositions_)) {
        // Takes over the mesh's rounded coordinates, so the preview matches exactly what the mesh
        // now holds.
        for (vtkIdType i = 0; i < working->GetNumberOfPoints(); ++i)
            working->GetPoint(i, &previewPositions_[static_cast<std::size_t>(3 * i)]);
        fullWrite_ = true;
        // With applied_ set, the surface coming back is taken as the apply being undone: the
        // angles go to zero, the link to the command's snapshot is cut, and the tool is ready for
        // a new curl with the same splits.
        if (applied_) {
            zeroAllAngles();
            rebuildCurl();
            applied_ = false;
            hasCurl_ = false;
            appliedSnapshot_.reset();
            snapshotStale_ = false;
        }
        evaluateQuality();
        refreshOverlay();
    } else {
        // Another surface: the old positions, regions and snapshots belong to the old one.
        resetToolState();
        if (rebuildFromMesh()) {
            overlay_.setVisible(true);
            if (deps_.bus)
                deps_.bus->publish(LegEdgeBoundaryCountEvent{static_cast<std::int32_t>(openEdges_.size())});
            resetEdgeStates();
            rebuildCurl();
            select(openEdges_.empty() ? -1 : 0, openEdges_.empty() ? -1 : 0);
            refreshOverlay();
        } else {
            // Empty positions keep pointOnEdge, refreshOverlay and the vertex picking from using
            // coordinates of the earlier surface.
            previewPositions_.clear();
            overlay_.setVisible(false);
            if (deps_.bus)
                deps_.bus->publish(LegEdgeNoOpenEdgeEvent{});
        }
    }
    publishStatus();
    render();
}

void LegEdgeCurlHandler::refreshAppliedSnapshot()
{
    if (!appliedSnapshot_)
        return;
    // A drag changes the mesh many times, and a full copy for each would be wasted. The flag makes
    // onRelease take one copy at the end.
    if (handleGrabbed_ || (markerEdge_ >= 0 && markerIndex_ >= 0)) {
        snapshotStale_ = true;
        return;
    }
    if (vtkPolyData* working = workingPolyData()) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(working);
        // The struct is shared with the command, so exchanging the pointer inside it changes what
        // a redo restores. The earlier copy is replaced, not overwritten.
        appliedSnapshot_->polyData = copy;
        snapshotStale_ = false;
    }
}

// ---------------------------------------------------------------------------------------
// Status and apply

void LegEdgeCurlHandler::publishStatus()
{
    LegEdgeStatusEvent status;
    status.hasRegion = !edgeStates_.empty() && !influencedVertices_.empty();
    status.canApply = status.hasRegion && hasCurl_ && !applied_;
    status.edgeCount = static_cast<std::int32_t>(edgeStates_.size());
    status.splitMode = splitMode_;
    status.pendingSplitCount = static_cast<std::int32_t>(pendingSplits_.size());
    if (splitMode_) {
        for (int e = 0; e < static_cast<int>(edgeStates_.size()) && !status.canCommitSplits; ++e) {
            const auto pending = std::count_if(pendingSplits_.begin(), pendingSplits_.end(),
                                               [e](const PendingSplit& p) { return p.edgeIndex == e; });
            // One split on its own leaves a loop in one piece, so an edge with new points needs at
            // least two in total: one pending beside one existing counts, one pending alone does
            // not.
            if (pending > 0)
                status.canCommitSplits = pending + static_cast<long>(edgeStates_[e].splitPositions.size()) > 1;
        }
    }
    status.activeEdge = activeEdge_;
    status.activeSegment = activeSegment_;
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e)
        for (int k = 0; k < static_cast<int>(edgeStates_[e].segments.size()); ++k)
            status.segments.push_back({e, k, edgeStates_[e].segments[k].angle, edgeStates_[e].segments[k].band,
                                       segmentLength(e, k), e == activeEdge_ && k == activeSegment_});
    if (validEdge(activeEdge_)) {
        status.edgeLength = openEdges_[activeEdge_].perimeter;
        status.segmentLength = segmentLength(activeEdge_, activeSegment_);
        status.activeAngle = activeAngle();
        if (validSegment(activeEdge_, activeSegment_))
            status.activeBand = edgeStates_[activeEdge_].segments[activeSegment_].band;
    }
    status.affectedPercent = quality_.affectedAreaFraction * 100.0;
    status.creaseChangeDeg = quality_.creaseChangeDeg;
    status.worstCreaseChangeDeg = quality_.worstCreaseChangeDeg;
    status.roughnessDeg = quality_.roughnessDeg;
    status.foldedCount = quality_.foldedCount;
    status.torn = quality_.torn();
    status.worstEdgeNotable = quality_.worstEdgeNotable();
    status.sliverCount = quality_.sliverCount;
    status.maxSeparationMm = quality_.maxSeparationMm;
    status.safeAngleDeg = quality_.safeAngleDeg;
    status.curlAngleDeg = quality_.curlAngleDeg;
    status.taper = taper_;
    status.arcFocus = arcFocus_;
    status.arcPeak = arcPeak_;
    if (deps_.bus)
        deps_.bus->publish(status);
    rememberSplitFractions();
}

// Hands the curled surface to the command history. It does nothing when the curl is already
// applied, when there is none, or when the mesh or the command manager is missing.
void LegEdgeCurlHandler::apply()
{
    if (applied_ || !hasCurl_ || influencedVertices_.empty())
        return;
    vtkPolyData* working = workingPolyData();
    if (!working || !baseMesh_ || !deps_.commandManager)
        return;
    // The status that goes with the apply describes the surface kept, not one a drag left behind.
    if (qualityStale_)
        evaluateQuality();
    // A separate copy, since the working mesh goes on changing. appliedSnapshot_ and the command
    // hold the same struct, which is how refreshAppliedSnapshot reaches the command later.
    auto snapshot = std::make_shared<LegEdgeCurlSnapshot>();
    snapshot->polyData = vtkSmartPointer<vtkPolyData>::New();
    snapshot->polyData->DeepCopy(working);
    appliedSnapshot_ = snapshot;
    const bool taken = deps_.commandManager->executeCommand(
        std::make_unique<ApplyLegEdgeCurlCommand>(deps_.meshModule, deps_.scene, deps_.bus, baseMesh_, snapshot));
    if (!taken) {
        // The history refused it: the curl stays on screen, uncommitted, and can be applied
        // again once the history is free.
        appliedSnapshot_.reset();
        snapshotStale_ = false;
        if (deps_.bus)
            deps_.bus->publish(
                ui::OverlayHintRequestedEvent{core::Lang::s("leg_edge_curl_apply_blocked").toStdString(), 0});
        publishStatus();
        return;
    }
    // Set only after the command has been taken. If the surface announced by the command is
    // handled while it runs, onMeshReplaced still finds applied_ false and keeps the angles; with
    // the flag already set it would treat the apply as its undo.
    applied_ = true;
    publishStatus();
    if (deps_.bus)
        deps_.bus->publish(LegEdgeCurlApplyFinishedEvent{});
}

// ---------------------------------------------------------------------------------------
// Interaction

void LegEdgeCurlHandler::grabbed(bool value)
{
    if (deps_.bus)
        deps_.bus->publish(viewport::LegEdgeHandleGrabbedEvent{value});
}

// Finds which way the edge moves at the middle of the segment when the angle grows, and how many
// millimetres per degree. Fails when the edge has no solved strip, its vertex is not in it, or the
// motion is practically zero.
bool LegEdgeCurlHandler::handleDirection(int edge, int segment, Vec3& direction, double& mmPerDegree) const
{
    if (!validEdge(edge))
        return false;
    const LegEdgeState& state = edgeStates_[edge];
    const legedge::LegEdgeLoop& loop = openEdges_[edge];
    if (state.curlField.vertices.empty() || state.vertexParams.stripPosition.empty() || loop.vertices.size() < 2 ||
        state.cumulativeArc.empty())
        return false;
    const double middle = segmentMidpoint(edge, segment);
    int nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(state.cumulativeArc.size()); ++i) {
        // The distance is measured round the loop, so a middle just before the start can still
        // choose vertex 0.
        const double d = circularDistance(edge, middle, state.cumulativeArc[i]);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    const auto found =
        std::find(state.curlField.vertices.begin(), state.curlField.vertices.end(), loop.vertices[nearest]);
    if (found == state.curlField.vertices.end())
        return false;
    // The parameter arrays follow the order of curlField.vertices, whereas curlField.weights is
    // indexed by vertex number; hence the position j in the list and not the vertex itself.
    const std::size_t j = static_cast<std::size_t>(found - state.curlField.vertices.begin());
    const legedge::CurlVertexParams& params = state.vertexParams;
    const double band = params.band.empty() ? params.maxBand : params.band[j];
    if (!(band > 0.0))
        return false;
    const double strip = params.stripPosition[j];
    const double angle = validSegment(edge, segment) ? state.segments[segment].angle : 0.0;
    // The profile is compared half a degree below and above the current angle. The two lie exactly
    // one degree apart, so the length of the difference is already in millimetres per degree.
    const auto below = legedge::curlProfileOffset(angle - 0.5, strip, band);
    const auto above = legedge::curlProfileOffset(angle + 0.5, strip, band);
    const Vec3 normal{params.normal[j][0], params.normal[j][1], params.normal[j][2]};
    const Vec3 offEdge{params.offEdge[j][0], params.offEdge[j][1], params.offEdge[j][2]};
    const Vec3 v = normal * (above[1] - below[1]) + offEdge * (above[0] - below[0]);
    if (!(length(v) > 1e-9))
        return false;
    direction = v * (1.0 / length(v));
    mmPerDegree = length(v);
    return true;
}

// Places the handle on the curled edge at the segment's middle. When the direction of motion
// cannot be found, it points along the leg frame's radial direction instead; onPress does not grab
// such a handle, because it needs the motion itself.
bool LegEdgeCurlHandler::handleGeometry(int edge, int segment, Vec3& base, Vec3& direction) const
{
    if (!validSegment(edge, segment) || edgeStates_[edge].curlField.vertices.empty())
        return false;
    base = pointOnEdge(edge, segmentMidpoint(edge, segment));
    double mmPerDegree = 0.0;
    if (!handleDirection(edge, segment, direction, mmPerDegree))
        direction = edgeStates_[edge].legFrame.radialDirection(base);
    return true;
}

void LegEdgeCurlHandler::refreshHandles()
{
    // In split mode presses on the edge place points, so the handles are taken out of the way.
    if (splitMode_) {
        overlay_.hideHandles();
        return;
    }
    OverlayPoints bases, directions;
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e) {
        for (int k = 0; k < static_cast<int>(edgeStates_[e].segments.size()); ++k) {
            Vec3 base, direction;
            if (!handleGeometry(e, k, base, direction))
                continue;
            bases.insert(bases.end(), base.begin(), base.end());
            directions.insert(directions.end(), direction.begin(), direction.end());
        }
    }
    if (bases.empty()) {
        overlay_.hideHandles();
        return;
    }
    overlay_.setHandles(bases, directions, kHandleSize,
                        handleGrabbed_ ? flatSegmentIndex(grabbedEdge_, grabbedSegment_) : -1);
}

// Redraws loops, segments, split markers, pending points and handles from the preview positions,
// so it has to run after writePreview to show the current curl.
void LegEdgeCurlHandler::refreshOverlay()
{
    const int points = static_cast<int>(previewPositions_.size() / 3);
    const auto previewPoint = [&](int v, OverlayPoints& out) {
        if (v >= 0 && v < points)
            out.insert(out.end(), &previewPositions_[3 * v], &previewPositions_[3 * v] + 3);
    };
    std::vector<OverlayPoints> loops;
    for (const legedge::LegEdgeLoop& loop : openEdges_) {
        OverlayPoints line;
        for (const int v : loop.vertices)
            previewPoint(v, line);
        loops.push_back(std::move(line));
    }
    overlay_.setLoops(loops);
    if (edgeStates_.empty()) {
        overlay_.clearSegments();
        return;
    }
    OverlayPoints markers;
    int highlighted = -1;
    std::vector<OverlayPoints> segments;
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e) {
        const legedge::LegEdgeLoop& loop = openEdges_[e];
        const LegEdgeState& state = edgeStates_[e];
        const int n = static_cast<int>(loop.vertices.size());
        if (n < 2 || static_cast<int>(state.cumulativeArc.size()) != n || !(loop.perimeter > 1e-9))
            continue;
        for (int i = 0; i < static_cast<int>(state.splitPositions.size()); ++i) {
            // The index counts the markers of all edges together, so it is taken before this
            // marker's coordinates are appended.
            if (e == markerEdge_ && i == markerIndex_)
                highlighted = static_cast<int>(markers.size() / 3);
            const Vec3 p = pointOnEdge(e, state.splitPositions[i]);
            markers.insert(markers.end(), p.begin(), p.end());
        }
        for (int k = 0; k < static_cast<int>(state.segments.size()); ++k) {
            const double start = state.hasSplits() ? state.splitPositions[k] : 0.0;
            const double span = segmentLength(e, k);
            OverlayPoints line;
            const Vec3 first = pointOnEdge(e, start);
            line.insert(line.end(), first.begin(), first.end());
            // The first vertex strictly past the segment's start; the modulo wraps to vertex 0
            // when the start lies on the closing edge.
            const int firstAfter =
                static_cast<int>(std::upper_bound(state.cumulativeArc.begin(), state.cumulativeArc.end(), start) -
                                 state.cumulativeArc.begin()) %
                n;
            // Walks the loop from there until the segment's end. With arcs 0, 10, 25, a perimeter
            // of 30 and a segment from 20 with length 15, vertices 2 and 0 lie 5 and 10 past the
            // start and are added; vertex 1 at 20 ends the walk.
            for (int step = 0; step < n; ++step) {
                const int i = (firstAfter + step) % n;
                const double offset = std::fmod(state.cumulativeArc[i] - start + loop.perimeter, loop.perimeter);
                if (offset >= span - 1e-9)
                    break;
                // A vertex on the start itself is left out, as the start point is already in the
                // line. On an unsplit loop this drops vertex 0, which the end point then adds to
                // close the line.
                if (offset >= 1e-9)
                    previewPoint(loop.vertices[i], line);
            }
            const Vec3 last = pointOnEdge(e, start + span);
            line.insert(line.end(), last.begin(), last.end());
            segments.push_back(std::move(line));
        }
    }
    overlay_.setSegments(
        segments, validSegment(activeEdge_, activeSegment_) ? flatSegmentIndex(activeEdge_, activeSegment_) : -1);
    overlay_.setMarkers(markers, highlighted);
    if (pendingSplits_.empty()) {
        overlay_.hideSplitPoints();
    } else {
        OverlayPoints pending;
        for (const PendingSplit& split : pendingSplits_) {
            const Vec3 p = pointOnEdge(split.edgeIndex, split.position);
            pending.insert(pending.end(), p.begin(), p.end());
        }
        overlay_.setSplitPoints(pending);
    }
    refreshHandles();
}

void LegEdgeCurlHandler::showReadout(double x, double y, bool blocked)
{
    QString text;
    if (blocked) {
        text = QStringLiteral(" %1 ").arg(core::Lang::s("leg_edge_curl_readout_blocked"));
    } else {
        // Without a valid selection the default band is shown, the one a new segment would get.
        const double band = validSegment(activeEdge_, activeSegment_)
                                ? edgeStates_[activeEdge_].segments[activeSegment_].band
                                : defaultBand_;
        text = QStringLiteral(" %1 %2°   (%3 %4 %5) ")
                   .arg(core::Lang::s("leg_edge_curl_readout_angle"))
                   .arg(QString::number(activeAngle(), 'f', 1))
                   .arg(core::Lang::s("leg_edge_curl_band"))
                   .arg(core::measure::formatLength(band, 1))
                   .arg(core::measure::lengthUnit());
    }
    overlay_.setLabel(text.toStdString(), x, y);
}

bool LegEdgeCurlHandler::pickHandle(double x, double y, vtkRenderer* renderer, int& edge, int& segment) const
{
    if (!renderer)
        return false;
    // Starting from the squared radius makes it the limit as well: a handle more than 38 pixels
    // away never becomes the best. edge and segment are written only on a hit.
    double best = kHandlePickRadius * kHandlePickRadius;
    bool found = false;
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e) {
        for (int k = 0; k < static_cast<int>(edgeStates_[e].segments.size()); ++k) {
            Vec3 base, direction;
            legedge::ScreenPoint screen;
            // The target is a point 11.52 mm out along the handle, not its foot on the edge, which
            // keeps it apart from the markers and vertices there.
            if (!handleGeometry(e, k, base, direction) ||
                !project(renderer, base + direction * kHandlePickOffset, screen))
                continue;
            const double d2 = screenDistance2(screen, x, y);
            if (d2 <= best) {
                best = d2;
                edge = e;
                segment = k;
                found = true;
            }
        }
    }
    return found;
}

// The index returned names a split and also the segment that starts at it, which is why callers
// use it for both.
bool LegEdgeCurlHandler::pickSplitMarker(double x, double y, vtkRenderer* renderer, int& edge, int& index,
                                         double radius) const
{
    if (!renderer)
        return false;
    double best = radius * radius;
    bool found = false;
    for (int e = 0; e < static_cast<int>(edgeStates_.size()); ++e) {
        if (!edgeStates_[e].hasSplits())
            continue;
        for (int i = 0; i < static_cast<int>(edgeStates_[e].splitPositions.size()); ++i) {
            legedge::ScreenPoint screen;
            if (!project(renderer, pointOnEdge(e, edgeStates_[e].splitPositions[i]), screen))
                continue;
            const double d2 = screenDistance2(screen, x, y);
            if (d2 < best) {
                best = d2;
                edge = e;
                index = i;
                found = true;
            }
        }
    }
    return found;
}

// Returns the vertex's place within its loop, not its number in the mesh, so it can index
// cumulativeArc directly; -1 when none is in reach. Screen depth goes into the choice, so the x
// and y distance alone does not decide between near and far parts of the rim.
int LegEdgeCurlHandler::pickEdgeVertex(double x, double y, vtkRenderer* renderer, int& edge, double radius)
{
    pickPoints_.clear();
    pickOwners_.clear();
    if (!renderer)
        return -1;
    const int points = static_cast<int>(previewPositions_.size() / 3);
    for (int e = 0; e < static_cast<int>(openEdges_.size()); ++e) {
        const std::vector<int>& vertices = openEdges_[e].vertices;
        for (int j = 0; j < static_cast<int>(vertices.size()); ++j) {
            const int v = vertices[j];
            if (v < 0 || v >= points)
                continue;
            legedge::ScreenPoint screen;
            project(renderer, {previewPositions_[3 * v], previewPositions_[3 * v + 1], previewPositions_[3 * v + 2]},
                    screen);
            pickPoints_.push_back(screen);
            // Vertices out of range are skipped, so positions in the pick list do not match loop
            // positions; this parallel list leads back from one to the other.
            pickOwners_.push_back({e, j});
        }
    }
    const int chosen = legedge::pickScreenPoint(pickPoints_.data(), static_cast<int>(pickPoints_.size()), x, y, radius,
                                                kDepthTolerance);
    if (chosen < 0)
        return -1;
    edge = pickOwners_[chosen][0];
    return pickOwners_[chosen][1];
}

void LegEdgeCurlHandler::onPress(double x, double y, vtkRenderer* renderer)
{
    // Any earlier grab is dropped first, so a press that hits nothing cannot go on dragging the
    // previous target.
    markerEdge_ = markerIndex_ = -1;
    handleGrabbed_ = false;
    grabbedEdge_ = grabbedSegment_ = -1;
    if (active_ && !openEdges_.empty()) {
        int edge = -1, segment = -1;
        Vec3 direction;
        double mmPerDegree = 0.0;
        // Targets are tried in a fixed order: handle, split marker, then an edge vertex in split
        // mode. Where they overlap on screen the handle wins.
        if (renderer && pickHandle(x, y, renderer, edge, segment) &&
            handleDirection(edge, segment, direction, mmPerDegree)) {
            const Vec3 base = pointOnEdge(edge, segmentMidpoint(edge, segment));
            legedge::ScreenPoint from, to;
            project(renderer, base, from);
            project(renderer, base + direction * kProbeLength, to);
            // Pixels per millimetre times millimetres per degree. If the 10 mm probe covers 50
            // pixels in x and the edge moves 0.8 mm per degree, the result is 4 pixels per degree.
            screenPerDegree_ = {(to.x - from.x) / kProbeLength * mmPerDegree,
                                (to.y - from.y) / kProbeLength * mmPerDegree};
            mmPerDegree_ = mmPerDegree;
            handleGrabbed_ = true;
            grabbedEdge_ = edge;
            grabbedSegment_ = segment;
            select(edge, segment);
            // The angle at the press is kept both as the start of the drag and for
            // cancelInteraction to restore.
            grabStartAngle_ = edgeStates_[edge].segments[segment].angle;
            pressX_ = x;
            pressY_ = y;
            refreshHandles();
            showReadout(x, y, false);
            publishStatus();
            grabbed(true);
            render();
            return;
        }
        int index = -1;
        if (pickSplitMarker(x, y, renderer, edge, index, kMarkerPickRadius)) {
            markerEdge_ = edge;
            markerIndex_ = index;
            markerStartPosition_ = edgeStates_[edge].splitPositions[index];
            pressX_ = x;
            pressY_ = y;
            select(edge, index);
            refreshOverlay();
            publishStatus();
            grabbed(true);
            render();
            return;
        }
        if (splitMode_) {
            const int vertex = pickEdgeVertex(x, y, renderer, edge, kVertexPickRadius);
            if (vertex >= 0) {
                grabbed(true);
                const std::vector<double>& arc = edgeStates_[edge].cumulativeArc;
                if (deps_.bus)
                    deps_.bus->publish(
                        LegEdgeSplitPointEvent{edge, vertex < static_cast<int>(arc.size()) ? arc[vertex] : 0.0});
                return;
            }
        }
    }
    grabbed(false);
}

void LegEdgeCurlHandler::onDrag(double x, double y, vtkRenderer* renderer)
{
    if (!active_)
        return;
    if (handleGrabbed_ && validSegment(grabbedEdge_, grabbedSegment_)) {
        const legedge::DragAngle drag =
            legedge::dragToAngle(x - pressX_, y - pressY_, screenPerDegree_.data(), kMaxDegreesPerPixel,
                                 mmPerDegree_ > 1e-12 ? mmPerDegree_ * 6.0 / 7.2 : 0.0);
        // The angle is the one at the press plus the whole movement since, not a sum of small
        // steps, so returning the pointer to where it started restores the old angle.
        if (validSegment(activeEdge_, activeSegment_))
            edgeStates_[activeEdge_].segments[activeSegment_].angle = clampAngle(grabStartAngle_ + drag.degrees);
        solveEdge(grabbedEdge_);
        mergeInfluence();
        writePreview();
        refreshOverlay();
        refreshHandles();
        showReadout(x, y, drag.blocked);
        publishStatus();
        render();
    } else if (markerEdge_ >= 0 && markerIndex_ >= 0) {
        int edge = -1;
        const int vertex = pickEdgeVertex(x, y, renderer, edge, kVertexPickRadius);
        // The split jumps from vertex to vertex. While the pointer is away from the rim, or nearer
        // to another loop, it stays where it was.
        if (vertex < 0 || edge != markerEdge_)
            return;
        moveSplit(edge, markerIndex_, edgeStates_[edge].cumulativeArc[vertex]);
        fullRebuild();
    }
}

void LegEdgeCurlHandler::onRelease()
{
    const bool wasHandle = handleGrabbed_;
    // Read before the evaluation below clears the flag, so the release of a marker still publishes
    // the quality that was put off.
    const bool owed = qualityStale_;
    // The grabs end before the catching up starts: refreshAppliedSnapshot would otherwise see a
    // drag in progress and postpone the copy again.
    handleGrabbed_ = false;
    grabbedEdge_ = grabbedSegment_ = -1;
    markerEdge_ = markerIndex_ = -1;
    // A marker drag leaves the reference empty, and evaluateQuality cannot work without it, so it
    // is built first.
    if (reference_.empty() && !influencedVertices_.empty())
        analyseReference();
    if (qualityStale_)
        evaluateQuality();
    if (snapshotStale_)
        refreshAppliedSnapshot();
    if (wasHandle) {
        overlay_.hideLabel();
        refreshHandles();
        publishStatus();
        render();
    } else if (owed) {
        publishStatus();
        render();
    }
}

// Removes the point under the pointer: in split mode a pending one, otherwise a committed split,
// whose segment then merges into the one before it. Without a hit the press is reported as not
// taken.
void LegEdgeCurlHandler::onSecondaryPress(double x, double y, vtkRenderer* renderer)
{
    if (!active_ || openEdges_.empty()) {
        grabbed(false);
        return;
    }
    if (splitMode_) {
        int nearest = -1;
        double best = kMarkerPickRadius * kMarkerPickRadius;
        // The renderer is part of the loop condition, so without one no point is chosen and the
        // press goes unanswered by the tool.
        for (int i = 0; renderer && i < static_cast<int>(pendingSplits_.size()); ++i) {
            legedge::ScreenPoint screen;
            project(renderer, pointOnEdge(pendingSplits_[i].edgeIndex, pendingSplits_[i].position), screen);
            const double d2 = screenDistance2(screen, x, y);
            if (d2 < best) {
                best = d2;
                nearest = i;
            }
        }
        if (nearest < 0) {
            grabbed(false);
            return;
        }
        grabbed(true);
        pendingSplits_.erase(pendingSplits_.begin() + nearest);
        refreshOverlay();
        publishStatus();
        render();
        return;
    }
    int edge = -1, index = -1;
    if (!pickSplitMarker(x, y, renderer, edge, index, kMarkerPickRadius)) {
        grabbed(false);
        return;
    }
    grabbed(true);
    removeSegment(edge, index);
    if (edge == activeEdge_)
        activeSegment_ = std::min(activeSegment_, static_cast<int>(edgeStates_[edge].segments.size()) - 1);
    fullRebuild();
}

void LegEdgeCurlHandler::onHover(double x, double y, vtkRenderer* renderer)
{
    if (!active_ || openEdges_.empty())
        return;
    int edge = -1;
    const int vertex = pickEdgeVertex(x, y, renderer, edge, kVertexPickRadius);
    if (vertex < 0)
        edge = -1;
    // Pointer moves that stay on the same vertex, or stay off the rim, end here without a render.
    if (edge == hoverEdge_ && vertex == hoverVertex_)
        return;
    hoverEdge_ = edge;
    hoverVertex_ = vertex;
    if (vertex >= 0) {
        const int v = openEdges_[edge].vertices[vertex];
        overlay_.setHoverSphere(
            std::array<double, 3>{previewPositions_[3 * v], previewPositions_[3 * v + 1], previewPositions_[3 * v + 2]},
            kHoverRadius);
    } else {
        overlay_.hideHoverSphere();
    }
    render();
}

void LegEdgeCurlHandler::onNudgeAngle(int direction, bool fine)
{
    if (!active_ || direction == 0 || influencedVertices_.empty() || !validSegment(activeEdge_, activeSegment_))
        return;
    const double step = fine ? 0.1 : 1.0;
    const double current = activeAngle();
    const double sign = direction > 0 ? 1.0 : -1.0;
    // Lands on whole steps, not on the old angle plus a step: from 12.34, a coarse step up gives
    // 13 and a fine step down gives 12.2.
    const double snapped = std::clamp(std::round((current + step * sign) / step) * step, -180.0, 180.0);
    // At the limit the clamp returns the current angle, for instance 180 stepped up, and the solve
    // is skipped.
    if (std::abs(snapped - current) >= 1e-9)
        setSegmentAngle(activeEdge_, activeSegment_, snapped);
}

} // namespace fendral::tools::legedge
