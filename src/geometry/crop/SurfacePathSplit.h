#pragma once

#include "geometry/crop/TracedLoop.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

// Cuts a surface along a traced line (TracedLoop.h): the line's crossings become mesh points,
// the triangles it passes are split along it, and the regions are the connected parts of the
// result. A point's region therefore depends only on whether it can be reached without
// crossing the line, never on distances or facings. Pure functions; cost linear in the mesh
// plus the crossings. Thread-safe on inputs no other thread writes.

namespace fendral::geometry::crop {

struct PathSplit {
    // The cut surface: every cell of the input that the line does not touch (same points,
    // same order) and the pieces of those it does; the regions share no point. Point arrays
    // are interpolated for the new points, cell arrays copied from the cell split.
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> cellRegion; // region of every polygon of `mesh`, numbered by lowest cell
    vtkIdType regionCount = 0;
    std::vector<vtkIdType> linePoints; // the points of `mesh` on the line (every copy)
};

// `mesh` must be the polydata `adjacency` was built on; the line's cells must be triangles.
// With an empty path the result is the mesh with its connected parts as regions.
PathSplit splitAlongPath(vtkPolyData* mesh, const PolygonAdjacency& adjacency, const TracedLoop& path);

// The region of every cell of the uncut mesh when the cells the line passes through are taken
// out (-1 for those): the connected parts of the rest across shared edges, numbered by their
// lowest cell. `regionCount` receives the number of regions.
std::vector<vtkIdType> regionsBesidePath(const PolygonAdjacency& adjacency, const TracedLoop& path,
                                         vtkIdType& regionCount);

// Pieces of a split, one compact polydata per region in region order.
std::vector<vtkSmartPointer<vtkPolyData>> piecesOfSplit(const PathSplit& split);

} // namespace fendral::geometry::crop
