#include "mesh/geom/SurfaceSignedDistance.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fendral::mesh::geom {

namespace {

using Vec = std::array<double, 3>;

constexpr std::int64_t kMostBins = 2'000'000; // the grid's bins, at most (16 MB of offsets)
constexpr double kBinEdges = 4.0; // bin side in mean triangle edges

Vec sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Where on a triangle its closest point to a point lies.
enum class Feature { Face, Edge, Vertex };

struct ClosestOnTriangle {
    Vec point{};
    Feature feature = Feature::Face;
    int first = 0; // the vertex (0..2), or the first corner of the edge
    int second = 0; // the other corner of the edge
};

// The closest point of triangle (a, b, c) to p and the feature it lies on, by the regions of
// the triangle's Voronoi diagram (Ericson, Real-Time Collision Detection, 5.1.5).
ClosestOnTriangle closestOnTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c)
{
    ClosestOnTriangle r;
    const Vec ab = sub(b, a);
    const Vec ac = sub(c, a);
    const Vec ap = sub(p, a);
    const double d1 = dot(ab, ap);
    const double d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        r.point = a;
        r.feature = Feature::Vertex;
        r.first = 0;
        return r;
    }
    const Vec bp = sub(p, b);
    const double d3 = dot(ab, bp);
    const double d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        r.point = b;
        r.feature = Feature::Vertex;
        r.first = 1;
        return r;
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        r.point = {a[0] + v * ab[0], a[1] + v * ab[1], a[2] + v * ab[2]};
        r.feature = Feature::Edge;
        r.first = 0;
        r.second = 1;
        return r;
    }
    const Vec cp = sub(p, c);
    const double d5 = dot(ab, cp);
    const double d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        r.point = c;
        r.feature = Feature::Vertex;
        r.first = 2;
        return r;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        r.point = {a[0] + w * ac[0], a[1] + w * ac[1], a[2] + w * ac[2]};
        r.feature = Feature::Edge;
        r.first = 0;
        r.second = 2;
        return r;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        r.point = {b[0] + w * (c[0] - b[0]), b[1] + w * (c[1] - b[1]), b[2] + w * (c[2] - b[2])};
        r.feature = Feature::Edge;
        r.first = 1;
        r.second = 2;
        return r;
    }
    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    r.point = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
    return r;
}

double distance2ToBox(const Vec& p, const double* box)
{
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = box[2 * axis];
        const double high = box[2 * axis + 1];
        const double d = p[static_cast<std::size_t>(axis)] < low    ? low - p[static_cast<std::size_t>(axis)]
                         : p[static_cast<std::size_t>(axis)] > high ? p[static_cast<std::size_t>(axis)] - high
                                                                    : 0.0;
        sum += d * d;
    }
    return sum;
}

bool onlyTriangles(vtkPolyData* surface)
{
    if (surface->GetNumberOfStrips() > 0) {
        return false;
    }
    vtkCellArray* polys = surface->GetPolys();
    return !polys || polys->GetNumberOfCells() == 0 || polys->IsHomogeneous() == 3;
}

} // namespace

struct SurfaceSignedDistance::Data {
    vtkSmartPointer<vtkPolyData> surface;
    std::vector<Vec> points;
    std::vector<std::array<vtkIdType, 3>> triangles; // degenerate ones (zero area) left out
    std::vector<std::array<double, 6>> triangleBoxes;
    std::vector<Vec> faceNormals;
    std::vector<vtkIdType> cornerOffsets; // triangles around vertex v: cornerFaces[offsets[v], offsets[v + 1])
    std::vector<vtkIdType> cornerFaces;
    // A uniform grid of bins over the surface's box, each listing the triangles whose box meets it.
    double origin[3] = {0.0, 0.0, 0.0};
    double binSize = 1.0;
    int divisions[3] = {1, 1, 1};
    std::vector<std::int64_t> binOffsets;
    std::vector<vtkIdType> binTriangles;

    int binIndex(double coordinate, int axis) const
    {
        const int i = static_cast<int>(std::floor((coordinate - origin[axis]) / binSize));
        return std::clamp(i, 0, divisions[axis] - 1);
    }

