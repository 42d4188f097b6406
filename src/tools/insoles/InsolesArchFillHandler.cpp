/*
 * Fills or presses in the two arch regions of the working surface, each inside a closed boundary
 * kept in foot-frame coordinates. Fills are computed from a baseline, a copy taken of the surface
 * before them, so a second apply replaces the first instead of adding to it. The signatures of
 * surfaces made from that baseline are remembered, and an unknown one starts a new baseline. Bus
 * events change the state, after which the overlay, the preview and the published state are
 * brought up to date. Preparing a baseline for the preview runs on a worker thread and returns
 * through the dispatcher.
 */
#include "tools/insoles/InsolesArchFillHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/insoles/ArchBoundary.h"
#include "geometry/insoles/ArchRegion.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/insoles/MeshReplacementCommands.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "viewport/InputEvents.h"

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

std::string archText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// Region numbers arrive in events and are used as array indices, so the setters check them here
// first.
bool validArchRegion(int region)
{
    return region == ui::ArchMedial || region == ui::ArchLateral;
}

// Indexed by region number, like curves_ and regions_.
constexpr std::array<std::array<double, 3>, 2> kCurveColours{{{0.96, 0.62, 0.04}, {0.08, 0.72, 0.65}}};

} // namespace

InsolesArchFillHandler::InsolesArchFillHandler(InsolesArchFillHandlerDeps deps)
    : deps_(std::move(deps))
{
    regions_[ui::ArchMedial].enabled = true;
    for (int r = 0; r < 2; ++r) {
        curves_[static_cast<std::size_t>(r)] =
            std::make_unique<crop::CropSpline>(crop::CropSplineDeps{nullptr, nullptr, deps_.meshModule});
        crop::CropSpline& curve = *curves_[static_cast<std::size_t>(r)];
        curve.setClosed(true);
        if (vtkActor* actor = curve.curveActor()) {
            const auto& c = kCurveColours[static_cast<std::size_t>(r)];
            actor->GetProperty()->SetColor(c[0], c[1], c[2]);
            // Picks in the scene pass through the curve to whatever lies behind it.
            actor->PickableOff();
        }
    }
}

InsolesArchFillHandler::~InsolesArchFillHandler()
{
    *alive_ = false;
    subscriptions_.clear();
    // A preparation still running posts its answer to the dispatcher when it ends.
    while (preparationsRunning_->load() > 0) {
        // The worker counts down after it has posted, so zero means it is done with the
        // dispatcher. An answer still queued then finds the alive flag false or gone and does not
        // touch this object.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (deps_.sceneView) {
        for (const auto& actor : overlayActors_) {
            deps_.sceneView->removeProp(actor);
        }
        if (previewActor_) {
            deps_.sceneView->removeProp(previewActor_);
        }
    }
}

// Tells whether a preview actor exists, while previewShown_ holds what was asked for. The two
// differ while a handle is held or the baseline is still being prepared.
bool InsolesArchFillHandler::previewVisible() const
{
    return previewActor_ != nullptr;
}

vtkActor* InsolesArchFillHandler::previewActor() const
{
    return previewActor_;
}

// Ends handle editing and nothing else: the step stays active, and the boundaries and the wish for
// a preview are kept.
void InsolesArchFillHandler::deactivate()
{
    if (boundaryEditing_) {
        stopBoundaryEditing();
    }
}

