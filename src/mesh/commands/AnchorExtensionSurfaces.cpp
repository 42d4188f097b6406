/*
 * Prepares surfaces for being appended to one another by giving them a cell tag and point normals,
 * leaving the input object as it was.
 */
#include "mesh/commands/AnchorExtensionSurfaces.h"

#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkUnsignedCharArray.h>

namespace fendral::mesh {

vtkSmartPointer<vtkPolyData> extractAnchorExtensionPart(vtkPolyData* surface, unsigned char value)
{
    auto tagged = vtkSmartPointer<vtkPolyData>::New();
    if (!surface) {
        return tagged;
    }
    // The copy shares the data arrays but has its own list of them, so the tag added below does
    // not appear on the input.
    tagged->ShallowCopy(surface);
    // An existing array wins over the value: cells already marked 1 stay 1 when the surface comes
    // in again with 0.
    if (!tagged->GetCellData()->GetArray(kAnchorExtensionPartArray)) {
        auto part = vtkSmartPointer<vtkUnsignedCharArray>::New();
        part->SetName(kAnchorExtensionPartArray);
        part->SetNumberOfComponents(1);
        part->SetNumberOfTuples(tagged->GetNumberOfCells());
        part->FillValue(value);
        tagged->GetCellData()->AddArray(part);
    }
    return tagged;
}

vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* surface)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!surface) {
        return result;
    }
    if (surface->GetPointData()->GetNormals()) {
        result->ShallowCopy(surface);
        return result;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(surface);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->ConsistencyOff();
    normals->AutoOrientNormalsOff();
    // Splitting would duplicate points along sharp edges and break the match with the input's
    // point numbering.
    normals->SplittingOff();
    normals->Update();
    result->ShallowCopy(normals->GetOutput());
    return result;
}

} // namespace fendral::mesh
