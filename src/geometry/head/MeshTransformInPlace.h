#pragma once

#include <vtkSmartPointer.h>

class vtkLinearTransform;
class vtkPolyData;

namespace fendral::mesh {
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::geometry::head {

struct PolyDataBeforeAfter {
    vtkSmartPointer<vtkPolyData> before;
    vtkSmartPointer<vtkPolyData> after;
};

// When the record, the transform, the record's available flag and its polydata are all
// there: keeps a deep copy of the polydata as before, replaces the polydata's contents by
// its image under the transform, marks the polydata and the record's mapper modified, and
// keeps a deep copy of the result as after. Otherwise does nothing.
void transformMeshInPlace(PolyDataBeforeAfter& copies, mesh::BodyPreview* record, vtkLinearTransform* transform);

} // namespace fendral::geometry::head