void InsolesArchFillHandler::subscribeEvents()
{
    // A second call replaces the subscriptions instead of handling each event twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<InsolesArchFillStepActiveEvent>(
        [this](InsolesArchFillStepActiveEvent& e) { setStepActive(e.active); }));
    add(bus->subscribe<InsolesArchFillRegionEnabledEvent>(
        [this](InsolesArchFillRegionEnabledEvent& e) { setRegionEnabled(e.region, e.enabled); }));
    // An explicit request overwrites the boundaries of the enabled regions. Entering the step or
    // changing a landmark passes true instead and fills in just the empty ones, so edited
    // boundaries survive.
    add(bus->subscribe<InsolesArchFillSuggestRequestedEvent>([this](InsolesArchFillSuggestRequestedEvent&) {
        suggestBoundaries(false);
        refreshOverlay();
        updatePreview();
        publishState();
    }));
    add(bus->subscribe<InsolesArchFillClearRequestedEvent>(
        [this](InsolesArchFillClearRequestedEvent&) { clearBoundaries(); }));
    add(bus->subscribe<InsolesArchFillSplineEditEvent>(
        [this](InsolesArchFillSplineEditEvent& e) { setBoundaryEditing(e.editing); }));
    add(bus->subscribe<InsolesArchFillParamsChangedEvent>(
        [this](InsolesArchFillParamsChangedEvent& e) { setParams(e.region, e.params); }));
    add(bus->subscribe<InsolesArchFillPreviewToggledEvent>(
        [this](InsolesArchFillPreviewToggledEvent& e) { setPreviewShown(e.visible); }));
    add(bus->subscribe<InsolesArchFillApplyRequestedEvent>(
        [this](InsolesArchFillApplyRequestedEvent&) { applyFill(); }));
    add(bus->subscribe<viewport::InsolesArchFillClickedEvent>(
        [this](viewport::InsolesArchFillClickedEvent& e) { clickAt(e.x, e.y); }));
    add(bus->subscribe<viewport::InsolesArchFillHandleDragEvent>(
        [this](viewport::InsolesArchFillHandleDragEvent& e) { dragHandle(e.index, e.x, e.y); }));
    add(bus->subscribe<viewport::InsolesArchFillHandleDragEndEvent>(
        [this](viewport::InsolesArchFillHandleDragEndEvent&) { endHandleDrag(); }));
    // Another tool was chosen elsewhere. Editing ends without publishing ToolNone, which would
    // switch off the tool just chosen. suppressToolEvent_ filters out the events this handler
    // publishes itself.
    add(bus->subscribe<core::ActiveToolChangedEvent>([this](core::ActiveToolChangedEvent& e) {
        if (suppressToolEvent_ || !boundaryEditing_ || e.toolId == core::ToolInsolesArchFill) {
            return;
        }
        boundaryEditing_ = false;
        refreshOverlay();
        publishState();
    }));
    add(bus->subscribe<InsolesLandmarksChangedEvent>([this](InsolesLandmarksChangedEvent&) {
        // Landmarks follow the surface, so once a fill is applied they stand on the filled arch
        // and would give its height. The height is therefore read again when the working surface
        // is the baseline itself, or when there is no working surface. The call to baselineMesh()
        // may also start a new baseline, so it has to come before the signature comparison.
        if (baseline_ && (!baselineMesh() || currentSignature() == baselineSignature_)) {
            refreshArchHeightFromLandmarks();
        }
        if (stepActive_) {
            suggestBoundaries(true);
            refreshOverlay();
            updatePreview();
            publishState();
        }
    }));
    // The locator belongs to the old surface and is dropped even outside the step. During an apply
    // the redraw is skipped, because applyFill() clears the preview and redraws the overlay itself
    // once the command is recorded.
    add(bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
        locator_ = nullptr;
        locatorMesh_ = nullptr;
        if (stepActive_ && !applying_) {
            refreshOverlay();
            updatePreview();
        }
    }));
}

void InsolesArchFillHandler::setStepActive(bool active)
{
    if (active == stepActive_) {
        return;
    }
    // Set before the calls below, which read it. On leaving, stopBoundaryEditing() redraws the
    // overlay, and with the flag already false that just removes the actors.
    stepActive_ = active;
    if (active) {
        resultMessage_.clear();
        suggestBoundaries(true);
        refreshOverlay();
        updatePreview();
    } else {
        if (boundaryEditing_) {
            stopBoundaryEditing();
        }
        // Leaving the step also forgets the wish for a preview, so the next entry starts without
        // one. The boundaries are kept.
        previewShown_ = false;
        hidePreview();
        if (deps_.sceneView) {
            for (const auto& actor : overlayActors_) {
                deps_.sceneView->removeProp(actor);
            }
        }
        overlayActors_.clear();
        handleSets_.clear();
        render();
    }
    publishState();
}

void InsolesArchFillHandler::setRegionEnabled(int region, bool enabled)
{
    if (!validArchRegion(region)) {
        return;
    }
    ArchRegionState& state = regions_[static_cast<std::size_t>(region)];
    state.enabled = enabled;
    // Outside the step the flag is merely stored; setStepActive(true) makes up for the missing
    // suggestion and drawing.
    if (!stepActive_) {
        return;
    }
    // A region that is switched off and on again gets its former boundary back; a suggestion is
    // made when there is none.
    if (enabled && state.boundary.empty()) {
        suggestBoundaries(true);
    }
    refreshOverlay();
    updatePreview();
    publishState();
}

void InsolesArchFillHandler::setParams(int region, const ui::InsolesArchFillParams& params)
{
    if (!validArchRegion(region)) {
        return;
    }
    // The boundary stays as it is, although a suggestion made with the new amount and blend could
    // differ. A new outline needs an explicit suggest request.
    regions_[static_cast<std::size_t>(region)].params = params;
    updatePreview();
}

