/*
 * Places one coloured marker for each of three named sole regions and, once all three exist, moves
 * the working surface into the pose they define. A region is selected first, then a marker request
 * puts a point there, and alignSole reads the stored positions, replaces the surface through a
 * command and moves the markers along with it. The region list keeps its own copy of each position
 * next to the marker id, so moveMarkers has to update both whenever the surface moves, including
 * through the command's restore hooks.
 */
#include "tools/insoles/InsolesRegionSelectionHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "geometry/insoles/SoleAlignment.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/InsolesMarkerAddForRegionCommand.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/shellfeatures/ShellCutJob.h"

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace fendral::tools::insoles {

namespace insoles = geometry::insoles;

namespace {

// An unknown region name gives white. The names have to match the ones the constructor puts into
// regions_.
std::array<double, 3> soleRegionColour(const std::string& region)
{
    if (region == "heel") {
        return {1.0, 0.0, 0.0};
    }
    if (region == "firstMetatarsal") {
        return {0.0, 0.75, 0.2};
    }
    if (region == "fifthMetatarsal") {
        return {0.1, 0.3, 1.0};
    }
    return {1.0, 1.0, 1.0};
}

// Returns a moved deep copy and leaves the input as it was, so a refused command costs nothing but
// the copy.
vtkSmartPointer<vtkPolyData> soleTransformed(vtkPolyData* data, const insoles::Matrix4& m)
{
    vtkNew<vtkMatrix4x4> matrix;
    matrix->DeepCopy(m.data());
    vtkNew<vtkTransform> transform;
    transform->SetMatrix(matrix);
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(data);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// Plain mean of the points, so densely meshed areas pull it towards them. Points at x = 0, 0 and 3
// give x = 1. Without points the result is the origin, a case alignSole excludes beforehand.
core::Vec3 soleCentreOfPoints(vtkPolyData* data)
{
    core::Vec3 sum{0.0, 0.0, 0.0};
    const vtkIdType n = data->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        data->GetPoint(i, p);
        sum = sum + core::Vec3{p[0], p[1], p[2]};
    }
    return n > 0 ? sum * (1.0 / static_cast<double>(n)) : sum;
}

} // namespace

// These three names are the keys for selection, colour and alignment; renaming one here alone
// would leave its marker unfound.
InsolesRegionSelectionHandler::InsolesRegionSelectionHandler(InsolesRegionSelectionHandlerDeps deps)
    : deps_(std::move(deps))
    , regions_{{"heel"}, {"firstMetatarsal"}, {"fifthMetatarsal"}}
{ }

void InsolesRegionSelectionHandler::subscribeEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    subscriptions_.add(
        bus, bus->subscribe<mesh::InsolesRegionSelectionMarkerRequestedEvent>(
                 [this](mesh::InsolesRegionSelectionMarkerRequestedEvent& e) { placeRegionMarker(e.x, e.y, e.z); }));
    subscriptions_.add(bus, bus->subscribe<SelectedInsolesRegionEvent>(
                                [this](SelectedInsolesRegionEvent& e) { selectRegion(e.regionId); }));
    subscriptions_.add(bus, bus->subscribe<ApplyInsolesRegionSelectionRequestedEvent>(
                                [this](ApplyInsolesRegionSelectionRequestedEvent& e) {
                                    // Renders only after a successful alignment, as a refused one
                                    // changes nothing on screen.
                                    if (alignSole(e.reverse) && deps_.sceneView) {
                                        deps_.sceneView->render();
                                    }
                                }));
}

// The name is not checked here. One that matches no region makes placeRegionMarker return without
// placing anything.
void InsolesRegionSelectionHandler::selectRegion(const std::string& region)
{
    if (deps_.bus) {
        deps_.bus->publish(core::ActiveToolChangedEvent{core::ToolInsolesRegionSelection});
    }
    selected_ = region;
}

