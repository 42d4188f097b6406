/*
 * Turns landmark picks on a foot mesh into a stored set of points, and from these aligns, flips or
 * tilts the mesh and measures it. Bus events enter through subscribeEvents; a pick goes to the
 * store, and the store's change announcement comes back to onLandmarksChanged, which redraws the
 * markers and publishes state and measurements. Permanent mesh changes go through commitPose as
 * commands, while a rearfoot preview only sets a transform on the actors. Status text for a change
 * has to be in statusText_ before the store changes, because the announcement publishes it. The
 * slicer and measurement caches let the overlay and the published numbers share one computation.
 */
#include "tools/insoles/InsolesLandmarkHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/SceneEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/insoles/AfoAlignCommand.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/FootPoseCommand.h"
#include "tools/insoles/FootToolOverlay.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "viewport/InputEvents.h"

#include <QStringList>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkLineSource.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <utility>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

constexpr double kInsolesOverlayColour[3] = {0.96, 0.62, 0.04};

// Indexed by landmark number, so row i colours landmark i. If kLandmarkCount grows without a new
// row, the extra landmark gets zeros and is drawn black.
const double kLandmarkMarkerColours[insoles::kLandmarkCount][3] = {
    {0.25, 0.85, 0.35}, {0.95, 0.3, 0.2},  {0.25, 0.65, 0.95}, {0.05, 0.6, 0.55}, {0.98, 0.78, 0.1},
    {0.95, 0.45, 0.75}, {0.55, 0.9, 0.95}, {0.97, 0.55, 0.1},  {0.66, 0.33, 0.97}};

std::string insolesText(const char* key)
{
    return core::Lang::s(key).toStdString();
}

// A number without a name key gives "?", so a status sentence can still be built.
QString insolesLandmarkName(int landmark)
{
    const char* key = insoles::landmarkNameKey(landmark);
    return key ? core::Lang::s(key) : QStringLiteral("?");
}

// Line actors are unlit so that their colour stays the same from every view angle. All overlay
// actors are unpickable, which lets a surface pick pass through a marker to the foot below it.
vtkSmartPointer<vtkActor> overlayActorOf(vtkPolyData* poly, const double colour[3], bool line)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(poly);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    if (line) {
        actor->GetProperty()->SetLineWidth(3.0);
        actor->GetProperty()->LightingOff();
    }
    actor->PickableOff();
    return actor;
}

vtkSmartPointer<vtkActor> landmarkSphereActor(const core::Vec3& centre, double radius, const double colour[3])
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(centre[0], centre[1], centre[2]);
    source->SetRadius(radius);
    source->SetThetaResolution(20);
    source->SetPhiResolution(20);
    source->Update();
    // The copy cuts the tie to the sphere source, which goes away when this function returns.
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->DeepCopy(source->GetOutput());
    return overlayActorOf(poly, colour, false);
}

// Builds one polyline cell. The cell size has to match the ids inserted after it: 4 points make 4
// ids when open, and 5 when closed, 0 1 2 3 0, where the repeated first id draws the closing
// segment.
vtkSmartPointer<vtkActor> overlayPolylineActor(const std::vector<core::Vec3>& points, bool closed)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const core::Vec3& p : points) {
        pts->InsertNextPoint(p[0], p[1], p[2]);
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(static_cast<vtkIdType>(points.size() + (closed ? 1 : 0)));
    for (std::size_t i = 0; i < points.size(); ++i) {
        lines->InsertCellPoint(static_cast<vtkIdType>(i));
    }
    if (closed) {
        lines->InsertCellPoint(0);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(pts);
    poly->SetLines(lines);
    return overlayActorOf(poly, kInsolesOverlayColour, true);
}

// The 16 values are read row by row, as vtkMatrix4x4 stores them, so the Matrix4 has to be
// row-major with its translation in the last column.
vtkSmartPointer<vtkTransform> vtkTransformOf(const insoles::Matrix4& m)
{
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix->DeepCopy(m.data());
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(matrix);
    return transform;
}

// Length of the bounding box diagonal; a box of 3 by 4 by 12 gives 13. It scales the marker
// spheres to the mesh in refreshOverlay.
double overlayBoundsDiagonal(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
}

} // namespace

