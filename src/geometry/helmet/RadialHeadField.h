#pragma once

#include <array>
#include <string>
#include <vector>

class vtkDataSet;

// The polar description of an aligned head scan (z up, x width, y length): horizontal cuts at
// evenly spaced heights inside a robust height band, each cut sampled by N rays cast at equal
// angles from a smooth vertical axis (the spine). Ray k points along (sin 2 pi k / N,
// cos 2 pi k / N): 0 along +y, N/4 along +x; ray N - k mirrors ray k across the plane
// parallel to x = 0 through the slice's centre.
//
// buildRadialField cuts the mesh once for all planes (at most 28) and costs one pass over the
// mesh's cells plus O(N x contour points) per slice. It only reads the mesh and never throws
// for bad input: a failed build is a field with `valid` false and a Turkish diagnostic line.
// A built field is a plain value, immutable by convention and safe to read from any thread.

namespace fendral::tools::helmet {

using Point2 = std::array<double, 2>;

struct RadialFieldParams {
    int angularSamples = 0; // below 8 means 8
    double sliceSpacingMm = 0.0; // not above 0.25 means 0.25
    double zLowFraction = 0.0; // slice band as fractions of the robust height span
    double zHighFraction = 0.0;
    double lowPercentile = 0.0; // point-height fractions defining the robust bottom and top
    double highPercentile = 0.0;
    double contourSpacingMm = 0.0; // arc-length spacing of the resampled slice contours
    int minValidSlices = 0;
    bool widenInvalidRays = false;
    int widenRadius = 0; // rays marked on each side of a failed ray before filling
    double maxInvalidFraction = 0.0; // failed-ray share above which a slice is a star-shape violation
    int spineDegree = 0; // clamped to 0..3
};

struct RadialField {
    int angularSamples = 0;
    std::vector<double> sliceZ; // usable slice heights, increasing
    std::vector<double> radii; // sliceZ.size() rows of angularSamples radii (mm)
    std::vector<Point2> spine; // axis centre per usable slice
    std::vector<int> invalidRays; // rays per usable slice that failed the star test
    double zLow = 0.0;
    double zHigh = 0.0;
    double robustZMin = 0.0;
    double robustSpan = 0.0;
    double Q_sec = 0.0; // usable slices / planned slices
    bool valid = false;
    std::vector<std::string> diagnostics;

    // Spine centre at height z, linear between slices and held at the ends; (0, 0) without
    // slices or with a spine that does not match the heights.
    Point2 centreAt(double z) const;
    // Radius along the ray angle (radians, any turn) at height z: linear between the two
    // neighbouring rays and between the two bracketing slices, held at the end slices; 0
    // without slices or with a radii table of the wrong size.
    double radiusAt(double angle, double z) const;
};

RadialField buildRadialField(vtkDataSet* mesh, const RadialFieldParams& params);

// The settings every user of the field shares around its own rays, spacing, band, contour
// spacing and minimum slice count: percentiles 0.01 / 0.99, failed rays widened by 2 before
// filling, 5 % failed rays per slice tolerated, a quadratic spine.
RadialFieldParams headScanFieldParams(int angularSamples, double sliceSpacingMm, double zLowFraction,
                                      double zHighFraction, double contourSpacingMm, int minValidSlices);

// The order statistics of the point heights at the two fractions (clamped to [0, 1], rank
// rounded to nearest). False for a missing mesh, fewer than 3 points or a span of 1e-6 or less.
bool robustZRange(vtkDataSet* mesh, double lowPercentile, double highPercentile, double& zLow, double& zHigh);

// Unweighted least-squares polynomials x(z), y(z) of the given degree (clamped to 0..3)
// through the slice centroids, evaluated back at the slice heights. On failure (no heights,
// mismatched sizes, too few heights for the degree, a singular system) `centres` holds the
// raw centroids, or zeros for mismatched sizes.
bool fitSpinePolynomial(const std::vector<double>& sliceZ, const std::vector<Point2>& centroids, int degree,
                        std::vector<Point2>& centres);

// Area centroid of a closed polygon; the mean of its points for fewer than 3 points or an
// area below 1e-12; (0, 0) when empty.
Point2 polygonAreaCentroid(const std::vector<Point2>& polygon);

// Reverses a closed polygon of 3 or more points whose signed area is negative.
void orientCounterClockwise(std::vector<Point2>& polygon);

// One row of n radii from `centre` to the polygon. A ray is good when it meets the polygon
// exactly once at a radius above 1e-9; every ray keeps its farthest crossing. Failed rays
// (widened by widenRadius on each side when asked) are filled from the nearest good rays on
// the ring. Returns the number of rays that failed before widening.
int castStarRays(const std::vector<Point2>& polygon, Point2 centre, int n, bool widen, int widenRadius, double* row);

} // namespace fendral::tools::helmet
