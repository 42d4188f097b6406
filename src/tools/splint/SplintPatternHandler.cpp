/*
 * Lays out a pattern of openings over the working mesh or a marked region, previews it, and cuts
 * it through the wall as an undoable command. Layout and cut are separate background jobs, each
 * with its own running flag, cancel flag and future, and both follow the same path: copy and stamp
 * the mesh, compute on the copy, post back, compare stamps, then publish. finishLayout stores the
 * openings and their shape in the handler, and applyPattern cuts what is stored there, so a layout
 * has to finish first. The region overlay exists from the first activate() on; until then marker
 * and region requests do nothing.
 */
#include "tools/splint/SplintPatternHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "mesh/NeighbourEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/cutting/ApplyPatternCommand.h"
#include "tools/cutting/OpeningPreviewActors.h"
#include "tools/splint/OpeningLayout.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/ThroughWall.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InputEvents.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <utility>

namespace fendral::tools::splint {

namespace splint = geometry::splint;

namespace {

// Joins the parts without a separator, so the prefix brings its own space: "Pattern: " and 40 give
// "Pattern: 40%".
std::string percentText(const char* prefix, int percent)
{
    return std::string(prefix) + std::to_string(percent) + "%";
}

// Splint walls are thinner than this; a crossing further away is another part of the splint.
constexpr double kThickestSplintWall = 10.0;

// Null without a view, so callers test the result before using it.
viewport::CustomInteractorStyle* viewInput(const SplintToolDeps& deps)
{
    return deps.view ? deps.view->interactorStyle() : nullptr;
}

} // namespace

// Carries one layout from request to finishLayout. The GUI thread fills it, the worker uses it,
// and it is posted back last, so it needs no lock.
struct SplintPatternHandler::LayoutJob {
    vtkSmartPointer<vtkPolyData> copy;
    std::vector<vtkIdType> allowedIds;
    OpeningLayoutParams params;
    int shapeSides = 0;
    splint::GeometryStamp stamp;
    std::vector<PatternPoint> openings;
};

// Carries one cut. It holds its own openings and shape, so a new layout that finishes during the
// cut cannot alter what is being cut.
struct SplintPatternHandler::CutJob {
    vtkSmartPointer<vtkPolyData> copy;
    std::vector<PatternPoint> openings;
    double halfWidth = 0.0;
    double halfHeight = 0.0;
    int shapeSides = 0;
    splint::GeometryStamp stamp;
    vtkSmartPointer<vtkPolyData> result;
};

SplintPatternHandler::SplintPatternHandler(SplintToolDeps deps)
    : deps_(std::move(deps))
{ }

SplintPatternHandler::~SplintPatternHandler()
{
    alive_->store(false);
    // Both stop flags are raised before either wait, so the two workers can wind down side by
    // side.
    layoutCancel_.store(true);
    applyCancel_.store(true);
    // The workers use this handler's members (the cancel flags, post()), so they must end before
    // those are destroyed.
    for (std::future<void>* task : {&layoutTask_, &applyTask_}) {
        if (task->valid()) {
            task->wait();
        }
    }
    // The renderer holds its own references to the actors and would go on drawing them after the
    // handler is gone.
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        for (const auto& actor : previewActors_) {
            renderer->RemoveActor(actor);
        }
    }
    if (viewport::CustomInteractorStyle* style = viewInput(deps_)) {
        // The style keeps a plain pointer to the overlay. It is reset only if it still points to
        // this one, so an overlay registered by someone else stays connected.
        if (style->splintPatternOverlay == overlay_.get()) {
            style->splintPatternOverlay = nullptr;
        }
    }
}

void SplintPatternHandler::activate()
{
    // Created once; activating again keeps the existing overlay with its markers and curves.
    if (!overlay_) {
        overlay_ = std::make_unique<PatternRegionOverlay>(deps_);
        if (viewport::CustomInteractorStyle* style = viewInput(deps_)) {
            style->splintPatternOverlay = overlay_.get();
        }
    }
}

// Removes the region's markers and curves but keeps the overlay registered with the style. The
// pattern points and their preview are not touched.
void SplintPatternHandler::deactivate()
{
    if (overlay_) {
        overlay_->clearMarkers();
        overlay_->clearCurveActors();
    }
}

