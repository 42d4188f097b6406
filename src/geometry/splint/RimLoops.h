#pragma once

// The rims of an open splint shell (its closed border loops) and the small operations the
// flare and bridge tools run on them: point normals, a frame per rim vertex, arcs between two
// rim vertices. Free functions without state; none changes its inputs, so they may run on any
// thread while their inputs stay unchanged.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace fendral::geometry::splint {

using RimVector = std::array<double, 3>;

// One closed rim loop in walking order: vertex i neighbours (i - 1) mod n and (i + 1) mod n.
// Always more than 2 vertices.
struct RimLoop {
    std::vector<vtkIdType> meshPointIds;
    std::vector<RimVector> points;
    RimVector centroid{0.0, 0.0, 0.0};
};

// Per rim vertex: unit tangent along the loop, unit surface normal, and the unit direction in
// the tangent plane that points away from the shell across the rim.
struct RimFrames {
    std::vector<RimVector> tangents;
    std::vector<RimVector> normals;
    std::vector<RimVector> outwards;
};

// The closed border loops of the shell with more than 2 points, ordered by their smallest
// point id; empty for a null shell, a shell without points or a closed one. Cost: linear in
// the number of polygon edges.
std::vector<RimLoop> extractRimLoops(vtkPolyData* shell);

// A new polydata with the shell's points in their order and consistent point normals (no
// splitting, no automatic orientation); empty for an empty or null input.
vtkSmartPointer<vtkPolyData> computeRimPointNormals(vtkPolyData* shell);

// The frames of a loop over the polydata of computeRimPointNormals, whose point-to-cell links
// the caller has built. Zero vectors for a loop of 2 or fewer vertices.
RimFrames computeRimFrames(const RimLoop& loop, vtkPolyData* normalsMesh, vtkDataArray* normals);

// v divided by its length; v unchanged when that length is 1e-12 or less, so a degenerate
// direction stays as it is instead of turning into NaNs.
RimVector unitRimVector(RimVector v);

// passes times: each entry becomes 0.5 itself + 0.25 each neighbour (closed list); lists
// shorter than 3 stay. No renormalisation.
void smoothClosedVectors(std::vector<RimVector>& vectors, int passes);

// The loop vertices from start to end, walking forward or backward, both included; empty for
// a loop of 2 or fewer vertices or an index outside the loop.
std::vector<vtkIdType> rimArcIndices(const RimLoop& loop, vtkIdType start, vtkIdType end, bool forward);

// Whether the forward way from start to end is not longer than the backward one (true on a
// tie, for start = end, an index outside the loop or a loop of fewer than 3 vertices).
bool isForwardArcShorter(const RimLoop& loop, vtkIdType start, vtkIdType end);

// One open polyline along the arc; null when the arc has fewer than 2 vertices.
vtkSmartPointer<vtkPolyData> rimArcPolyline(const RimLoop& loop, vtkIdType start, vtkIdType end, bool forward);

// One closed polyline around the loop; null for fewer than 2 points.
vtkSmartPointer<vtkPolyData> rimLoopPolyline(const RimLoop& loop);

// The factor marker sizes and flare depths are multiplied by. The working mesh is in
// millimetres once imported, so this is 1 whatever the shell's size (guessing a unit from
// the bounding box made a 50 mm splint flare by hundredths of a millimetre).
inline double meshLengthScale(vtkPolyData*)
{
    return 1.0;
}

} // namespace fendral::geometry::splint
