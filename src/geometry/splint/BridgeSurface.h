#pragma once

// The bridge over a notch in a splint rim: a triangulated strip that starts on the vertices of
// one rim arc, ends on those of another, and in between follows, column by column, a cubic
// that leaves each rim along the shell's outward direction (lean 0: straight columns). The
// strip's first and last rows are the arcs' mesh points bit for bit, so a zero-tolerance
// merge welds it to the shell. Pure functions; the mesh is only read. Cost: at most 512
// columns x 119 interior rows.

#include "geometry/splint/RimLoops.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::splint {

struct BridgeArc {
    int loopIndex = -1;
    vtkIdType startVertex = -1;
    vtkIdType endVertex = -1;
    bool forward = true;
};

struct BridgeInput {
    const RimLoop* loopA = nullptr;
    const RimLoop* loopB = nullptr;
    BridgeArc arcA;
    BridgeArc arcB;
    vtkPolyData* mesh = nullptr;
    int resolutionN = 0; // 0 or less: automatic
    double leanStrength = 0.55;
};

// The number of columns for a requested resolution (0 or less: from the arcs' vertex counts,
// 50 to 100), always 8 to 512.
int bridgeColumnCount(int resolutionN, std::size_t verticesA, std::size_t verticesB);

// Intervals across the gap: lround(meanGap / columnSpacing), 2 to 120.
int bridgeRowIntervals(double arcLengthA, int columns, double meanGap);

// The strip with point normals, or null with errorKey set to the reason's translation key.
vtkSmartPointer<vtkPolyData> buildBridgeSurface(const BridgeInput& input, std::string& errorKey);

} // namespace fendral::geometry::splint
