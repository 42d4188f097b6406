/*
 * Runs a vtkTriangleFilter over a surface and returns its output, which the smart pointer keeps
 * alive after the local filter is gone.
 */
#include "geometry/shellfeatures/TrianglesOnly.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

namespace fendral::geometry::shellfeatures {

vtkSmartPointer<vtkPolyData> trianglesOnly(vtkPolyData* surface)
{
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(surface);
    triangulate->PassVertsOff();
    triangulate->PassLinesOff();
    triangulate->Update();
    return triangulate->GetOutput();
}

} // namespace fendral::geometry::shellfeatures