void InsolesArchFillHandler::setPreviewShown(bool shown)
{
    // Asking for the preview outside the step is treated like hiding it, and the state published
    // below reports that back.
    if (shown && stepActive_) {
        previewShown_ = true;
        updatePreview();
    } else {
        previewShown_ = false;
        hidePreview();
        render();
    }
    publishState();
}

void InsolesArchFillHandler::setBoundaryEditing(bool editing)
{
    // Editing needs the active step. A refused or repeated request changes nothing, yet the state
    // is still published, so the sender learns what really holds.
    const bool wanted = editing && stepActive_;
    if (wanted != boundaryEditing_) {
        boundaryEditing_ = wanted;
        selectedHandle_ = -1;
        // This handler listens to the same event; without the flag, its own announcement would run
        // the branch meant for other tools.
        suppressToolEvent_ = true;
        if (deps_.bus) {
            deps_.bus->publish(core::ActiveToolChangedEvent{wanted ? core::ToolInsolesArchFill : core::ToolNone});
        }
        suppressToolEvent_ = false;
        refreshOverlay();
    }
    publishState();
}

// Does the work of switching editing off but sends no state event, so setStepActive() and
// applyFill() can publish once after the rest of their changes.
void InsolesArchFillHandler::stopBoundaryEditing()
{
    if (!boundaryEditing_) {
        return;
    }
    boundaryEditing_ = false;
    selectedHandle_ = -1;
    suppressToolEvent_ = true;
    if (deps_.bus) {
        deps_.bus->publish(core::ActiveToolChangedEvent{core::ToolNone});
    }
    suppressToolEvent_ = false;
    refreshOverlay();
}

vtkPolyData* InsolesArchFillHandler::currentMesh() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    return working ? working->polyData.Get() : nullptr;
}

std::uint64_t InsolesArchFillHandler::currentSignature()
{
    vtkPolyData* mesh = currentMesh();
    const unsigned long time = mesh && mesh->GetPoints() ? mesh->GetPoints()->GetMTime() : 0;
    // The cached signature is reused while the same polydata object has points with the same
    // modification time. Code that edits coordinates in place must therefore call Modified() on
    // the points, or the old signature is returned and the change goes unnoticed. Without a mesh
    // the cache is passed over.
    if (mesh == signatureCache_.mesh && time == signatureCache_.pointsTime && mesh) {
        return signatureCache_.signature;
    }
    signatureCache_ = {mesh, time, insoles::meshSignature(mesh)};
    return signatureCache_.signature;
}

void InsolesArchFillHandler::refreshArchHeightFromLandmarks()
{
    if (!deps_.store) {
        return;
    }
    // Without a complete foot frame the earlier height stays. baselineMesh() resets it before
    // calling here, so a new baseline does not inherit the height of the old one.
    if (const std::optional<insoles::FootFrame> frame = deps_.store->footFrame()) {
        medialArchHeight_ =
            insoles::computeFootMeasurements(deps_.store->collectFootLandmarks(), *frame, nullptr).archHeight;
    }
}

// Gives the surface that fills are computed from, or null without a working surface. Say A is the
// baseline and a fill turned it into B: the known signatures are A and B, so undo and redo between
// them keep baseline A. An edit that gives an unknown surface C makes a copy of C the baseline and
// shortens the list to C. This can happen in any call, so read baselineSignature_ and
// baselineSerial_ after it.
vtkPolyData* InsolesArchFillHandler::baselineMesh()
{
    vtkPolyData* working = currentMesh();
    if (!working) {
        return nullptr;
    }
    const std::uint64_t signature = currentSignature();
    if (baseline_ && std::find(knownSignatures_.begin(), knownSignatures_.end(), signature) != knownSignatures_.end()) {
        return baseline_;
    }
    baseline_ = vtkSmartPointer<vtkPolyData>::New();
    baseline_->DeepCopy(working);
    // The serial tells baselines apart, so a preparation made for an earlier one can be recognised
    // and dropped.
    ++baselineSerial_;
    baselineSignature_ = signature;
    knownSignatures_ = {signature};
    medialArchHeight_.reset();
    refreshArchHeightFromLandmarks();
    return baseline_;
}

bool InsolesArchFillHandler::hasAppliedFill()
{
    // The left side runs first and may replace the baseline along with its signature, so the
    // comparison uses current values. True means that the working surface is a known descendant of
    // the baseline but not the baseline itself.
    return baselineMesh() && baselineSignature_ != currentSignature();
}

vtkCellLocator* InsolesArchFillHandler::currentMeshLocator()
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    const unsigned long time = mesh->GetPoints()->GetMTime();
    // The tree describes the points as they were when it was built, so another polydata object or
    // a newer point time calls for a new one.
    if (!locator_ || locatorMesh_ != mesh || locatorTime_ != time) {
        locator_ = vtkSmartPointer<vtkCellLocator>::New();
        locator_->SetDataSet(mesh);
        locator_->BuildLocator();
        locatorMesh_ = mesh;
        locatorTime_ = time;
    }
    return locator_;
}

