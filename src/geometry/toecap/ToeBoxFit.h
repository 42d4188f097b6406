#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/toecap/ToeBoxSurface.h"
#include "geometry/toecap/ToeCapParams.h"
#include "geometry/toecap/ToePlaneClip.h"

#include <vtkSmartPointer.h>

#include <array>
#include <optional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::toecap {

// The toe box for the toes of a foot scan beyond a cut plane: measures the toe region in a
// frame at the cut plane, fits a roof that clears the toes by the clearance (starting at the
// first-MTP allowance above the dorsum at the mouth), fits a top-view outline of the chosen toe
// shape, applies the user's fixed dimensions and the safety minimums (10 mm width, 6 mm mouth
// and tip height), and contours the solid (contourToeBox). lateral: unit direction from the
// first to the fifth metatarsal head; normal: the cut plane's distal normal; centroidOffset
// (may be null): mean of the mesh points minus origin, telling up from down. Dimensions of 0 or
// less are automatic. Returns the closed box in world coordinates, or null (metrics, when
// given, are all zero then): no mesh or at most 3 points, lateral parallel to the normal,
// fewer than 4 toe points, an outline that cannot be inset, or an empty contour.
// The mesh is not modified. Cost: linear in the toe points, the slope search on at most about
// 40000 of them, plus the contour. Any thread.
vtkSmartPointer<vtkPolyData> buildToeBox(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& lateral,
                                         const core::Vec3& normal, const ToeCapShapeParams& shape,
                                         const core::Vec3* centroidOffset, ToeCapBoxMetricsEvent* metrics);

struct ToePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The fitted solid before contouring: the shape in the frame (origin, axisX lateral, axisY the
// cut normal, axisZ up), the box it is sampled in, the toe points in that frame, the metrics.
struct ToeBoxFit {
    ToeBoxShape shape;
    std::array<double, 3> lo{};
    std::array<double, 3> hi{};
    double voxel = 1.0;
    core::Vec3 axisX{};
    core::Vec3 axisY{};
    core::Vec3 axisZ{};
    double clearanceMm = 0.0;
    double allowanceMm = 0.0;
    std::vector<ToePoint> toes;
    ToeCapBoxMetricsEvent metrics;
};
// buildToeBox without the contour; none on the same failures.
std::optional<ToeBoxFit> fitToeBox(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& lateral,
                                   const core::Vec3& normal, const ToeCapShapeParams& shape,
                                   const core::Vec3* centroidOffset);

// The first half of fitToeBox, which depends on the mesh and the cut plane but not on the shape:
// the frame (axisX lateral, axisY the cut normal, axisZ up; side -1 when the first metatarsal
// lies at low x) and the toe points in it. The connected toe region beyond the plane is
// extracted (clip and connectivity over the polygons reaching the plane); when it has fewer than
// 4 points every mesh point beyond the plane is taken. None on the failures of fitToeBox that do
// not depend on the shape. The clip is clipTrianglesBeyondPlane's and, when the part beyond the
// plane is one piece, the region is that part; VTK's filters otherwise, or always with
// ToeCutPath::VtkOnly; the sample is the same either way. use (may be null): what the own pass
// did. Cost: linear in the mesh points plus one pass over the toes (VTK filters over the toes
// when they fall back).
struct ToeRegionSample {
    core::Vec3 axisX{};
    core::Vec3 axisY{};
    core::Vec3 axisZ{};
    int side = -1;
    std::vector<ToePoint> toes;
};
std::optional<ToeRegionSample> sampleToeRegion(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& lateral,
                                               const core::Vec3& normal, const core::Vec3* centroidOffset,
                                               ToeCutPath path = ToeCutPath::OwnWhereExact, ToeCutUse* use = nullptr);
// The second half: the solid for that sample and shape (fitToeBox gives the same). Linear in
// the toe points; no VTK filters.
std::optional<ToeBoxFit> fitToeBoxToToes(const ToeRegionSample& sample, const ToeCapShapeParams& shape);
// The fit contoured and cleaned into the closed box buildToeBox returns; null on an empty
// contour. origin: the cut plane's origin the sample was taken at.
vtkSmartPointer<vtkPolyData> contourFittedToeBox(const ToeBoxFit& fit, const core::Vec3& origin);

// Samples at x0 + i (spacing 1) of the upper hull of the highest point per bin, over points
// with y <= yMax; flat (zero) for a region narrower than 20 or too few bins.
SampledProfile buildDorsalProfile(const std::vector<ToePoint>& points, double x0, double x1, double yMax);
// Never falls faster than one spacing per sample away from its peak, smoothed, peaks kept.
void smoothProfile(SampledProfile& profile);
// The automatic edge radius from min(width with clearance, tip height, length + clearance).
double automaticEdgeRadius(double smallestDimension);

} // namespace fendral::geometry::toecap
