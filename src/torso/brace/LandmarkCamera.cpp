/*
 * Places the camera on a line through the scan's centre, along the frame axis chosen for the
 * landmark, and in stage 1 takes the opposite side when that agrees better with the current
 * direction.
 */
#include "torso/brace/LandmarkCamera.h"

namespace fendral::geometry::scoliosis {

using fendral::scoliosis::axillaL;
using fendral::scoliosis::axillaR;
using fendral::scoliosis::c7;
using fendral::scoliosis::crestL;
using fendral::scoliosis::crestR;
using fendral::scoliosis::normalizedOrZero;
using fendral::scoliosis::trochL;
using fendral::scoliosis::trochR;

namespace {

// View direction in the frame's (x, y) axes.
std::array<double, 2> viewComponents(int index)
{
    switch (index) {
    case c7:
        return {0, -1};
    case axillaL:
    case crestL:
    case trochL:
        return {-1, 0};
    case axillaR:
    case crestR:
    case trochR:
        return {1, 0};
    default:
        return {0, 1};
    }
}

} // namespace

CameraPose landmarkCameraPose(const TorsoFrame& frame, const ScanFrame& scan, int index, double distance,
                              const Vec3& currentDirection)
{
    const std::array<double, 2> c = viewComponents(index);
    Vec3 d{};
    for (int k = 0; k < 3; ++k) {
        d[k] = c[0] * frame.xAxis[k] + c[1] * frame.yAxis[k];
    }
    // Only the sign is used, so currentDirection need not have unit length. With d = (-1, 0, 0)
    // and a current direction of (0.6, 0.8, 0) this is -0.6, and in stage 1 d becomes (1, 0, 0).
    const double facing = d[0] * currentDirection[0] + d[1] * currentDirection[1] + d[2] * currentDirection[2];
    if (frame.stage == 1 && facing < 0) {
        d = {-d[0], -d[1], -d[2]};
    }
    // Unit length makes distance the real range to the centre.
    d = normalizedOrZero(d);
    CameraPose pose;
    pose.focalPoint = scan.centre;
    for (int k = 0; k < 3; ++k) {
        pose.position[k] = scan.centre[k] + d[k] * distance;
    }
    pose.viewUp = frame.zAxis;
    return pose;
}

} // namespace fendral::geometry::scoliosis
