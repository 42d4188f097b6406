/*
 * Turns a pending or given motion of the working mesh into changed point coordinates, for the
 * mesh, the body preview and the head markers alike. execute takes snapshots, chooses one
 * transform, bakes it into the data and clears it from the actors, then takes snapshots again.
 * Undo and redo apply no inverse transform; both call restore with the before or the after set.
 */
#include "mesh/commands/MeshMoveCommand.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

namespace fendral::mesh {

MeshMoveCommand::MeshMoveCommand(IMeshModule* module, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview)
    : module_(module)
    , scene_(scene)
    , bodyPreview_(bodyPreview)
{ }

void MeshMoveCommand::execute()
{
    moved_ = false;
    if (!module_) {
        return;
    }
    Mesh* mesh = workingMesh(module_);
    if (!mesh || !mesh->polyData) {
        render();
        return;
    }
    HeadMarkerHandler* markers = module_->headMarkerHandler();
    // The baking below overwrites the polydata in place, so the state for undo has to be copied
    // first.
    meshBefore_ = deepCopyPolyData(mesh->polyData);
    markersBefore_ = takeHeadMarkerSnapshot(markers);

    // The smart pointer keeps the drag transform alive after the actor lets go of it; the preview
    // and the markers still need it.
    vtkSmartPointer<vtkLinearTransform> transform;
    if (mesh->actor && vtkTransform::SafeDownCast(mesh->actor->GetUserTransform())) {
        transform = vtkTransform::SafeDownCast(mesh->actor->GetUserTransform());
    } else {
        transform = parameterTransform();
    }
    bakeTransform(mesh->polyData, transform);
    // With the motion now in the points, a transform left on the actor would show it twice: a drag
    // of 10 in x would appear as 20.
    if (mesh->actor) {
        mesh->actor->SetUserTransform(nullptr);
    }
    moveBodyPreview(bodyPreview_, transform, previewBefore_, previewAfter_);

    if (markers) {
        for (const auto& marker : markers->markers) {
            if (!marker || !marker->mesh || !marker->mesh->polyData || !marker->mesh->actor) {
                continue;
            }
            vtkActor* actor = marker->mesh->actor;
            // A marker dragged with its own transform is baked by that one alone, so it is not
            // moved twice. One without follows the mesh: at x = 5, with the mesh moved by 10, it
            // ends at 15.
            vtkSmartPointer<vtkLinearTransform> own = vtkTransform::SafeDownCast(actor->GetUserTransform());
            bakeTransform(marker->mesh->polyData, own ? own.GetPointer() : transform.GetPointer());
            actor->SetUserTransform(nullptr);
            actor->SetPosition(0.0, 0.0, 0.0);
        }
    }
    markersAfter_ = takeHeadMarkerSnapshot(markers);
    meshAfter_ = deepCopyPolyData(mesh->polyData);
    moved_ = true;
    render();
}

void MeshMoveCommand::undo()
{
    // The snapshot is null until execute has found a working mesh, so undo has nothing to restore
    // before that.
    if (!module_ || !meshBefore_) {
        return;
    }
    restore(meshBefore_, markersBefore_, previewBefore_);
}

void MeshMoveCommand::redo()
{
    if (!module_ || !meshAfter_) {
        return;
    }
    restore(meshAfter_, markersAfter_, previewAfter_);
}

void MeshMoveCommand::restore(vtkPolyData* meshSnapshot, const HeadMarkerSnapshot& markers,
                              vtkPolyData* previewSnapshot)
{
    if (Mesh* mesh = workingMesh(module_)) {
        restorePolyData(mesh->polyData, meshSnapshot);
        // The snapshot already holds final coordinates, so a transform or position left on the
        // actor would displace it.
        if (mesh->actor) {
            mesh->actor->SetUserTransform(nullptr);
            mesh->actor->SetPosition(0.0, 0.0, 0.0);
        }
    }
    restoreHeadMarkerSnapshot(module_->headMarkerHandler(), markers);
    restoreBodyPreview(bodyPreview_, previewSnapshot);
    render();
}

void MeshMoveCommand::render()
{
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
