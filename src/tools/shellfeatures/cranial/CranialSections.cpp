/*
 * Turns the result of a plane cut into the plain 2D point lists a section view draws, and maps a
 * mesh name to the integer key of its contour. The longest line cell of the cut stands for the
 * whole section: both polyline functions and the plane projection read their points through the
 * same id lookup, so they agree on which line that is. The functions share no state, and a cut
 * without a usable line gives an empty list rather than an error.
 */
#include "tools/shellfeatures/cranial/CranialSections.h"

#include "core/geometry/Vec3.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>

#include <cctype>
#include <cmath>
#include <limits>

namespace fendral::tools::shellfeatures {

std::int32_t slicerSectionLayerKey(const std::string& meshName)
{
    if (meshName == "default") {
        return kScanSectionKey;
    }
    if (meshName == "helmetTarget") {
        return kTargetSectionKey;
    }
    static const std::string layerPrefix = "hsd_layer_";
    // A name shorter than the prefix fails here too, because compare then works on the characters
    // that exist and reports a difference.
    if (meshName.compare(0, layerPrefix.size(), layerPrefix) != 0) {
        return kNoSectionKey;
    }
    std::size_t at = layerPrefix.size();
    // The cast matters: isspace and isdigit are undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    while (at < meshName.size() && std::isspace(static_cast<unsigned char>(meshName[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < meshName.size() && (meshName[at] == '+' || meshName[at] == '-')) {
        negative = meshName[at] == '-';
        ++at;
    }
    const std::size_t firstDigit = at;
    std::int64_t magnitude = 0;
    // One above the 32-bit maximum, so that the magnitude of -2147483648 still passes; the same
    // magnitude without a minus sign is turned away after the loop.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    while (at < meshName.size() && std::isdigit(static_cast<unsigned char>(meshName[at]))) {
        magnitude = magnitude * 10 + (meshName[at] - '0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the digit
        // run is.
        if (magnitude > limit) {
            return kNoSectionKey;
        }
        ++at;
    }
    if (at == firstDigit) {
        return kNoSectionKey;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return kNoSectionKey;
    }
    return static_cast<std::int32_t>(value);
}

namespace {

// The point ids of the line cell with the most points; empty when there is none.
std::vector<vtkIdType> sectionLongestLineIds(vtkPolyData* cut)
{
    std::vector<vtkIdType> longest;
    vtkCellArray* lines = cut ? cut->GetLines() : nullptr;
    if (!lines) {
        return longest;
    }
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < lines->GetNumberOfCells(); ++cell) {
        lines->GetCellAtId(cell, ids);
        // The strict comparison keeps the first of several equally long lines.
        if (static_cast<std::size_t>(ids->GetNumberOfIds()) > longest.size()) {
            longest.assign(ids->begin(), ids->end());
        }
    }
    if (longest.size() < 2) {
        longest.clear();
    }
    return longest;
}

} // namespace

std::vector<std::array<double, 3>> slicerLongestPolylinePoints(vtkPolyData* cut)
{
    std::vector<std::array<double, 3>> points;
    // A null cut gives no ids, so the loop body can use cut without a check of its own.
    for (const vtkIdType id : sectionLongestLineIds(cut)) {
        std::array<double, 3> p{};
        cut->GetPoint(id, p.data());
        points.push_back(p);
    }
    return points;
}

std::vector<std::array<double, 2>> slicerLongestPolyline2D(vtkPolyData* cut, int firstAxis, int secondAxis)
{
    std::vector<std::array<double, 2>> points;
    for (const vtkIdType id : sectionLongestLineIds(cut)) {
        double p[3];
        cut->GetPoint(id, p);
        points.push_back({p[firstAxis], p[secondAxis]});
    }
    return points;
}

std::array<double, 3> cuttingPlaneNormal(double tiltDeg, double azimuthDeg)
{
    const double degree = std::acos(-1.0) / 180.0;
    const double tilt = tiltDeg * degree;
    const double azimuth = azimuthDeg * degree;
    // Tilt 90 and azimuth 0 give (1, 0, 0), an upright plane facing x; tilt 0 gives (0, 0, 1) for
    // every azimuth.
    return {std::sin(tilt) * std::cos(azimuth), std::sin(tilt) * std::sin(azimuth), std::cos(tilt)};
}

std::vector<std::array<double, 2>> slicerProjectOntoPlaneAxes(const std::array<double, 3>& origin,
                                                        const std::array<double, 3>& normal, vtkPolyData* cut)
{
    std::vector<std::array<double, 2>> projected;
    const std::vector<std::array<double, 3>> points = slicerLongestPolylinePoints(cut);
    if (points.size() < 2) {
        return projected;
    }
    core::Vec3 u = core::cross(normal, {0.0, 0.0, 1.0});
    // The cross product with z vanishes when the normal is itself vertical, and normalizing it
    // would then give no usable direction.
    if (core::length(u) < 1e-6) {
        u = core::cross(normal, {1.0, 0.0, 0.0});
    }
    u = core::normalized(u);
    core::Vec3 v = core::normalized(core::cross(u, normal));
    // For the normal (1, 0, 0), u is (0, -1, 0) and v is (0, 0, 1), so nothing is flipped. A
    // horizontal plane has v[2] equal to 0 and keeps v as it is.
    if (v[2] < 0.0) {
        v = -1.0 * v;
    }
    projected.reserve(points.size());
    for (const core::Vec3& p : points) {
        const core::Vec3 d = p - origin;
        projected.push_back({core::dot(d, u), core::dot(d, v)});
    }
    return projected;
}

} // namespace fendral::tools::shellfeatures
