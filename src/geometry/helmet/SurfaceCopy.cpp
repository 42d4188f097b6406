/*
 * Copies a data set as polydata by one of two routes: null and polydata go straight to
 * mesh::deepCopyPolyData, while other types pass through vtkGeometryFilter and its output is
 * copied.
 */
#include "geometry/helmet/SurfaceCopy.h"

#include "mesh/DeepCopyPolyData.h"

#include <vtkDataSet.h>
#include <vtkGeometryFilter.h>
#include <vtkPolyData.h>

namespace fendral::tools::helmet {

vtkSmartPointer<vtkPolyData> deepCopyAsSurface(vtkDataSet* mesh)
{
    if (!mesh || vtkPolyData::SafeDownCast(mesh))
        return mesh::deepCopyPolyData(vtkPolyData::SafeDownCast(mesh));
    auto surface = vtkSmartPointer<vtkGeometryFilter>::New();
    surface->SetInputData(mesh);
    surface->Update();
    return mesh::deepCopyPolyData(surface->GetOutput());
}

} // namespace fendral::tools::helmet
