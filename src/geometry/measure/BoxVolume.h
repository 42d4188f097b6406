#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

namespace fendral::geometry::measure {

// Box: xmin, xmax, ymin, ymax, zmin, zmax in mesh coordinates (mm).
using VolumeBox = std::array<double, 6>;

struct BoxVolumeResult {
    double volume = 0.0; // mm³
    double surfaceArea = 0.0; // mm², the cut faces included
    bool valid = false;
    vtkSmartPointer<vtkPolyData> clippedMesh; // the closed part inside the box
};

// The part of a closed surface inside the box, capped where the box cuts it, with its
// volume and area. Invalid for a null or empty mesh and for a box with a zero or inverted
// side; a box that misses the mesh is a valid zero with an empty mesh.
BoxVolumeResult measureBoxVolume(vtkPolyData* mesh, const VolumeBox& box);

// The box of fractions (0..1 of each axis, xmin, xmax, ...) of the bounds.
VolumeBox boxFromFractions(const std::array<double, 6>& bounds, const std::array<double, 6>& fractions);

// Volume enclosed by a closed, consistently oriented triangle surface (sum of signed
// tetrahedra to the origin; negative when the triangles face inwards). Polygons with more
// than three corners are fanned.
double enclosedVolume(vtkPolyData* mesh);

} // namespace fendral::geometry::measure
