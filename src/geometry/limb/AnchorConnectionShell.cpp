/*
 * Lofts the band of triangles that joins a model's rim to a rectangular block outline. Control
 * runs from extractRimPoints, which picks points on the model, through sampleRingPair, which turns
 * them and the rectangle into two rings matched index by index, to buildConnectionShell, which
 * blends the rings row by row and pushes the points out of the model. That push asks
 * SurfaceDistance for a signed distance, whose sign rests on the winding of the nearest triangle.
 * With an AnchorModelCache the boundary points and the search structure outlive one call and are
 * rebuilt when the surface pointer or its modification time differs.
 */
#include "geometry/limb/AnchorConnectionShell.h"

#include "mesh/geom/EdgeUses.h"
#include "mesh/geom/SurfaceSignedDistance.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::limb {

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<AnchorPoint> pointsOf(vtkPolyData* polyData)
{
    std::vector<AnchorPoint> points;
    if (!polyData) {
        return points;
    }
    points.reserve(static_cast<std::size_t>(polyData->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        AnchorPoint p;
        polyData->GetPoint(i, p.data());
        points.push_back(p);
    }
    return points;
}

std::vector<AnchorPoint> boundaryPointsOf(vtkPolyData* surface)
{
    return pointsOf(mesh::geom::edgeLinesByUse(surface, true, false));
}

double smootherstep(double s, double exponent)
{
    return 1.0 - smoothFalloff(s, 0.0, 1.0, exponent);
}

double xyDistance2(const AnchorPoint& a, const AnchorPoint& b)
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

} // namespace

SurfaceDistance::SurfaceDistance(vtkPolyData* surface)
    : closest_(std::make_unique<mesh::geom::SurfaceSignedDistance>(surface))
{ }

SurfaceDistance::~SurfaceDistance() = default;

double SurfaceDistance::signedDistance(const double point[3]) const
{
    vtkIdType unseeded = -1;
    return signedDistance(point, unseeded);
}

// The sign comes from the closest triangle's corner order: a point on the side its normal faces is
// positive, and a point exactly on the surface gives 0. The normal stays unscaled because only the
// sign of the dot product counts. Without a closest point the result is HUGE_VAL, which
// buildConnectionShell reads as clear of the model.
double SurfaceDistance::signedDistance(const double point[3], vtkIdType& nearTriangle) const
{
    double closest[3];
    if (!closest_->closestPoint(point, closest, nearTriangle)) {
        return HUGE_VAL;
    }
    const double distance = std::sqrt(vtkMath::Distance2BetweenPoints(point, closest));
    vtkPolyData* triangles = closest_->surface();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    triangles->GetPolys()->GetCellAtId(nearTriangle, size, ids);
    double a[3];
    double b[3];
    double c[3];
    triangles->GetPoint(ids[0], a);
    triangles->GetPoint(ids[1], b);
    triangles->GetPoint(ids[2], c);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double normal[3];
    vtkMath::Cross(u, v, normal);
    const double away[3] = {point[0] - closest[0], point[1] - closest[1], point[2] - closest[2]};
    return vtkMath::Dot(away, normal) < 0.0 ? -distance : distance;
}

AnchorModelCache::AnchorModelCache() = default;
AnchorModelCache::~AnchorModelCache() = default;

// VTK draws modification times from one global counter, so a new surface at a freed surface's
// address still differs in its time. The surface must not be null; extractRimPoints and
// buildConnectionShell test that before they use the cache.
bool AnchorModelCache::current(vtkPolyData* surface, vtkPolyData* cached, vtkMTimeType revision) const
{
    return surface == cached && surface->GetMTime() == revision;
}

// The reference stays valid until a call with another or a modified surface refills the vector.
const std::vector<AnchorPoint>& AnchorModelCache::boundaryPoints(vtkPolyData* surface)
{
    if (!current(surface, boundaryOf_, boundaryRevision_)) {
        boundary_ = boundaryPointsOf(surface);
        boundaryOf_ = surface;
        boundaryRevision_ = surface->GetMTime();
    }
    return boundary_;
}

