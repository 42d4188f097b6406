/*
 * Condenses an aligned torso surface into horizontal sections and answers distance, angle and
 * normal queries against them. buildTorsoAxis sorts points into height bins, sets each centre from
 * the spine's x and the local depth, and smooths the sequence. The samples come out with rising z,
 * which the lookups need for their binary search. outwardNormals then uses those centres to decide
 * which side of the surface is outside. Empty input yields an empty axis, which the lookups answer
 * with fixed defaults.
 */
#include "torso/analysis/TorsoAxis.h"

#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::scoliosis {

namespace {

// Blends componentwise between the two samples around z and holds the end values beyond them, so
// nothing is extrapolated. The samples must be non-empty and sorted by z; centerAt and radiusAt
// check for emptiness first.
template <typename Value>
Value interpolate(const std::vector<TorsoAxisSample>& s, double z, Value (*of)(const TorsoAxisSample&))
{
    if (z <= s.front().z)
        return of(s.front());
    if (z >= s.back().z)
        return of(s.back());
    // The two returns above leave z strictly inside the range, so upper is neither begin nor end
    // and upper - 1 exists.
    const auto upper =
        std::upper_bound(s.begin(), s.end(), z, [](double value, const TorsoAxisSample& a) { return value < a.z; });
    const TorsoAxisSample& hi = *upper;
    const TorsoAxisSample& lo = *(upper - 1);
    if (hi.z - lo.z < 1e-9)
        return of(lo);
    // Samples at z 5 and 15 queried at 7.5 give t = 0.25, a quarter of the way from lo to hi.
    const double t = (z - lo.z) / (hi.z - lo.z);
    Value a = of(lo);
    const Value b = of(hi);
    for (size_t k = 0; k < a.size(); ++k)
        a[k] += t * (b[k] - a[k]);
    return a;
}

std::array<double, 2> centreOf(const TorsoAxisSample& s)
{
    return {s.cx, s.cy};
}
std::array<double, 1> radiusOf(const TorsoAxisSample& s)
{
    return {s.radius};
}

} // namespace

std::array<double, 2> TorsoAxis::centerAt(double z) const
{
    return samples.empty() ? std::array<double, 2>{0, 0} : interpolate(samples, z, &centreOf);
}

double TorsoAxis::radiusAt(double z) const
{
    return samples.empty() ? 120.0 : interpolate(samples, z, &radiusOf)[0];
}

// Measured horizontally from the centre at the point's own height, not perpendicular to a leaning
// axis.
double TorsoAxis::radialDistance(const Vec3& p) const
{
    const auto c = centerAt(p[2]);
    return std::hypot(p[0] - c[0], p[1] - c[1]);
}

// Zero degrees lies along +x and 90 along +y, with results from -180 to 180, so values jump where
// a contour crosses -x.
double TorsoAxis::angleAt(const Vec3& p) const
{
    const auto c = centerAt(p[2]);
    return std::atan2(p[1] - c[1], p[0] - c[0]) * kDegPerRad;
}

TorsoAxis TorsoAxis::displaced(const std::function<std::array<double, 2>(double)>& displacement) const
{
    TorsoAxis copy = *this;
    if (!displacement)
        return copy;
    for (TorsoAxisSample& s : copy.samples) {
        const auto d = displacement(s.z);
        s.cx += d[0];
        s.cy += d[1];
    }
    return copy;
}