std::vector<core::Vec3> InsolesArchFillHandler::projectedBoundary(int region)
{
    const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
    if (!frame) {
        return {};
    }
    vtkCellLocator* locator = currentMeshLocator();
    std::vector<core::Vec3> out;
    for (const core::Vec3& local : regions_[static_cast<std::size_t>(region)].boundary) {
        const core::Vec3 p = insoles::footFrameToWorld(*frame, local);
        // The stored point may lie off the surface, for instance after a fill moved it. If no
        // closest point is found, the place given by the foot frame is used.
        out.push_back(insoles::closestSurfacePoint(locator, p).value_or(p));
    }
    return out;
}

void InsolesArchFillHandler::syncRegionSpline(int region)
{
    const std::vector<core::Vec3> control = projectedBoundary(region);
    // Fewer than three points make no loop; the curve then keeps its earlier control points.
    if (control.size() > 2) {
        vtkNew<vtkPoints> points;
        for (const core::Vec3& p : control) {
            points->InsertNextPoint(p[0], p[1], p[2]);
        }
        curves_[static_cast<std::size_t>(region)]->setControlPoints(points);
    }
}

std::vector<core::Vec3> InsolesArchFillHandler::regionCurvePoints(int region)
{
    // The curve may still follow an earlier surface or boundary, so it is laid again before its
    // samples are read.
    syncRegionSpline(region);
    const crop::CropSpline& curve = *curves_[static_cast<std::size_t>(region)];
    std::vector<core::Vec3> out;
    if (vtkPolyData* line = curve.sampledPolyline(); line && line->GetNumberOfPoints() > 0) {
        for (vtkIdType i = 0; i < line->GetNumberOfPoints(); ++i) {
            double p[3];
            line->GetPoint(i, p);
            out.push_back({p[0], p[1], p[2]});
        }
    }
    return out;
}

// Turns a region's amount into millimetres. Unit 0 already is millimetres; any other unit is a
// percentage of the arch height. With a height of 24 mm, an amount of 50 gives 24 * 50 / 100 = 12
// mm, and -50 gives -12 mm, a press inwards. Without a foot frame or a height a percentage yields
// 0.
double InsolesArchFillHandler::amountMm(int region, const std::vector<core::Vec3>& loop, vtkPolyData* baseline,
                                        bool cachedOnly)
{
    const ui::InsolesArchFillParams& params = regions_[static_cast<std::size_t>(region)].params;
    if (params.unit == 0) {
        return params.amount;
    }
    const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
    double height = 0.0;
    if (frame) {
        // The height from the landmarks goes first and serves both regions. Measuring the baseline
        // inside the loop is the fallback, and its result is not kept. cachedOnly rules the
        // fallback out for callers that have no loop yet.
        if (medialArchHeight_) {
            height = *medialArchHeight_;
        } else if (!cachedOnly && !loop.empty()) {
            height =
                insoles::measureArchHeight(baseline, *frame, insoles::regionMaskFromLoop(baseline, loop)).value_or(0.0);
        }
    }
    return height * params.amount / 100.0;
}

// Collects what a fill needs; empty when the foot frame, the baseline or a usable region is
// missing. A region takes part when it is enabled and has at least three boundary points.
std::optional<InsolesArchFillHandler::FillInputs> InsolesArchFillHandler::fillInputs()
{
    const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
    vtkPolyData* baseline = baselineMesh();
    if (!frame || !baseline || baseline->GetNumberOfPoints() == 0) {
        return std::nullopt;
    }
    FillInputs inputs;
    inputs.frame = *frame;
    inputs.baseline = baseline;
    // The loop is laid on the baseline itself (not carried over from the working surface), so
    // the same boundary gives the same fill whichever version of the surface is shown.
    if (!baselineLocator_ || baselineLocator_->GetDataSet() != baseline) {
        baselineLocator_ = vtkSmartPointer<vtkCellLocator>::New();
        baselineLocator_->SetDataSet(baseline);
        baselineLocator_->BuildLocator();
    }
    for (int r = 0; r < 2; ++r) {
        const ArchRegionState& state = regions_[static_cast<std::size_t>(r)];
        if (!state.enabled || state.boundary.size() < 3) {
            continue;
        }
        std::vector<core::Vec3> control;
        for (const core::Vec3& local : state.boundary) {
            control.push_back(insoles::footFrameToWorld(*frame, local));
        }
        const std::vector<core::Vec3> loop = insoles::sampleLoopOnSurface(baselineLocator_, control, 16);
        inputs.regions.push_back({loop, amountMm(r, loop, baseline, false), state.params.blend});
        // Keeps the region number beside its entry, because skipped regions shift the positions.
        // With region 0 off, regions[0] belongs to region 1 and regionIds is {1}.
        inputs.regionIds.push_back(r);
    }
    if (inputs.regions.empty()) {
        return std::nullopt;
    }
    return inputs;
}

