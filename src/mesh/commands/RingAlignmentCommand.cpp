/*
 * Keeps deep copies of the mesh an actor shows, one taken at construction and one in execute(),
 * and puts them back for undo and redo. The rotation is copied from the actor's user transform at
 * construction, because execute() needs it for the body preview. Undo and redo share restore(),
 * which sets a mesh and its matching preview and then redraws.
 */
#include "mesh/commands/RingAlignmentCommand.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>

namespace fendral::mesh {

namespace {

vtkPolyDataMapper* polyDataMapperOf(vtkActor* actor)
{
    return actor ? vtkPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
}

vtkPolyData* shownPolyData(vtkActor* actor)
{
    vtkPolyDataMapper* mapper = polyDataMapperOf(actor);
    return mapper ? mapper->GetInput() : nullptr;
}

} // namespace

RingAlignmentCommand::RingAlignmentCommand(vtkActor* actor, fendral::mesh::ISceneView* scene, BodyPreview* bodyPreview)
    : actor_(actor)
    , scene_(scene)
    , bodyPreview_(bodyPreview)
{
    if (vtkPolyData* shown = shownPolyData(actor)) {
        meshBefore_ = deepCopyPolyData(shown);
    }
    if (actor && actor->GetUserTransform()) {
        transform_ = vtkSmartPointer<vtkTransform>::New();
        // Copies the matrix values, so later changes to the actor's own transform leave the
        // recorded rotation alone.
        transform_->SetMatrix(actor->GetUserMatrix());
    }
}

void RingAlignmentCommand::execute()
{
    vtkPolyData* shown = shownPolyData(actor_);
    if (!shown) {
        return;
    }
    meshAfter_ = deepCopyPolyData(shown);
    moveBodyPreview(bodyPreview_, transform_, previewBefore_, previewAfter_);
    render();
}

void RingAlignmentCommand::undo()
{
    restore(meshBefore_, previewBefore_);
}

void RingAlignmentCommand::redo()
{
    restore(meshAfter_, previewAfter_);
}

void RingAlignmentCommand::restore(vtkPolyData* mesh, vtkPolyData* preview)
{
    vtkPolyDataMapper* mapper = polyDataMapperOf(actor_);
    if (!mapper || !mesh) {
        return;
    }
    vtkPolyData* shown = mapper->GetInput();
    if (shown) {
        // Written into the polydata already shown, which keeps the stored snapshot separate from
        // later edits.
        shown->DeepCopy(mesh);
        mapper->SetInputData(shown);
    }
    mapper->Modified();
    // The snapshot holds final positions; a user transform left on the actor would move them
    // again.
    actor_->SetUserTransform(nullptr);
    restoreBodyPreview(bodyPreview_, preview);
    render();
}

void RingAlignmentCommand::render()
{
    if (scene_) {
        scene_->render();
    }
}

} // namespace fendral::mesh
