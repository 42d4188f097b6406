/*
 * Sweeps a bent profile along a run of rim points and turns the result into a triangulated preview
 * sheet. buildPreview gathers the settings, buildFlangeSurface fits a spline through the run and
 * finds each point's parameter on it, and buildFlangeGrid sets the profile rows on those columns.
 * Grids are stored row by row with one column per run point, so entry (r, c) sits at r * cols + c,
 * and the sweep, the normals and the triangles all depend on that layout. The functions share no
 * state and pass everything through arguments and results.
 */
#include "tools/limb/flange/FlangeMidSurface.h"

#include "tools/limb/flange/FlangeVectorMath.h"

#include <vtkCellArray.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::flange::pipeline {

namespace {

// VTK takes three parameters and writes nine derivative values even for a curve, so both buffers
// need their full size. Only the first parameter matters here.
Vec3 splinePoint(vtkParametricSpline* spline, double u)
{
    double parameter[3] = {u, 0.0, 0.0};
    double derivatives[9] = {0.0};
    Vec3 p{};
    spline->Evaluate(parameter, p.data(), derivatives);
    return p;
}

// The spline's direction at u by a central difference (one-sided at open ends, wrapped
// when closed).
Vec3 splineTangent(vtkParametricSpline* spline, double u, bool closed)
{
    constexpr double step = 1e-4;
    double before = u - step;
    double after = u + step;
    if (closed) {
        // On a closed spline u = 0 samples 0.9999 and 0.0001, so the direction at the seam uses
        // both sides. Clamping would see only one.
        before = before < 0.0 ? before + 1.0 : before;
        after = after > 1.0 ? after - 1.0 : after;
    } else {
        before = std::max(before, 0.0);
        after = std::min(after, 1.0);
    }
    return normalizedOr(splinePoint(spline, after) - splinePoint(spline, before), {1.0, 0.0, 0.0});
}

// The four lists run in parallel, one entry per column. The params go from 0 to 1 along the run
// and are what the flare and extension fields are asked with.
struct GridInput {
    std::vector<Vec3> base;
    std::vector<Vec3> tangents;
    std::vector<Vec3> normals;
    std::vector<double> params;
};

// Sweeps each column's profile: it leaves the rim along the shell's continuation tilted by
// the flare towards the outer normal, then curls by the curve angle towards the outside.
void buildFlangeGrid(const GridInput& in, const FlangeSurfaceInput& input, int rows, RunGeometry& geometry)
{
    const std::size_t n = in.base.size();
    const double theta = std::abs(input.curveAngle) * kPi / 180.0;
    std::vector<Vec3> u(n);
    std::vector<Vec3> w(n);
    std::vector<double> length(n);
    geometry.baseOutward.resize(n);
    geometry.baseInward.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& normal = in.normals[i];
        const Vec3& tangent = in.tangents[i];
        const double t = std::clamp(in.params[i], 0.0, 1.0);
        // A flare field replaces the constant angle column by column. At 0 degrees the profile
        // continues the shell, at 90 it stands along the normal.
        const double flare = (input.flareField ? input.flareField(t) : input.flareAngle) * kPi / 180.0;
        // With the loop walked so that the shell lies behind it, normal x tangent leaves the shell.
        const Vec3 away = normalizedOr(cross(normal, tangent), normal);
        geometry.baseOutward[i] = normalizedOr(normal, kUp);
        geometry.baseInward[i] = -1.0 * away;
        const Vec3 direction = normalizedOr(std::cos(flare) * away + std::sin(flare) * normal, normal);
        // Removing the part along the tangent keeps each profile in the plane across the rim, so
        // columns do not lean towards their neighbours.
        u[i] = normalizedOr(direction - dot(direction, tangent) * tangent, normal);
        // The curl axis completes the frame. With tangent (1,0,0) and normal (0,0,1), away is
        // (0,1,0) and, without flare, w is (0,0,1), so a positive curl turns towards the normal.
        w[i] = normalizedOr(cross(tangent, u[i]), normalizedOr(cross(tangent, normal), normal));
        length[i] = input.extension.varies() ? input.extension.at(t) : std::max(input.extension.constant, 0.0);
    }
    smoothVectors(u, input.closed, 1);
    smoothVectors(w, input.closed, 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Averaging neighbours that point different ways shortens the vectors, which would shorten
        // the flange at corners, so they go back to unit length.
        u[i] = normalizedOr(u[i], u[i]);
        w[i] = normalizedOr(w[i], w[i]);
    }
    geometry.grid.assign(static_cast<std::size_t>(rows) * n, Vec3{});
    for (int r = 0; r < rows; ++r) {
        // Row 0 is the rim and the last row the tip. The division needs at least two rows, which
        // buildFlangeSurface ensures.
        const double v = static_cast<double>(r) / static_cast<double>(rows - 1);
        const double height = input.bendingHeight ? input.bendingHeight(v) : 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            Vec3 offset;
            if (theta >= 1e-6) {
                // An arc of radius length / theta keeps the profile's length whatever the curl.
                // Length 10 at 90 degrees gives a radius of about 6.37, so the tip ends 6.37 along
                // u and 6.37 along w. Near zero theta the radius would blow up, hence the straight
                // branch.
                offset = (length[i] / theta) * (std::sin(v * theta) * u[i] + (1.0 - std::cos(v * theta)) * w[i]);
            } else {
                offset = (v * length[i]) * u[i];
            }
            // The bending height moves a whole row along w by the same amount in every column, on
            // top of the arc.
            geometry.grid[static_cast<std::size_t>(r) * n + i] = in.base[i] + offset + height * w[i];
        }
    }
    geometry.tipDirections.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // This is the arc's direction at its end: u for a straight profile, w after a 90 degree
        // curl. The bending height is not part of it.
        geometry.tipDirections[i] =
            theta >= 1e-6 ? normalizedOr(std::cos(theta) * u[i] + std::sin(theta) * w[i], u[i]) : u[i];
    }
}

} // namespace