InsolesLandmarkHandler::InsolesLandmarkHandler(InsolesLandmarkHandlerDeps deps)
    : deps_(std::move(deps))
{ }

// The flag drops first, because a command kept in the history can still hold the undo notice from
// commitPose, which reads the flag before touching this object. Subscriptions go next, so no event
// arrives while the actors are being removed.
InsolesLandmarkHandler::~InsolesLandmarkHandler()
{
    *alive_ = false;
    subscriptions_.clear();
    if (vtkRenderer* main = renderer()) {
        for (const auto& actor : markerActors_) {
            main->RemoveActor(actor);
        }
    }
    if (overlayRenderer_) {
        for (const auto& actor : overlayActors_) {
            overlayRenderer_->RemoveActor(actor);
        }
        // The handler added this renderer to the window itself, so it also takes it out again;
        // otherwise the window would keep an empty layer.
        if (vtkRenderWindow* window = overlayRenderer_->GetRenderWindow()) {
            window->RemoveRenderer(overlayRenderer_);
        }
    }
}

// Earlier subscriptions are dropped first, so a repeated call does not make each event run twice.
// Without a bus or a store nothing is subscribed, and the callbacks may therefore use the store
// directly.
void InsolesLandmarkHandler::subscribeEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus || !deps_.store) {
        return;
    }
    const auto add = [this, bus](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<InsolesLandmarkPickRequestedEvent>(
        [this](InsolesLandmarkPickRequestedEvent& e) { requestPick(e.which, true); }));
    add(bus->subscribe<viewport::AfoAlignPointPickedEvent>(
        [this](viewport::AfoAlignPointPickedEvent& e) { onPointPicked(e.position, e.cellId); }));
    add(bus->subscribe<InsolesLandmarksClearRequestedEvent>(
        [this](InsolesLandmarksClearRequestedEvent&) { clearLandmarks(); }));
    add(bus->subscribe<InsolesFootSideChangedEvent>([this](InsolesFootSideChangedEvent& e) {
        // Two sides exist for the store: whatever is not FootLeft is taken as FootRight.
        deps_.store->setFootSide(e.side == insoles::FootLeft ? insoles::FootLeft : insoles::FootRight);
    }));
    add(bus->subscribe<InsolesAlignRequestedEvent>([this](InsolesAlignRequestedEvent&) { alignFoot(); }));
    add(bus->subscribe<InsolesRearfootAngleRequestedEvent>(
        [this](InsolesRearfootAngleRequestedEvent& e) { applyRearfootAngle(e.degrees); }));
    add(bus->subscribe<InsolesRearfootPreviewEvent>(
        [this](InsolesRearfootPreviewEvent& e) { previewRearfootAngle(e.degrees); }));
    add(bus->subscribe<InsolesFlipRequestedEvent>([this](InsolesFlipRequestedEvent&) { flipFoot(); }));
    add(bus->subscribe<InsolesOptionalLandmarksToggledEvent>(
        [this](InsolesOptionalLandmarksToggledEvent& e) { optionalLandmarksEnabled_ = e.open; }));
    add(bus->subscribe<InsolesMeasurementsRequestedEvent>(
        [this](InsolesMeasurementsRequestedEvent&) { publishMeasurements(); }));
    add(bus->subscribe<InsolesMeasureOverlayToggledEvent>([this](InsolesMeasureOverlayToggledEvent& e) {
        overlayVisible_ = e.visible;
        refreshOverlay();
    }));
    add(bus->subscribe<InsolesLandmarkStepActiveEvent>(
        [this](InsolesLandmarkStepActiveEvent& e) { onStepActive(e.alignActive, e.measureActive); }));
    add(bus->subscribe<InsolesLandmarksChangedEvent>([this](InsolesLandmarksChangedEvent&) { onLandmarksChanged(); }));
}

