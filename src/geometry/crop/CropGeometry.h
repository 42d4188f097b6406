#pragma once

#include "geometry/crop/CutBandService.h"

#include <cstdint>

// Stateless geometry of the crop: the circle loop cut by a plane, dragging a loop point,
// the loop as polydata, keeping the pieces below a plane and the fingerprint of mesh and line.
// Pure functions over their inputs; thread-safe.

class vtkDataSet;

namespace fendral::geometry::crop {

using Loop = std::vector<core::Vec3>; // a closed loop does not repeat its first point

// Two unit axes of the plane with unit normal n; false when they cannot be formed.
bool planeBasis(const core::Vec3& normal, core::Vec3& u, core::Vec3& v);

// Area the loop encloses, projected into the plane of `normal`.
double enclosedAreaInPlane(const Loop& loop, const core::Vec3& normal);

// The mesh's section by the plane as one loop: the closed contour piece enclosing the largest
// area, or the open pieces joined along a fitted circle; empty when the plane misses.
Loop contourLoopByPlane(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& normal);

// Open contour pieces ordered by angle around their fitted circle, gaps bridged on the arc;
// pieces far off the circle are left out. Empty when no circle fits.
Loop joinContourPiecesOnCircle(std::vector<Loop> pieces, const core::Vec3& origin, const core::Vec3& normal);

// The loop with point `index` moved to `target` and its neighbours following with a Gaussian
// fall-off along the loop (sigma = perimeter x falloffFraction).
Loop dragLoopPoint(const Loop& loop, int index, const core::Vec3& target, double falloffFraction);

// One closed polyline cell through the points (empty for 2 points or fewer).
vtkSmartPointer<vtkPolyData> closedPolylineFromPoints(const Loop& loop);

// The pieces whose point mean lies below the plane (against the normal), appended; the piece
// with the most points when none does; null without pieces.
vtkSmartPointer<vtkPolyData> keepPiecesBelowPlane(const std::vector<vtkSmartPointer<vtkPolyData>>& pieces,
                                                  const core::Vec3& origin, const core::Vec3& normal);

// Fingerprint of a mesh and a crop line, to tell whether the line was applied to that mesh.
struct CropLineSignature {
    std::int64_t meshPointCount = -1;
    std::int64_t meshCellCount = -1;
    double meshBounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::int64_t linePointCount = 0;
    double lineSum[3] = {0.0, 0.0, 0.0};
    std::uint64_t extraCount = 0;

    bool equals(const CropLineSignature& other) const;
};

CropLineSignature computeCropLineSignature(vtkDataSet* mesh, vtkPolyData* line, std::uint64_t extra);

} // namespace fendral::geometry::crop