    std::int64_t binId(int i, int j, int k) const
    {
        return (static_cast<std::int64_t>(k) * divisions[1] + j) * divisions[0] + i;
    }

    void buildGrid()
    {
        double bounds[6];
        surface->GetBounds(bounds);
        double edgeSum = 0.0;
        const std::size_t step = std::max<std::size_t>(1, triangles.size() / 2000);
        std::size_t sampled = 0;
        for (std::size_t t = 0; t < triangles.size(); t += step, ++sampled) {
            const auto& c = triangles[t];
            edgeSum +=
                std::sqrt(dot(sub(points[static_cast<std::size_t>(c[0])], points[static_cast<std::size_t>(c[1])]),
                              sub(points[static_cast<std::size_t>(c[0])], points[static_cast<std::size_t>(c[1])])));
        }
        double extent[3];
        double largest = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            extent[axis] = bounds[2 * axis + 1] - bounds[2 * axis];
            largest = std::max(largest, extent[axis]);
        }
        binSize =
            std::max(kBinEdges * edgeSum / static_cast<double>(std::max<std::size_t>(1, sampled)), 1e-9 * largest);
        binSize = std::max(binSize, 1e-12);
        for (;;) {
            std::int64_t total = 1;
            for (int axis = 0; axis < 3; ++axis) {
                divisions[axis] = std::max(1, static_cast<int>(std::ceil(extent[axis] / binSize)));
                total *= divisions[axis];
            }
            if (total <= kMostBins) {
                break;
            }
            binSize *= 1.25;
        }
        for (int axis = 0; axis < 3; ++axis) {
            origin[axis] = bounds[2 * axis] - 0.5 * (divisions[axis] * binSize - extent[axis]);
        }

