#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

// The geometry of the gizmo read-outs, built as polydata from plain numbers so it can be
// checked without a renderer.

namespace fendral::viewport {

// Screen frame of a camera for drawing a pie slice facing the viewer: view direction, the
// view-up made orthogonal to it, and their cross product. Invalid when any of the three
// normalisations meets a length below 1e-9.
struct ReadoutCameraFrame {
    core::Vec3 viewDirection{};
    core::Vec3 up{};
    core::Vec3 side{};
    bool valid = false;
};

ReadoutCameraFrame readoutCameraFrame(const core::Vec3& position, const core::Vec3& focalPoint,
                                      const core::Vec3& viewUp);

// Number of arc segments of a slice of angle a (degrees): max(2, ceil(|a|)).
int sliceSegmentCount(double angleDegrees);

// The filled slice: the centre, then n + 1 arc points at radius innerRadius, and n triangles.
vtkSmartPointer<vtkPolyData> buildSliceFill(const core::Vec3& centre, const core::Vec3& up, const core::Vec3& side,
                                            double angleDegrees, double innerRadius);

// The arc at radius, its two radii, and a tick every 5 degrees from radius to tickEnd.
vtkSmartPointer<vtkPolyData> buildSliceOutline(const core::Vec3& centre, const core::Vec3& up, const core::Vec3& side,
                                               double angleDegrees, double radius, double tickEnd);

// Ruler tick spacing for a distance: the first of 1, 2, 5, 10, 25, 50 that gives at most
// 12 ticks, else 100.
double rulerTickStep(double distance);

// The ruler of a distance v along direction with scale s: the bar, two end caps and ticks;
// across is the unit vector the caps and ticks run along.
vtkSmartPointer<vtkPolyData> buildRuler(const core::Vec3& origin, const core::Vec3& direction, const core::Vec3& across,
                                        double v, double s);

} // namespace fendral::viewport