void SplintPatternHandler::execute()
{
    if (overlay_) {
        overlay_->rebuildRegionCurves();
    }
}

void SplintPatternHandler::clearRegionVisuals()
{
    if (overlay_) {
        overlay_->clearMarkers();
        overlay_->clearCurveActors();
        renderRegionTool(deps_);
    }
}

void SplintPatternHandler::subscribeEvents()
{
    // Starting from an empty set keeps a second call from handling each event twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::MarkerDragEvent>([this](viewport::MarkerDragEvent& e) {
        if (overlay_) {
            overlay_->onMarkerDrag(e.index, e.x, e.y);
        }
    }));
    subscriptions_.add(bus, bus->subscribe<viewport::MarkerSelectedEvent>([this](viewport::MarkerSelectedEvent& e) {
        if (overlay_) {
            overlay_->selectMarker(e.index);
        }
    }));
    subscriptions_.add(bus, bus->subscribe<ui::RegionGenerateRequestedEvent>(
                                [this](ui::RegionGenerateRequestedEvent&) { execute(); }));
    subscriptions_.add(bus, bus->subscribe<ui::ClearRegionSplinesRequestedEvent>(
                                [this](ui::ClearRegionSplinesRequestedEvent&) { clearRegionVisuals(); }));
    // A step change clears the region drawing only; a finished pattern and its preview remain.
    subscriptions_.add(bus, bus->subscribe<mesh::workspaceStepChangedEvent>(
                                [this](mesh::workspaceStepChangedEvent&) { clearRegionVisuals(); }));
    subscriptions_.add(bus, bus->subscribe<ui::SplintPatternActivateRequestedEvent>(
                                [this](ui::SplintPatternActivateRequestedEvent&) { activate(); }));
    subscriptions_.add(bus, bus->subscribe<ui::ApplyPatternRequestedEvent>(
                                [this](ui::ApplyPatternRequestedEvent&) { applyPattern(); }));
    subscriptions_.add(
        bus, bus->subscribe<ui::GeneratePatternForWholeObjectRequestedEvent>(
                 [this](ui::GeneratePatternForWholeObjectRequestedEvent& e) { onGeneratePatternRequested(e); }));
}

// Needs a dispatcher, so it is called only from the workers, which are started only when there is
// one. The closure holds its own share of the alive flag and can therefore test it after the
// handler is gone.
void SplintPatternHandler::post(std::function<void()> step)
{
    deps_.dispatcher->post([alive = alive_, step = std::move(step)]() {
        if (alive->load()) {
            step();
        }
    });
}

void SplintPatternHandler::publishLayoutFinished(bool success, int count, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(WholeObjectPatternFinishedEvent{success, count, message});
    }
}

void SplintPatternHandler::publishApplyFinished(bool success, const std::string& message)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(ApplyPatternFinishedEvent{success, message});
    }
}

// Drops the actors only. Callers clear patternPoints_ and render themselves, because a new layout
// and a successful cut do both but other callers may not want to.
void SplintPatternHandler::clearPatternPreview()
{
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        for (const auto& actor : previewActors_) {
            renderer->RemoveActor(actor);
        }
    }
    previewActors_.clear();
}

