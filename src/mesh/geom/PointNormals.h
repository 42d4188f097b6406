#pragma once

#include <vtkSmartPointer.h>

#include <functional>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::mesh {

// The point normals of the surface's polygons, each cell turned consistently with its
// neighbours (not turned outward as a whole) and no point split, so the normals match the
// surface's points one to one. Null for a null surface or when the normals do not cover every
// point with three components. Reads the surface only; linear in its size; any thread on a
// surface nobody writes meanwhile. A surface already wound consistently (windingIsConsistent)
// skips the filter's turning pass, which takes seconds on millions of triangles and changes
// nothing there. A triangle that repeats another's corners counts once (where an edge has
// more than two polygons): thousands of copies of one face kept the turning pass going for
// minutes. progress (may be empty) hears the share done, 0..1, on the calling thread.
vtkSmartPointer<vtkFloatArray> consistentPointNormals(vtkPolyData* surface,
                                                      const std::function<void(double)>& progress = {});

// True when the surface is polygons only and every edge two of them share is run once each
// way, no edge being shared by more than two. Sorts the polygons' edges: n log n.
bool windingIsConsistent(vtkPolyData* surface, const std::function<void(double)>& progress = {});

} // namespace fendral::mesh
