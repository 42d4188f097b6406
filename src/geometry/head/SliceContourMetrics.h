#pragma once

#include "geometry/head/HeadSliceGeometry.h"

#include <vtkSmartPointer.h>

#include <limits>

class vtkPolyData;

namespace fendral::geometry::head {

// The measures of one horizontal cut of a head, in mm. The widths are the chords of the
// contour through its area centre: AP along 90 degrees (+y), ML along 0 degrees (+x),
// diagonal 1 along 60 and diagonal 2 along 120 degrees, so the diagonals lie 30 degrees
// either side of the AP axis. The perimeter is the head circumference as a tape measures it
// (tapeCircumference: the outline's convex envelope), the one circumference every page,
// table and report of a slice shows.
struct SliceContourMetrics {
    bool valid = false;
    double baseZ = 0.0;
    double heightAboveBase = 0.0;
    double cutZ = 0.0;
    double perimeter = 0.0;
    double apWidth = 0.0;
    double mlWidth = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    Loop2 contour;
};

// Widths and diagonals smaller than this count as missing.
constexpr double kSmallestWidthMm = 1e-6;

// The measures of a contour already cut at cutZ.
SliceContourMetrics metricsOfContour(const Loop2& contour, double baseZ, double cutZ);

// The automatic base of a head: the 1 % quantile of its point heights.
double automaticBaseZ(const mesh::TriangleSoup& soup);

// Cuts at z = base + height (a negative height counts as 0; never above the top of the mesh)
// and measures the largest contour. A NaN base stands for the automatic base. Invalid for a
// null or empty mesh, a contour of two points or fewer, a zero perimeter or a diagonal of
// 1e-6 mm or less.
SliceContourMetrics measureSliceContour(const vtkSmartPointer<vtkPolyData>& mesh, double heightMm,
                                        double baseZ = std::numeric_limits<double>::quiet_NaN());
SliceContourMetrics measureSliceContour(const mesh::TriangleSoup& soup, double heightMm, double baseZ);

// measureSliceContour(mesh, height, base 0) through a 64-entry process-wide cache keyed by
// mesh, modification time and height; callable from any thread.
SliceContourMetrics measureSliceContourCached(const vtkSmartPointer<vtkPolyData>& mesh, int heightMm);

} // namespace fendral::geometry::head