void SplintPatternHandler::onGeneratePatternRequested(const ui::GeneratePatternForWholeObjectRequestedEvent& request)
{
    bool idle = false;
    // Claims the layout atomically; a request during a running layout is dropped without an event.
    // Each exit below releases the flag before publishing, so a request made in response is
    // accepted.
    if (!layoutRunning_.compare_exchange_strong(idle, true)) {
        return;
    }
    layoutCancel_.store(false);
    // An empty allowed list is the whole surface to the layout: a region request that encloses
    // nothing lays out nothing and keeps the pattern shown.
    std::vector<vtkIdType> regionIds;
    if (request.regionOnly == 1) {
        regionIds = overlay_ ? overlay_->regionPointIds(request.borderOffset) : std::vector<vtkIdType>{};
        if (regionIds.empty()) {
            layoutRunning_.store(false);
            publishLayoutFinished(false, 0, core::Lang::s("splint_pattern_region_empty").toStdString());
            return;
        }
    }
    // From here the old pattern is gone, even if this layout later fails or turns out stale;
    // applyPattern then reports that there are no points.
    clearPatternPreview();
    patternPoints_.clear();
    renderRegionTool(deps_);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        layoutRunning_.store(false);
        publishLayoutFinished(false, 0, "Pattern: failed (no mesh)");
        return;
    }
    auto job = std::make_shared<LayoutJob>();
    job->params.spacing = request.spacing;
    job->params.borderOffset = request.borderOffset;
    if (request.regionOnly == 1) {
        // The band along the curves keeps the openings off them; no rim search besides.
        job->allowedIds = std::move(regionIds);
        job->params.borderOffset = 0.0;
    }
    // A missing size falls back to 0.3 of the spacing on each side of the centre: spacing 10 and
    // width 0 give a half width of 3, while width 4 gives 2.
    job->params.halfWidth = request.shapeWidth > 0.0 ? request.shapeWidth * 0.5 : request.spacing * 0.3;
    job->params.halfHeight = request.shapeHeight > 0.0 ? request.shapeHeight * 0.5 : request.spacing * 0.3;
    job->shapeSides = request.shapeSides;
    // The stamp is taken from the same mesh state as the copy, so a later match means the openings
    // still fit the surface.
    job->copy = mesh::deepCopyPolyData(working->polyData);
    job->stamp = splint::geometryStamp(working->polyData);
    if (deps_.eventBus) {
        deps_.eventBus->publish(WholeObjectPatternStartedEvent{});
    }
    // Catches everything, because an exception that escaped on the worker would skip the post of
    // finishLayout and leave layoutRunning_ set for good.
    const auto run = [job](const std::function<void(int)>& progress, const std::atomic<bool>* stop) {
        try {
            job->openings = layoutOpenings(job->copy, job->allowedIds, job->params, progress, stop);
        } catch (...) {
            job->openings.clear();
        }
        // Let go on the thread that used it, before the job is handed back.
        job->copy = nullptr;
    };
    core::EventBus* bus = deps_.eventBus;
    // Captures the bus rather than the handler, so the same lambda serves the direct call and the
    // posted one.
    const auto publishProgress = [bus](int percent) {
        if (bus) {
            bus->publish(WholeObjectPatternProgressEvent{percent, percentText("Pattern: ", percent)});
        }
    };
    if (!deps_.dispatcher) {
        run(publishProgress, &layoutCancel_);
        finishLayout(job);
        return;
    }
    // The last worker posts finishLayout as its final step, so it may still be returning when the
    // next request arrives; the wait is short.
    if (layoutTask_.valid()) {
        layoutTask_.wait();
    }
    layoutTask_ = std::async(std::launch::async, [this, job, run, publishProgress]() {
        // Progress arises on the worker and is posted, so that the event is published on the GUI
        // thread.
        run([this, publishProgress](int percent) { post([publishProgress, percent]() { publishProgress(percent); }); },
            &layoutCancel_);
        post([this, job]() { finishLayout(job); });
    });
}

void SplintPatternHandler::finishLayout(const std::shared_ptr<LayoutJob>& job)
{
    layoutRunning_.store(false);
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // Openings computed for another geometry could lie off the present surface, so they are
    // discarded and nothing is previewed.
    if (layoutCancel_.load() || !working || !working->polyData ||
        splint::geometryStamp(working->polyData) != job->stamp) {
        publishLayoutFinished(false, 0, "Pattern: stale");
        return;
    }
    // The shape travels with the job: a request dropped while this one ran changes nothing.
    patternPoints_ = job->openings;
    halfWidth_ = job->params.halfWidth;
    halfHeight_ = job->params.halfHeight;
    shapeSides_ = job->shapeSides;
    // Plain assignment is enough: the request already took the previous preview out of the
    // renderer.
    previewActors_ = buildOpeningPreviewActors(patternPoints_, halfWidth_, halfHeight_, shapeSides_);
    if (vtkRenderer* renderer = regionToolRenderer(deps_)) {
        for (const auto& actor : previewActors_) {
            renderer->AddActor(actor);
        }
    }
    renderRegionTool(deps_);
    publishLayoutFinished(true, static_cast<int>(patternPoints_.size()), "Pattern: 100%");
}

