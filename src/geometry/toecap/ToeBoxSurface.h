#pragma once

#include <vtkSmartPointer.h>

#include <vector>

class vtkImageData;
class vtkPolyData;

namespace fendral::geometry::toecap {

// The toe box as an implicit solid in a local frame at the cut plane: x lateral, y distal
// (y = 0 is the cut plane, the toes lie at y > 0), z up; millimetres. The solid is bounded by
// a rounded convex top-view outline, a flat floor and a smooth roof height field, with its
// edges rounded. Pure; the shape is read-only while it is sampled, so any thread may read it.

// A table sampled uniformly over x; linear in between, constant beyond its ends.
struct SampledProfile {
    double x0 = 0.0;
    double dx = 1.0;
    std::vector<double> values;

    double valueAt(double x) const;
    // The slope of the segment x lies in; 0 outside the table or with fewer than two samples.
    double slopeAt(double x) const;
};

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

// Signed distance to a convex counter-clockwise polygon: negative inside (the largest edge-line
// distance), the distance to the nearest edge outside. An empty polygon is everywhere inside
// (the lowest double).
double polygonSignedDistance(const std::vector<Point2>& polygon, double x, double y);

// The polygon with every edge moved inwards by r; empty when an edge is shorter than 1e-9,
// two neighbouring edges are nearly parallel or an edge turns round (the inset vanished).
std::vector<Point2> insetPolygon(const std::vector<Point2>& polygon, double r);

struct ToeBoxShape {
    std::vector<Point2> outline; // convex, counter-clockwise, already inset by outlineInset
    double outlineInset = 0.0; // subtracted from the outline distance: rounds its corners
    double rearY = -1.0; // behind this the footprint runs straight back
    double mouthY = -6.0; // the solid ends here
    double floorZ = 0.0;
    double roofBase = 0.0;
    double roofSlope = 0.0;
    SampledProfile dorsalProfile; // roof height offset over x
    SampledProfile riseProfile; // extra height over x that ramps in distally
    double riseMm = 0.0; // uniform extra height ramping in with the rise profile
    double rampLengthMm = 15.0;
    double edgeRadius = 2.0;

    double footprintDistance(double x, double y) const;
    double roofHeight(double x, double y) const;
    // The quadrilateral from N to M wide, from behind the rear to the front line y = w x + H,
    // inset by r (halved up to eight times until the inset works). False when it never does.
    bool buildOutline(double n, double m, double w, double h, double r);
};

// Negative inside, zero on the surface, rounded with the edge radius.
float evaluateToeBoxField(const ToeBoxShape& shape, double x, double y, double z);

// The sampling grid of a box from lo to hi: padded by 2 voxel + 0.5 on every side, spacing at
// least voxel and coarse enough for about 1.2 million points.
struct ToeBoxGrid {
    double origin[3] = {0, 0, 0};
    double spacing[3] = {1, 1, 1};
    int cells[3] = {1, 1, 1};
    double preferredSpacing = 1.0; // before rounding to whole cells per axis
};
ToeBoxGrid toeBoxGrid(const double lo[3], const double hi[3], double voxel);

// The field on that grid (one float per point), evaluated on the VTK SMP thread pool; the
// caller waits. Each grid point is written by exactly one task.
vtkSmartPointer<vtkImageData> sampleToeBoxField(const ToeBoxShape& shape, const ToeBoxGrid& grid);

// The zero surface of the field (flying edges) in world coordinates, world = origin +
// x axisX + y axisY + z axisZ, normals consistently ordered; null with fewer than 4 points.
// Cost: the field on at most about 1.2 million points plus one contour pass.
vtkSmartPointer<vtkPolyData> contourToeBox(const ToeBoxShape& shape, const double lo[3], const double hi[3],
                                           double voxel, const double origin[3], const double axisX[3],
                                           const double axisY[3], const double axisZ[3]);

} // namespace fendral::geometry::toecap
