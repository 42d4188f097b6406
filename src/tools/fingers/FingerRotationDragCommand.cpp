/*
 * Moves the working mesh between two kept states of one rotation, swapping points, float normals
 * and the handler's segment records together. undo and redo differ in the pair they pass to
 * restore, which looks the working mesh up afresh, copies the geometry and then hands over the
 * records. copyPointsAndNormals stands apart from the class because the rotation handler uses it
 * too, for a reset and for taking back a step that the history refused.
 */
#include "tools/fingers/FingerRotationDragCommand.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "tools/fingers/FingerRotationHandler.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace fendral::tools::fingers {

namespace fingers = geometry::fingers;

bool copyPointsAndNormals(vtkPolyData* copy, vtkPolyData* mesh)
{
    // Equal counts are the whole test that point i of the copy still stands for point i of the
    // mesh; cells are not compared.
    if (!copy || !mesh || !copy->GetPoints() || !mesh->GetPoints() ||
        copy->GetNumberOfPoints() != mesh->GetNumberOfPoints()) {
        return false;
    }
    // The values go into the mesh's own arrays instead of sharing the copy's, so later edits of
    // the mesh leave the copy intact for the next undo or redo.
    mesh->GetPoints()->DeepCopy(copy->GetPoints());
    mesh->GetPoints()->Modified();
    auto* from = vtkFloatArray::SafeDownCast(copy->GetPointData()->GetNormals());
    auto* to = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals());
    // Absent, non-float or differently sized normals are left as they are; the positions are
    // restored all the same and the result is still true.
    if (from && to && from->GetNumberOfTuples() == to->GetNumberOfTuples()) {
        to->DeepCopy(from);
        to->Modified();
    }
    mesh->Modified();
    return true;
}

FingerRotationDragCommand::FingerRotationDragCommand(FingerRotationHandler* handler, mesh::IMeshModule* meshModule,
                                                     mesh::ISceneView* sceneView, core::EventBus* bus,
                                                     vtkSmartPointer<vtkPolyData> before,
                                                     fingers::SegmentRotationTable beforeStates,
                                                     vtkSmartPointer<vtkPolyData> after,
                                                     fingers::SegmentRotationTable afterStates)
    : handler_(handler)
    , meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , before_(std::move(before))
    , after_(std::move(after))
    , beforeStates_(std::move(beforeStates))
    , afterStates_(std::move(afterStates))
{ }

void FingerRotationDragCommand::undo()
{
    restore(before_, beforeStates_);
}

void FingerRotationDragCommand::redo()
{
    restore(after_, afterStates_);
}

void FingerRotationDragCommand::restore(vtkPolyData* copy, const fingers::SegmentRotationTable& states)
{
    if (!copy || !meshModule_) {
        return;
    }
    mesh::Mesh* working = findWorkingMesh(meshModule_);
    if (!working || !working->polyData) {
        return;
    }
    if (!copyPointsAndNormals(copy, working->polyData)) {
        if (bus_) {
            bus_->publish(
                FingerRotationStatusEvent{core::Lang::s("finger_rotation_undo_surface_changed").toStdString()});
        }
        return;
    }
    if (working->mapper) {
        working->mapper->Modified();
    }
    // This follows the point copy because the handler sizes its rings from the mesh points while
    // taking the records back.
    if (handler_) {
        handler_->restoreSegmentStates(states);
    }
    if (sceneView_) {
        sceneView_->render();
    }
}

std::size_t FingerRotationDragCommand::historyBytes() const
{
    return mesh::keptBytes({before_.Get(), after_.Get()});
}

} // namespace fendral::tools::fingers