const SurfaceDistance& AnchorModelCache::distance(vtkPolyData* surface)
{
    if (!distance_ || !current(surface, distanceOf_, distanceRevision_)) {
        distance_ = std::make_unique<SurfaceDistance>(surface);
        distanceOf_ = surface;
        distanceRevision_ = surface->GetMTime();
    }
    return *distance_;
}

// With lo = 0, hi = 1 and exponent 1, x = 0.5 gives 1 - (0.1875 - 0.9375 + 1.25) = 0.5. An
// exponent above 1 shrinks t and keeps the weight high for longer.
double smoothFalloff(double x, double lo, double hi, double exponent)
{
    if (x <= lo) {
        return 1.0;
    }
    if (x >= hi || std::abs(hi - lo) < 1e-9) {
        return 0.0;
    }
    double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
    if (exponent != 1.0) {
        t = std::pow(t, exponent);
    }
    return 1.0 - (6.0 * std::pow(t, 5) - 15.0 * std::pow(t, 4) + 10.0 * std::pow(t, 3));
}

// A difference of 30 gives 15 rows, one of 10 gives 5 and is raised to 8, one of 60 gives 30 and
// is cut to 20.
int connectionShellRows(double heightDifference)
{
    return static_cast<int>(std::clamp<long>(std::lround(std::abs(heightDifference) / 2.0), 8, 20));
}

std::vector<AnchorPoint> extractRimPoints(vtkPolyData* surface, double rimLevelZ, double blockTopZ,
                                          AnchorModelCache* cache)
{
    std::vector<AnchorPoint> rim;
    if (!surface) {
        return rim;
    }
    const std::vector<AnchorPoint> own = cache ? std::vector<AnchorPoint>{} : boundaryPointsOf(surface);
    const std::vector<AnchorPoint>& boundary = cache ? cache->boundaryPoints(surface) : own;
    // A block 30 above the rim level accepts boundary points within 18 of it; below a difference
    // of about 13.3 the floor of 8 takes over.
    const double tolerance = std::max(0.6 * std::abs(blockTopZ - rimLevelZ), 8.0);
    for (const AnchorPoint& p : boundary) {
        if (std::abs(p[2] - rimLevelZ) <= tolerance) {
            rim.push_back(p);
        }
    }
    if (rim.size() >= 3) {
        return rim;
    }
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, rimLevelZ);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(surface);
    cutter->SetCutFunction(plane);
    cutter->Update();
    if (cutter->GetOutput()->GetNumberOfPoints() > 2) {
        return pointsOf(cutter->GetOutput());
    }
    return {};
}