// Sends a snapshot of the store along with the given text. The text is not kept: a message that
// should survive the next store announcement must also be put in statusText_.
void InsolesLandmarkHandler::publishState(const std::string& status)
{
    if (!deps_.bus || !deps_.store) {
        return;
    }
    InsolesAlignStateChangedEvent e;
    e.requiredPlaced = deps_.store->requiredLandmarkCount();
    e.requiredComplete = e.requiredPlaced == 3;
    e.aligned = deps_.store->footPose().aligned;
    e.rearfootAngleDeg = deps_.store->footPose().rearfootAngleDeg;
    for (int i = 0; i < insoles::kLandmarkCount; ++i) {
        if (deps_.store->hasLandmark(i)) {
            // One bit per landmark: with landmarks 0 and 2 placed, the loop adds 1 and 4 to the
            // mask.
            e.placedMask |= 1 << i;
        }
    }
    e.pendingLandmark = pendingLandmark_;
    e.status = status;
    deps_.bus->publish(e);
}

// Arms one landmark; the next picked point is stored under it. A user's request also switches the
// tool, while the automatic advance passes false because the picking tool is already in use.
void InsolesLandmarkHandler::requestPick(int landmark, bool switchMode)
{
    if (switchMode && deps_.bus) {
        // The switch is published before the landmark is armed. If a listener answers it by ending
        // the alignment step, onStepActive resets pendingLandmark_, and arming first would lose
        // the request.
        deps_.bus->publish(core::ActiveToolChangedEvent{core::ToolInsolesLandmarks});
    }
    pendingLandmark_ = landmark;
    statusText_.clear();
    publishState(core::Lang::s("ins_lm_pick_on_surface")
                     .replace(QStringLiteral("%1"), insolesLandmarkName(landmark))
                     .toStdString());
}

// Stores the point under the armed landmark and ignores picks when none is armed. In the alignment
// step it then arms the next missing landmark, so the user can click through the foot without
// returning to the panel.
void InsolesLandmarkHandler::onPointPicked(const core::Vec3& position, std::int64_t cellId)
{
    if (pendingLandmark_ < 0 || !deps_.store) {
        return;
    }
    const int picked = pendingLandmark_;
    // Disarmed before the store is touched, so the state published for this change no longer shows
    // the landmark as pending, and a second pick cannot overwrite it.
    pendingLandmark_ = -1;
    statusText_.clear();
    deps_.store->placeLandmark(picked, position, cellId);
    if (deps_.bus) {
        deps_.bus->publish(InsolesLandmarkPlacedEvent{picked});
    }
    // Picks outside the alignment step, and landmarks outside the guided groups, stand alone and
    // arm nothing. The malleoli belong to the guided sequence only while the optional landmarks
    // are enabled.
    const bool advances =
        alignStepActive_ &&
        ((picked >= insoles::LandmarkHeel && picked <= insoles::LandmarkFifthMetatarsal) ||
         ((picked == insoles::LandmarkMedialMalleolus || picked == insoles::LandmarkLateralMalleolus) &&
          optionalLandmarksEnabled_));
    if (!advances) {
        return;
    }
    // The search starts at the heel each time instead of after the picked landmark, so gaps are
    // filled first. With heel and fifth metatarsal placed, picking the heel again leads to the
    // first metatarsal. The malleoli follow once the required three are present, and with nothing
    // missing no landmark is armed.
    int next = -1;
    for (int i = insoles::LandmarkHeel; i <= insoles::LandmarkFifthMetatarsal && next < 0; ++i) {
        if (!deps_.store->hasLandmark(i)) {
            next = i;
        }
    }
    if (next < 0 && optionalLandmarksEnabled_) {
        for (int i = insoles::LandmarkMedialMalleolus; i <= insoles::LandmarkLateralMalleolus && next < 0; ++i) {
            if (!deps_.store->hasLandmark(i)) {
                next = i;
            }
        }
    }
    if (next >= 0) {
        requestPick(next, false);
    }
}

