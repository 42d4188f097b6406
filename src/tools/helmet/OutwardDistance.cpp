/*
 * Builds the signed-distance function on an outward-oriented copy, because the sign follows the
 * surface normals and an inward winding would swap inside and outside. The caller's surface keeps
 * its own winding.
 */
#include "tools/helmet/OutwardDistance.h"

#include "tools/head/DistanceInputSetup.h"
#include "tools/helmet/SurfaceNormals.h"

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPolyData.h>

namespace fendral::tools::helmet {

vtkSmartPointer<vtkImplicitPolyDataDistance> outwardSignedDistanceTo(vtkPolyData* surface)
{
    vtkSmartPointer<vtkPolyData> outward = copyWithOutwardNormals(surface);
    if (!outward) {
        return nullptr;
    }
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    headanalysis::setDistanceInputSingleThreaded(distance, outward);
    return distance;
}

} // namespace fendral::tools::helmet
