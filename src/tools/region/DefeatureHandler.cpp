/*
 * Follows one apply from request to undo history. Bus events feed the marker loop, and an apply
 * request takes the loop's centres, a private copy of the working surface and a stamp describing
 * that surface. The computation runs on these, and its result returns to onApplyResult, which
 * compares the request number and the stamp before it executes a command. Three pieces of state
 * tie the steps together: request_ outdates earlier results, the stamp detects a changed surface,
 * and alive_ guards callbacks that are still queued when the handler dies.
 */
#include "tools/region/DefeatureHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/region/RegionCellSelection.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/region/ApplyDefeatureCommand.h"
#include "tools/region/RegionMarkerLoop.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/ViewportEvents.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <exception>
#include <utility>

namespace fendral::tools {

namespace region = geometry::region;

namespace {

constexpr int kDefeatureHintMs = 4500;
constexpr const char* kComputationFailedKey = "defeature_failed";
constexpr const char* kSurfaceChangedKey = "defeature_surface_changed";
constexpr const char* kHistoryLockedKey = "history_locked_hint";
constexpr const char* kNoSurfaceKey = "defeature_no_surface";

// The region inside the loop, cut out and filled: what the worker computes.
region::DefeatureResult defeatureInsideLoop(vtkPolyData* surface, const std::vector<core::Vec3>& centres)
{
    vtkNew<vtkPoints> loop;
    // vtkPoints stores floats by default, so the type is set before filling to keep the centres in
    // double precision.
    loop->SetDataTypeToDouble();
    fillPoints(loop, centres);
    const std::vector<vtkIdType> cells = region::selectCellsInsideLoop(surface, loop);
    // An empty selection becomes a failure with its own key, so it reaches the user as a hint the
    // same way as a failed computation.
    if (cells.empty()) {
        return region::DefeatureResult::failure(region::kDefeatureNoRegionKey);
    }
    return region::defeatureRegion(surface, cells, DefeatureHandler::kContinuity);
}

// The computation's result; an exception inside it is a failure, never a lost task.
region::DefeatureResult computeGuarded(const DefeatureHandler::Computation& compute, vtkPolyData* surface,
                                       const std::vector<core::Vec3>& centres)
{
    // On the worker an escaping exception would end up in the future, which is waited on but not
    // read. The post would be skipped, and computing_ would stay true with no hint shown.
    try {
        return compute(surface, centres);
    } catch (...) {
        return region::DefeatureResult::failure(kComputationFailedKey);
    }
}

} // namespace

bool DefeatureHandler::SurfaceStamp::operator==(const SurfaceStamp& o) const
{
    // The addresses alone do not identify a surface, because an edit in place keeps them and a new
    // object can reuse a freed address. The times, counts and replacement number tell those cases
    // apart.
    return polyData == o.polyData && points == o.points && pointsTime == o.pointsTime && polysTime == o.polysTime &&
           pointCount == o.pointCount && cellCount == o.cellCount && replacements == o.replacements;
}

DefeatureHandler::DefeatureHandler(DefeatureHandlerDeps deps)
    : deps_(std::move(deps))
    , loop_(deps_, mesh::Marker::kSphere, kMarkerRadius, kCategory)
    , computation_(defeatureInsideLoop)
{ }

DefeatureHandler::~DefeatureHandler()
{
    // The flag goes down before the wait, so a result that the finishing task still posts finds it
    // false and does not touch the destroyed handler.
    alive_->store(false);
    if (applyTask_.valid()) {
        applyTask_.wait();
    }
}

void DefeatureHandler::activate()
{
    active_ = true;
    loop_.attachSurface();
    if (vtkRenderer* target = renderer()) {
        target->AddActor(loop_.visual().curveActor());
        target->AddActor(loop_.visual().hintActor());
    }
}

void DefeatureHandler::deactivate()
{
    // Clearing comes first: it outdates a running computation and takes the marker commands out of
    // the history before the loop's actors leave the renderer.
    clear();
    if (vtkRenderer* target = renderer()) {
        target->RemoveActor(loop_.visual().curveActor());
        target->RemoveActor(loop_.visual().hintActor());
    }
    active_ = false;
    render();
}

void DefeatureHandler::subscribeToEvents()
{
    core::EventBus* bus = deps_.eventBus;
    if (subscribed_ || !bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.add(bus, bus->subscribe<viewport::DefeaturePressEvent>([this](viewport::DefeaturePressEvent& e) {
        if (active_) {
            loop_.press(e.x, e.y, e.renderer);
        }
    }));
    subscriptions_.add(bus, bus->subscribe<viewport::DefeatureDragEvent>([this](viewport::DefeatureDragEvent& e) {
        if (active_) {
            loop_.drag(e.x, e.y, e.renderer);
        }
    }));
    subscriptions_.add(bus, bus->subscribe<viewport::DefeatureReleaseEvent>([this](viewport::DefeatureReleaseEvent&) {
        if (active_) {
            loop_.release();
        }
    }));
    subscriptions_.add(bus, bus->subscribe<viewport::DefeatureHoverEvent>([this](viewport::DefeatureHoverEvent& e) {
        if (active_) {
            loop_.hover(e.x, e.y, e.renderer);
        }
    }));
    // Apply and clear are not filtered by active_ here: handleApply checks it itself, while a
    // clear request is carried out even when the tool is inactive.
    subscriptions_.add(bus, bus->subscribe<viewport::DefeatureApplyRequestedEvent>(
                                [this](viewport::DefeatureApplyRequestedEvent&) { handleApply(); }));
    subscriptions_.add(bus, bus->subscribe<viewport::DefeatureClearRequestedEvent>(
                                [this](viewport::DefeatureClearRequestedEvent&) { clear(); }));
    subscriptions_.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
                                [this](DefaultMeshSurfaceReplacedEvent&) { ++surfaceReplacements_; }));
}