// Segments of length 1 and 3 give 0, 0.25 and 1. If all points coincide, the values are spread
// evenly by index instead of dividing by zero, and a single point gets 0.
std::vector<double> arcLengthParameters(const std::vector<Vec3>& points)
{
    const std::size_t n = points.size();
    std::vector<double> params(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        params[i] = params[i - 1] + norm(points[i] - points[i - 1]);
    }
    const double total = n > 0 ? params.back() : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        params[i] =
            total < 1e-9 ? (n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0) : params[i] / total;
    }
    return params;
}

// Each pass averages five neighbours, and at most eight passes run. Indices are clamped at the
// ends, so the first normal counts three times in its own sum. Zero passes still normalise the
// input.
std::vector<Vec3> smoothNormals(const std::vector<Vec3>& normals, int passes)
{
    std::vector<Vec3> result(normals.size());
    for (std::size_t i = 0; i < normals.size(); ++i) {
        result[i] = normalizedOr(normals[i], kUp);
    }
    const int count = static_cast<int>(result.size());
    for (int pass = 0; pass < std::min(passes, 8); ++pass) {
        // Each pass reads from a copy, so that a result does not depend on neighbours already
        // smoothed in the same pass.
        const std::vector<Vec3> previous = result;
        for (int i = 0; i < count; ++i) {
            Vec3 sum{0.0, 0.0, 0.0};
            for (int k = i - 2; k <= i + 2; ++k) {
                sum = sum + previous[static_cast<std::size_t>(std::clamp(k, 0, count - 1))];
            }
            result[static_cast<std::size_t>(i)] = normalizedOr(sum, previous[static_cast<std::size_t>(i)]);
        }
    }
    return result;
}

