/*
 * Carries a product's trim line from the page's bus requests to the crop. Choosing a kind installs
 * a strategy; picked points and slider values then feed generate, which hands the closed loop to
 * the crop and marks a line as present. Three pieces of state shape the answers sent back: the
 * reference points, whether a line is present, and the fingerprint of the surface cut along it.
 * They differ in lifetime: switching the line off keeps the points, clearing drops line and
 * points, and the cut is remembered until another line, cut, kind or scan takes its place.
 */
#include "tools/trimlines/TrimLineHandler.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/MeasuredCrossings.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTargets.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "tools/trimlines/TrimLineStrategies.h"
#include "viewport/InputEvents.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace fendral::tools::trimlines {

namespace trimlines = geometry::trimlines;

TrimLineHandler::TrimLineHandler(TrimLineHandlerDeps deps)
    : deps_(std::move(deps))
{ }

// Defined here because the header only forward-declares ITrimLineStrategy, and destroying the
// unique_ptr to it needs the complete type.
TrimLineHandler::~TrimLineHandler() = default;

void TrimLineHandler::activate()
{
    active_ = true;
    subscribeToEvents();
}

// Runs on each activation but subscribes once; a second set of listeners would handle each request
// twice. Deactivating only lowers active_, so the listeners stay and requests are still answered
// while the tool is inactive.
void TrimLineHandler::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.listen<TrimLineKindSelectedEvent>(
        deps_.bus, [this](TrimLineKindSelectedEvent& e) { selectKind(static_cast<int>(e.kind)); });
    subscriptions_.listen<TrimLinePickRefRequestedEvent>(
        deps_.bus, [this](TrimLinePickRefRequestedEvent& e) { requestPick(e.slot); });
    subscriptions_.listen<viewport::TrimLinePointPickedEvent>(
        deps_.bus, [this](viewport::TrimLinePointPickedEvent& e) { takePickedPoint(e.position); });
    subscriptions_.listen<TrimLineGenerateRequestedEvent>(deps_.bus,
                                                          [this](TrimLineGenerateRequestedEvent&) { generate(); });
    subscriptions_.listen<TrimLineToggleRequestedEvent>(deps_.bus, [this](TrimLineToggleRequestedEvent&) { toggle(); });
    subscriptions_.listen<TrimLineParamsChangedEvent>(
        deps_.bus, [this](TrimLineParamsChangedEvent& e) { setParameters(e.values); });
    subscriptions_.listen<TrimLineClearRequestedEvent>(deps_.bus, [this](TrimLineClearRequestedEvent&) { clear(); });
    subscriptions_.listen<crop::CropApplyFinishedEvent>(deps_.bus, [this](crop::CropApplyFinishedEvent& e) {
        // A failed apply keeps the picked points, so the line can be generated again without
        // another pick. On success only the points go: linePresent_ stays set, and
        // takeCommittedCut depends on it.
        if (e.success) {
            resetReferences();
        }
    });
    subscriptions_.listen<crop::CropCommittedEvent>(
        deps_.bus, [this](crop::CropCommittedEvent& e) { takeCommittedCut(e.meshName); });
    subscriptions_.listen<DefaultMeshSurfaceReplacedEvent>(deps_.bus, [this](DefaultMeshSurfaceReplacedEvent&) {
        // An undo of the cut (or a later edit) leaves the cut no longer standing, a redo puts it back.
        if (strategy_ && cutFingerprint_ != 0) {
            // Presence is unchanged because only the text is corrected. The fingerprint is kept
            // even when the cut no longer stands, otherwise a redo could not be recognised.
            publishReady(true, cutStands() ? kCutStatusKey : strategy_->statusKeys().cleared,
                         TrimLinePresenceUnchanged);
        }
    });
    subscriptions_.listen<mesh::DefaultMeshLoadedEvent>(deps_.bus, [this](mesh::DefaultMeshLoadedEvent&) {
        // The page's line status spoke of the last scan (its line, its reference point or the
        // cut made along it): it is cleared with them, as a Clear Line would.
        const bool spokeOfLastScan = cutFingerprint_ != 0 || linePresent_ || !referencePoints_.empty();
        // Has to come after the test above, since these three calls erase the state it reads.
        forgetCut();
        resetReferences();
        removeLine();
        if (strategy_ && spokeOfLastScan) {
            publishReady(true, strategy_->statusKeys().cleared, TrimLinePresenceRemoved);
        }
    });
}

void TrimLineHandler::selectKind(int kind)
{
    strategy_ = makeTrimLineStrategy(kind, deps_.meshModule, deps_.footLandmarks);
    forgetCut();
    resetReferences();
    removeLine();
}

