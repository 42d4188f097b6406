#include "reports/cranial/VolumeSplit.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fendral::reports::cranialreport::internal {
namespace {

using Point = std::array<double, 3>;

struct Sums {
    double volume = 0.0; // signed
    double area = 0.0;
};

void addTriangle(const Point& a, const Point& b, const Point& c, Sums& sums)
{
    const double projected = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    sums.volume += (a[2] + b[2] + c[2]) / 3.0 * projected;
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    sums.area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

Point onCut(const Point& p, const Point& q, double cutY)
{
    const double t = (cutY - p[1]) / (q[1] - p[1]);
    return {p[0] + t * (q[0] - p[0]), cutY, p[2] + t * (q[2] - p[2])};
}

// Adds the parts of one triangle in front of (y above) and behind the cut. A triangle
// touching the plane with an edge or a corner goes whole to the side it lies on; one lying in
// the plane has no projected volume and goes to the back with its area, as a clip keeping
// y >= cut for the front would leave it out of the front.
void addSplitTriangle(const std::array<Point, 3>& t, double cutY, Sums& front, Sums& back)
{
    int above = 0, below = 0;
    for (const Point& p : t) {
        above += p[1] > cutY;
        below += p[1] < cutY;
    }
    if (below == 0 && above > 0) {
        addTriangle(t[0], t[1], t[2], front);
        return;
    }
    if (above == 0) {
        addTriangle(t[0], t[1], t[2], back);
        return;
    }
    // Rotate so that t[0] is alone on its side (the other two on the opposite side or on the
    // plane), keeping the winding.
    int lone = 0;
    for (int i = 0; i < 3; ++i) {
        const bool iAbove = t[i][1] > cutY;
        const bool iBelow = t[i][1] < cutY;
        const Point& p = t[(i + 1) % 3];
        const Point& q = t[(i + 2) % 3];
        if ((iAbove && p[1] <= cutY && q[1] <= cutY) || (iBelow && p[1] >= cutY && q[1] >= cutY)) {
            lone = i;
            break;
        }
    }
    const Point& a = t[lone];
    const Point& b = t[(lone + 1) % 3];
    const Point& c = t[(lone + 2) % 3];
    Sums& loneSide = a[1] > cutY ? front : back;
    Sums& otherSide = a[1] > cutY ? back : front;
    const Point ab = b[1] == cutY ? b : onCut(a, b, cutY);
    const Point ac = c[1] == cutY ? c : onCut(a, c, cutY);
    addTriangle(a, ab, ac, loneSide);
    addTriangle(ab, b, c, otherSide);
    addTriangle(ab, c, ac, otherSide);
}

// Every triangle of the polygons and strips, as fans and strip triangles.
template <typename Visit> void forEachTriangle(vtkPolyData* mesh, Visit&& visit)
{
    vtkPoints* points = mesh->GetPoints();
    if (!points)
        return;
    std::array<Point, 3> t;
    auto read = [&](vtkIdType id, Point& p) { points->GetPoint(id, p.data()); };
    if (vtkCellArray* polys = mesh->GetPolys(); polys && polys->GetNumberOfCells() > 0) {
        auto it = vtk::TakeSmartPointer(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(n, ids);
            if (n < 3)
                continue;
            read(ids[0], t[0]);
            for (vtkIdType k = 1; k + 1 < n; ++k) {
                read(ids[k], t[1]);
                read(ids[k + 1], t[2]);
                visit(t);
            }
        }
    }
    if (vtkCellArray* strips = mesh->GetStrips(); strips && strips->GetNumberOfCells() > 0) {
        auto it = vtk::TakeSmartPointer(strips->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(n, ids);
            for (vtkIdType k = 0; k + 2 < n; ++k) {
                const bool even = k % 2 == 0;
                read(ids[k], t[0]);
                read(ids[even ? k + 1 : k + 2], t[1]);
                read(ids[even ? k + 2 : k + 1], t[2]);
                visit(t);
            }
        }
    }
}

Sums wholeSums(vtkPolyData* mesh)
{
    Sums sums;
    if (!mesh)
        return sums;
    forEachTriangle(mesh, [&](const std::array<Point, 3>& t) { addTriangle(t[0], t[1], t[2], sums); });
    return sums;
}

// Counts the distinct corners of the triangles seen, up to four.
struct DistinctCorners {
    std::array<Point, 4> seen;
    int found = 0;
    void add(const std::array<Point, 3>& t)
    {
        for (const Point& p : t) {
            if (found < 4 && std::none_of(seen.begin(), seen.begin() + found, [&](const Point& q) { return q == p; }))
                seen[found++] = p;
        }
    }
};

double guardedRatio(double numerator, double denominator)
{
    return denominator > 1e-9 ? numerator / denominator : 0.0;
}

} // namespace

double enclosedVolume(vtkPolyData* mesh)
{
    return std::abs(wholeSums(mesh).volume);
}

double surfaceArea(vtkPolyData* mesh)
{
    return wholeSums(mesh).area;
}

VolumeSplit splitVolumes(const vtkSmartPointer<vtkPolyData>& mesh, double fraction)
{
    VolumeSplit split;
    if (!mesh || mesh->GetNumberOfPoints() < 4)
        return split;
    // The front-back extent and the corner count of the triangles themselves, so points no
    // triangle uses (and coincident ones) neither move the cut nor count as corners.
    DistinctCorners corners;
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -minY;
    forEachTriangle(mesh, [&](const std::array<Point, 3>& t) {
        corners.add(t);
        for (const Point& p : t) {
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
        }
    });
    if (corners.found < 4)
        return split;
    const double f = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
    const double cutY = minY + (maxY - minY) * f;
    Sums front, back;
    forEachTriangle(mesh, [&](const std::array<Point, 3>& t) { addSplitTriangle(t, cutY, front, back); });
    // The halves carry the orientation of the whole, so the sign of the total decides theirs.
    const double sign = front.volume + back.volume < 0.0 ? -1.0 : 1.0;
    split.totalVolumeCm3 = std::abs(front.volume + back.volume) / 1000.0;
    split.frontVolumeCm3 = std::max(0.0, sign * front.volume) / 1000.0;
    split.backVolumeCm3 = std::max(0.0, sign * back.volume) / 1000.0;
    split.totalAreaCm2 = (front.area + back.area) / 100.0;
    split.frontAreaCm2 = front.area / 100.0;
    split.backAreaCm2 = back.area / 100.0;
    split.frontBackVolumeRatio = guardedRatio(split.frontVolumeCm3, split.backVolumeCm3);
    split.frontBackAreaRatio = guardedRatio(split.frontAreaCm2, split.backAreaCm2);
    split.valid = split.totalVolumeCm3 > 0.0 || split.totalAreaCm2 > 0.0;
    return split;
}

} // namespace fendral::reports::cranialreport::internal
