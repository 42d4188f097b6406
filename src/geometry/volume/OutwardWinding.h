#pragma once

// The closing orientation pass of a wall's appended pieces (skins, rims, walls): each
// edge-connected piece wound one way, seeded where VTK's normals filter seeds it, and the point
// normals, the very output of vtkPolyDataNormals with consistency, auto-orientation and point
// normals on, splitting and non-manifold traversal off. Pure VTK; the input is only read.

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>

class vtkPolyData;

namespace fendral::geometry::volume {

// The surface with its polygons turned as VTK's filter turns them and its point normals. A
// surface of triangles is turned by passes of our own on the pool, from the filter's seeds and
// without its cell links: the triangles wound alike across their edges are grouped side by side
// and each group turned or kept whole, so on a wall of millions of triangles it takes a small
// fraction of the filter's time. A piece that cannot be wound one way (a band with a half
// twist) is turned by the filter's traversal, wave by wave, whose order then decides. Where
// the filter's seed cannot be told without its priority queue's order (two points of a piece
// at the same leftmost x) or the polygons are not all triangles, the filter itself runs. The
// point normals are the filter's to the bit, summed per point side by side on the pool. The
// result is the same on any thread count. Null once cancel (may be null) is set; progress (may
// be empty) hears the share done (0..1) on the calling thread.
vtkSmartPointer<vtkPolyData> orientedOutwardWithNormals(vtkPolyData* surface, const std::atomic<bool>* cancel,
                                                        const std::function<void(double)>& progress = {});

} // namespace fendral::geometry::volume
