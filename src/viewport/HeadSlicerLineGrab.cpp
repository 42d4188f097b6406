/*
 * Finds which measurement line and which of its ends a cursor grabs, limits how far the end may
 * slide, and maps a display position into the slice plane. pickLine() expects its cursor in that
 * plane's millimetres, which is what displayToPlaneZ() delivers. Distances are compared squared,
 * so limits are squared too.
 */
#include "viewport/HeadSlicerLineGrab.h"

#include "mesh/ViewCoordinates.h"

#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::viewport {

namespace head_slicer_lines {

namespace {

double squaredDistance(double ax, double ay, double bx, double by)
{
    return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

double squaredSegmentDistance(double cx, double cy, const Candidate& line)
{
    const double dx = line.p2[0] - line.p1[0];
    const double dy = line.p2[1] - line.p1[1];
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    // A line whose ends coincide keeps t at 0 and is measured as the point p1, which avoids a
    // division by zero.
    if (lengthSquared > 0.0) {
        t = std::clamp(((cx - line.p1[0]) * dx + (cy - line.p1[1]) * dy) / lengthSquared, 0.0, 1.0);
    }
    return squaredDistance(cx, cy, line.p1[0] + t * dx, line.p1[1] + t * dy);
}

} // namespace

Grab pickLine(double cx, double cy, const std::vector<Candidate>& candidates)
{
    Grab best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const Candidate& line : candidates) {
        const double segment = squaredSegmentDistance(cx, cy, line);
        if (segment > kGrabDistanceMm * kGrabDistanceMm) {
            continue;
        }
        const double e1 = squaredDistance(cx, cy, line.p1[0], line.p1[1]);
        const double e2 = squaredDistance(cx, cy, line.p2[0], line.p2[1]);
        const double nearEnd = std::min(e1, e2);
        const double score = nearEnd <= kEndGrabDistanceMm * kEndGrabDistanceMm ? nearEnd : segment;
        if (score < bestScore) {
            bestScore = score;
            best.kind = line.kind;
            best.end = e1 <= e2 ? 1 : 2;
        }
    }
    return best;
}

double dragOffset(double offset, int side)
{
    const int sign = offset >= 0.0 ? 1 : -1;
    // With side 1, an offset of 4 passes unchanged and -3 becomes 0.5; side must be 1 or -1.
    return sign == side ? offset : kCentreStopMm * side;
}

bool displayToPlaneZ(vtkRenderer* renderer, double x, double y, double z, double out[3])
{
    if (!renderer) {
        return false;
    }
    // Depths 0 and 1 give the ends of the view ray on the near and far clipping planes.
    const core::Vec3 near = mesh::displayToWorld(renderer, x, y, 0.0);
    const core::Vec3 far = mesh::displayToWorld(renderer, x, y, 1.0);
    const double nx = near[0], ny = near[1], nz = near[2];
    const double fx = far[0], fy = far[1], fz = far[2];
    const double dz = fz - nz;
    if (std::abs(dz) < 1e-9) {
        return false;
    }
    // t is not limited to 0..1, so the plane is also met outside the clipping range. out is
    // written only on success.
    const double t = (z - nz) / dz;
    out[0] = nx + t * (fx - nx);
    out[1] = ny + t * (fy - ny);
    out[2] = z;
    return true;
}

} // namespace head_slicer_lines

} // namespace fendral::viewport
