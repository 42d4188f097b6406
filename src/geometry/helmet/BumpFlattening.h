#pragma once

// Flattening of bumps the clinician marked on a head scan before the growth shell describes
// it: per region, a quadric height field fitted to a ring of skin around the region gives the
// surface the bump stands out of. Two copies of the scan come back, one with every bump pushed
// onto that surface and one with each bump reduced to a smoothed version of itself, plus the
// per-point relief the growth shell adds back. The scan is never changed. Cost per region:
// one pass over every scan point with a point locator over the region, and up to 2000
// smoothing rounds over the region and its ring. Stateless; any thread.

#include "mesh/geom/PointAdjacency.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkDataSet;
class vtkPoints;
class vtkPolyData;

namespace fendral::tools::helmet {

// Local frame of a region and its height field h(s, t) = c0 + c1 s + c2 t + c3 s^2 + c4 s t
// + c5 t^2 over the tangent coordinates s = d.axisU, t = d.axisV, d = p - origin. A point's
// height above the fitted surface is d.normal - h(s, t).
struct RegionFrame {
    double origin[3] = {0.0, 0.0, 0.0};
    double axisU[3] = {1.0, 0.0, 0.0};
    double axisV[3] = {0.0, 1.0, 0.0};
    double normal[3] = {0.0, 0.0, 1.0};
    double coefficients[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

// The quintic ramp x^3 (6x^2 - 15x + 10) of x clamped to [0, 1].
double smootherstep(double x);

// Returns the scan with every bump pushed onto its fitted surface, or null when no region
// changed anything (then smoothedBumps is null too). pointRelief gets one entry per scan
// point: the smoothed, fall-off weighted height of the bumps. A missing scan, no regions or no
// points leave pointRelief and smoothedBumps untouched. A region needs at least 3 valid ids, a
// fittable frame, a ring (points within falloffMm of it, falloff at least 1) of at least 12
// points and a height above 1e-6 mm; otherwise it is skipped.
vtkSmartPointer<vtkPolyData> flattenBumpRegions(vtkDataSet* scan, const std::vector<std::vector<vtkIdType>>& regions,
                                                double falloffMm, double smoothingCapMm,
                                                std::vector<double>& pointRelief,
                                                vtkSmartPointer<vtkPolyData>& smoothedBumps);

// origin = centroid of the ids' points; normal = direction of least spread (power iteration),
// turned away from `centre`; axisU = aux x normal, axisV = normal x axisU. False with fewer
// than 3 ids or points that do not spread.
bool fitRegionFrame(vtkPoints* points, const std::vector<vtkIdType>& ids, const double centre[3], RegionFrame& frame);

// Least-squares fit of the height field's coefficients to the ids' points in the frame.
// False with fewer than 12 ids, a singular system or a coefficient that is not finite.
bool fitHeightQuadric(vtkPoints* points, const std::vector<vtkIdType>& ids, RegionFrame& frame);

// `iterations` Jacobi rounds of value += factor (neighbour mean - value) over the listed
// vertices; the others keep their values but feed their listed neighbours.
void smoothScalarsOnVertices(const mesh::PointAdjacency& graph, const std::vector<vtkIdType>& vertices,
                             std::vector<double>& values, int iterations, double factor);

// Gaussian elimination with partial pivoting of the row-major 6 x 6 system (matrix and rhs
// are overwritten); false when a pivot is below 1e-12.
bool solveLinear6(double matrix[36], double rhs[6], double out[6]);

} // namespace fendral::tools::helmet