AnchorRingPair sampleRingPair(std::vector<AnchorPoint> points, double cx, double cy, double halfX, double halfY,
                              double blockTopZ)
{
    AnchorRingPair pair;
    if (points.size() <= 2) {
        return pair;
    }
    std::vector<std::pair<double, AnchorPoint>> byAngle;
    byAngle.reserve(points.size());
    for (const AnchorPoint& p : points) {
        double angle = std::fmod(std::atan2(p[1] - cy, p[0] - cx), kTwoPi);
        if (angle < 0.0) {
            angle += kTwoPi;
        }
        byAngle.emplace_back(angle, p);
    }
    std::sort(byAngle.begin(), byAngle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<double, AnchorPoint>> kept;
    for (const auto& entry : byAngle) {
        // Each point is compared with the last kept one only, relying on the angle order. The
        // limit is a squared distance, so points up to 0.001 apart in XY merge whatever their z.
        if (kept.empty() || xyDistance2(entry.second, kept.back().second) > 1e-6) {
            kept.push_back(entry);
        }
    }
    if (kept.size() > 1 && xyDistance2(kept.back().second, kept.front().second) <= 1e-6) {
        kept.pop_back();
    }
    const std::size_t n = kept.size();
    if (n <= 2) {
        return pair;
    }
    double perimeter = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        perimeter += std::sqrt(xyDistance2(kept[i].second, kept[(i + 1) % n].second));
    }
    // One sample per 1.5 of XY perimeter, at least three per rim point: a perimeter of 300 with 50
    // points gives max(200, 150) = 200.
    long samples = std::lround(perimeter / 1.5);
    samples = std::max<long>(samples, static_cast<long>(3 * n));
    samples = std::clamp<long>(samples, 96, 512);

    std::vector<double> a(n + 1);
    std::vector<AnchorPoint> p(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = kept[i].first;
        p[i] = kept[i].second;
    }
    // The first point repeated one turn later closes the ring, and since every theta is below a[n]
    // the search for j stops at n - 1 at the latest.
    a[n] = a[0] + kTwoPi;
    p[n] = p[0];

    pair.rimRing.reserve(samples);
    pair.blockRing.reserve(samples);
    pair.angles.reserve(samples);
    std::size_t j = 0;
    for (long k = 0; k < samples; ++k) {
        const double theta = static_cast<double>(k) * kTwoPi / static_cast<double>(samples);
        while (j + 1 <= n && a[j + 1] < theta) {
            ++j;
        }
        const std::size_t i = std::min(j, n - 1);
        const double v = a[i] < a[i + 1] ? (theta - a[i]) / (a[i + 1] - a[i]) : 0.0;
        AnchorPoint rim;
        for (int c = 0; c < 3; ++c) {
            rim[c] = p[i][c] + v * (p[i + 1][c] - p[i][c]);
        }
        const double cosT = std::cos(theta);
        const double sinT = std::sin(theta);
        const double rx = std::abs(cosT) > 1e-9 ? halfX / std::abs(cosT) : HUGE_VAL;
        const double ry = std::abs(sinT) > 1e-9 ? halfY / std::abs(sinT) : HUGE_VAL;
        // The ray leaves the rectangle at the side it meets first. With halfX = 20, halfY = 10 and
        // 45 degrees, rx = 28.3 and ry = 14.1, so r = 14.1 and the point lies (10, 10) from the
        // centre.
        const double r = std::min(rx, ry);
        pair.rimRing.push_back(rim);
        pair.blockRing.push_back({cx + r * cosT, cy + r * sinT, blockTopZ});
        pair.angles.push_back(theta);
    }
    return pair;
}