void InsolesLandmarkHandler::clearLandmarks()
{
    pendingLandmark_ = -1;
    // Set before the store is cleared, since onLandmarksChanged publishes this text when the store
    // announces the change.
    statusText_ = insolesText("ins_lm_cleared");
    if (deps_.store) {
        deps_.store->clear();
    }
}

// Leaving the alignment step cancels both the armed pick and the preview, so neither lingers in
// another step. The overlay is redrawn even when both steps are off, because that is what removes
// the markers.
void InsolesLandmarkHandler::onStepActive(bool alignActive, bool measureActive)
{
    alignStepActive_ = alignActive;
    measureStepActive_ = measureActive;
    statusText_.clear();
    if (!alignStepActive_) {
        pendingLandmark_ = -1;
        clearPreview();
    }
    refreshOverlay();
    if (alignStepActive_ || measureStepActive_) {
        publishState({});
        publishMeasurements();
    }
}

void InsolesLandmarkHandler::onLandmarksChanged()
{
    if (!deps_.store) {
        return;
    }
    // The preview was measured from the previous pose. Kept after a change, it would turn the new
    // geometry by an outdated difference.
    clearPreview();
    const std::vector<int> dropped = deps_.store->takeDroppedLandmarks();
    if (!dropped.empty()) {
        QStringList names;
        for (const int landmark : dropped) {
            names << insolesLandmarkName(landmark);
        }
        const std::string note = core::Lang::s("ins_lm_dropped_after_change")
                                     .replace(QStringLiteral("%1"), names.join(QStringLiteral(", ")))
                                     .toStdString();
        // Appended, not assigned, so the message of the action that caused the change stays in
        // front of the list of dropped landmarks.
        statusText_ = statusText_.empty() ? note : statusText_ + " " + note;
    }
    refreshOverlay();
    if (deps_.bus) {
        FootLandmarksSharedEvent shared;
        const auto heel = deps_.store->landmarkPosition(insoles::LandmarkHeel);
        const auto first = deps_.store->landmarkPosition(insoles::LandmarkFirstMetatarsal);
        const auto fifth = deps_.store->landmarkPosition(insoles::LandmarkFifthMetatarsal);
        // The event is published with or without the full trio, so listeners also hear when a
        // landmark goes missing. Positions are filled in only when all three exist.
        if (heel && first && fifth) {
            shared.valid = true;
            shared.heel = *heel;
            shared.firstMetatarsal = *first;
            shared.fifthMetatarsal = *fifth;
        }
        shared.fromInsoles = true;
        deps_.bus->publish(shared);
    }
    // The status stays until the user's next action: a pose change announces the store
    // twice, and the second announcement must not wipe what the first one said.
    publishState(statusText_);
    publishMeasurements();
}

// The pointer is borrowed from the working mesh and is null without one. It is looked up again for
// each use because a pose command can replace the surface.
vtkPolyData* InsolesLandmarkHandler::workingPolyData() const
{
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    return working ? working->polyData.Get() : nullptr;
}

// Callers must have checked that a working mesh exists and must set statusText_ beforehand. The
// motion is applied to a copy of the surface, which the command then carries; newAngle is the
// absolute angle to store, not the step turned.
bool InsolesLandmarkHandler::commitPose(const insoles::Matrix4& motion, double newAngle, const std::string& commandName)
{
    vtkPolyData* mesh = workingPolyData();
    vtkSmartPointer<vtkTransform> transform = vtkTransformOf(motion);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(filter->GetOutput());

    auto align = std::make_unique<AfoAlignCommand>(deps_.meshModule, deps_.sceneView, deps_.bodyPreview, moved,
                                                   transform, deps_.bus);
    std::weak_ptr<bool> alive = alive_;
    align->setUndoNotice([this, alive](bool keptLaterWork) {
        // The command may be undone after this handler is gone, so the notice checks the shared
        // flag before it writes to a member.
        if (const auto flag = alive.lock(); flag && *flag) {
            statusText_ = keptLaterWork ? insolesText("ins_lm_undo_kept_later_work") : std::string();
        }
    });
    // The preview must come off the actor before the moved surface goes in, or the foot would be
    // shown turned twice.
    clearPreview();
    auto command =
        std::make_unique<InsolesFootPoseCommand>(std::move(align), deps_.store, FootPose{true, newAngle}, commandName);
    // A missing command manager counts as a refusal. The prepared success text is discarded so
    // that a later announcement cannot show it, and the redraw also brings the view back from the
    // cleared preview.
    if (!deps_.commandManager || !shellfeatures::executeRecorded(*deps_.commandManager, std::move(command))) {
        statusText_.clear();
        refreshOverlay();
        publishState(insolesText("ins_lm_history_busy"));
        return false;
    }
    return true;
}