void TrimLineHandler::requestPick(int slot)
{
    if (!strategy_) {
        return;
    }
    pickSlot_ = slot;
    // A second request while a pick is running must not record the pick mode as the one to return
    // to, or takePickedPoint would leave the view in picking. The mode is read before the
    // publication below changes it.
    if (!deps_.currentToolMode) {
        previousToolMode_ = core::ToolNone;
    } else if (const int mode = deps_.currentToolMode(); mode != core::ToolTrimLinePick) {
        previousToolMode_ = mode;
    }
    core::publishOn(deps_.bus, core::ActiveToolChangedEvent{core::ToolTrimLinePick});
    publishReady(true, strategy_->statusKeys().pickReference, TrimLinePresenceUnchanged);
}

// Accepts a point only while a slot is armed and disarms it before publishing anything, so one
// request takes one point and stray picks are ignored. Picking the same slot again overwrites its
// point.
void TrimLineHandler::takePickedPoint(const core::Vec3& point)
{
    if (pickSlot_ < 0) {
        return;
    }
    const int slot = pickSlot_;
    pickSlot_ = -1;
    // The list grows to slot + 1 entries: slot 0 on an empty list gives size 1, which meets the
    // leg line's requirement.
    if (static_cast<std::size_t>(slot) >= referencePoints_.size()) {
        referencePoints_.resize(static_cast<std::size_t>(slot) + 1, core::Vec3{0.0, 0.0, 0.0});
    }
    referencePoints_[static_cast<std::size_t>(slot)] = point;
    showReferenceMarker(slot, point);
    core::publishOn(deps_.bus, core::ActiveToolChangedEvent{static_cast<core::ToolId>(previousToolMode_)});
    publishReferenceState();
    if (strategy_) {
        publishReady(true, strategy_->statusKeys().referenceSet, TrimLinePresenceUnchanged);
    }
}

// Each refusal returns before a crop request is published, so a failed attempt leaves the current
// line and the remembered cut as they were. The helmet and insole lines need 0 points and pass the
// count check at once; the leg line with none picked stops at 0 < 1.
void TrimLineHandler::generate()
{
    if (!strategy_) {
        return;
    }
    if (static_cast<int>(referencePoints_.size()) < strategy_->requiredReferenceCount()) {
        publishReady(false, strategy_->statusKeys().needReference, TrimLinePresenceUnchanged);
        return;
    }
    vtkPolyData* surface = workingSurface();
    if (!surface) {
        publishReady(false, "hsd_lines_status_no_mesh", TrimLinePresenceUnchanged);
        return;
    }
    trimlines::TrimLineResult result;
    strategy_->generate(result, surface, referencePoints_);
    // Fewer than 3 points enclose nothing, so such a result fails even with ok set. The status is
    // sent whatever useStatus says, so a strategy has to fill it when it fails.
    if (!result.ok || result.points.size() < 3) {
        publishReady(false, result.status, TrimLinePresenceUnchanged);
        return;
    }
    core::publishOn(deps_.bus, crop::CropInjectLoopRequestedEvent{result.points});
    if (result.hasCircle) {
        core::publishOn(deps_.bus, crop::CropCirclePlaceRequestedEvent{result.circleCentre, result.circleNormal});
    }
    linePresent_ = true;
    // The status now belongs to the new line; with the old fingerprint kept, clear could still
    // report the earlier cut.
    forgetCut();
    const std::string key =
        result.useStatus ? result.status
                         : readyStatusKeyForMesh(deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr, surface);
    publishReady(true, key, TrimLinePresenceCreated);
}

// Switching off keeps the reference points, so the next toggle can compute the line again without
// a new pick.
void TrimLineHandler::toggle()
{
    if (linePresent_) {
        removeLine();
        if (strategy_) {
            publishReady(true, strategy_->statusKeys().off, TrimLinePresenceRemoved);
        }
        return;
    }
    generate();
}

void TrimLineHandler::setParameters(const std::vector<double>& values)
{
    if (strategy_) {
        strategy_->setParameters(values);
    }
}

// Does not call forgetCut: after a cut the answer remains the cut text while the surface still
// matches, and the strategy's cleared text otherwise.
void TrimLineHandler::clear()
{
    removeLine();
    resetReferences();
    if (strategy_) {
        publishReady(true, cutStands() ? kCutStatusKey : strategy_->statusKeys().cleared, TrimLinePresenceRemoved);
    }
}