void SplintPatternHandler::applyPattern()
{
    bool idle = false;
    if (!applyRunning_.compare_exchange_strong(idle, true)) {
        return;
    }
    applyCancel_.store(false);
    // Also true while a layout is running, since its request emptied the list; applying then fails
    // instead of cutting the old pattern.
    if (patternPoints_.empty()) {
        applyRunning_.store(false);
        publishApplyFinished(false, "Apply: failed (no points)");
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!working || !working->polyData) {
        applyRunning_.store(false);
        publishApplyFinished(false, "Apply: failed (no mesh)");
        return;
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(ApplyPatternStartedEvent{});
    }
    auto job = std::make_shared<CutJob>();
    job->copy = mesh::deepCopyPolyData(working->polyData);
    job->stamp = splint::geometryStamp(working->polyData);
    // A copy, because the cut may be refused or stale and the stored pattern must survive for
    // another try.
    job->openings = patternPoints_;
    job->halfWidth = halfWidth_;
    job->halfHeight = halfHeight_;
    job->shapeSides = shapeSides_;
    const auto run = [job](const std::function<void(int)>& progress, const std::atomic<bool>* stop) {
        try {
            // A closed shell has two skins: every opening goes through the whole wall under it.
            const double larger = std::max(job->halfWidth, job->halfHeight);
            // The last argument is a quarter of the larger half size, but at least 0.5: half sizes
            // 4 and 2 give 1.0, half sizes 1 and 1 give 0.5. The floor takes over below a half
            // size of 2.
            job->openings = throughWallOpenings(job->copy, std::move(job->openings), kThickestSplintWall,
                                                std::max(0.5, 0.25 * larger));
            job->result = PatternCuttingService::cut(job->copy, job->openings, job->halfWidth, job->halfHeight, -1.0,
                                                     job->shapeSides, progress, stop);
        } catch (...) {
            // A null result is how finishCut learns of the failure.
            job->result = nullptr;
        }
        job->copy = nullptr;
    };
    core::EventBus* bus = deps_.eventBus;
    const auto publishProgress = [bus](int percent) {
        if (bus) {
            bus->publish(ApplyPatternProgressEvent{percent, percentText("Apply: ", percent)});
        }
    };
    if (!deps_.dispatcher) {
        run(publishProgress, &applyCancel_);
        finishCut(job);
        return;
    }
    // As with the layout, the earlier worker may have posted its result without having returned
    // yet.
    if (applyTask_.valid()) {
        applyTask_.wait();
    }
    applyTask_ = std::async(std::launch::async, [this, job, run, publishProgress]() {
        run([this, publishProgress](int percent) { post([publishProgress, percent]() { publishProgress(percent); }); },
            &applyCancel_);
        post([this, job]() { finishCut(job); });
    });
}

void SplintPatternHandler::finishCut(const std::shared_ptr<CutJob>& job)
{
    applyRunning_.store(false);
    // An empty result counts as a failure too, so the working mesh is never replaced by a surface
    // without points.
    if (!job->result || job->result->GetNumberOfPoints() == 0) {
        publishApplyFinished(false, "Apply: failed");
        return;
    }
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    // The pattern and preview are kept here as well; only a recorded cut clears them.
    if (!working || !working->polyData || splint::geometryStamp(working->polyData) != job->stamp) {
        publishApplyFinished(false, "Apply: stale");
        return;
    }
    const bool recorded =
        deps_.commandManager && deps_.commandManager->executeCommand(std::make_unique<ApplyPatternCommand>(
                                    deps_.meshModule, regionToolScene(deps_), job->result, deps_.eventBus));
    if (!recorded) {
        // The pattern and its preview stay, so the user can apply once the history is free.
        publishApplyFinished(false, core::Lang::s("history_locked_hint").toStdString());
        return;
    }
    // The openings are now part of the mesh. Dropping the points means another apply needs a new
    // layout and cannot cut the same pattern twice.
    clearPatternPreview();
    patternPoints_.clear();
    renderRegionTool(deps_);
    publishApplyFinished(true, "Apply: 100%");
}

} // namespace fendral::tools::splint