// Each missing precondition ends with its own message and leaves the pose alone. On success the
// rearfoot angle restarts at 0, since the new pose is the reference for later turns.
void InsolesLandmarkHandler::alignFoot()
{
    FootLandmarkStore* store = deps_.store;
    if (!store) {
        return;
    }
    const auto heel = store->landmarkPosition(insoles::LandmarkHeel);
    const auto first = store->landmarkPosition(insoles::LandmarkFirstMetatarsal);
    const auto fifth = store->landmarkPosition(insoles::LandmarkFifthMetatarsal);
    if (!heel || !first || !fifth) {
        publishState(insolesText("ins_lm_need_required"));
        return;
    }
    vtkPolyData* mesh = workingPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        publishState(insolesText("ins_mesh_not_found"));
        return;
    }
    // The centroid is dereferenced directly, which is why a mesh without points has to return
    // before this line.
    const core::Vec3 centre = *footMeshCentroid(mesh, 1);
    // The points go in as first metatarsal, fifth metatarsal, heel, an order that differs from the
    // distance check further down.
    const insoles::FootAlignmentResult result =
        insoles::FootPlaneAlignmentStrategy{}.computeAlignment({*first, *fifth, *heel}, centre);
    if (!result.ok) {
        publishState(result.message);
        return;
    }
    std::string status = insolesText("ins_lm_aligned");
    if (const std::optional<insoles::FootFrame> frame = store->footFrame()) {
        // A left foot is expected to give a mirrored frame and a right foot an unmirrored one.
        // Left with an unmirrored frame compares true with false and warns; left with a mirrored
        // frame does not. The alignment continues either way.
        if ((store->footSide() == insoles::FootLeft) != frame->isMirrored()) {
            status += " " + insolesText("ins_lm_side_warning");
        }
    }
    // A centroid almost in the landmark plane says little about which side the dorsum is on. A
    // distance of 4.9 adds the note, 5.0 does not, and the foot is still aligned.
    if (insoles::distanceFromLandmarkPlane(*heel, *first, *fifth, centre) < 5.0) {
        status += " " + insolesText("ins_lm_dorsal_ambiguous");
    }
    statusText_ = status;
    if (commitPose(result.matrix, 0.0, "InsolesAlignCommand")) {
        resetCameraAndRender();
    }
}

// A null store is the one case that returns without a message. Callers rely on this check: once
// they have a frame, they use the store without testing it again.
std::optional<insoles::FootFrame> InsolesLandmarkHandler::alignedFrame()
{
    if (!deps_.store) {
        return std::nullopt;
    }
    if (!deps_.store->footPose().aligned) {
        publishState(insolesText("ins_lm_align_first"));
        return std::nullopt;
    }
    std::optional<insoles::FootFrame> frame = deps_.store->footFrame();
    if (!frame) {
        publishState(insolesText("ins_lm_required_missing"));
    }
    return frame;
}

void InsolesLandmarkHandler::resetCameraAndRender()
{
    if (vtkRenderer* main = renderer()) {
        main->ResetCamera();
        main->ResetCameraClippingRange();
    }
    render();
}

// The flip also sets the stored rearfoot angle to 0, so later angles count from the flipped pose.
void InsolesLandmarkHandler::flipFoot()
{
    const std::optional<insoles::FootFrame> frame = alignedFrame();
    if (!frame) {
        return;
    }
    if (!workingPolyData()) {
        publishState(insolesText("ins_mesh_not_found"));
        return;
    }
    statusText_ = insolesText("ins_lm_flipped");
    if (commitPose(insoles::footFlipMatrix(*frame), 0.0, "InsolesFlipCommand")) {
        resetCameraAndRender();
    }
}