vtkSmartPointer<vtkPolyData> buildConnectionShell(vtkPolyData* surface, const AnchorRingPair& pair, double cx,
                                                  double cy, double halfX, double halfY, AnchorModelCache* cache)
{
    if (!surface || pair.rimRing.empty() || pair.blockRing.empty()) {
        return nullptr;
    }
    const std::size_t n = pair.rimRing.size();
    const double blockZ = pair.blockRing[0][2];
    const double rimZ = pair.rimRing[0][2];
    std::unique_ptr<SurfaceDistance> own;
    if (!cache) {
        own = std::make_unique<SurfaceDistance>(surface);
    }
    const SurfaceDistance& distance = cache ? cache->distance(surface) : *own;
    // Both distances scale with the parts and have floors: a surface with a bounding diagonal of
    // 300 gives a clearance of 0.54, and a smaller half size of 30 gives a bulge of 3.6.
    const double clearance = std::max(0.0018 * surface->GetLength(), 0.2);
    const double bulge = std::max(0.12 * std::min(halfX, halfY), 0.8);
    const int rows = connectionShellRows(blockZ - rimZ);

    struct RowWeights {
        double A;
        double B;
        double V;
    };
    // A blends XY, B blends z and V shapes the bulge. At s = 0.5 A is about 0.26, B about 0.41 and
    // V is 1, so the band climbs before it spreads; V is 0 at both ends, which leaves the rings
    // unbulged.
    std::vector<RowWeights> weights(static_cast<std::size_t>(rows) + 1);
    for (int m = 0; m <= rows; ++m) {
        const double s = static_cast<double>(m) / rows;
        weights[static_cast<std::size_t>(m)] = {smootherstep(s, 1.45), smootherstep(s, 1.15),
                                                smoothFalloff(2.0 * std::abs(s - 0.5), 0.0, 1.0, 0.9)};
    }
    std::vector<AnchorPoint> placed((static_cast<std::size_t>(rows) + 1) * n);
    // Each loft point is placed on its own, so columns run on any thread; a run of neighbouring
    // columns in one row seeds each closest-point search with the previous one's triangle.
    mesh::forBlocks(0, static_cast<vtkIdType>(n), [&](vtkIdType begin, vtkIdType end) {
        for (int m = 0; m <= rows; ++m) {
            const auto [A, B, V] = weights[static_cast<std::size_t>(m)];
            vtkIdType nearTriangle = -1;
            for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
                const AnchorPoint& rim = pair.rimRing[i];
                const AnchorPoint& block = pair.blockRing[i];
                double p[3] = {rim[0] + A * (block[0] - rim[0]), rim[1] + A * (block[1] - rim[1]),
                               rim[2] + B * (block[2] - rim[2])};
                double dx = p[0] - cx;
                double dy = p[1] - cy;
                const double length = std::hypot(dx, dy);
                if (length < 1e-9) {
                    dx = std::cos(pair.angles[i]);
                    dy = std::sin(pair.angles[i]);
                } else {
                    dx /= length;
                    dy /= length;
                }
                const double push = (1.0 - 0.25 * A) * V * bulge;
                p[0] += dx * push;
                p[1] += dy * push;
                // Row 0 stays exactly on the rim ring; the clearance would otherwise push the
                // band's lower end away from the model it has to meet.
                if (m > 0) {
                    double gap = distance.signedDistance(p, nearTriangle);
                    // Up to eight measured moves, each at least 45 percent of what is missing,
                    // then a last unmeasured one of at least 115 percent. With clearance 0.54 and
                    // gap 0.14 the first move is max(0.054, 0.18) = 0.18. The moves run in XY
                    // only, so the row heights hold.
                    for (int j = 0; clearance > gap; ++j) {
                        if (j >= 8) {
                            const double last = std::max(0.2 * clearance, 1.15 * (clearance - gap));
                            p[0] += dx * last;
                            p[1] += dy * last;
                            break;
                        }
                        const double move = std::max(0.1 * clearance, 0.45 * (clearance - gap));
                        p[0] += dx * move;
                        p[1] += dy * move;
                        gap = distance.signedDistance(p, nearTriangle);
                    }
                }
                placed[static_cast<std::size_t>(m) * n + i] = {p[0], p[1], p[2]};
            }
        }
    });
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->Allocate(static_cast<vtkIdType>(placed.size()));
    for (const AnchorPoint& p : placed) {
        points->InsertNextPoint(p.data());
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateEstimate(static_cast<vtkIdType>(2 * rows * n), 3);
    for (int m = 0; m < rows; ++m) {
        for (std::size_t i = 0; i < n; ++i) {
            // a and b are neighbours in row m, d and c the same columns in row m + 1. The modulo
            // closes the band: with n = 96 the last column of row 0 has a = 95, b = 0, c = 96, d =
            // 191.
            const vtkIdType a = static_cast<vtkIdType>(m * n + i);
            const vtkIdType b = static_cast<vtkIdType>(m * n + (i + 1) % n);
            const vtkIdType c = b + static_cast<vtkIdType>(n);
            const vtkIdType d = a + static_cast<vtkIdType>(n);
            const vtkIdType first[3] = {a, b, c};
            const vtkIdType second[3] = {a, c, d};
            triangles->InsertNextCell(3, first);
            triangles->InsertNextCell(3, second);
        }
    }
    auto shell = vtkSmartPointer<vtkPolyData>::New();
    shell->SetPoints(points);
    shell->SetPolys(triangles);
    return shell;
}

} // namespace fendral::geometry::limb
