#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

// One connected region of a mesh.
struct ShellInfo {
    // Shell number (see labelShells); usable with extractRegion.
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
    // The analysis stopped on its cancel flag: nothing above was filled in.
    bool cancelled = false;
};

// The shell of every cell. Cells that share a point id are in one shell (as with
// vtkPolyDataConnectivityFilter); shells are numbered in the order of their lowest cell id,
// cells in polydata order (vertices, lines, polygons, strips). A cell without points is a
// shell of its own.
struct ShellLabels {
    std::vector<std::int32_t> shellOfCell;
    std::int32_t shellCount = 0;
    bool cancelled = false;
};

// One union-find pass over the cells' points: linear in the mesh size (up to the inverse
// Ackermann factor). Reads the cell arrays only; a null mesh has no shells. Stops, with
// cancelled set and no labels, soon after cancel (may be null) becomes true.
ShellLabels labelShells(vtkPolyData* polyData, const std::atomic<bool>* cancel = nullptr);

// The connected shells of a mesh, their sizes and which of them lie inside the largest.
// Each shell counts its distinct point positions (points at one position are one, as a
// cleaned shell has them) and the area of its polygons and strips. The input is not changed.
// Cost: linear in the mesh size plus one sort of its points by position, then one inside
// test of the other shells' centroids against the largest shell. progress (may be empty)
// gets rising percentages on the calling thread; when cancel (may be null) becomes true the
// analysis returns soon after with only cancelled set.
ShellReport analyzeShells(vtkPolyData* polyData, const std::function<void(int)>& progress = {},
                          const std::atomic<bool>* cancel = nullptr);

// The shell with that number, cleaned, as a new polydata with the input's point and cell
// data; null for a null input, empty for a number no shell has. One labelling pass.
vtkSmartPointer<vtkPolyData> extractRegion(vtkPolyData* polyData, std::int32_t regionId);

// The shells with those numbers, each as extractRegion gives it, in the order asked; one
// labelling pass for all of them, so the cost stays linear in the mesh size.
std::vector<vtkSmartPointer<vtkPolyData>> extractRegions(vtkPolyData* polyData,
                                                         const std::vector<std::int32_t>& regionIds);

// The cells of those shells together in one new polydata (the shells in the order asked),
// cleaned once; null for a null input.
vtkSmartPointer<vtkPolyData> extractRegionsTogether(vtkPolyData* polyData, const std::vector<std::int32_t>& regionIds);

} // namespace fendral::mesh