void InsolesLandmarkHandler::applyRearfootAngle(double degrees)
{
    const std::optional<insoles::FootFrame> frame = alignedFrame();
    if (!frame) {
        return;
    }
    FootLandmarkStore* store = deps_.store;
    // The mesh already carries the stored angle, so only the difference is turned. With 4 degrees
    // stored and 6 requested, the motion is 2 degrees and 6 is stored. Differences under 0.001 add
    // no history entry.
    const double delta = degrees - store->footPose().rearfootAngleDeg;
    if (std::abs(delta) < 0.001) {
        return;
    }
    if (!workingPolyData()) {
        publishState(insolesText("ins_mesh_not_found"));
        return;
    }
    statusText_.clear();
    if (commitPose(insoles::rearfootRotationMatrix(*frame, delta), degrees, "InsolesRearfootAngleCommand")) {
        render();
    }
}

// Shows the angle by transforming actors and leaves mesh points, store and history alone. The turn
// is measured from the stored angle, not from the last preview, so dragging a slider does not add
// up small errors.
void InsolesLandmarkHandler::previewRearfootAngle(double degrees)
{
    FootLandmarkStore* store = deps_.store;
    mesh::Mesh* working = findWorkingMesh(deps_.meshModule);
    if (!store || !store->footPose().aligned || !working || !working->actor) {
        return;
    }
    const std::optional<insoles::FootFrame> frame = store->footFrame();
    if (!frame) {
        return;
    }
    vtkLinearTransform* current = working->actor->GetUserTransform();
    // A transform that is not our own preview belongs to somebody else, and replacing it would
    // move the mesh out of the place it was given.
    if (current && current != previewTransform_.Get()) {
        return;
    }
    const double delta = degrees - store->footPose().rearfootAngleDeg;
    if (std::abs(delta) < 0.001) {
        clearPreview();
        render();
        return;
    }
    previewTransform_ = vtkTransformOf(insoles::rearfootRotationMatrix(*frame, delta));
    applyPreviewTransform();
    render();
}

// Mesh, markers and measurement lines share one transform, so they turn together. A null
// previewTransform_ is valid here and removes the transform from all of them.
void InsolesLandmarkHandler::applyPreviewTransform()
{
    if (mesh::Mesh* working = findWorkingMesh(deps_.meshModule); working && working->actor) {
        working->actor->SetUserTransform(previewTransform_);
    }
    for (const auto& actor : markerActors_) {
        actor->SetUserTransform(previewTransform_);
    }
    for (const auto& actor : overlayActors_) {
        actor->SetUserTransform(previewTransform_);
    }
}

// The pointer is emptied before it is applied, which is what resets the actors. Nothing is
// rendered here; callers that need the change on screen render afterwards.
void InsolesLandmarkHandler::clearPreview()
{
    if (previewTransform_) {
        previewTransform_ = nullptr;
        applyPreviewTransform();
    }
}

// The returned reference stays valid until a call with another mesh, point time or frame rebuilds
// the slicer.
const insoles::FootSlicer& InsolesLandmarkHandler::slicerFor(vtkPolyData* mesh, const insoles::FootFrame& frame)
{
    // The modification time of the points catches coordinates edited in place, which the mesh
    // pointer alone would not show.
    const unsigned long pointsTime = mesh && mesh->GetPoints() ? mesh->GetPoints()->GetMTime() : 0;
    SlicerCache& c = slicerCache_;
    const bool same = c.slicer && c.mesh == mesh && c.pointsTime == pointsTime && c.frame.origin == frame.origin &&
                      c.frame.forward == frame.forward && c.frame.up == frame.up && c.frame.medial == frame.medial;
    if (!same) {
        c.slicer = std::make_unique<insoles::FootSlicer>(mesh, frame);
        // A later slicer can land at the address of an earlier one, so the measurement cache
        // compares this counter along with the pointer.
        ++c.build;
        c.mesh = mesh;
        c.pointsTime = pointsTime;
        c.frame = frame;
    }
    return *c.slicer;
}

