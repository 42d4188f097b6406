#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

namespace fendral::geometry::splint {

// Uniform grow of a splint shell about its vertex centroid: not a surface offset, so the
// length grows too. Free functions over VTK polydata, usable from any thread on a polydata
// no other thread writes; they never change their input and return a new polydata (null for
// a null input or one without points). Each costs one copy of the mesh and one pass over its
// points. Lengths are in the model's units, which import makes millimetres.

// Grows the mean distance of the points from their centroid by valueMm (clamped to [0, 20]).
// A zero grow or a mesh whose points all coincide gives an unchanged copy.
vtkSmartPointer<vtkPolyData> growByMillimetres(vtkPolyData* polyData, double valueMm);

// Scales by 1 + percent / 100 about the centroid, percent clamped to [0, 10].
vtkSmartPointer<vtkPolyData> growByPercent(vtkPolyData* polyData, double percent);

// A copy whose points are c + (p - c) x factor; cells and every array stay as copied.
vtkSmartPointer<vtkPolyData> scaleAboutPoint(vtkPolyData* polyData, double factor, const std::array<double, 3>& centre);

// The arithmetic mean of the points (not the bounding-box centre); the origin for no points.
std::array<double, 3> pointCentroid(vtkPolyData* polyData);

} // namespace fendral::geometry::splint