// Each bin becomes one sample, or none when it is sparse. Lookups later bridge such gaps by
// interpolating between the neighbouring samples.
TorsoAxis buildTorsoAxis(vtkDataSet* surface, const TorsoLandmarks& torso, double step)
{
    TorsoAxis axis;
    if (surface == nullptr || surface->GetNumberOfPoints() == 0)
        return axis;
    step = std::max(step, 2.0);
    double bounds[6];
    surface->GetBounds(bounds);
    const double zmin = bounds[4];
    // A flat surface still gets one bin. A height of 101 with a step of 10 gives 11 bins, the last
    // one only partly covered.
    const int bins = std::max(1, static_cast<int>(std::ceil((bounds[5] - zmin) / step)));
    const std::vector<Vec3> spine = spinePolyline(torso); // from C7 downward
    // The spine's x at a height, held constant above its first point and below its last. Without a
    // spine the plane x = 0 stands in.
    auto spineX = [&](double z) {
        if (spine.empty())
            return 0.0;
        if (z >= spine.front()[2])
            return spine.front()[0];
        if (z <= spine.back()[2])
            return spine.back()[0];
        for (size_t i = 0; i + 1 < spine.size(); ++i) {
            const Vec3& up = spine[i];
            const Vec3& low = spine[i + 1];
            if (z <= up[2] && z >= low[2]) {
                // A level segment has no slope to divide by, so its midpoint is taken.
                const double t = std::abs(up[2] - low[2]) <= 1e-9 ? 0.5 : (z - low[2]) / (up[2] - low[2]);
                return low[0] + t * (up[0] - low[0]);
            }
        }
        return spine.back()[0];
    };
    std::vector<std::vector<Vec3>> binPoints(static_cast<size_t>(bins));
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        Vec3 p;
        surface->GetPoint(i, p.data());
        // The clamp matters for the topmost point: height 100 with a step of 10 computes index 10,
        // one past the last bin, and is put into bin 9.
        binPoints[static_cast<size_t>(std::clamp(static_cast<int>((p[2] - zmin) / step), 0, bins - 1))].push_back(p);
    }
    for (int b = 0; b < bins; ++b) {
        const auto& points = binPoints[static_cast<size_t>(b)];
        if (points.size() < 8)
            continue;
        TorsoAxisSample sample;
        sample.z = zmin + (b + 0.5) * step;
        sample.cx = spineX(sample.z);
        double minY = std::numeric_limits<double>::max();
        double maxY = std::numeric_limits<double>::lowest();
        // Only points within 40 mm of the spine's x set the depth, so points far out to the side
        // cannot shift the centre forwards or backwards.
        for (const Vec3& p : points)
            if (std::abs(p[0] - sample.cx) <= 40) {
                minY = std::min(minY, p[1]);
                maxY = std::max(maxY, p[1]);
            }
        // With no point in that strip minY stays above maxY, and cy falls back to 0.
        sample.cy = minY <= maxY ? (minY + maxY) / 2 : 0;
        std::vector<double> distances;
        distances.reserve(points.size());
        for (const Vec3& p : points)
            distances.push_back(std::hypot(p[0] - sample.cx, p[1] - sample.cy));
        // nth_element places the median without a full sort; for 8 distances it is the fifth
        // smallest. A median keeps a few distant points from inflating the radius.
        const auto middle = distances.begin() + static_cast<long>(distances.size() / 2);
        std::nth_element(distances.begin(), middle, distances.end());
        sample.radius = std::max(*middle, 20.0);
        axis.samples.push_back(sample);
    }
    if (axis.samples.size() >= 3) {
        // Smoothing reads from an unsmoothed copy, so a sample never mixes in a neighbour that was
        // already smoothed. Radii 100, 120, 100 turn the middle one into 110; the two end samples
        // and all heights stay as they are.
        const auto previous = axis.samples;
        for (size_t i = 1; i + 1 < previous.size(); ++i) {
            auto mix = [&](double TorsoAxisSample::*field) {
                axis.samples[i].*field =
                    0.25 * (previous[i - 1].*field) + 0.5 * (previous[i].*field) + 0.25 * (previous[i + 1].*field);
            };
            mix(&TorsoAxisSample::cx);
            mix(&TorsoAxisSample::cy);
            mix(&TorsoAxisSample::radius);
        }
    }
    return axis;
}