DefeatureHandler::SurfaceStamp DefeatureHandler::currentStamp() const
{
    SurfaceStamp stamp;
    // Set before the surface check, so that even a stamp without a surface carries the replacement
    // count.
    stamp.replacements = surfaceReplacements_;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    vtkPolyData* surface = working ? working->polyData.GetPointer() : nullptr;
    if (!surface) {
        return stamp;
    }
    stamp.polyData = surface;
    stamp.points = surface->GetPoints();
    // The times of the points and polygons are used instead of the polydata's own, so a change
    // that touches only colours or other attribute data does not discard a result.
    stamp.pointsTime = surface->GetPoints() ? surface->GetPoints()->GetMTime() : 0;
    stamp.polysTime = surface->GetPolys() ? surface->GetPolys()->GetMTime() : 0;
    stamp.pointCount = surface->GetNumberOfPoints();
    stamp.cellCount = surface->GetNumberOfCells();
    return stamp;
}

void DefeatureHandler::handleApply()
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    std::vector<core::Vec3> centres = loop_.centres();
    if (!active_ || centres.size() < 3 || !working || !working->polyData) {
        return;
    }
    // Blocks the calling thread until the earlier task has ended. That task's result may already
    // be queued, but it is outdated below: if it was request 1, request_ becomes 2 and
    // onApplyResult drops it.
    if (applyTask_.valid()) {
        applyTask_.wait();
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(working->polyData);
    const std::uint64_t request = ++request_;
    // Copy and stamp are taken one after the other on the same thread, so the stamp describes the
    // surface that was copied.
    const SurfaceStamp stamp = currentStamp();
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    if (!dispatcher) {
        // Without a dispatcher the result is handled before this call returns, so computing_ is
        // not raised on this path.
        onApplyResult(request, stamp, computeGuarded(computation_, copy, centres));
        return;
    }
    computing_ = true;
    // The copy is the task's alone: VTK frees a polydata twice when its last two references
    // are released on two threads at once, and its collector may walk one the task is changing.
    applyTask_ =
        std::async(std::launch::async, [this, dispatcher, alive = alive_, compute = computation_,
                                        copy = std::move(copy), centres = std::move(centres), request, stamp]() {
            // Uses the captured compute, not the member, so a setComputation call during the run
            // does not race with the worker.
            region::DefeatureResult result = computeGuarded(compute, copy, centres);
            dispatcher->post([this, alive, request, stamp, result = std::move(result)]() {
                // Checked inside the posted call, not on the worker, because the handler may be
                // destroyed between the post and its execution.
                if (alive->load()) {
                    onApplyResult(request, stamp, result);
                }
            });
        });
}

void DefeatureHandler::onApplyResult(std::uint64_t request, const SurfaceStamp& stamp,
                                     const region::DefeatureResult& result)
{
    if (request != request_) {
        // A later apply, a clear or a deactivation came since: that one counts.
        return;
    }
    // Reset only after the request check: an outdated result must leave the flag alone, since a
    // newer computation may still be running.
    computing_ = false;
    // Comes before the check for failure, so when the surface has changed the user is told that,
    // even if the computation failed as well.
    if (!(stamp == currentStamp())) {
        hint(kSurfaceChangedKey);
        return;
    }
    if (!result.ok()) {
        hint(result.errorKey.c_str());
        return;
    }
    if (!deps_.commandManager) {
        return;
    }
    auto command = std::make_unique<ApplyDefeatureCommand>(deps_.meshModule, scene(), deps_.eventBus, result.value);
    // Kept only to compare addresses. Ownership moves to the command manager, which may already
    // have destroyed the command, so this pointer must not be dereferenced.
    const ApplyDefeatureCommand* applied = command.get();
    const core::CommandManager::CommandList& undo = deps_.commandManager->undoStack();
    const bool ran = deps_.commandManager->executeCommand(std::move(command));
    // Running is not enough: the apply counts as done only if this very command now sits on top of
    // the undo stack.
    const bool recorded = ran && !undo.empty() && undo.back().get() == applied;
    if (!recorded) {
        // The history is held by another operation, or the surface went away: the loop stays.
        hint(ran ? kNoSurfaceKey : kHistoryLockedKey);
        return;
    }
    clear();
}

void DefeatureHandler::clear()
{
    // The worker is not stopped. It runs to its end, and its result then carries an older number
    // than request_ and is dropped.
    ++request_;
    computing_ = false;
    if (deps_.commandManager) {
        deps_.commandManager->removeCommandsOfCategory(kCategory);
    }
    loop_.clear(renderer());
    render();
}

void DefeatureHandler::hint(const char* key)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::OverlayHintRequestedEvent{core::Lang::s(key).toStdString(), kDefeatureHintMs});
    }
}

} // namespace fendral::tools
