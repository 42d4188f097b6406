/*
 * Describes the forehead of a horizontal head cut by an angle, a chord ratio, width ratios and a
 * radial profile. The cut comes from measureSliceContour; the most anterior contour point is then
 * found, and walk steps from it both ways along the outline to give the two arms of the angle. A
 * result is filled only after its checks have passed, so an early return hands back the defaults.
 * No state is kept between calls.
 */
#include "geometry/head/TrigonocephalyMetrics.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace fendral::geometry::head {

namespace {

// The point arcLength along the closed contour from index start, forwards or backwards.
std::optional<Point2> walk(const Loop2& contour, std::size_t start, double arcLength, bool forwards)
{
    const std::size_t n = contour.size();
    double left = arcLength;
    std::size_t current = start;
    // At most one lap is walked; an arc longer than the whole outline ends in nullopt.
    for (std::size_t steps = 0; steps < n; ++steps) {
        const std::size_t next = forwards ? (current + 1) % n : (current + n - 1) % n;
        const Point2& a = contour[current];
        const Point2& b = contour[next];
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        // The first segment at least as long as the remaining arc holds the end point. With an arc
        // of 5 and segments of 3 and 4, 2 remain at the second, so t = 0.5. The test for a
        // positive length keeps repeated points from dividing by zero.
        if (length >= left && length > 0.0) {
            const double t = left / length;
            return Point2{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
        }
        left -= length;
        current = next;
    }
    return std::nullopt;
}

double ratioOrZero(double numerator, double denominator)
{
    return denominator > 1e-9 ? numerator / denominator : 0.0;
}

} // namespace

std::vector<double> radialProfile(const Loop2& contour)
{
    std::vector<double> profile;
    if (contour.empty()) {
        return profile;
    }
    // This is the mean of the vertices, not the area centre the slice widths use, so densely
    // sampled stretches pull it towards them.
    Point2 mean{0.0, 0.0};
    for (const Point2& p : contour) {
        mean[0] += p[0] / static_cast<double>(contour.size());
        mean[1] += p[1] / static_cast<double>(contour.size());
    }
    // Steps of 30 are exact in a double, so the loop does reach 0 and gives seven entries, with
    // the 90 degree ray at index 3.
    for (double angle = 180.0; angle >= 0.0; angle -= 30.0) {
        const double ux = std::cos(angle * kPi / 180.0);
        const double uy = std::sin(angle * kPi / 180.0);
        double farthest = 0.0;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Point2& p = contour[i];
            const Point2& q = contour[(i + 1) % contour.size()];
            const double ex = q[0] - p[0];
            const double ey = q[1] - p[1];
            // Solves mean + t * u = p + s * e with cross products. For u = (1, 0), an edge
            // starting at (2, -1) from the mean and e = (0, 2), denom is 2, s is 0.5 and t is 2. A
            // denom near zero means an edge parallel to the ray or of no length, which has no
            // single crossing.
            const double denom = ux * ey - uy * ex;
            if (std::abs(denom) < 1e-15) {
                continue;
            }
            const double wx = p[0] - mean[0];
            const double wy = p[1] - mean[1];
            const double s = (wx * uy - wy * ux) / denom;
            const double t = (wx * ey - wy * ex) / denom;
            if (s >= 0.0 && s <= 1.0 && t >= 0.0) {
                farthest = std::max(farthest, t);
            }
        }
        profile.push_back(farthest);
    }
    const double largest = *std::max_element(profile.begin(), profile.end());
    if (largest > 1e-9) {
        for (double& value : profile) {
            value /= largest;
        }
    }
    return profile;
}

TrigonocephalyMetrics computeTrigonocephalyMetrics(double sliceHeightMm, double arcLengthMm,
                                                   const vtkSmartPointer<vtkPolyData>& mesh)
{
    TrigonocephalyMetrics metrics;
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return metrics;
    }
    const SliceContourMetrics slice = measureSliceContour(mesh, sliceHeightMm);
    // The negated comparisons turn away NaN widths as well as zero and negative ones.
    if (!slice.valid || slice.contour.size() < 3 || !(slice.apWidth > 0.0) || !(slice.mlWidth > 0.0) ||
        !(slice.diagonal1 > 0.0) || !(slice.diagonal2 > 0.0)) {
        return metrics;
    }
    const Loop2& contour = slice.contour;
    std::size_t anterior = 0;
    for (std::size_t i = 1; i < contour.size(); ++i) {
        if (contour[i][1] > contour[anterior][1]) {
            anterior = i;
        }
    }
    // Arcs under 1 mm, and NaN, become 1 mm. chordToArc must divide by this value, not by the
    // argument, to match the distance walked.
    const double arc = arcLengthMm > 1.0 ? arcLengthMm : 1.0;
    const std::optional<Point2> ahead = walk(contour, anterior, arc, true);
    const std::optional<Point2> behind = walk(contour, anterior, arc, false);
    if (!ahead || !behind) {
        return metrics;
    }
    const Point2& a = contour[anterior];
    const double ux = (*ahead)[0] - a[0];
    const double uy = (*ahead)[1] - a[1];
    const double vx = (*behind)[0] - a[0];
    const double vy = (*behind)[1] - a[1];
    const double lu = std::hypot(ux, uy);
    const double lv = std::hypot(vx, vy);
    if (!(lu > 1e-9) || !(lv > 1e-9)) {
        return metrics;
    }
    // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
    const double cosine = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
    const double meanDiagonal = 0.5 * (slice.diagonal1 + slice.diagonal2);
    metrics.frontalAngleDeg = std::acos(cosine) * 180.0 / kPi;
    metrics.mlToMeanDiagonal = ratioOrZero(slice.mlWidth, meanDiagonal);
    // A straight forehead gives 1 and an angle of 180 degrees; two straight arms at a right angle
    // give about 0.71.
    metrics.chordToArc = std::hypot((*ahead)[0] - (*behind)[0], (*ahead)[1] - (*behind)[1]) / (2.0 * arc);
    metrics.apToMl = slice.apWidth / slice.mlWidth;
    metrics.apToMeanDiagonal = ratioOrZero(slice.apWidth, meanDiagonal);
    metrics.radialProfile = radialProfile(contour);
    metrics.valid = true;
    return metrics;
}

DynamicSliceMetrics computeDynamicSliceMetrics(const vtkSmartPointer<vtkPolyData>& mesh, double heightMm)
{
    DynamicSliceMetrics metrics;
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return metrics;
    }
    const SliceContourMetrics slice = measureSliceContour(mesh, heightMm);
    // The result has no valid flag, so an invalid slice must leave before any field is copied.
    if (!slice.valid) {
        return metrics;
    }
    metrics.baseZ = slice.baseZ;
    metrics.heightAboveBase = slice.heightAboveBase;
    metrics.cutZ = slice.cutZ;
    metrics.perimeter = slice.perimeter;
    metrics.apWidth = slice.apWidth;
    metrics.mlWidth = slice.mlWidth;
    metrics.diagonal1 = slice.diagonal1;
    metrics.diagonal2 = slice.diagonal2;
    metrics.contour = slice.contour;
    return metrics;
}

} // namespace fendral::geometry::head
