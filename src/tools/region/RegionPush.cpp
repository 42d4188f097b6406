#include "tools/region/RegionPush.h"

#include "mesh/geom/PointNormals.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace fendral::tools {

namespace {

double squaredDistanceToSegment(const PolylinePoint& p, const PolylinePoint& a, const PolylinePoint& b)
{
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double lengthSquared = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double s = 0.0;
    if (lengthSquared > 0.0) {
        s = ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / lengthSquared;
        s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    }
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = p[k] - (a[k] + s * ab[k]);
        sum += d * d;
    }
    return sum;
}

double distanceToPolyline(const PolylinePoint& p, const std::vector<PolylinePoint>& points, bool closed)
{
    if (points.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    if (points.size() == 1) {
        return std::sqrt(squaredDistanceToSegment(p, points[0], points[0]));
    }
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        best = std::min(best, squaredDistanceToSegment(p, points[i], points[i + 1]));
    }
    if (closed) {
        best = std::min(best, squaredDistanceToSegment(p, points.back(), points.front()));
    }
    return std::sqrt(best);
}

} // namespace

double distanceToOpenPolyline(const PolylinePoint& p, const std::vector<PolylinePoint>& line)
{
    return distanceToPolyline(p, line, false);
}

double distanceToClosedPolyline(const PolylinePoint& p, const std::vector<PolylinePoint>& loop)
{
    return distanceToPolyline(p, loop, true);
}

double regionPushWeight(double t, double profile)
{
    double w = t <= 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t));
    if (profile != 1.0) {
        w = std::pow(w, profile);
    }
    return w;
}

vtkSmartPointer<vtkPolyData> pushRegion(vtkPolyData* base, const std::vector<vtkIdType>& cells,
                                        const std::vector<PolylinePoint>& loop, const std::vector<PolylinePoint>& line,
                                        double depth, double profile)
{
    if (!base) {
        return nullptr;
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(base);
    vtkPoints* points = out->GetPoints();
    if (line.empty() || loop.empty() || cells.empty() || depth == 0.0 || !points || out->GetNumberOfPoints() == 0) {
        return out;
    }
    const vtkSmartPointer<vtkDataArray> normals = mesh::consistentPointNormals(out);
    if (!normals) {
        return out;
    }
    double bounds[6];
    out->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};

    std::unordered_set<vtkIdType> regionPoints;
    const vtkIdType cellCount = out->GetNumberOfCells();
    vtkNew<vtkIdList> cellPoints;
    for (vtkIdType cell : cells) {
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        out->GetCellPoints(cell, cellPoints);
        for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
            regionPoints.insert(cellPoints->GetId(k));
        }
    }

    for (vtkIdType id : regionPoints) {
        PolylinePoint p;
        points->GetPoint(id, p.data());
        double n[3];
        normals->GetTuple(id, n);
        const double outward = n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) + n[2] * (p[2] - centre[2]);
        if (outward < 0.0) {
            n[0] = -n[0];
            n[1] = -n[1];
            n[2] = -n[2];
        }
        const double dLine = distanceToOpenPolyline(p, line);
        const double dLoop = distanceToClosedPolyline(p, loop);
        const double w = dLoop + dLine <= 1e-12 ? 1.0 : regionPushWeight(dLoop / (dLoop + dLine), profile);
        if (w <= 0.0) {
            continue;
        }
        points->SetPoint(id, p[0] - depth * w * n[0], p[1] - depth * w * n[1], p[2] - depth * w * n[2]);
    }
    points->Modified();
    return out;
}

} // namespace fendral::tools