        const auto triangleCount = static_cast<vtkIdType>(triangles.size());
        std::vector<std::array<int, 6>> ranges(triangles.size());
        std::vector<std::int64_t> counts(triangles.size() + 1, 0);
        vtkSMPTools::For(0, triangleCount, [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType t = begin; t < end; ++t) {
                const auto& box = triangleBoxes[static_cast<std::size_t>(t)];
                auto& range = ranges[static_cast<std::size_t>(t)];
                std::int64_t count = 1;
                for (int axis = 0; axis < 3; ++axis) {
                    range[static_cast<std::size_t>(2 * axis)] = binIndex(box[static_cast<std::size_t>(2 * axis)], axis);
                    range[static_cast<std::size_t>(2 * axis + 1)] =
                        binIndex(box[static_cast<std::size_t>(2 * axis + 1)], axis);
                    count *=
                        range[static_cast<std::size_t>(2 * axis + 1)] - range[static_cast<std::size_t>(2 * axis)] + 1;
                }
                counts[static_cast<std::size_t>(t) + 1] = count;
            }
        });
        const std::int64_t binCount = static_cast<std::int64_t>(divisions[0]) * divisions[1] * divisions[2];
        binOffsets.assign(static_cast<std::size_t>(binCount) + 1, 0);
        for (const auto& range : ranges) {
            for (int k = range[4]; k <= range[5]; ++k) {
                for (int j = range[2]; j <= range[3]; ++j) {
                    for (int i = range[0]; i <= range[1]; ++i) {
                        ++binOffsets[static_cast<std::size_t>(binId(i, j, k)) + 1];
                    }
                }
            }
        }
        for (std::size_t b = 0; b < static_cast<std::size_t>(binCount); ++b) {
            binOffsets[b + 1] += binOffsets[b];
        }
        binTriangles.resize(static_cast<std::size_t>(binOffsets.back()));
        std::vector<std::int64_t> filled(binOffsets.begin(), binOffsets.end() - 1);
        for (std::size_t t = 0; t < ranges.size(); ++t) {
            const auto& range = ranges[t];
            for (int k = range[4]; k <= range[5]; ++k) {
                for (int j = range[2]; j <= range[3]; ++j) {
                    for (int i = range[0]; i <= range[1]; ++i) {
                        binTriangles[static_cast<std::size_t>(filled[static_cast<std::size_t>(binId(i, j, k))]++)] =
                            static_cast<vtkIdType>(t);
                    }
                }
            }
        }
    }

    // The triangle nearest to p closer than sqrt(limit2), searched in growing shells of bins
    // around p's bin until no unvisited bin can hold anything nearer; -1 when none is. Ties keep
    // the lowest triangle id.
    void nearest(const Vec& p, double limit2, vtkIdType& bestTriangle, ClosestOnTriangle& best,
                 double& bestDistance2) const
    {
        bestTriangle = -1;
        bestDistance2 = limit2;
        const int centre[3] = {binIndex(p[0], 0), binIndex(p[1], 1), binIndex(p[2], 2)};
        const int widest = std::max({divisions[0], divisions[1], divisions[2]});
        for (int ring = 0; ring <= widest; ++ring) {
            int low[3], high[3];
            bool coversAll = true;
            double reach = std::numeric_limits<double>::infinity(); // nearest unvisited bin
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::max(0, centre[axis] - ring);
                high[axis] = std::min(divisions[axis] - 1, centre[axis] + ring);
                if (low[axis] > 0) {
                    coversAll = false;
                    reach = std::min(reach, p[static_cast<std::size_t>(axis)] - (origin[axis] + low[axis] * binSize));
                }
                if (high[axis] < divisions[axis] - 1) {
                    coversAll = false;
                    reach =
                        std::min(reach, origin[axis] + (high[axis] + 1) * binSize - p[static_cast<std::size_t>(axis)]);
                }
            }
            for (int k = low[2]; k <= high[2]; ++k) {
                const bool kOnShell = std::abs(k - centre[2]) == ring;
                for (int j = low[1]; j <= high[1]; ++j) {
                    const bool jkOnShell = kOnShell || std::abs(j - centre[1]) == ring;
                    for (int i = low[0]; i <= high[0]; ++i) {
                        if (!jkOnShell && std::abs(i - centre[0]) != ring) {
                            // Inside the shell: visited in an earlier ring. Jump to the far side.
                            i = std::max(i, centre[0] + ring - 1);
                            continue;
                        }
                        const std::int64_t bin = binId(i, j, k);
                        for (std::int64_t e = binOffsets[static_cast<std::size_t>(bin)];
                             e < binOffsets[static_cast<std::size_t>(bin) + 1]; ++e) {
                            const vtkIdType t = binTriangles[static_cast<std::size_t>(e)];
                            if (distance2ToBox(p, triangleBoxes[static_cast<std::size_t>(t)].data()) > bestDistance2) {
                                continue;
                            }
                            const auto& c = triangles[static_cast<std::size_t>(t)];
                            const ClosestOnTriangle candidate = closestOnTriangle(
                                p, points[static_cast<std::size_t>(c[0])], points[static_cast<std::size_t>(c[1])],
                                points[static_cast<std::size_t>(c[2])]);
                            const Vec d = sub(candidate.point, p);
                            const double distance2 = dot(d, d);
                            if (distance2 < bestDistance2 || (distance2 == bestDistance2 && t < bestTriangle)) {
                                bestDistance2 = distance2;
                                bestTriangle = t;
                                best = candidate;
                            }
                        }
                    }
                }
            }
            if (coversAll || reach * reach > bestDistance2) {
                return;
            }
        }
    }

    // The sum of the normals of the faces that share the edge a-b.
    Vec edgeNormal(vtkIdType a, vtkIdType b) const
    {
        Vec sum{0.0, 0.0, 0.0};
        for (vtkIdType k = cornerOffsets[static_cast<std::size_t>(a)];
             k < cornerOffsets[static_cast<std::size_t>(a) + 1]; ++k) {
            const vtkIdType face = cornerFaces[static_cast<std::size_t>(k)];
            const auto& corners = triangles[static_cast<std::size_t>(face)];
            if (std::find(corners.begin(), corners.end(), b) == corners.end()) {
                continue;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                sum[i] += faceNormals[static_cast<std::size_t>(face)][i];
            }
        }
        vtkMath::Normalize(sum.data());
        return sum;
    }

    // The normals of the faces around vertex a, each weighted by the face's angle at a.
    Vec vertexNormal(vtkIdType a) const
    {
        Vec sum{0.0, 0.0, 0.0};
        const Vec& pa = points[static_cast<std::size_t>(a)];
        for (vtkIdType k = cornerOffsets[static_cast<std::size_t>(a)];
             k < cornerOffsets[static_cast<std::size_t>(a) + 1]; ++k) {
            const vtkIdType face = cornerFaces[static_cast<std::size_t>(k)];
            const auto& corners = triangles[static_cast<std::size_t>(face)];
            vtkIdType b = corners[0];
            vtkIdType c = corners[1];
            if (a == b) {
                b = corners[2];
            } else if (a == c) {
                c = corners[2];
            }
            Vec pb = sub(points[static_cast<std::size_t>(b)], pa);
            Vec pc = sub(points[static_cast<std::size_t>(c)], pa);
            vtkMath::Normalize(pb.data());
            vtkMath::Normalize(pc.data());
            // Clamped: two nearly parallel unit edges can give a cosine a rounding above 1.
            const double angle = std::acos(std::clamp(dot(pb, pc), -1.0, 1.0));
            for (std::size_t i = 0; i < 3; ++i) {
                sum[i] += angle * faceNormals[static_cast<std::size_t>(face)][i];
            }
        }
        vtkMath::Normalize(sum.data());
        return sum;
    }
};