std::vector<Vec3> resampleByArcLength(const std::vector<Vec3>& points, int k, bool closed)
{
    const int n = static_cast<int>(points.size());
    if (k <= 2 || k >= n) {
        return points;
    }
    // A closed run has one more segment, from the last point back to the first, which the modulo
    // below picks up.
    const int segmentCount = closed ? n : n - 1;
    std::vector<double> cumulative(static_cast<std::size_t>(segmentCount) + 1, 0.0);
    for (int s = 0; s < segmentCount; ++s) {
        const Vec3& a = points[static_cast<std::size_t>(s)];
        const Vec3& b = points[static_cast<std::size_t>((s + 1) % n)];
        cumulative[static_cast<std::size_t>(s) + 1] = cumulative[static_cast<std::size_t>(s)] + norm(b - a);
    }
    const double total = cumulative.back();
    if (total < 1e-9) {
        return points;
    }
    // For a total length of 12 and k = 4, a closed run is sampled at 0, 3, 6 and 9, leaving out
    // the repeated start, and an open one at 0, 4, 8 and 12, reaching its end.
    const double step = closed ? total / k : total / std::max(k - 1, 1);
    std::vector<Vec3> samples;
    samples.reserve(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        const double at = i * step;
        // The last cumulative length not above `at`, within the segment range.
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), at);
        int s = static_cast<int>(it - cumulative.begin()) - 1;
        // With cumulative lengths 0, 2 and 5, a sample at 2 starts segment 1. A sample at 5 would
        // give segment 2, which does not exist, so it is clamped to the end of segment 1.
        s = std::clamp(s, 0, segmentCount - 1);
        const double segmentLength =
            cumulative[static_cast<std::size_t>(s) + 1] - cumulative[static_cast<std::size_t>(s)];
        const double f = segmentLength > 0.0 ? (at - cumulative[static_cast<std::size_t>(s)]) / segmentLength : 0.0;
        const Vec3& a = points[static_cast<std::size_t>(s)];
        const Vec3& b = points[static_cast<std::size_t>((s + 1) % n)];
        samples.push_back(a + f * (b - a));
    }
    return samples;
}

std::vector<double> splineParameters(vtkParametricSpline* spline, const std::vector<Vec3>& points, bool closed)
{
    const int n = static_cast<int>(points.size());
    std::vector<double> params;
    if (!spline || n == 0) {
        return params;
    }
    // At least 4096 samples are taken, and more only above 512 points, where there are eight per
    // point. The returned parameters are no finer than this spacing.
    const int sampleCount = std::max(4096, n <= 48 ? 32 * n : 8 * n);
    std::vector<Vec3> samples(static_cast<std::size_t>(sampleCount));
    for (int k = 0; k < sampleCount; ++k) {
        samples[static_cast<std::size_t>(k)] = splinePoint(spline, static_cast<double>(k) / (sampleCount - 1));
    }
    const auto squaredDistance = [&](int k, const Vec3& p) {
        const Vec3 d = samples[static_cast<std::size_t>(k)] - p;
        return dot(d, d);
    };
    int index = 0;
    double best = std::numeric_limits<double>::max();
    for (int k = 0; k < sampleCount; ++k) {
        const double d = squaredDistance(k, points.front());
        // The strict comparison keeps the lowest index on a tie, so a start point on the seam of a
        // closed spline prefers the beginning.
        if (d < best) {
            best = d;
            index = k;
        }
    }
    // The search looks ahead about four average point spacings: 100 points on 4096 samples give a
    // window of 160. The limit keeps a point from jumping to a distant part of the curve that
    // happens to pass close by.
    const int window = std::max(4 * (sampleCount / std::max(n, 1)), 8);
    params.reserve(static_cast<std::size_t>(n));
    params.push_back(static_cast<double>(index) / (sampleCount - 1));
    for (int i = 1; i < n; ++i) {
        const Vec3& p = points[static_cast<std::size_t>(i)];
        int found = index;
        best = std::numeric_limits<double>::max();
        // Step 0 is included, so coinciding points may share a parameter. The search never goes
        // back, except that a closed spline wraps from the last sample to the first.
        for (int step = 0; step <= window; ++step) {
            int k = index + step;
            if (closed) {
                k %= sampleCount;
            } else if (k > sampleCount - 1) {
                break;
            }
            const double d = squaredDistance(k, p);
            if (d < best) {
                best = d;
                found = k;
            }
        }
        index = found;
        params.push_back(static_cast<double>(index) / (sampleCount - 1));
    }
    return params;
}

