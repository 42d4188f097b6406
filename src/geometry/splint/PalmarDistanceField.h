#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkImplicitPolyDataDistance;
class vtkPolyData;

namespace fendral::geometry::splint {

// The palm region of a splint shell and the palmar distance field over it: the bases of the
// palmar cut. Depths and distances are in mesh units. Free functions, any thread, on inputs
// no other thread writes; none changes its input. Failures give null or an empty field.

// The largest connected patch of polygons (by cell count) whose outward normal makes less
// than maxAngleDeg with palmDirection (dot product strictly above cos), as a new polydata;
// null without cells, without such polygons, or when the normals cannot be computed. Line
// and vertex cells never enter it. Costs a normals and a connectivity filter run.
vtkSmartPointer<vtkPolyData> extractPalmRegion(vtkPolyData* mesh, const std::array<double, 3>& palmDirection,
                                               double maxAngleDeg);

// One unsigned distance per mesh point (in point id order) to the nearest point of the
// region's polygons; empty without a mesh or a region with a triangle of some area. Exact closest-point
// queries against the region's tree of triangle boxes, spread over VTK's SMP threads; each
// point's value depends on nothing but the point and the region, so the field is the same for
// any thread count.
std::vector<double> computePalmarDistance(vtkPolyData* mesh, vtkPolyData* palmRegion);

// VTK's implicit distance over the surface with its cell locator built once (by an evaluation
// at the origin). Evaluating it is not thread-safe; building one per thread is, on surfaces
// of their own (a shared polydata hands out cells through objects of its own).
vtkSmartPointer<vtkImplicitPolyDataDistance> makeDistanceFunction(vtkPolyData* surface);

// Half-width b(D) = max(0.35 D, 1e-9) of the band over which the keep value ramps.
double keepBandHalfWidth(double depth);

// Keep value k = clamp01(clamp01((D - d) / 2b + 0.5) + offset): 1 well inside the depth,
// 0 beyond it, 0.5 exactly at d = D without offset. A point is kept when k >= 0.5.
double palmarKeepValue(double depth, double distance, double offset);

} // namespace fendral::geometry::splint