SurfaceSignedDistance::SurfaceSignedDistance(vtkPolyData* input)
{
    if (!input || !input->GetPoints() || input->GetNumberOfPolys() + input->GetNumberOfStrips() == 0) {
        return;
    }
    vtkSmartPointer<vtkPolyData> source = input;
    vtkIdType firstPolyCell = input->GetNumberOfVerts() + input->GetNumberOfLines();
    if (!onlyTriangles(input)) {
        vtkNew<vtkTriangleFilter> triangulate;
        triangulate->PassVertsOff();
        triangulate->PassLinesOff();
        triangulate->SetInputData(input);
        triangulate->Update();
        source = triangulate->GetOutput();
        firstPolyCell = 0;
    }

    auto data = std::make_unique<Data>();
    vtkPoints* sourcePoints = source->GetPoints();
    data->points.resize(static_cast<std::size_t>(sourcePoints->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < sourcePoints->GetNumberOfPoints(); ++i) {
        sourcePoints->GetPoint(i, data->points[static_cast<std::size_t>(i)].data());
    }
    vtkCellArray* polys = source->GetPolys();
    const vtkIdType count = polys ? polys->GetNumberOfCells() : 0;
    vtkDataArray* cellNormals = source->GetCellData() ? source->GetCellData()->GetNormals() : nullptr;
    data->triangles.reserve(static_cast<std::size_t>(count));
    vtkNew<vtkIdList> corners;
    for (vtkIdType i = 0; i < count; ++i) {
        polys->GetCellAtId(i, corners);
        const std::array<vtkIdType, 3> t{corners->GetId(0), corners->GetId(1), corners->GetId(2)};
        Vec n{0.0, 0.0, 0.0};
        vtkTriangle::ComputeNormalDirection(data->points[static_cast<std::size_t>(t[0])].data(),
                                            data->points[static_cast<std::size_t>(t[1])].data(),
                                            data->points[static_cast<std::size_t>(t[2])].data(), n.data());
        if (dot(n, n) == 0.0) {
            continue; // no area: no closest point of its own, no normal
        }
        if (cellNormals) {
            cellNormals->GetTuple(firstPolyCell + i, n.data());
        } else {
            vtkMath::Normalize(n.data());
        }
        data->triangles.push_back(t);
        data->faceNormals.push_back(n);
    }
    if (data->triangles.empty()) {
        return;
    }
    data->triangleBoxes.resize(data->triangles.size());
    for (std::size_t t = 0; t < data->triangles.size(); ++t) {
        auto& box = data->triangleBoxes[t];
        for (int axis = 0; axis < 3; ++axis) {
            box[static_cast<std::size_t>(2 * axis)] = std::numeric_limits<double>::infinity();
            box[static_cast<std::size_t>(2 * axis + 1)] = -std::numeric_limits<double>::infinity();
        }
        for (vtkIdType v : data->triangles[t]) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const double x = data->points[static_cast<std::size_t>(v)][axis];
                box[2 * axis] = std::min(box[2 * axis], x);
                box[2 * axis + 1] = std::max(box[2 * axis + 1], x);
            }
        }
    }

    vtkNew<vtkPoints> points;
    points->DeepCopy(sourcePoints);
    vtkNew<vtkCellArray> cells;
    cells->AllocateExact(static_cast<vtkIdType>(data->triangles.size()),
                         3 * static_cast<vtkIdType>(data->triangles.size()));
    for (const auto& t : data->triangles) {
        cells->InsertNextCell(3, t.data());
    }
    data->surface = vtkSmartPointer<vtkPolyData>::New();
    data->surface->SetPoints(points);
    data->surface->SetPolys(cells);

    const std::size_t pointCount = data->points.size();
    data->cornerOffsets.assign(pointCount + 1, 0);
    for (const auto& t : data->triangles) {
        for (vtkIdType v : t) {
            ++data->cornerOffsets[static_cast<std::size_t>(v) + 1];
        }
    }
    for (std::size_t v = 0; v < pointCount; ++v) {
        data->cornerOffsets[v + 1] += data->cornerOffsets[v];
    }
    data->cornerFaces.resize(static_cast<std::size_t>(data->cornerOffsets.back()));
    std::vector<vtkIdType> filled(data->cornerOffsets.begin(), data->cornerOffsets.end() - 1);
    for (std::size_t face = 0; face < data->triangles.size(); ++face) {
        for (vtkIdType v : data->triangles[face]) {
            data->cornerFaces[static_cast<std::size_t>(filled[static_cast<std::size_t>(v)]++)] =
                static_cast<vtkIdType>(face);
        }
    }
    data->buildGrid();
    data_ = std::move(data);
}

