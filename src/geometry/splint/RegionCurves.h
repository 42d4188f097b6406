#pragma once

// Closed curves that bound where a region pattern of openings may go: one along each rim of a
// splint surface, or four rings around a surface without rim. Each curve is a closed
// Kochanek spline through control points about controlSpacing apart along its rim, sampled
// into a polyline and pulled onto the surface. Pure VTK; the functions touch only their
// arguments and the curves they return, so any thread may call them on data no other thread
// uses. Cost: one edge extraction and one connectivity pass per rim, then a cell-locator
// build and ten smoothing sweeps over max(50, 10 x control points) samples per curve.

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkParametricSpline;
class vtkPolyData;

namespace fendral::geometry::splint {

struct RegionControlPoint {
    core::Vec3 position{0.0, 0.0, 0.0};
    int markerId = -1; // the marker that shows this point, numbered by the overlay
    bool selected = false;
};

struct RegionCurve {
    int id = 0; // position in the list it was built in
    std::vector<RegionControlPoint> controlPoints;
    vtkSmartPointer<vtkParametricSpline> spline;
    vtkSmartPointer<vtkPolyData> samples; // the polyline on the surface
};

// One curve per rim (boundary loop) of the surface in the order VTK's connectivity numbers
// them, control points J x L / k along the loop (k = max(3, round(L / spacing)), the first on
// the loop's first point); a surface without rim gets boundingBoxRegionCurves(bounds, 4).
// Null surface: none. A spacing below 0.001 counts as 10.
std::vector<RegionCurve> buildRegionCurves(vtkPolyData* surface, double controlSpacing);

// Moves control point `index` and rebuilds that curve's spline and samples, pulled onto the
// surface when one is given. An index out of range changes nothing.
void moveRegionCurvePoint(RegionCurve& curve, int index, const core::Vec3& position, vtkPolyData* surface);

// The closed (or open) Kochanek spline through the control points, parameterised by length.
vtkSmartPointer<vtkParametricSpline> buildRegionSpline(const std::vector<RegionControlPoint>& points, bool closed);

// The spline sampled at `resolution` steps as a polyline.
vtkSmartPointer<vtkPolyData> sampleRegionSpline(vtkParametricSpline* spline, int resolution);

// Pins the sample nearest each control point onto the surface, pulls the others 85 % of the
// way onto it, then ten rounds of neighbour smoothing (3:1) each followed by a half pull back.
// Nothing when the samples or surface are missing, the surface has no cells, or there are 2
// samples or fewer.
void relaxCurveOntoSurface(vtkPolyData* samples, vtkPolyData* surface, const std::vector<RegionControlPoint>& points,
                           bool closed);

// `ringCount` rings (none for 1 or fewer) at heights (i + 1) / (ringCount + 1) of the box,
// 8 control points each on the ellipse 10 % outside the box, sampled at 80; not on a surface.
std::vector<RegionCurve> boundingBoxRegionCurves(const std::array<double, 6>& bounds, int ringCount);

} // namespace fendral::geometry::splint
