/*
 * Derives a viewer-facing frame from camera vectors and builds line and triangle polydata for an
 * angle slice and a distance ruler. The frame's up and side vectors are the axes in which
 * arcPoint() places the slice points. Fill and outline take their subdivision from the same
 * segment count, so equal angles give matching arcs. Each builder returns new polydata and keeps
 * no state between calls.
 */
#include "viewport/GizmoReadoutGeometry.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// Angle 0 lies along up and positive angles turn away from side. With side pointing to the
// viewer's right, 90 degrees lands on the left, so positive angles run counter-clockwise on
// screen.
core::Vec3 arcPoint(const core::Vec3& centre, const core::Vec3& up, const core::Vec3& side, double angleDegrees,
                    double radius)
{
    const double t = angleDegrees * kDegreesToRadians;
    return centre + up * (radius * std::cos(t)) - side * (radius * std::sin(t));
}

vtkIdType insertPoint(vtkPoints* points, const core::Vec3& p)
{
    return points->InsertNextPoint(p[0], p[1], p[2]);
}

} // namespace

ReadoutCameraFrame readoutCameraFrame(const core::Vec3& position, const core::Vec3& focalPoint,
                                      const core::Vec3& viewUp)
{
    ReadoutCameraFrame frame;
    frame.viewDirection = focalPoint - position;
    // The length from before the normalisation is tested. A camera sitting on its focal point has
    // no view direction, and the frame goes back with valid still false.
    if (core::normalizeInPlace(frame.viewDirection) < 1e-9) {
        return frame;
    }
    // Removes the part of viewUp that lies along the view. For direction (0, 0, -1) and viewUp (0,
    // 1, 1) this leaves (0, 1, 0); a viewUp parallel to the view leaves almost nothing and is
    // rejected below.
    frame.up = viewUp - frame.viewDirection * core::dot(viewUp, frame.viewDirection);
    if (core::normalizeInPlace(frame.up) < 1e-9) {
        return frame;
    }
    frame.side = core::cross(frame.viewDirection, frame.up);
    frame.valid = core::normalizeInPlace(frame.side) > 1e-9;
    return frame;
}

int sliceSegmentCount(double angleDegrees)
{
    // At most one degree per segment, whatever the sign: 90.2 gives 91 and -0.4 gives 2. The
    // minimum also keeps the divisor n in the builders above zero.
    return std::max(2, int(std::ceil(std::abs(angleDegrees))));
}

vtkSmartPointer<vtkPolyData> buildSliceFill(const core::Vec3& centre, const core::Vec3& up, const core::Vec3& side,
                                            double a, double innerRadius)
{
    const int n = sliceSegmentCount(a);
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    insertPoint(points, centre);
    // Point 0 is the centre, so the arc takes ids 1 to n + 1, and the triangles below rely on
    // that. A negative angle sweeps the other way because a keeps its sign.
    for (int i = 0; i <= n; ++i) {
        insertPoint(points, arcPoint(centre, up, side, i * a / n, innerRadius));
    }
    for (vtkIdType i = 1; i <= n; ++i) {
        const vtkIdType triangle[3] = {0, i, i + 1};
        triangles->InsertNextCell(3, triangle);
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(triangles);
    return polyData;
}

vtkSmartPointer<vtkPolyData> buildSliceOutline(const core::Vec3& centre, const core::Vec3& up, const core::Vec3& side,
                                               double a, double radius, double tickEnd)
{
    const int n = sliceSegmentCount(a);
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    insertPoint(points, centre);
    for (int i = 0; i <= n; ++i) {
        insertPoint(points, arcPoint(centre, up, side, i * a / n, radius));
    }
    // The cell is announced with n + 1 ids, so exactly that many InsertCellPoint calls must follow
    // before the next cell begins.
    lines->InsertNextCell(n + 1);
    for (vtkIdType i = 1; i <= n + 1; ++i) {
        lines->InsertCellPoint(i);
    }
    const vtkIdType firstRadius[2] = {0, 1};
    const vtkIdType lastRadius[2] = {0, n + 1};
    lines->InsertNextCell(2, firstRadius);
    lines->InsertNextCell(2, lastRadius);

    const double sign = a < 0.0 ? -1.0 : 1.0;
    // Steps through the size of the angle and puts the sign back for each tick, so -12 gets ticks
    // at -5 and -10. The small tolerance keeps the last tick when the angle falls short of a
    // multiple of 5 by rounding. Tick points are appended after the arc and leave its ids
    // unchanged.
    for (double t = 5.0; t <= std::abs(a) + 1e-9; t += 5.0) {
        const vtkIdType from = insertPoint(points, arcPoint(centre, up, side, sign * t, radius));
        const vtkIdType to = insertPoint(points, arcPoint(centre, up, side, sign * t, tickEnd));
        const vtkIdType tick[2] = {from, to};
        lines->InsertNextCell(2, tick);
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
}

double rulerTickStep(double distance)
{
    const double magnitude = std::abs(distance);
    // For 13 the step 1 would give 13 intervals, so 2 is chosen; 600 still fits step 50 exactly,
    // and anything longer gets 100.
    for (const double step : {1.0, 2.0, 5.0, 10.0, 25.0, 50.0}) {
        if (magnitude / step <= 12.0) {
            return step;
        }
    }
    return 100.0;
}

vtkSmartPointer<vtkPolyData> buildRuler(const core::Vec3& origin, const core::Vec3& direction, const core::Vec3& across,
                                        double v, double s)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // u runs along direction and w along across, both measured from origin. Each call adds two
    // points of its own.
    const auto segment = [&](double u1, double w1, double u2, double w2) {
        const vtkIdType a = insertPoint(points, origin + direction * u1 + across * w1);
        const vtkIdType b = insertPoint(points, origin + direction * u2 + across * w2);
        const vtkIdType line[2] = {a, b};
        lines->InsertNextCell(2, line);
    };
    segment(0.0, 0.0, v, 0.0);
    segment(0.0, -0.28 * s, 0.0, 0.28 * s);
    segment(v, -0.28 * s, v, 0.28 * s);
    const double step = rulerTickStep(v);
    const double sign = v < 0.0 ? -1.0 : 1.0;
    // Stops short of the end so that no tick falls on the end cap: a distance of 10 has step 1 and
    // ticks at 1 to 9. A distance of 0 gets none.
    for (double h = step; h <= std::abs(v) - 1e-9; h += step) {
        segment(sign * h, -0.13 * s, sign * h, 0.13 * s);
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
}

} // namespace fendral::viewport
