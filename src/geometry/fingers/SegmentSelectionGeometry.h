#pragma once

#include "core/geometry/Vec3.h"

#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;
class vtkRenderer;

namespace fendral::geometry::fingers {

// Geometry of the finger segment selection: screen lassos to mesh points, joint picks and
// joint splits, and the attachment of a segment to the rest of the body part.
// Display points are VTK display pixels (origin lower left); world points are millimetres.
// A point id is used only when 0 <= id < number of points; others are skipped. A polygon is
// closed implicitly. None of these keeps state; the mesh functions only build the
// polydata's cell links on demand. GUI thread (they use the renderer or cell links).

using DisplayPoint = std::array<double, 2>;
using DisplayPolygon = std::vector<DisplayPoint>;

// Even-odd crossing rule; an empty polygon contains nothing.
bool pointInPolygon2D(const DisplayPolygon& polygon, double x, double y);

// Every point whose display projection lies inside the polygon, ascending; no depth or
// connectivity test (the back of a finger is taken with its front). Empty without
// polydata, renderer, points or with fewer than 3 vertices. Linear in points x vertices.
std::vector<vtkIdType> selectPointsInLasso(vtkPolyData* polyData, vtkRenderer* renderer, const DisplayPolygon& polygon);

// count vertices equally spaced along the closed outline from the first vertex; a polygon
// of at most count vertices comes back unchanged, one of zero length as its first vertex.
DisplayPolygon resampleClosedPolygon2D(const DisplayPolygon& polygon, int count);

// The surface point under (x, y) (cell picker, tolerance 0.005); false when nothing is hit.
bool pickSurfacePoint(vtkRenderer* renderer, double x, double y, core::Vec3& world);

// The valid id of the list nearest to the world point (earlier id on ties), -1 when none.
vtkIdType nearestSegmentPoint(vtkPolyData* polyData, const core::Vec3& world, const std::vector<vtkIdType>& ids);

// Mean of the segment points that share a cell with a point outside it; the mean of all
// its valid points when there are none; (0, 0, 0) without valid points.
core::Vec3 segmentAttachmentCentre(vtkPolyData* polyData, const std::vector<vtkIdType>& ids);

// From the centre towards the mean of the points at least 85 % of the farthest distance away.
bool segmentTipDirection(vtkPolyData* polyData, const std::vector<vtkIdType>& ids, const core::Vec3& centre,
                         core::Vec3& direction);

// Direction in which the mesh is thinnest (smallest covariance eigenvector over at most
// about 40000 sampled points); false with 15 points or fewer.
bool meshMinorAxis(vtkPolyData* polyData, core::Vec3& direction);

// Unit direction from the segment's attachment towards its far end; (1, 0, 0) when none.
core::Vec3 segmentAxis(vtkPolyData* polyData, const std::vector<vtkIdType>& ids);

// One group per joint: the ids strictly beyond that joint along the segment's axis (base
// to tip), in list order; the groups are nested, the first the largest. Empty without
// polydata, points, ids or joints.
std::vector<std::vector<vtkIdType>> splitPointsAtJoints(vtkPolyData* polyData, const std::vector<vtkIdType>& ids,
                                                        const std::vector<core::Vec3>& joints);

} // namespace fendral::geometry::fingers
