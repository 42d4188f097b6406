#include "torso/brace/BraceEmboss.h"

#include "mesh/OrientOutward.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkContourTriangulator.h>
#include <vtkGenericCell.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fendral::geometry::scoliosis {

namespace {

constexpr double kEmbossPi = 3.14159265358979323846;

vtkSmartPointer<vtkPolyData> embossFail(std::string* errorOut, const char* reason)
{
    if (errorOut)
        *errorOut = reason;
    return nullptr;
}

// The outlines as closed polylines at z = 0.
vtkSmartPointer<vtkPolyData> contourPolylines(const TextOutlines& outlines)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const TextPolygon& polygon : outlines) {
        const vtkIdType first = points->GetNumberOfPoints();
        lines->InsertNextCell(static_cast<vtkIdType>(polygon.size() + 1));
        for (const auto& p : polygon)
            lines->InsertCellPoint(points->InsertNextPoint(p[0], p[1], 0.0));
        lines->InsertCellPoint(first);
    }
    auto polylines = vtkSmartPointer<vtkPolyData>::New();
    polylines->SetPoints(points);
    polylines->SetLines(lines);
    return polylines;
}

// The triangulation of an outline may leave out the flat triangle of three corners on one
// straight stem, so a triangle's edge runs past an outline corner (a T-junction) and the
// extruded letter is not closed there. Each such triangle is split at that corner. Planar,
// on the flat outline (z = 0).
void splitAtCornersOnEdges(vtkPoints* points, vtkCellArray* cells)
{
    std::vector<std::array<vtkIdType, 3>> tris;
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);)
        if (count == 3)
            tris.push_back({ids[0], ids[1], ids[2]});
    std::vector<std::array<double, 2>> xy(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        xy[static_cast<std::size_t>(i)] = {p[0], p[1]};
    }
    // The corner strictly inside segment a-b, or -1.
    auto cornerOn = [&xy](vtkIdType a, vtkIdType b) -> vtkIdType {
        const auto& pa = xy[static_cast<std::size_t>(a)];
        const auto& pb = xy[static_cast<std::size_t>(b)];
        const double dx = pb[0] - pa[0], dy = pb[1] - pa[1];
        const double length2 = dx * dx + dy * dy;
        for (std::size_t i = 0; i < xy.size(); ++i) {
            const auto& q = xy[i];
            const double t = ((q[0] - pa[0]) * dx + (q[1] - pa[1]) * dy) / length2;
            const double cross = (q[0] - pa[0]) * dy - (q[1] - pa[1]) * dx;
            if (t > 1e-9 && t < 1.0 - 1e-9 && cross * cross <= 1e-18 * length2 * length2)
                return static_cast<vtkIdType>(i);
        }
        return -1;
    };
    for (std::size_t t = 0; t < tris.size(); ++t) {
        for (int e = 0; e < 3; ++e) {
            const std::array<vtkIdType, 3> tri = tris[t];
            const vtkIdType a = tri[e], b = tri[(e + 1) % 3], c = tri[(e + 2) % 3];
            const vtkIdType m = cornerOn(a, b);
            if (m < 0)
                continue;
            // (a, b, c) becomes (a, m, c) and (m, b, c), wound the same way; both are checked again.
            tris[t] = {a, m, c};
            tris.push_back({m, b, c});
            e = -1;
        }
    }
    cells->Reset();
    for (const auto& tri : tris)
        cells->InsertNextCell(3, tri.data());
}

} // namespace

TextOutlines orientTextContours(const TextOutlines& outlines)
{
    TextOutlines oriented = outlines;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        if (outlines[i].empty())
            continue;
        int containing = 0;
        for (std::size_t j = 0; j < outlines.size(); ++j)
            if (j != i && pointInPolygon(outlines[i].front(), outlines[j]))
                ++containing;
        const bool hole = containing % 2 == 1;
        if ((polygonSignedArea(oriented[i]) > 0.0) == hole)
            std::reverse(oriented[i].begin(), oriented[i].end());
    }
    return oriented;
}