// Recomputes when the slicer was rebuilt or a landmark was added, removed or moved. Positions of
// absent landmarks are ignored in the comparison, as leftover values there mean nothing.
insoles::FootMeasurements InsolesLandmarkHandler::measurementsFor(const insoles::FootLandmarkSet& landmarks,
                                                                  const insoles::FootFrame& frame, vtkPolyData* mesh)
{
    const insoles::FootSlicer& slicer = slicerFor(mesh, frame);
    MeasurementCache& c = measurementCache_;
    const auto sameLandmarks = [&]() {
        for (int i = 0; i < insoles::kLandmarkCount; ++i) {
            const insoles::FootLandmark& a = c.landmarks[static_cast<std::size_t>(i)];
            const insoles::FootLandmark& b = landmarks[static_cast<std::size_t>(i)];
            if (a.present != b.present || (a.present && a.position != b.position)) {
                return false;
            }
        }
        return true;
    };
    if (!c.valid || c.slicer != &slicer || c.slicerBuild != slicerCache_.build || !sameLandmarks()) {
        c.measurements = insoles::computeFootMeasurements(landmarks, frame, mesh, &slicer);
        c.landmarks = landmarks;
        c.slicer = &slicer;
        c.slicerBuild = slicerCache_.build;
        c.valid = true;
    }
    return c.measurements;
}

// Without a frame the event still goes out, carrying a status instead of numbers, so listeners do
// not go on showing values from a landmark that was removed.
void InsolesLandmarkHandler::publishMeasurements()
{
    if (!deps_.bus || !deps_.store) {
        return;
    }
    InsolesMeasurementsUpdatedEvent e;
    if (const std::optional<insoles::FootFrame> frame = deps_.store->footFrame()) {
        const insoles::FootLandmarkSet landmarks = deps_.store->collectFootLandmarks();
        vtkPolyData* mesh = workingPolyData();
        e.measurements = measurementsFor(landmarks, *frame, mesh);
        e.suggestions = insoles::deriveInsoleDimensions(landmarks, *frame, e.measurements);
    } else {
        e.status = insolesText("ins_meas_need_required");
    }
    deps_.bus->publish(e);
}