SurfaceSignedDistance::~SurfaceSignedDistance() = default;

bool SurfaceSignedDistance::isEmpty() const
{
    return !data_;
}

vtkPolyData* SurfaceSignedDistance::surface() const
{
    return data_ ? data_->surface.Get() : nullptr;
}

double SurfaceSignedDistance::evaluate(const double point[3]) const
{
    vtkIdType triangle = -1;
    ClosestOnTriangle closest;
    double distance2 = 0.0;
    const Vec p{point[0], point[1], point[2]};
    if (data_) {
        data_->nearest(p, std::numeric_limits<double>::infinity(), triangle, closest, distance2);
    }
    if (triangle < 0) {
        return std::numeric_limits<double>::infinity();
    }
    const auto& corners = data_->triangles[static_cast<std::size_t>(triangle)];
    Vec normal{0.0, 0.0, 0.0};
    switch (closest.feature) {
    case Feature::Face:
        normal = data_->faceNormals[static_cast<std::size_t>(triangle)];
        break;
    case Feature::Edge:
        normal = data_->edgeNormal(corners[static_cast<std::size_t>(closest.first)],
                                   corners[static_cast<std::size_t>(closest.second)]);
        break;
    case Feature::Vertex:
        normal = data_->vertexNormal(corners[static_cast<std::size_t>(closest.first)]);
        break;
    }
    const double distance = std::sqrt(distance2);
    if (distance == 0.0) {
        return -0.0; // on the surface
    }
    return dot(sub(closest.point, p), normal) < 0.0 ? distance : -distance;
}

double SurfaceSignedDistance::distanceWithin(const double point[3], double radius) const
{
    vtkIdType triangle = -1;
    ClosestOnTriangle closest;
    double distance2 = 0.0;
    if (data_ && radius > 0.0) {
        data_->nearest({point[0], point[1], point[2]}, radius * radius, triangle, closest, distance2);
    }
    return triangle < 0 ? radius : std::sqrt(distance2);
}

} // namespace fendral::mesh::geom
