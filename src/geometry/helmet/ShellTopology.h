#pragma once

// The solid-shell bookkeeping of a shell measurement: cleaning the shell into triangles,
// counting its parts and open-edge groups, orienting every part outward and its enclosed
// volume. Stateless; inputs are never changed.

#include "geometry/helmet/HelmetCheckRecords.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkDataObject;
class vtkPolyData;

namespace fendral::tools::helmet::validation {

// A shell whose every connected part encloses a positive volume with its triangles.
struct OrientedShellMesh {
    vtkSmartPointer<vtkPolyData> mesh; // triangles only, consistently oriented
    std::vector<std::array<double, 3>> triangleNormals; // unit, per triangle in cell order
    std::vector<std::array<double, 3>> pointNormals; // unit, zero for points of no triangle
    std::int32_t componentCount = 0;
};

// Triangles only, coincident points merged, degenerate cells dropped: a new polydata. Null
// when the shell is not polydata.
vtkSmartPointer<vtkPolyData> cleanShellSurface(vtkDataObject* shell);

// Fills triangleCount, openEdgeLoops, componentCount, mainPartCount (parts of at least a
// tenth of the total area), lockPartCount and the outer sizes (bounding-box extents).
void analyzeShellTopology(vtkPolyData* cleaned, ShellCheckFigures& checks);

// False (and `oriented` untouched) when the shell has no triangles.
bool orientShellComponents(vtkPolyData* cleaned, OrientedShellMesh& oriented);

// |enclosed volume| in cm3.
double orientedMeshVolumeCc(const OrientedShellMesh& oriented);

} // namespace fendral::tools::helmet::validation