// The weights 0.6, 0.2 and 0.2 add up to one, so equal vectors stay unchanged, but differing ones
// get shorter and the caller has to normalise them. Open runs keep both end vectors, and fewer
// than three vectors are left alone.
void smoothVectors(std::vector<Vec3>& vectors, bool closed, int passes)
{
    const int n = static_cast<int>(vectors.size());
    if (n < 3) {
        return;
    }
    for (int pass = 0; pass < passes; ++pass) {
        const std::vector<Vec3> previous = vectors;
        for (int j = 0; j < n; ++j) {
            if (!closed && (j == 0 || j == n - 1)) {
                continue;
            }
            const Vec3& before = previous[static_cast<std::size_t>((j - 1 + n) % n)];
            const Vec3& after = previous[static_cast<std::size_t>((j + 1) % n)];
            vectors[static_cast<std::size_t>(j)] =
                0.6 * previous[static_cast<std::size_t>(j)] + 0.2 * before + 0.2 * after;
        }
    }
}

// Crosses the difference along the columns with the one along the rows. Border indices are
// clamped, which makes the difference one-sided there, and a collapsed cell falls back to the up
// vector.
std::vector<Vec3> computeGridNormals(const std::vector<Vec3>& grid, int rows, int cols)
{
    std::vector<Vec3> normals(grid.size(), kUp);
    const auto at = [&](int r, int c) -> const Vec3& { return grid[static_cast<std::size_t>(r * cols + c)]; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const Vec3 du = at(r, std::min(c + 1, cols - 1)) - at(r, std::max(c - 1, 0));
            const Vec3 dv = at(std::min(r + 1, rows - 1), c) - at(std::max(r - 1, 0), c);
            normals[static_cast<std::size_t>(r * cols + c)] = normalizedOr(cross(du, dv), kUp);
        }
    }
    return normals;
}

