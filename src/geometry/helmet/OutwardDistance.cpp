/*
 * Both functions measure against a copy of the surface with outward normals, so the sign does not
 * follow the scan's own winding; one returns an evaluator for later use, the other measures a
 * whole query set at once.
 */
#include "geometry/helmet/OutwardDistance.h"

#include "geometry/head/DistanceInputSetup.h"
#include "geometry/helmet/FoamFit.h"
#include "geometry/helmet/SurfaceNormals.h"

#include <vtkDataSet.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>

namespace fendral::tools::helmet {

vtkSmartPointer<vtkImplicitPolyDataDistance> outwardSignedDistanceTo(vtkPolyData* surface)
{
    vtkSmartPointer<vtkPolyData> outward = copyWithOutwardNormals(surface);
    // Without a copy there is no evaluator, so callers must test the pointer.
    if (!outward) {
        return nullptr;
    }
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    geometry::head::setDistanceInputSingleThreaded(distance, outward);
    return distance;
}

std::vector<double> outwardSignedDistances(vtkDataSet* query, vtkPolyData* surface)
{
    vtkSmartPointer<vtkPolyData> outward = copyWithOutwardNormals(surface);
    return validation::signedPointSurfaceDistances(query, outward);
}

} // namespace fendral::tools::helmet
