#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::measure {

// Plane of a perimeter ring: it passes through origin; the tilts (degrees, kept in
// [-60, 60]) are its slopes along y (sagittal) and along x (coronal). Both 0: horizontal.
struct RingPlane {
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    double sagittalTilt = 0.0;
    double coronalTilt = 0.0;
};

constexpr double kRingTiltLimit = 60.0;

double clampRingTilt(double degrees);

// Unit normal of the plane with these tilts: (-tan c, -tan s, 1), normalised.
std::array<double, 3> ringPlaneNormal(double sagittalTilt, double coronalTilt);

// The tilt after a handle at distance lever from the centre (along its axis) was lifted by
// t: the slope grows by t / lever. Unchanged for |lever| < 1; the result is clamped.
double dragTiltAngle(double startDegrees, double lever, double t);

// Chains the line cells (each a list of point ids) into polylines by shared end points;
// a closed chain ends with its first id. Chains are returned in order of creation.
std::vector<std::vector<long long>> chainLineSegments(const std::vector<std::vector<long long>>& lines);

struct RingSection {
    bool ok = false;
    // The section loop, closed: the last point repeats the first. An open chain (the plane
    // runs through a hole of the scan) is closed by a straight segment.
    std::vector<std::array<double, 3>> loop;
    // The girth as a tape reads it: the perimeter of the loop's convex envelope in its plane
    // (mesh::geom::tapeCircumference), which bridges the notches of scanner noise.
    double girth = 0.0;
};

// Cuts the surface with the plane and keeps the section loop holding the point nearest to
// seed. Fails on a surface with fewer than 3 points, a zero normal or a plane that misses.
RingSection extractRingSection(vtkPolyData* surface, const std::array<double, 3>& origin,
                               const std::array<double, 3>& normal, const std::array<double, 3>& seed);

// What the perimeter tool shows of a section: its girth, a tube around it, the centre of
// its points and the two handle points (largest y, largest x; the first one on ties).
struct RingCut {
    bool ok = false;
    double perimeter = 0.0;
    vtkSmartPointer<vtkPolyData> tube;
    std::array<double, 3> centroid{};
    std::array<double, 3> maxYPoint{};
    std::array<double, 3> maxXPoint{};
};

RingCut computeRingCut(vtkPolyData* surface, const std::array<double, 3>& origin, const std::array<double, 3>& normal,
                       const std::array<double, 3>& seed);

} // namespace fendral::geometry::measure
