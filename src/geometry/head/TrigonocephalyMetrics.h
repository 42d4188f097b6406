#pragma once

#include "geometry/head/SliceContourMetrics.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkPolyData;

namespace fendral::geometry::head {

// The forehead shape of one horizontal slice: the angle at the most anterior contour point
// (greatest y) between the two contour points arcLengthMm away along the contour on either
// side (a keel-shaped forehead gives a small angle), and width ratios of the slice.
struct TrigonocephalyMetrics {
    bool valid = false;
    double frontalAngleDeg = 0.0;
    double mlToMeanDiagonal = 0.0;
    double chordToArc = 0.0; // distance between the two walked points / (2 x arc length)
    double apToMl = 0.0;
    double apToMeanDiagonal = 0.0;
    std::vector<double> radialProfile;
};

// Cuts the head sliceHeightMm above its automatic base; invalid without a valid slice of at
// least three points with positive widths, or when the contour is shorter than the walk.
TrigonocephalyMetrics computeTrigonocephalyMetrics(double sliceHeightMm, double arcLengthMm,
                                                   const vtkSmartPointer<vtkPolyData>& mesh);

// From the mean of the contour points, the distance to the farthest crossing of rays at 180,
// 150, 120, 90, 60, 30 and 0 degrees (0 where a ray crosses nothing), divided by the largest
// of the seven when it exceeds 1e-9.
std::vector<double> radialProfile(const Loop2& contour);

// The slice at a height above the automatic base, all zero and empty when it is invalid.
struct DynamicSliceMetrics {
    double baseZ = 0.0;
    double heightAboveBase = 0.0;
    double cutZ = 0.0;
    double perimeter = 0.0;
    double apWidth = 0.0;
    double mlWidth = 0.0;
    double diagonal1 = 0.0;
    double diagonal2 = 0.0;
    Loop2 contour;
};
DynamicSliceMetrics computeDynamicSliceMetrics(const vtkSmartPointer<vtkPolyData>& mesh, double heightMm);

} // namespace fendral::geometry::head