InsolesArchFillHandler::FillRequest InsolesArchFillHandler::computeFill(const FillInputs& inputs)
{
    // Preparing here blocks the caller. updatePreview() avoids that by starting the worker first
    // when there is a dispatcher; applyFill() needs its result at once and accepts the wait.
    if (!baselineSurfaceReady()) {
        baselineSurface_ = insoles::prepareArchFillSurface(inputs.baseline);
        baselineSurfaceSerial_ = baselineSerial_;
    }
    return {insoles::computeArchFillField(inputs.baseline, inputs.frame, inputs.regions, baselineSurface_),
            inputs.regionIds};
}

bool InsolesArchFillHandler::baselineSurfaceReady() const
{
    // Serial 0 stands for no baseline yet, so two zeros do not count as a match.
    return baselineSerial_ != 0 && baselineSurfaceSerial_ == baselineSerial_;
}

void InsolesArchFillHandler::prepareBaselineSurfaceInBackground(vtkPolyData* baseline)
{
    // One preparation per baseline: previews asked for while it runs, such as after a parameter
    // change, do not start another.
    if (preparingSerial_ == baselineSerial_) {
        return;
    }
    preparingSerial_ = baselineSerial_;
    // The worker owns its copy and lets go of it before it answers (VTK frees a polydata twice
    // when its last two references are released on two threads at once). The baseline's cells
    // are never edited, so the copy may share them.
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<std::atomic<int>> running = preparationsRunning_;
    // Counted before the task is queued, so the destructor also waits for one that has not started
    // yet.
    running->fetch_add(1);
    QThreadPool::globalInstance()->start([this, dispatcher, alive, running, serial = baselineSerial_,
                                          copy = mesh::copySharingCells(baseline)]() mutable {
        insoles::ArchFillSurface surface;
        try {
            surface = insoles::prepareArchFillSurface(copy);
        } catch (...) {
            // An unprepared surface makes the field prepare its own on the GUI thread.
            surface = insoles::ArchFillSurface{};
        }
        copy = nullptr;
        // The worker itself does not use this object; it only passes the pointer on. The members
        // are touched on the main thread, after the alive flag has been checked.
        dispatcher->post([this, alive, serial, surface = std::move(surface)]() mutable {
            if (const auto flag = alive.lock(); flag && *flag) {
                adoptBaselineSurface(serial, std::move(surface));
            }
        });
        running->fetch_sub(1);
    });
}

void InsolesArchFillHandler::adoptBaselineSurface(std::uint64_t baselineSerial, insoles::ArchFillSurface surface)
{
    // A late answer for an earlier baseline must not clear the mark of the preparation now
    // running.
    if (preparingSerial_ == baselineSerial) {
        preparingSerial_ = 0;
    }
    // Made for a baseline that is gone, or one prepared meanwhile by an apply.
    if (baselineSerial != baselineSerial_ || baselineSurfaceReady()) {
        return;
    }
    // A surface left empty by a failed preparation is adopted as well. It counts as ready, so the
    // next preview computes its field instead of starting the same preparation again.
    baselineSurface_ = std::move(surface);
    baselineSurfaceSerial_ = baselineSerial;
    // This is the preview that was put off while the worker ran.
    if (stepActive_ && previewShown_) {
        updatePreview();
    }
}