// A cut made while no trim line is present is ignored. The fingerprint is taken from the mesh
// stored under meshName at this moment, so the event has to arrive once the cut surface is in
// place.
void TrimLineHandler::takeCommittedCut(const std::string& meshName)
{
    if (!linePresent_) {
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* cut = meshes ? meshes->getMesh(meshName) : nullptr;
    if (!cut || !cut->polyData) {
        return;
    }
    cutMeshName_ = meshName;
    cutFingerprint_ = mesh::surfaceFingerprint(cut->polyData);
    if (strategy_) {
        publishReady(true, kCutStatusKey, TrimLinePresenceUnchanged);
    }
}

// Looks the mesh up by name and compares fingerprints, not pointers, so an undo turns the answer
// to false and a redo back to true with no extra bookkeeping. A mesh that is gone counts as not
// standing.
bool TrimLineHandler::cutStands() const
{
    if (cutFingerprint_ == 0) {
        return false;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* cut = meshes ? meshes->getMesh(cutMeshName_) : nullptr;
    return cut && cut->polyData && mesh::surfaceFingerprint(cut->polyData) == cutFingerprint_;
}

void TrimLineHandler::forgetCut()
{
    cutMeshName_.clear();
    cutFingerprint_ = 0;
}

void TrimLineHandler::resetReferences()
{
    referencePoints_.clear();
    pickSlot_ = -1;
    clearReferenceMarkers();
    publishReferenceState();
}

// The guard keeps clear, a kind change or a new scan from sending the crop a request when no trim
// line was handed to it.
void TrimLineHandler::removeLine()
{
    if (!linePresent_) {
        return;
    }
    core::publishOn(deps_.bus, crop::CropNewRequestedEvent{});
    linePresent_ = false;
}

void TrimLineHandler::publishReady(bool ok, const std::string& statusKey, int presence)
{
    core::publishOn(deps_.bus, TrimLineReadyEvent{ok, statusKey, presence});
}

// Without a strategy the required count is 0 and the comparison alone would pass, hence the
// separate test for one.
void TrimLineHandler::publishReferenceState()
{
    const int picked = static_cast<int>(referencePoints_.size());
    const int required = strategy_ ? strategy_->requiredReferenceCount() : 0;
    core::publishOn(deps_.bus, TrimLineRefStateEvent{picked, required, strategy_ != nullptr && picked >= required});
}

void TrimLineHandler::clearReferenceMarkers()
{
    if (referenceMarkers_.empty()) {
        return;
    }
    // Actors leave the renderer they were added to, which may no longer be the main one. A slot
    // that never got a marker is a null entry.
    if (markerRenderer_) {
        for (const auto& actor : referenceMarkers_) {
            if (actor) {
                markerRenderer_->RemoveActor(actor);
            }
        }
    }
    referenceMarkers_.clear();
    markerRenderer_ = nullptr;
    renderView();
}

// Display only: without a renderer the point is still stored and counted by takePickedPoint.
void TrimLineHandler::showReferenceMarker(int slot, const core::Vec3& point)
{
    vtkRenderer* renderer = deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
    if (!renderer || slot < 0) {
        return;
    }
    if (renderer != markerRenderer_) {
        clearReferenceMarkers();
        markerRenderer_ = renderer;
    }
    if (static_cast<std::size_t>(slot) >= referenceMarkers_.size()) {
        referenceMarkers_.resize(static_cast<std::size_t>(slot) + 1);
    }
    // A reference into the vector, so it can only be taken after the resize above, which may move
    // the elements.
    vtkSmartPointer<vtkActor>& entry = referenceMarkers_[static_cast<std::size_t>(slot)];
    if (entry) {
        renderer->RemoveActor(entry);
    }
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(point[0], point[1], point[2]);
    sphere->SetRadius(kMarkerRadius);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    // SetInputData makes no pipeline connection, so the sphere has to be computed here or the
    // mapper would receive an empty surface.
    sphere->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(sphere->GetOutput());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.55, 0.1);
    actor->GetProperty()->SetAmbient(0.6);
    actor->GetProperty()->SetDiffuse(0.5);
    // VTK pickers skip the marker, so a later pick at the same spot is not caught by the sphere
    // around it.
    actor->PickableOff();
    renderer->AddActor(actor);
    entry = actor;
    renderView();
}

// The order of kCropTargetNames decides: the first name with a non-empty surface wins. The mesh
// keeps ownership of the returned pointer.
vtkPolyData* TrimLineHandler::workingSurface() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    if (!meshes) {
        return nullptr;
    }
    for (const char* name : crop::kCropTargetNames) {
        mesh::Mesh* mesh = meshes->getMesh(name);
        if (mesh && mesh->polyData && mesh->polyData->GetNumberOfPoints() > 0) {
            return mesh->polyData;
        }
    }
    return nullptr;
}

// Matches by pointer identity, not by shape: a copy of the target would be reported as a scan.
// Pass the surface as workingSurface returned it.
std::string TrimLineHandler::readyStatusKeyForMesh(const mesh::MeshHandler* meshes, const vtkPolyData* surface)
{
    if (!meshes || !surface) {
        return "hsd_lines_status_no_mesh";
    }
    const auto isStoredAs = [meshes, surface](const char* name) {
        const mesh::Mesh* mesh = meshes->getMesh(name);
        return mesh && mesh->polyData.GetPointer() == surface;
    };
    if (isStoredAs("helmetShellInner")) {
        return "hsd_lines_status_ready_inner";
    }
    if (isStoredAs("helmetTarget")) {
        return "hsd_lines_status_ready_target";
    }
    return "hsd_lines_status_ready_scan";
}

void TrimLineHandler::renderView()
{
    if (deps_.render) {
        deps_.render();
    }
}

} // namespace fendral::tools::trimlines
