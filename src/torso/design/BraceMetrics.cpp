/*
 * Measures a brace surface: its area, mass, height, girth and open boundary. computeBraceMetrics
 * ties the parts together: the boundary edge count decides whether the surface is an open sheet or
 * a closed solid, and that choice decides how area and volume are found. Lengths come in as
 * millimetres and are turned into centimetres before the density in g/cm^3 is applied. Nothing is
 * kept between calls, and the input surface is only read.
 */
#include "torso/design/BraceMetrics.h"

#include "mesh/geom/EdgeUses.h"
#include "torso/design/MouldPlan.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::scoliosis {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool hasCells(vtkPolyData* surface)
{
    return surface != nullptr && surface->GetNumberOfCells() > 0;
}

// Splits each polygon into a fan of triangles around its first point and adds half the length of
// each cross product. This is exact for triangles and for flat convex polygons. The result is in
// the square of the point unit, mm^2 here.
double polygonArea(vtkPolyData* surface)
{
    double area = 0.0;
    vtkPoints* points = surface->GetPoints();
    if (points == nullptr)
        return 0.0;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = surface->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(count, ids) != 0;) {
        double a[3], b[3], c[3];
        points->GetPoint(ids[0], a);
        for (vtkIdType i = 2; i < count; ++i) {
            points->GetPoint(ids[i - 1], b);
            points->GetPoint(ids[i], c);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
    }
    return area;
}

} // namespace

double shellMaterialDensity(int material)
{
    switch (material) {
    case 0:
        return 0.9;
    case 2:
        return 1.01;
    case 3:
        return 1.03;
    case 4:
        return 1.27;
    default:
        return 0.95;
    }
}

// Returns an empty polydata, not null, for missing input, so a caller can ask for its cell count
// straight away.
vtkSmartPointer<vtkPolyData> boundaryEdges(vtkPolyData* surface)
{
    if (!hasCells(surface))
        return vtkSmartPointer<vtkPolyData>::New();
    return mesh::geom::edgeLinesByUse(surface, true, false);
}

std::int64_t countBoundaryEdges(vtkPolyData* surface)
{
    return hasCells(surface) ? static_cast<std::int64_t>(boundaryEdgeCount(surface)) : 0;
}

// Edges that share a point fall into one region, so two openings that touch at a single vertex
// count as one loop.
int countBoundaryLoops(vtkPolyData* surface)
{
    if (!hasCells(surface))
        return 0;
    auto edges = boundaryEdges(surface);
    if (edges->GetNumberOfCells() == 0)
        return 0;
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(edges);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    return connectivity->GetNumberOfExtractedRegions();
}

double meanRadialDistance(vtkPolyData* surface, double cx, double cy)
{
    if (surface == nullptr || surface->GetNumberOfPoints() == 0)
        return 0.0;
    const vtkIdType count = surface->GetNumberOfPoints();
    // Whole-number stride: 100000 points give a step of 5 and 20000 samples, while 39999 points
    // give 1 and all are read. Up to nearly 40000 samples are therefore possible.
    vtkIdType step = count / 20000;
    if (step < 2)
        step = 1;
    double sum = 0.0;
    vtkIdType used = 0;
    for (vtkIdType i = 0; i < count; i += step) {
        double p[3];
        surface->GetPoint(i, p);
        sum += std::hypot(p[0] - cx, p[1] - cy);
        ++used;
    }
    return sum / static_cast<double>(used);
}

