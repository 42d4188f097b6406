#pragma once

#include <vtkType.h>

class vtkPolyData;

namespace fendral::geometry::splint {

// What a worker's result must still match when it comes back: the polydata object, its
// point and polygon containers and their modification times. Colouring the mesh (a new or
// changed point array) leaves it alone; moving points, new cells or a replaced surface move
// it. GUI thread only (reads the live mesh).
struct GeometryStamp {
    const void* polyData = nullptr;
    const void* points = nullptr;
    const void* polys = nullptr;
    vtkMTimeType pointsTime = 0;
    vtkMTimeType polysTime = 0;
    vtkIdType pointCount = -1;

    bool operator==(const GeometryStamp& other) const
    {
        return polyData == other.polyData && points == other.points && polys == other.polys &&
               pointsTime == other.pointsTime && polysTime == other.polysTime && pointCount == other.pointCount;
    }
    bool operator!=(const GeometryStamp& other) const { return !(*this == other); }
};

GeometryStamp geometryStamp(vtkPolyData* polyData);

} // namespace fendral::geometry::splint