// Keeps at most one marker per region: placing again removes the earlier marker before the new one
// is added.
void InsolesRegionSelectionHandler::placeRegionMarker(double x, double y, double z)
{
    auto it = std::find_if(regions_.begin(), regions_.end(),
                           [this](const InsolesRegionMarker& r) { return r.region == selected_; });
    mesh::MarkerHandler* markers = deps_.meshModule ? deps_.meshModule->secondMarkerHandler() : nullptr;
    if (it == regions_.end() || !markers || !deps_.commandManager) {
        return;
    }
    if (it->markerId >= 0) {
        // The actor is reached through the marker, so it has to leave the scene before the marker
        // is removed.
        if (mesh::Marker* old = markers->getMarker(it->markerId)) {
            if (old->mesh && old->mesh->actor && deps_.sceneView) {
                deps_.sceneView->removeProp(old->mesh->actor);
            }
        }
        markers->removeMarker(it->markerId);
        // Reset at once, so that the region counts as unplaced if the new marker is not created.
        it->markerId = -1;
    }
    // The id is read before the command runs, because afterwards it is the way to find the marker
    // the command made. If the lookup gives nothing, the region stays unplaced.
    const std::int32_t id = markers->nextMarkerId();
    deps_.commandManager->executeCommand(
        std::make_unique<mesh::InsolesMarkerAddForRegionCommand>(markers, deps_.sceneView, x, y, z));
    mesh::Marker* made = markers->getMarker(id);
    if (!made) {
        return;
    }
    if (made->mesh && made->mesh->actor) {
        const std::array<double, 3> c = soleRegionColour(it->region);
        made->mesh->actor->GetProperty()->SetColor(c[0], c[1], c[2]);
    }
    it->markerId = id;
    it->position = {x, y, z};
    if (deps_.sceneView) {
        deps_.sceneView->render();
    }
}

// Returns false, with surface and markers unchanged, when the mesh, the command manager or one of
// the markers is missing, when no motion can be computed, or when the history refuses the command.
bool InsolesRegionSelectionHandler::alignSole(bool invert)
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData || working->polyData->GetNumberOfPoints() == 0 || !deps_.commandManager) {
        return false;
    }
    const auto find = [this](const char* name) -> const InsolesRegionMarker* {
        for (const InsolesRegionMarker& r : regions_) {
            // A region without a marker has id -1 and is treated as not found, so its unset
            // position cannot enter the alignment.
            if (r.region == name && r.markerId >= 0) {
                return &r;
            }
        }
        return nullptr;
    };
    const InsolesRegionMarker* h = find("heel");
    const InsolesRegionMarker* f = find("firstMetatarsal");
    const InsolesRegionMarker* l = find("fifthMetatarsal");
    if (!h || !f || !l) {
        return false;
    }
    const core::Vec3 centre = soleCentreOfPoints(working->polyData);
    const std::optional<insoles::Matrix4> motion =
        insoles::soleAlignmentMatrix(h->position, f->position, l->position, centre, centre, invert);
    if (!motion) {
        return false;
    }
    auto command = std::make_unique<ReplaceWorkingSurfaceCommand>(deps_.meshModule, deps_.sceneView, deps_.bus,
                                                                  soleTransformed(working->polyData, *motion),
                                                                  "InsolesSoleAlignCommand");
    const insoles::Matrix4 back = insoles::invertRigidMatrix4(*motion);
    const std::weak_ptr<bool> alive = alive_;
    // One hook moves the markers by the inverse motion and the other repeats the motion, which
    // keeps them on the surface when the command is undone or redone. Both hold only a weak
    // pointer, since the command may outlive this handler.
    command->setRestoreHooks(
        [this, alive, back]() {
            if (!alive.expired()) {
                moveMarkers(back);
            }
        },
        [this, alive, m = *motion]() {
            if (!alive.expired()) {
                moveMarkers(m);
            }
        });
    if (!shellfeatures::executeRecorded(*deps_.commandManager, std::move(command))) {
        return false;
    }
    // The markers follow only after the command was recorded; moving them earlier would leave them
    // off the foot after a refusal.
    moveMarkers(*motion);
    return true;
}

// The stored position moves even if the marker itself can no longer be found, because the next
// alignment reads that position. A motion of 10 along z takes (1, 2, 3) to (1, 2, 13).
void InsolesRegionSelectionHandler::moveMarkers(const insoles::Matrix4& motion)
{
    mesh::MarkerHandler* markers = deps_.meshModule ? deps_.meshModule->secondMarkerHandler() : nullptr;
    for (InsolesRegionMarker& r : regions_) {
        if (r.markerId < 0) {
            continue;
        }
        const core::Vec3 p = insoles::transformPoint(motion, {r.position[0], r.position[1], r.position[2]});
        r.position = {p[0], p[1], p[2]};
        mesh::Marker* marker = markers ? markers->getMarker(r.markerId) : nullptr;
        if (marker && marker->mesh && marker->mesh->polyData) {
            marker->mesh->polyData->DeepCopy(soleTransformed(marker->mesh->polyData, motion));
            marker->mesh->polyData->Modified();
            if (marker->mesh->actor) {
                // The motion is now part of the points, so a transform left on the actor would
                // shift the marker a second time.
                marker->mesh->actor->SetUserTransform(nullptr);
            }
            marker->position[0] = p[0];
            marker->position[1] = p[1];
            marker->position[2] = p[2];
        }
    }
}

} // namespace fendral::tools::insoles
