#pragma once

// A predicted symmetric head built from a scan: horizontal rings above a base height, each
// described as a radial profile around the symmetry line and filtered in the Fourier domain
// (asymmetric terms removed, breadth-to-length ratio steered, local bumps calmed), never
// inside the measured ring, closed into a capped surface. Pure functions; any thread.
// Millimetres; the head in the aligned pose (x across, y towards the face, z up).

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::shellfeatures {

struct SymmetryTargetParams {
    double sym = 1.0; // weight of removing the left-right asymmetric terms, clamped to 0..1
    double ratio = 0.0; // weight of steering the second harmonic to targetCiPct, clamped to 0..1
    double local = 0.0; // weight of calming the third and higher harmonics, clamped to 0..1
    double targetCiPct = 0.0; // target breadth-to-length ratio in percent; 0 or less: no steering
    double thirdHarmonicTolerance = 0.035; // bound of the third cosine term, fraction of the mean radius
    double baseZ = 0.0; // lowest ring height
    int levelCount = 40; // ring heights, at least 6
    int angleCount = 120; // samples per ring, at least 24
    int harmonicCount = 6; // harmonics per ring, clamped to 2..12
};

using ContourPoints2D = std::vector<std::array<double, 2>>;

// The head turned so that the plane normal lies along +x (unless it already does within
// 0.2 degrees), the rings built for the plane x = origin.x, and the result turned back.
// Null on failure.
vtkSmartPointer<vtkPolyData> buildPredictedTarget(vtkPolyData* start, const SymmetryTargetParams& params,
                                                  const core::Vec3& planeOrigin, const core::Vec3& planeNormal);

// The ring construction for a head whose symmetry plane is x = centreX. Null when the mesh
// has fewer than 100 points, spans less than 5 mm above baseZ, or gives fewer than 3 rings.
vtkSmartPointer<vtkPolyData> buildSymmetricTargetShape(vtkPolyData* mesh, double centreX,
                                                       const SymmetryTargetParams& params);

// Radii of the closed contour at n equal angles around (cx, cy), angle measured from +y
// towards +x, linearly interpolated between the contour's samples sorted by angle. False
// when fewer than 8 points lie farther than 1e-9 from the centre.
bool resampleRadialProfile(const ContourPoints2D& points, double cx, double cy, int n, std::vector<double>& radii);

// One (x, y) list per height: the longest polyline of the horizontal cut at that height, with
// the other pieces of that height whose ends lie within 10 mm of it (a ring cut through small
// holes of a scan), from one cutter pass for all heights; empty lists where the cut is empty.
std::vector<ContourPoints2D> sliceContoursAtLevels(vtkPolyData* surface, const std::vector<double>& heights);

} // namespace fendral::geometry::shellfeatures
