#pragma once

#include "geometry/sculpt/SculptSmoothingService.h"

// Complete types: the index is copied and assigned wherever it is handed over.
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>
#include <vtkType.h>

#include <memory>

class vtkPolyData;

namespace fendral::tools {

// The search structures the sculpt brushes need on one surface: a point locator (mask
// painting, smoothing), a cell locator (picking under the mouse) and the edge neighbours
// (smoothing). Any member may be empty.
struct SculptSearchIndex {
    vtkSmartPointer<vtkStaticPointLocator> pointLocator;
    vtkSmartPointer<vtkStaticCellLocator> cellLocator;
    std::shared_ptr<SculptSmoothingService::Topology> topology;
    double pointMs = 0.0;
    double cellMs = 0.0;
    double topologyMs = 0.0;
};

// Copies the points and triangles of a surface (no point data) so that the index can be built
// on a worker while the GUI thread goes on editing the original. O(points + cells).
vtkSmartPointer<vtkPolyData> sculptIndexSnapshot(vtkPolyData* surface);

// Builds the index over `surface` (normally a snapshot) for its first n points. Reads the
// surface only; may run on any thread as long as nobody changes it meanwhile. Costs
// O(n log n + cells log cells).
SculptSearchIndex buildSculptSearchIndex(vtkPolyData* surface, vtkIdType n);

} // namespace fendral::tools
