#include "mesh/geom/WallRays.h"

#include "mesh/geom/TriangleHitGrid.h"
#include "mesh/holes/CellPointIteration.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::mesh {

namespace {

constexpr std::int64_t kRayBudget = 40000;
// The ray starts this far inside its triangle, so it cannot meet the triangle itself.
constexpr double kRayStartMm = 1e-3;
// The far side of the wall faces within about 18 degrees of the way the ray runs: the two
// skins of a wall are parallel there, while a ray from a rounded rim meets a skin aslant.
constexpr double kFarSideFacing = -0.95;

using Point = TriangleHitGrid::Point;

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The unit normal of the triangle's winding; zero for a triangle without area.
Point windingNormal(const std::vector<Point>& points, const TriangleHitGrid::Triangle& t)
{
    const Point& a = points[static_cast<std::size_t>(t[0])];
    const Point& b = points[static_cast<std::size_t>(t[1])];
    const Point& c = points[static_cast<std::size_t>(t[2])];
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(dot(n, n));
    if (length < 1e-12) {
        return {0.0, 0.0, 0.0};
    }
    return {n[0] / length, n[1] / length, n[2] / length};
}

double at(const std::vector<double>& sorted, double share)
{
    const std::size_t index = static_cast<std::size_t>(std::floor(share * static_cast<double>(sorted.size() - 1)));
    return sorted[index];
}

} // namespace

WallRayFigures measureWallByRays(vtkPolyData* solid, double probeDepthMm)
{
    WallRayFigures figures;
    if (!solid || !solid->GetPoints() || !solid->GetPolys() || probeDepthMm <= 0.0) {
        return figures;
    }
    vtkPoints* meshPoints = solid->GetPoints();
    std::vector<Point> points(static_cast<std::size_t>(meshPoints->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < meshPoints->GetNumberOfPoints(); ++i) {
        meshPoints->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    std::vector<TriangleHitGrid::Triangle> triangles;
    triangles.reserve(static_cast<std::size_t>(solid->GetPolys()->GetNumberOfCells()));
    forEachCell(solid->GetPolys(), [&triangles](vtkIdType size, const vtkIdType* corners) {
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            triangles.push_back({corners[0], corners[k], corners[k + 1]});
        }
    });
    if (triangles.empty()) {
        return figures;
    }
    std::vector<Point> normals(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        normals[t] = windingNormal(points, triangles[t]);
    }
    const TriangleHitGrid grid(points, triangles);

    // One slot per ray, read in triangle order afterwards.
    enum class Ray : unsigned char { none, wall, layered };
    struct RaySample {
        Ray kind = Ray::none;
        double lengthMm = 0.0;
    };
    const auto count = static_cast<std::int64_t>(triangles.size());
    const std::int64_t stride = std::max<std::int64_t>(1, (count + kRayBudget - 1) / kRayBudget);
    const std::int64_t rays = (count + stride - 1) / stride;
    std::vector<RaySample> samples(static_cast<std::size_t>(rays));
    vtkSMPTools::For(0, rays, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t r = first; r < last; ++r) {
            const auto t = static_cast<std::size_t>(r * stride);
            const Point& n = normals[t];
            if (dot(n, n) == 0.0) {
                continue;
            }
            Point from{0.0, 0.0, 0.0};
            for (const std::int64_t corner : triangles[t]) {
                const Point& p = points[static_cast<std::size_t>(corner)];
                for (std::size_t a = 0; a < 3; ++a) {
                    from[a] += p[a] / 3.0;
                }
            }
            Point to{};
            for (std::size_t a = 0; a < 3; ++a) {
                from[a] -= kRayStartMm * n[a];
                to[a] = from[a] - probeDepthMm * n[a];
            }
            double along = 0.0;
            const std::int64_t hit = grid.firstHit(from, to, 1e-9, &along);
            if (hit < 0) {
                continue;
            }
            const double facing = dot(normals[static_cast<std::size_t>(hit)], n);
            RaySample& sample = samples[static_cast<std::size_t>(r)];
            if (facing > 0.0) {
                sample.kind = Ray::layered;
            } else if (facing < kFarSideFacing) {
                sample.kind = Ray::wall;
                sample.lengthMm = kRayStartMm + along * probeDepthMm;
            }
        }
    });
    std::vector<double> lengths;
    lengths.reserve(samples.size());
    for (const RaySample& sample : samples) {
        if (sample.kind == Ray::wall) {
            lengths.push_back(sample.lengthMm);
        } else if (sample.kind == Ray::layered) {
            ++figures.layeredRays;
        }
    }
    figures.samples = static_cast<std::int32_t>(lengths.size());
    if (lengths.empty()) {
        return figures;
    }
    std::sort(lengths.begin(), lengths.end());
    figures.thinnestMm = lengths.front();
    figures.percentile5Mm = at(lengths, 0.05);
    figures.medianMm = at(lengths, 0.5);
    figures.percentile95Mm = at(lengths, 0.95);
    return figures;
}

} // namespace fendral::mesh
