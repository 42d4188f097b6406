/*
 * Records the identity and modification times of a mesh's points and polygons, so that two stamps
 * can be compared without comparing coordinates.
 */
#include "geometry/splint/GeometryStamp.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace fendral::geometry::splint {

GeometryStamp geometryStamp(vtkPolyData* polyData)
{
    GeometryStamp stamp;
    if (!polyData) {
        // Null input gives the default stamp, whose count of -1 differs from an empty mesh's 0.
        return stamp;
    }
    stamp.polyData = polyData;
    stamp.pointCount = polyData->GetNumberOfPoints();
    if (vtkPoints* points = polyData->GetPoints()) {
        stamp.points = points;
        stamp.pointsTime = points->GetMTime();
    }
    if (vtkCellArray* polys = polyData->GetPolys()) {
        stamp.polys = polys;
        stamp.polysTime = polys->GetMTime();
    }
    return stamp;
}

} // namespace fendral::geometry::splint
