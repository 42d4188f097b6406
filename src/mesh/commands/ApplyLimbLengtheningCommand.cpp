/*
 * Copies a ready-made lengthened surface into the working mesh and sets the mapper up for its
 * colours. The lengthening itself is not computed here: execute keeps a copy of the mesh as it
 * was, and all three operations go through applySurface with one of the two surfaces. The handler
 * is refreshed before the callback runs, so listeners meet a handler that already knows the new
 * state.
 */
#include "mesh/commands/ApplyLimbLengtheningCommand.h"

#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/commands/ILimbLengtheningHandler.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::mesh {

ApplyLimbLengtheningCommand::ApplyLimbLengtheningCommand(ILimbLengtheningHandler* handler, IMeshModule* module,
                                                         fendral::mesh::ISceneView* scene,
                                                         vtkSmartPointer<vtkPolyData> lengthenedSurface)
    : handler_(handler)
    , module_(module)
    , scene_(scene)
    , lengthenedSurface_(std::move(lengthenedSurface))
{ }

void ApplyLimbLengtheningCommand::execute()
{
    applied_ = false;
    const Mesh* working = workingMesh(module_);
    if (!handler_ || !scene_ || !working) {
        return;
    }
    meshBefore_ = std::make_shared<Mesh>(*working);
    // Without a surface the handler is still refreshed, but applied_ stays false, which silences
    // the callback and turns undo and redo into no-ops.
    if (lengthenedSurface_) {
        applySurface(lengthenedSurface_);
        applied_ = true;
    }
    refreshHandler();
    announceReplaced();
}

void ApplyLimbLengtheningCommand::undo()
{
    if (!applied_ || !meshBefore_ || !module_ || !scene_) {
        return;
    }
    applySurface(meshBefore_->polyData);
    refreshHandler();
    announceReplaced();
}

void ApplyLimbLengtheningCommand::redo()
{
    if (!applied_ || !lengthenedSurface_ || !module_ || !scene_) {
        return;
    }
    applySurface(lengthenedSurface_);
    refreshHandler();
    announceReplaced();
}

void ApplyLimbLengtheningCommand::applySurface(vtkPolyData* surface)
{
    Mesh* working = workingMesh(module_);
    if (!working || !working->polyData || !surface) {
        return;
    }
    vtkPolyData* polyData = working->polyData;
    // The deep copy keeps the same vtkPolyData object in the mesh, so pointers to it stay valid,
    // and later edits of the mesh do not reach the stored surface that the next undo or redo
    // needs.
    polyData->DeepCopy(surface);
    // Has to follow the copy, which brings the cell arrays of the surface along.
    polyData->GetCellData()->RemoveArray("Colors");
    polyData->Modified();
    if (vtkPolyDataMapper* mapper = working->mapper) {
        mapper->SetInputData(polyData);
        vtkDataArray* colours = polyData->GetPointData()->GetScalars();
        // Only byte scalars with three or more components can be used directly as colours: (255,
        // 0, 0) is drawn red. Other scalars, or none, switch scalar colouring off, and since this
        // is decided on each call, undoing to an uncoloured surface also drops the colours.
        if (colours && colours->GetDataType() == VTK_UNSIGNED_CHAR && colours->GetNumberOfComponents() >= 3) {
            mapper->SetScalarModeToUsePointData();
            mapper->SetColorModeToDirectScalars();
            mapper->ScalarVisibilityOn();
        } else {
            mapper->ScalarVisibilityOff();
        }
        mapper->Update();
    }
    scene_->render();
}

void ApplyLimbLengtheningCommand::announceReplaced()
{
    if (applied_ && surfaceReplaced_) {
        surfaceReplaced_();
    }
}

void ApplyLimbLengtheningCommand::refreshHandler()
{
    if (handler_) {
        handler_->refreshAfterApply();
    }
}

std::size_t ApplyLimbLengtheningCommand::historyBytes() const
{
    return keptBytes({lengthenedSurface_.Get(), surfaceOf(meshBefore_.get())});
}

} // namespace fendral::mesh
