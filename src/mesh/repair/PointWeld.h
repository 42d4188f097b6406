#pragma once

#include <vtkType.h>

#include <cstddef>
#include <vector>

namespace fendral::mesh {

// The welded id of every point of coordinates (x, y, z per point): the smallest id among the
// points at exactly its position (+0 and -0 alike), as vtkCleanPolyData merges them without
// a tolerance. A point with a non-finite coordinate keeps its own id. Cost: two passes over the
// points on VTK's SMP pool, one filing each under its position in a table of two to four slots
// a point, one reading its weld back (one pass where the pool has one thread); linear in the
// points. Thread-safe.
std::vector<vtkIdType> weldPointsByPosition(const std::vector<double>& coordinates);
// The same over pointCount points at coordinates.
std::vector<vtkIdType> weldPointsByPosition(const double* coordinates, std::size_t pointCount);

} // namespace fendral::mesh