// Proposes a boundary for each enabled region, or with onlyEmpty for those that have none. It
// needs a foot frame; without one it leaves a message and the boundaries stay as they are.
void InsolesArchFillHandler::suggestBoundaries(bool onlyEmpty)
{
    const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
    if (!frame) {
        regionMessage_ = archText("ins_arch_suggest_needs");
        return;
    }
    vtkPolyData* working = currentMesh();
    vtkPolyData* baseline = baselineMesh();
    if (!working || !baseline) {
        return;
    }
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(baseline);
    locator->BuildLocator();
    const insoles::FootLandmarkSet landmarks = deps_.store->collectFootLandmarks();
    bool any = false;
    for (int r = 0; r < 2; ++r) {
        ArchRegionState& state = regions_[static_cast<std::size_t>(r)];
        if (!state.enabled || (onlyEmpty && !state.boundary.empty())) {
            continue;
        }
        // There is no loop to measure in yet, so a percentage uses the cached arch height, or
        // counts as 0 when none is known.
        const double amount = amountMm(r, {}, baseline, true);
        const insoles::Outline2 outline = insoles::archBoundaryTemplate(r, landmarks, *frame);
        // The outline is fitted to the unfilled baseline, so an applied fill does not influence
        // it, and is then carried over to the working surface for display and editing.
        std::vector<core::Vec3> points =
            insoles::suggestArchBoundary(baseline, locator, *frame, outline, amount, state.params.blend);
        points = insoles::carryPointsToMesh(locator, working, points);
        state.boundary.clear();
        for (const core::Vec3& p : points) {
            // Foot-frame coordinates let the boundary turn and move with the foot when the
            // landmarks do.
            state.boundary.push_back(insoles::worldToFootFrame(*frame, p));
        }
        any = any || !points.empty();
    }
    // Nothing was proposed, for instance because the regions already had boundaries, so the
    // earlier message stays.
    if (!any) {
        return;
    }
    regionMessage_ = archText("ins_arch_suggested");
    // Missing landmarks and an unaligned foot do not prevent a suggestion; the message just
    // mentions them.
    if (regions_[ui::ArchMedial].enabled && !deps_.store->hasLandmark(insoles::LandmarkNavicular)) {
        regionMessage_ += " " + archText("ins_arch_no_navicular");
    }
    if (regions_[ui::ArchLateral].enabled && !deps_.store->hasLandmark(insoles::LandmarkFifthStyloid)) {
        regionMessage_ += " " + archText("ins_arch_no_styloid");
    }
    if (!deps_.store->footPose().aligned) {
        regionMessage_ += " " + archText("ins_arch_not_aligned");
    }
}

// Empties the boundaries of disabled regions too, but leaves the working surface alone. If a fill
// is applied, the next applyFill() finds no region and puts the baseline back.
void InsolesArchFillHandler::clearBoundaries()
{
    for (ArchRegionState& state : regions_) {
        state.boundary.clear();
    }
    regionMessage_ = core::Lang::s("ins_arch_region_cleared")
                         .replace(QStringLiteral("%1"), core::Lang::s("ins_arch_suggest"))
                         .toStdString();
    previewShown_ = false;
    hidePreview();
    render();
    refreshOverlay();
    publishState();
}

// Takes the overlay down and builds it again from the current state, so it can be called after any
// change. The actors must leave the scene before the list is cleared, since the list is what tells
// which ones were added. Outside the step the function ends up just removing them.
void InsolesArchFillHandler::refreshOverlay()
{
    if (deps_.sceneView) {
        for (const auto& actor : overlayActors_) {
            deps_.sceneView->removeProp(actor);
        }
    }
    overlayActors_.clear();
    handleSets_.clear();
    const bool frame = deps_.store && deps_.store->footFrame().has_value();
    vtkPolyData* working = currentMesh();
    if (stepActive_ && frame && deps_.sceneView && working) {
        const double diagonal = working->GetLength();
        // A bounding box diagonal of 300 gives handles with a radius of 2.1; a mesh without extent
        // falls back to 2.
        const double radius = diagonal > 1e-6 ? 0.007 * diagonal : 2.0;
        for (int r = 0; r < 2; ++r) {
            const ArchRegionState& state = regions_[static_cast<std::size_t>(r)];
            if (!state.enabled || state.boundary.size() < 3) {
                continue;
            }
            syncRegionSpline(r);
            if (vtkActor* actor = curves_[static_cast<std::size_t>(r)]->curveActor()) {
                overlayActors_.emplace_back(actor);
            }
            addHandles(r, radius);
        }
        for (const auto& actor : overlayActors_) {
            deps_.sceneView->addProp(actor);
        }
    }
    render();
}