// Rebuilds everything from the store instead of updating single actors. The old actors leave their
// renderers before the lists are cleared, because the lists are what says which ones to remove.
void InsolesLandmarkHandler::refreshOverlay()
{
    vtkRenderer* main = renderer();
    for (const auto& actor : markerActors_) {
        if (main) {
            main->RemoveActor(actor);
        }
    }
    markerActors_.clear();
    for (const auto& actor : overlayActors_) {
        if (overlayRenderer_) {
            overlayRenderer_->RemoveActor(actor);
        }
    }
    overlayActors_.clear();
    if (!main || !deps_.store) {
        return;
    }
    vtkPolyData* mesh = workingPolyData();
    if (alignStepActive_ || measureStepActive_) {
        // Spheres get 0.6 percent of the mesh diagonal: a diagonal of 250 gives a radius of 1.5.
        // The fixed 2.0 covers a missing, empty or point-sized mesh.
        double radius = 2.0;
        if (mesh && mesh->GetNumberOfPoints() > 0) {
            const double diagonal = overlayBoundsDiagonal(mesh);
            if (diagonal > 1e-6) {
                radius = 0.006 * diagonal;
            }
        }
        for (int i = 0; i < insoles::kLandmarkCount; ++i) {
            if (const auto p = deps_.store->landmarkPosition(i)) {
                auto actor = landmarkSphereActor(*p, radius, kLandmarkMarkerColours[i]);
                main->AddActor(actor);
                markerActors_.push_back(actor);
            }
        }
    }
    const std::optional<insoles::FootFrame> frame = deps_.store->footFrame();
    if (measureStepActive_ && overlayVisible_ && frame) {
        const insoles::FootLandmarkSet L = deps_.store->collectFootLandmarks();
        const insoles::FootMeasurements m = measurementsFor(L, *frame, mesh);
        const insoles::FootSlicer& slicer = slicerFor(mesh, *frame);
        const auto line = [this](const core::Vec3& a, const core::Vec3& b) {
            overlayActors_.push_back(overlayPolylineActor({a, b}, false));
        };
        if (m.footLength && L[insoles::LandmarkHeelPosterior].present) {
            const core::Vec3& back = L[insoles::LandmarkHeelPosterior].position;
            // The length is drawn along the forward axis from the rearmost heel point, so the line
            // need not end on a toe.
            line(back, back + frame->forward * *m.footLength);
        }
        // The widths where they were read on the outline.
        if (m.metatarsalWidthLine) {
            line((*m.metatarsalWidthLine)[0], (*m.metatarsalWidthLine)[1]);
        }
        if (m.heelWidthLine) {
            line((*m.heelWidthLine)[0], (*m.heelWidthLine)[1]);
        }
        // Draws a height as a line from the landmark straight down the frame's up axis, ending
        // where that height is zero.
        const auto drop = [&](int landmark, const std::optional<double>& height) {
            if (height && L[static_cast<std::size_t>(landmark)].present) {
                const core::Vec3& p = L[static_cast<std::size_t>(landmark)].position;
                line(p, p - frame->up * *height);
            }
        };
        drop(insoles::LandmarkNavicular, m.archHeight);
        drop(insoles::LandmarkMedialMalleolus, m.medialMalleolusHeight);
        drop(insoles::LandmarkLateralMalleolus, m.lateralMalleolusHeight);
        if (const std::optional<core::Vec3> centre = insoles::ankleCentre(L)) {
            const std::pair<std::optional<double>, bool> sections[3] = {
                {m.medialMalleolusHeight, m.medialMalleolusGirth.has_value()},
                {m.lateralMalleolusHeight, m.lateralMalleolusGirth.has_value()},
                {m.ankleGirthHeight, m.ankleGirth.has_value()}};
            for (const auto& [height, found] : sections) {
                // A height without a girth means no usable section was measured there, so no loop
                // is drawn.
                if (!height || !found) {
                    continue;
                }
                const std::vector<core::Vec3> loop = insoles::sectionPolyline3D(slicer, *height, *centre);
                if (loop.size() > 2) {
                    overlayActors_.push_back(overlayPolylineActor(loop, true));
                }
            }
        }
        // The lines get a renderer on layer 1, which VTK draws over layer 0, so the foot does not
        // hide them. It is created at first need and kept. Sharing the main camera keeps both
        // layers in step, and turning interaction off leaves the mouse to the main renderer.
        if (!overlayRenderer_) {
            if (vtkRenderWindow* window = main->GetRenderWindow()) {
                if (window->GetNumberOfLayers() < 2) {
                    window->SetNumberOfLayers(2);
                }
                overlayRenderer_ = vtkSmartPointer<vtkRenderer>::New();
                overlayRenderer_->SetLayer(1);
                overlayRenderer_->InteractiveOff();
                overlayRenderer_->SetActiveCamera(main->GetActiveCamera());
                window->AddRenderer(overlayRenderer_);
            }
        }
        if (overlayRenderer_) {
            for (const auto& actor : overlayActors_) {
                overlayRenderer_->AddActor(actor);
            }
        }
    }
    // The actors are new and have no transform yet, so a running preview has to be put on them
    // again.
    if (previewTransform_) {
        applyPreviewTransform();
    }
    render();
}

// Draws through the scene view when there is one, and otherwise asks for a render over the bus.
void InsolesLandmarkHandler::render()
{
    if (deps_.sceneView) {
        deps_.sceneView->render();
    } else if (deps_.bus) {
        deps_.bus->publish(mesh::RenderRequestedEvent{});
    }
}

vtkRenderer* InsolesLandmarkHandler::renderer() const
{
    return deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
}

} // namespace fendral::tools::insoles
