/*
 * Moves a mesh by a linear transform inside the polydata its record already holds, with copies
 * taken on either side.
 */
#include "geometry/head/MeshTransformInPlace.h"

#include "mesh/BodyPreview.h"

#include <vtkLinearTransform.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransformPolyDataFilter.h>

namespace fendral::geometry::head {

void transformMeshInPlace(PolyDataBeforeAfter& copies, mesh::BodyPreview* record, vtkLinearTransform* transform)
{
    if (record == nullptr || transform == nullptr || !record->available || record->polyData == nullptr) {
        return;
    }
    copies.before = vtkSmartPointer<vtkPolyData>::New();
    copies.before->DeepCopy(record->polyData);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    // The filter reads the copy, so its input stays untouched while the record's polydata is
    // overwritten.
    filter->SetInputData(copies.before);
    filter->SetTransform(transform);
    filter->Update();
    // Copied into the existing object, so whoever holds that polydata sees the moved points.
    record->polyData->DeepCopy(filter->GetOutput());
    record->polyData->Modified();
    if (record->mapper != nullptr) {
        record->mapper->Modified();
    }
    copies.after = vtkSmartPointer<vtkPolyData>::New();
    copies.after->DeepCopy(record->polyData);
}

} // namespace fendral::geometry::head