void InsolesArchFillHandler::hidePreview()
{
    if (previewActor_) {
        if (deps_.sceneView) {
            deps_.sceneView->removeProp(previewActor_);
        }
        previewActor_ = nullptr;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    // Counterpart of the VisibilityOff() in updatePreview(). It runs whether or not a preview
    // actor existed, so the working surface comes back either way. Rendering is left to the
    // caller.
    if (mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr; working && working->actor) {
        working->actor->VisibilityOn();
    }
}

// Shows what applyFill() would produce, without changing the working surface. The result is drawn
// by a separate actor while the working one is hidden.
void InsolesArchFillHandler::updatePreview()
{
    // While a handle is held the boundary is still moving: the preview waits for the release.
    if (!previewShown_ || selectedHandle_ != -1) {
        hidePreview();
        return;
    }
    if (!stepActive_) {
        return;
    }
    const std::optional<FillInputs> inputs = fillInputs();
    // Without a dispatcher no answer could come back, so computeFill() then prepares the baseline
    // on this thread.
    if (inputs && !baselineSurfaceReady() && deps_.dispatcher) {
        // A baseline not prepared yet: the preview follows when its preparation arrives.
        prepareBaselineSurfaceInBackground(inputs->baseline);
        hidePreview();
        render();
        return;
    }
    const std::optional<FillRequest> request = inputs ? std::optional<FillRequest>(computeFill(*inputs)) : std::nullopt;
    vtkPolyData* baseline = baselineMesh();
    const bool derived = hasAppliedFill();
    // With no usable region but a fill applied, the preview goes on and shows the bare baseline,
    // which is what an apply would restore.
    if (!deps_.sceneView || !baseline || (!request && !derived)) {
        hidePreview();
        render();
        return;
    }
    insoles::ArchFillField field;
    if (request) {
        field = request->field;
    } else {
        const std::optional<insoles::FootFrame> frame = deps_.store ? deps_.store->footFrame() : std::nullopt;
        const core::Vec3 down = frame ? frame->up * -1.0 : core::Vec3{0.0, 0.0, -1.0};
        // A zero displacement for each point leaves the baseline in place. The direction still
        // needs an entry per point, so it gets the foot's down axis or, without a frame, -Z.
        field.displacement.assign(static_cast<std::size_t>(baseline->GetNumberOfPoints()), 0.0);
        field.direction.assign(static_cast<std::size_t>(baseline->GetNumberOfPoints()), down);
    }
    const vtkSmartPointer<vtkPolyData> preview = insoles::applyArchFillField(baseline, field);
    if (!preview) {
        return;
    }
    if (!previewColours_) {
        previewColours_ = vtkSmartPointer<vtkLookupTable>::New();
        previewColours_->SetNumberOfTableValues(256);
        for (int i = 0; i < 256; ++i) {
            // Maps the index to -1..1: entry 0 is full blue, entry 255 full orange, and the middle
            // fades to a light grey of 0.85. For red at entry 255 this gives 0.85 + (0.96 - 0.85)
            // * 1 = 0.96.
            const double t = 2.0 * i / 255.0 - 1.0;
            const std::array<double, 3> end =
                t >= 0.0 ? std::array<double, 3>{0.96, 0.45, 0.05} : std::array<double, 3>{0.15, 0.45, 0.95};
            double c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = 0.85 + (end[static_cast<std::size_t>(k)] - 0.85) * std::abs(t);
            }
            previewColours_->SetTableValue(i, c[0], c[1], c[2], 1.0);
        }
        previewColours_->Build();
    }
    // The actor is created once and kept between updates; later calls just give its mapper new
    // data.
    if (!previewActor_) {
        previewActor_ = vtkSmartPointer<vtkActor>::New();
        vtkNew<vtkPolyDataMapper> mapper;
        previewActor_->SetMapper(mapper);
        previewActor_->PickableOff();
        deps_.sceneView->addProp(previewActor_);
    }
    auto* mapper = vtkPolyDataMapper::SafeDownCast(previewActor_->GetMapper());
    // The range is symmetric, so zero falls on the grey middle. Its floor of 0.5 keeps small
    // changes pale: a largest displacement of 0.1 reaches a fifth of the full colour instead of
    // all of it.
    const double g = std::max(0.5, field.largestDisplacement);
    mapper->SetInputData(preview);
    mapper->SetLookupTable(previewColours_);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray("ArchFill");
    mapper->ScalarVisibilityOn();
    mapper->SetScalarRange(-g, g);
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr; working && working->actor) {
        // Where nothing is displaced both surfaces coincide and would flicker through each other.
        working->actor->VisibilityOff();
    }
    bool fill = false;
    bool press = false;
    bool clamped = false;
    for (const insoles::ArchFillRegionStats& s : field.regionStats) {
        fill = fill || s.effectiveAmount > 0.0;
        press = press || s.effectiveAmount < 0.0;
        clamped = clamped || s.clamped;
    }
    // The same threshold as in applyFill(), so the preview reports no change exactly where an
    // apply would find nothing to fill.
    if (field.largestDisplacement <= 1e-3) {
        resultMessage_ = archText(derived ? "ins_arch_preview_none_derived" : "ins_arch_preview_none");
    } else {
        const char* word = fill && press ? "ins_arch_word_fill_press"
                           : press       ? "ins_arch_word_press_inward"
                                         : "ins_arch_word_fill";
        resultMessage_ =
            core::Lang::s("ins_arch_preview_status")
                .replace(QStringLiteral("%1"), core::measure::formatLengthWithUnit(field.largestDisplacement))
                .replace(QStringLiteral("%2"), core::Lang::s(word))
                .toStdString();
        if (clamped) {
            resultMessage_ += " " + archText("ins_arch_clamped_note");
        }
    }
    publishState();
    render();
}