double maxCircumference(vtkPolyData* surface, int bands, int sectors)
{
    if (surface == nullptr || surface->GetNumberOfPoints() < 16)
        return 0.0;
    double bounds[6];
    surface->GetBounds(bounds);
    const double zExtent = bounds[5] - bounds[4];
    if (zExtent <= 1e-6)
        return 0.0;
    bands = bands < 2 ? 1 : bands;
    sectors = sectors < 9 ? 8 : sectors;
    const double cx = 0.5 * (bounds[0] + bounds[1]);
    const double cy = 0.5 * (bounds[2] + bounds[3]);
    // One radius per band and sector, band by band; -1 marks a sector no point fell into, since 0
    // is a possible radius.
    std::vector<double> radius(static_cast<std::size_t>(bands) * sectors, -1.0);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        // The topmost point gives exactly bands before clamping, one past the last band, so it is
        // put into the last one.
        const int band = std::clamp(static_cast<int>(std::floor((p[2] - bounds[4]) / zExtent * bands)), 0, bands - 1);
        double angle = std::atan2(p[1] - cy, p[0] - cx) * 180.0 / kPi;
        if (angle < 0.0)
            angle += 360.0;
        const int sector = std::clamp(static_cast<int>(std::floor(angle / 360.0 * sectors)), 0, sectors - 1);
        double& slot = radius[static_cast<std::size_t>(band) * sectors + sector];
        // Keeping the largest radius makes the outer wall win over the inner wall of a solid
        // shell.
        slot = std::max(slot, std::hypot(p[0] - cx, p[1] - cy));
    }
    double largest = 0.0;
    for (int band = 0; band < bands; ++band) {
        std::vector<std::pair<double, double>> ring; // x, y of the filled sectors in angle order
        for (int k = 0; k < sectors; ++k) {
            const double r = radius[static_cast<std::size_t>(band) * sectors + k];
            // Empty sectors are left out, so the polygon bridges them with a straight chord, as it
            // does across the front or back opening of a brace.
            if (r < 0.0)
                continue;
            const double a = (k + 0.5) * 2.0 * kPi / sectors;
            ring.emplace_back(r * std::cos(a), r * std::sin(a));
        }
        if (ring.size() < 8)
            continue;
        double perimeter = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const auto& a = ring[i];
            // The modulo joins the last filled sector back to the first. For a full circle of
            // radius 150 in 180 sectors the sum is about 942.4, against a true girth of 942.5.
            const auto& b = ring[(i + 1) % ring.size()];
            perimeter += std::hypot(b.first - a.first, b.second - a.second);
        }
        largest = std::max(largest, perimeter);
    }
    return largest;
}

ShellMetrics computeBraceMetrics(vtkPolyData* surface, double wallMm, double density)
{
    ShellMetrics metrics;
    if (!hasCells(surface))
        return metrics;
    double bounds[6];
    surface->GetBounds(bounds);
    metrics.heightMm = bounds[5] - bounds[4];
    metrics.triangleCount = surface->GetNumberOfCells();
    const double area = polygonArea(surface);
    metrics.closed = countBoundaryEdges(surface) == 0;
    const double wallCm = wallMm * 0.1;
    double volume = 0.0;
    if (!metrics.closed) {
        // mm^2 to cm^2. An open sheet of 200000 mm^2 gives 2000 cm^2; with a 3.5 mm wall that is
        // 700 cm^3, or 665 g at density 0.95.
        metrics.areaCm2 = area * 0.01;
        volume = wallCm * metrics.areaCm2;
    } else {
        // A closed shell has an inner and an outer face, so half the total area stands for one
        // side; the rims are included in that half.
        metrics.areaCm2 = area * 0.5 * 0.01;
        // vtkMassProperties works on triangles only, so other polygons are split first.
        auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
        triangles->SetInputData(surface);
        triangles->Update();
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputConnection(triangles->GetOutputPort());
        mass->Update();
        // mm^3 to cm^3; the absolute value keeps the sign of the result from turning the mass
        // negative.
        volume = std::abs(mass->GetVolume()) * 0.001;
        // If the enclosed volume comes out as practically zero, the mass falls back to one-sided
        // area times wall thickness.
        if (volume <= 1e-6)
            volume = wallCm * metrics.areaCm2;
    }
    metrics.massG = volume * density;
    metrics.maxCircumferenceMm = maxCircumference(surface, 24, 180);
    return metrics;
}

} // namespace fendral::scoliosis