vtkSmartPointer<vtkPolyData> triangulateGrid(const std::vector<Vec3>& grid, int rows, int cols, bool closed)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // VTK points are single precision by default, which would round the computed grid.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(grid.size()));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), grid[i].data());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto id = [cols](int r, int c) { return static_cast<vtkIdType>(r * cols + c % cols); };
    // Closing takes at least three columns. With five, the extra cell column joins column 4 to
    // column 0 through the modulo in id.
    const int cellColumns = closed && cols >= 3 ? cols : cols - 1;
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c < cellColumns; ++c) {
            // Both triangles wind from the column direction to the row direction, so their faces
            // point the same way as computeGridNormals. Changing the order of one would flip its
            // side.
            const vtkIdType first[3] = {id(r, c), id(r, c + 1), id(r + 1, c)};
            const vtkIdType second[3] = {id(r + 1, c), id(r, c + 1), id(r + 1, c + 1)};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

RunGeometry buildFlangeSurface(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                               const FlangeSurfaceInput& input)
{
    RunGeometry geometry;
    const int n = static_cast<int>(points.size());
    // Twelve profile segments need thirteen rows, and a sheet needs at least two.
    const int rows = std::max(input.profileRows + 1, 2);
    if (n < 3 || normals.size() != points.size()) {
        return geometry;
    }
    const std::vector<double> arcParams = arcLengthParameters(points);
    GridInput grid;
    grid.normals = smoothNormals(normals, input.normalSmoothingPasses);

    // Up to 32 points all act as control points. Longer runs are thinned to at most 48, so 40
    // points give 30, which lets the spline pass over small jitter in the rim.
    const int controlCount = std::clamp(3 * n / 4, 24, 48);
    const std::vector<Vec3> control =
        (n > 32 && controlCount < n) ? resampleByArcLength(points, controlCount, input.closed) : points;
    auto controlPoints = vtkSmartPointer<vtkPoints>::New();
    controlPoints->SetDataTypeToDouble();
    for (const Vec3& p : control) {
        controlPoints->InsertNextPoint(p.data());
    }
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    spline->SetPoints(controlPoints);
    if (input.closed) {
        spline->ClosedOn();
    } else {
        spline->ClosedOff();
    }

    const std::vector<double> splineU = splineParameters(spline, points, input.closed);
    std::vector<double> u = static_cast<int>(splineU.size()) == n ? splineU : arcParams;
    if (input.closed) {
        for (int i = 1; i < n; ++i) {
            // Undoes the wrap at the seam so that parameters rise along the run: 0.90, 0.98, 0.05
            // becomes 0.90, 0.98, 1.05. Normalising below then gives 0, 0.53 and 1.
            while (u[static_cast<std::size_t>(i)] < u[static_cast<std::size_t>(i) - 1]) {
                u[static_cast<std::size_t>(i)] += 1.0;
            }
        }
    }
    const double first = u.front();
    const double span = u.back() - first;
    for (int i = 0; i < n; ++i) {
        double& value = u[static_cast<std::size_t>(i)];
        // If the whole run projects onto one parameter, the columns are spread evenly by index
        // instead.
        value = span < 1e-9 ? static_cast<double>(i) / (n - 1) : std::clamp((value - first) / span, 0.0, 1.0);
    }
    if (span >= 1e-9) {
        u.front() = 0.0;
        u.back() = 1.0;
    }
    geometry.columnParams = u;

    grid.base.reserve(static_cast<std::size_t>(n));
    grid.tangents.reserve(static_cast<std::size_t>(n));
    // Base points sit where the run's points project onto the spline. (Evaluating a closed
    // spline at the normalised parameters would put the last column onto the first.)
    for (int i = 0; i < n; ++i) {
        const double at = static_cast<int>(splineU.size()) == n ? splineU[static_cast<std::size_t>(i)]
                                                                : u[static_cast<std::size_t>(i)];
        grid.base.push_back(splinePoint(spline, std::clamp(at, 0.0, 1.0)));
        grid.tangents.push_back(splineTangent(spline, std::clamp(at, 0.0, 1.0), input.closed));
    }
    grid.params = u;

    geometry.rows = rows;
    geometry.cols = n;
    geometry.closed = input.closed;
    buildFlangeGrid(grid, input, rows, geometry);
    geometry.gridNormals = computeGridNormals(geometry.grid, rows, n);
    return geometry;
}

// Turns settings and optional fields into the sweep's input and triangulates the result. Without a
// grid of at least two rows and two columns no surface is built, so callers have to expect a
// result without one.
RunGeometry FlangePipeline::buildPreview(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                                         const workspace::FlangeProfileConfig& config,
                                         const FlangeProfileFields& fields, bool closed)
{
    FlangeSurfaceInput input;
    input.extension = taperedSetting(config.extensionLengthMm, fields.extensionLength, fields, closed);
    input.flareAngle = config.flareAngleDeg;
    input.flareField = fields.flareAngle;
    input.curveAngle = config.curveAngleDeg;
    input.bendingHeight = fields.bendingHeight;
    input.profileRows = config.profileSegments;
    input.normalSmoothingPasses = config.normalSmoothingPasses;
    input.closed = closed;
    RunGeometry geometry = buildFlangeSurface(points, normals, input);
    if (geometry.rows >= 2 && geometry.cols >= 2) {
        geometry.surface = triangulateGrid(geometry.grid, geometry.rows, geometry.cols, geometry.closed);
    }
    return geometry;
}

} // namespace fendral::tools::flange::pipeline