// Has three outcomes: a fill computed from the baseline, the baseline put back when there is
// nothing to fill but an earlier fill is applied, or just a message when neither holds. The new
// surface is installed by a recorded command, so it can be undone.
void InsolesArchFillHandler::applyFill()
{
    const std::optional<FillInputs> inputs = fillInputs();
    const std::optional<FillRequest> request = inputs ? std::optional<FillRequest>(computeFill(*inputs)) : std::nullopt;
    vtkPolyData* baseline = baselineMesh();
    const bool fill = request && request->field.largestDisplacement > 1e-3;
    const bool restore = hasAppliedFill();
    if (!baseline || (!fill && !restore)) {
        // A request without effect means that regions exist but their amounts change nothing; no
        // request means that there was no region to work on.
        resultMessage_ = archText(request ? "ins_arch_no_change" : "ins_arch_no_region");
        publishState();
        return;
    }
    vtkSmartPointer<vtkPolyData> result;
    if (fill) {
        result = insoles::applyArchFillField(baseline, request->field);
        if (!result) {
            return;
        }
        // The array colours the preview and does not belong in the working mesh.
        result->GetPointData()->RemoveArray("ArchFill");
    } else {
        result = vtkSmartPointer<vtkPolyData>::New();
        // A copy, so that the working mesh does not share its data with the baseline that later
        // fills start from.
        result->DeepCopy(baseline);
    }
    if (!deps_.commandManager) {
        return;
    }
    // Known before the surface is installed, so the replacement keeps the baseline.
    const std::uint64_t signature = insoles::meshSignature(result);
    knownSignatures_.push_back(signature);
    auto command = std::make_unique<InsolesArchFillCommand>(deps_.meshModule, deps_.sceneView, result, deps_.bus);
    applying_ = true;
    const bool recorded = shellfeatures::executeRecorded(*deps_.commandManager, std::move(command));
    applying_ = false;
    if (!recorded) {
        // The boundaries, the preview and the surface stay as they were.
        knownSignatures_.pop_back();
        resultMessage_ = archText("ins_arch_apply_blocked");
        publishState();
        return;
    }
    stopBoundaryEditing();
    // The working surface now carries the result itself. The preview goes first, because
    // refreshOverlay() ends with a render.
    previewShown_ = false;
    hidePreview();
    refreshOverlay();
    if (fill) {
        resultMessage_ = archText("ins_arch_applied");
        for (std::size_t i = 0; i < request->field.regionStats.size(); ++i) {
            const insoles::ArchFillRegionStats& s = request->field.regionStats[i];
            // Stats are read in the order the regions were passed in, so entry i belongs to
            // regionIds[i].
            const int region = request->regionIds[i];
            resultMessage_ +=
                " " +
                core::Lang::s(s.clamped ? "ins_arch_applied_region_clamped" : "ins_arch_applied_region")
                    .replace(QStringLiteral("%1"),
                             core::Lang::s(region == ui::ArchLateral ? "ins_arch_lateral" : "ins_arch_medial"))
                    .replace(QStringLiteral("%2"),
                             core::Lang::s(s.effectiveAmount < 0.0 ? "ins_arch_word_press" : "ins_arch_word_fill"))
                    .replace(QStringLiteral("%3"), core::measure::formatLengthWithUnit(std::abs(s.effectiveAmount)))
                    .replace(QStringLiteral("%4"), core::measure::formatLengthWithUnit(s.apexHeight))
                    .toStdString();
        }
    } else {
        resultMessage_ = archText("ins_arch_removed");
    }
    if (deps_.bus) {
        // The flag is true when this apply took an earlier fill away instead of making one.
        deps_.bus->publish(InsolesArchFillAppliedEvent{!fill});
    }
    publishState();
    render();
}

void InsolesArchFillHandler::publishState()
{
    if (!deps_.bus) {
        return;
    }
    const bool frame = deps_.store && deps_.store->footFrame().has_value();
    // A boundary counts from three points and with a foot frame, the same conditions under which
    // it is drawn and filled. Whether the region is enabled plays no part here.
    deps_.bus->publish(InsolesArchFillStateEvent{frame && regions_[ui::ArchMedial].boundary.size() >= 3,
                                                 frame && regions_[ui::ArchLateral].boundary.size() >= 3,
                                                 boundaryEditing_, previewShown_, regionMessage_, resultMessage_});
}

void InsolesArchFillHandler::render()
{
    if (deps_.sceneView) {
        deps_.sceneView->render();
    }
}

} // namespace fendral::tools::insoles