double outlineHalfWidth(const TextOutlines& outlines)
{
    double half = 0.0;
    for (const auto& polygon : outlines)
        for (const auto& p : polygon)
            half = std::max(half, std::abs(p[0]));
    return half;
}

double polygonSignedArea(const TextPolygon& polygon)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return 0.5 * twice;
}

bool pointInPolygon(const std::array<double, 2>& point, const TextPolygon& polygon)
{
    bool inside = false;
    if (polygon.empty())
        return false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        if ((a[1] > point[1]) != (b[1] > point[1]) &&
            point[0] < (b[0] - a[0]) * (point[1] - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

vtkSmartPointer<vtkPolyData> embossText(const TextOutlines& outlines, vtkPolyData* shell,
                                        const fendral::scoliosis::TorsoAxis& axis, double angleDeg, double height,
                                        double relief, std::string* errorOut)
{
    if (outlines.empty() || shell == nullptr || shell->GetNumberOfCells() == 0 || axis.samples.empty())
        return embossFail(errorOut, "input");

    auto polylines = contourPolylines(orientTextContours(outlines));
    auto flat = vtkSmartPointer<vtkPolyData>::New();
    flat->SetPoints(polylines->GetPoints());
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    flat->SetPolys(triangles);
    const double up[3] = {0.0, 0.0, 1.0};
    vtkContourTriangulator::TriangulateContours(polylines, 0, polylines->GetNumberOfCells(), triangles, up);
    if (triangles->GetNumberOfCells() == 0)
        return embossFail(errorOut, "triangulate");
    splitAtCornersOnEdges(polylines->GetPoints(), triangles);

    auto extrusion = vtkSmartPointer<vtkLinearExtrusionFilter>::New();
    extrusion->SetInputData(flat);
    extrusion->SetExtrusionTypeToVectorExtrusion();
    extrusion->SetVector(0.0, 0.0, 1.0);
    extrusion->CappingOn();
    extrusion->SetScaleFactor(std::max(relief, kMinLetterRelief) + kLetterSink);
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    triangulate->SetInputConnection(extrusion->GetOutputPort());
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangulate->GetOutputPort());
    clean->Update();
    auto letters = vtkSmartPointer<vtkPolyData>::New();
    letters->DeepCopy(clean->GetOutput());

    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(shell);
    locator->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    vtkPoints* points = letters->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double h = height + p[1];
        const double r = std::max(axis.radiusAt(h), kMinWrapRadius);
        const double phi = p[0] / r + angleDeg * kEmbossPi / 180.0;
        const auto centre = axis.centerAt(h);
        const double dir[2] = {std::cos(phi), std::sin(phi)};
        // Cast from outside inwards, so the letters stand on the outer side of the wall.
        double end[3] = {centre[0], centre[1], h};
        double start[3] = {centre[0] + 3.0 * r * dir[0], centre[1] + 3.0 * r * dir[1], h};
        double t = 0.0, hit[3], pcoords[3];
        int subId = 0;
        vtkIdType cellId = -1;
        if (locator->IntersectWithLine(start, end, 1e-4, t, hit, pcoords, subId, cellId, cell) == 0 || cellId < 0)
            return embossFail(errorOut, "miss");
        if ((hit[0] - centre[0]) * dir[0] + (hit[1] - centre[1]) * dir[1] <= 0.0)
            return embossFail(errorOut, "far-side");
        // The letter rises along the ray, away from the axis: the hit triangle's own normal
        // follows a scan's noise from one letter point to the next and would fold the letter's
        // face through its base.
        const double n[3] = {dir[0], dir[1], 0.0};
        const double rise = p[2] - kLetterSink;
        points->SetPoint(i, hit[0] + rise * n[0], hit[1] + rise * n[1], hit[2] + rise * n[2]);
    }
    points->Modified();
    // The caps and the walls of the extrusion need not run the same way round: each letter is
    // wound one way and faces outwards, so it can be united with the wall.
    return mesh::orientedOutward(letters);
}

} // namespace fendral::geometry::scoliosis
