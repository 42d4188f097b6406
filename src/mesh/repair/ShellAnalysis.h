#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// One connected region of a mesh.
struct ShellInfo {
    // Region number of the connectivity filter (discovery order); usable with extractRegion.
    std::int32_t regionId = 0;
    std::int64_t cellCount = 0;
    std::int64_t pointCount = 0;
    double surfaceArea = 0.0;
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // Mean of the region's points.
    double centroid[3] = {0.0, 0.0, 0.0};
    // Share of the whole mesh's cells.
    double cellFraction = 0.0;
    // The centroid lies inside the largest shell (never set on the largest).
    bool enclosed = false;
};

struct ShellReport {
    // Regions found, empty ones included.
    std::int32_t shellCount = 0;
    // Non-empty shells, largest first.
    std::vector<ShellInfo> shells;
    // A shell other than the largest holds at least 1 % of the cells.
    bool hasSignificantExtraShells = false;
    bool hasEnclosedShells = false;
    double largestShellPercent = 100.0;
    double otherShellsPercent = 0.0;
};

// The connected shells of a mesh, their sizes and which of them lie inside the largest.
// The input is not changed. Cost: a few passes of VTK filters over the mesh, plus one
// inside test per extra shell against the largest one.
ShellReport analyzeShells(vtkPolyData* polyData);

// The connected region with that number, cleaned, as a new polydata; null for a null input.
vtkSmartPointer<vtkPolyData> extractRegion(vtkPolyData* polyData, std::int32_t regionId);

// A new polydata with deep copies of the input's points, cells and attribute data, its
// cells built (and with links when asked), so that filters never touch the caller's mesh.
vtkSmartPointer<vtkPolyData> makeWorkingCopy(vtkPolyData* polyData, bool withLinks);

} // namespace fendral::mesh