// Sums face normals at each point, picks one sign for the whole mesh, then corrects single points.
// The result is parallel to the surface's point ids.
std::vector<Vec3> outwardNormals(vtkPolyData* surface, const TorsoAxis& axis)
{
    std::vector<Vec3> normals;
    if (surface == nullptr || surface->GetNumberOfPoints() == 0)
        return normals;
    const vtkIdType n = surface->GetNumberOfPoints();
    normals.assign(static_cast<size_t>(n), Vec3{0, 0, 0});
    std::vector<Vec3> points(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        surface->GetPoint(i, points[static_cast<size_t>(i)].data());
    if (vtkCellArray* polys = surface->GetPolys()) {
        vtkNew<vtkIdList> cell;
        for (polys->InitTraversal(); polys->GetNextCell(cell);) {
            const vtkIdType count = cell->GetNumberOfIds();
            // Polygons are split into a fan from their first vertex: a quad 0 1 2 3 gives 0 1 2
            // and 0 2 3.
            for (vtkIdType k = 1; k + 1 < count; ++k) {
                const vtkIdType ids[3] = {cell->GetId(0), cell->GetId(k), cell->GetId(k + 1)};
                const Vec3& a = points[static_cast<size_t>(ids[0])];
                const Vec3& b = points[static_cast<size_t>(ids[1])];
                const Vec3& c = points[static_cast<size_t>(ids[2])];
                const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const Vec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                // The cross product is left unnormalised; its length is twice the triangle's area,
                // so larger triangles weigh more in the point normal.
                const Vec3 f{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                for (const vtkIdType id : ids)
                    for (int d = 0; d < 3; ++d)
                        normals[static_cast<size_t>(id)][d] += f[d];
            }
        }
    }
    // Positive when the summed normals mostly point away from the axis. A negative total means the
    // winding faces inwards, and every normal is then reversed.
    double s = 0;
    std::vector<std::array<double, 2>> centres(static_cast<size_t>(n));
    for (size_t i = 0; i < points.size(); ++i) {
        centres[i] = axis.centerAt(points[i][2]);
        s += (points[i][0] - centres[i][0]) * normals[i][0] + (points[i][1] - centres[i][1]) * normals[i][1];
    }
    const double sign = s < 0 ? -1 : 1;
    for (size_t i = 0; i < points.size(); ++i) {
        Vec3& nv = normals[i];
        const double rx = points[i][0] - centres[i][0];
        const double ry = points[i][1] - centres[i][1];
        const double length = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        // Points without polygons, or whose face normals cancel out, take the radial direction, or
        // +z when they sit on the axis.
        if (length < 1e-12) {
            const double r = std::hypot(rx, ry);
            nv = r <= 1e-9 ? Vec3{0, 0, 1} : Vec3{rx / r, ry / r, 0};
            continue;
        }
        for (double& c : nv)
            c *= sign / length;
        // Only normals tilted more than 30 degrees from vertical are flipped individually.
        // Near-horizontal areas such as the shoulders keep the mesh-wide sign, as the radial
        // direction says little there.
        if (std::hypot(nv[0], nv[1]) > 0.5 && rx * nv[0] + ry * nv[1] < 0)
            for (double& c : nv)
                c = -c;
    }
    return normals;
}

std::vector<Vec3> spineDisplayPoints(const TorsoLandmarks& t)
{
    std::vector<Vec3> points{t.c7};
    points.insert(points.end(), t.thoracic.begin(), t.thoracic.end());
    points.insert(points.end(), t.lumbar.begin(), t.lumbar.end());
    points.push_back(t.sacrum);
    return points;
}

vtkSmartPointer<vtkPolyData> polylinePolyData(const std::vector<Vec3>& points, bool closed)
{
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    if (points.size() < 2)
        return poly;
    vtkNew<vtkPoints> pts;
    vtkNew<vtkCellArray> lines;
    // The cell announces its size first, so exactly that many ids must follow. Three closed points
    // announce 4 and insert 0, 1, 2, 0.
    lines->InsertNextCell(static_cast<int>(points.size() + (closed ? 1 : 0)));
    for (const Vec3& p : points)
        lines->InsertCellPoint(pts->InsertNextPoint(p.data()));
    if (closed)
        lines->InsertCellPoint(0);
    poly->SetPoints(pts);
    poly->SetLines(lines);
    return poly;
}

double meshHeight(vtkDataSet* surface)
{
    // VTK reports inverted bounds for an empty data set, which would give a negative height.
    if (surface == nullptr || surface->GetNumberOfPoints() == 0)
        return 0;
    double b[6];
    surface->GetBounds(b);
    return b[5] - b[4];
}

} // namespace fendral::scoliosis
