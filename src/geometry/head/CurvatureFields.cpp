/*
 * Computes curvature at each point of a surface in one pass over triangles and one over points.
 * Polygons are first fanned into id triples, from which the rim points are found. The triangle
 * pass adds areas, corner angles, weighted edge vectors and winding normals into arrays indexed by
 * point id, and the point pass turns these sums into curvature. The outward sign needs the
 * finished normals, so it is settled between the passes. The mesh's point data changes only at the
 * end.
 */
#include "geometry/head/CurvatureFields.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace fendral::geometry::head {

namespace {

using CurvVec3 = std::array<double, 3>;

CurvVec3 curvSub(const double* a, const double* b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double curvDot(const CurvVec3& a, const CurvVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
CurvVec3 curvCross(const CurvVec3& a, const CurvVec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double curvNorm(const CurvVec3& a)
{
    return std::sqrt(curvDot(a, a));
}

std::vector<std::array<vtkIdType, 3>> curvTrianglesOf(vtkPolyData* mesh)
{
    std::vector<std::array<vtkIdType, 3>> triangles;
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys) {
        return triangles;
    }
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    auto cells = vtk::TakeSmartPointer(polys->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        // A polygon 0 1 2 3 gives (0, 1, 2) and (0, 2, 3), which keeps its winding. A cell with
        // fewer than three ids gives nothing.
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            const std::array<vtkIdType, 3> t{ids[0], ids[k], ids[k + 1]};
            const bool inRange =
                std::all_of(t.begin(), t.end(), [&](vtkIdType id) { return id >= 0 && id < pointCount; });
            // The ids index per-point arrays later, so one out of range would read or write past
            // their ends. A repeated id, as in (a, b, b), would list edge a-b twice and make it
            // look shared by two triangles.
            if (inRange && t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) {
                triangles.push_back(t);
            }
        }
    }
    return triangles;
}

// Points on an edge that is not shared by exactly two triangles (open rims, non-manifold fins).
std::vector<char> curvRimPoints(const std::vector<std::array<vtkIdType, 3>>& triangles, vtkIdType pointCount)
{
    std::vector<std::pair<vtkIdType, vtkIdType>> edges;
    edges.reserve(triangles.size() * 3);
    for (const auto& t : triangles) {
        for (int e = 0; e < 3; ++e) {
            const vtkIdType a = t[e];
            const vtkIdType b = t[(e + 1) % 3];
            // The smaller id goes first, so that 7-3 and 3-7 from two neighbouring triangles
            // become equal and sort next to each other.
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<char> rim(static_cast<std::size_t>(pointCount), 0);
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j] == edges[i]) {
            ++j;
        }
        // The run length is the number of triangles on the edge: 1 is an open border, 3 or more a
        // fin.
        if (j - i != 2) {
            rim[static_cast<std::size_t>(edges[i].first)] = 1;
            rim[static_cast<std::size_t>(edges[i].second)] = 1;
        }
        i = j;
    }
    return rim;
}

vtkSmartPointer<vtkFloatArray> curvNamedArray(const char* name, vtkIdType count)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    // The new values are not initialised, so the caller must set every tuple; the point loop does,
    // writing 0 where there is no curvature.
    array->SetNumberOfTuples(count);
    return array;
}

} // namespace

bool computeCurvatureFields(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return false;
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const auto n = static_cast<std::size_t>(pointCount);
    std::vector<double> xyz(3 * n);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        mesh->GetPoint(i, &xyz[3 * static_cast<std::size_t>(i)]);
    }
    auto at = [&](vtkIdType id) { return &xyz[3 * static_cast<std::size_t>(id)]; };

    const auto triangles = curvTrianglesOf(mesh);
    const std::vector<char> rim = curvRimPoints(triangles, pointCount);

    std::vector<double> mixedArea(n, 0.0);
    std::vector<double> angleSum(n, 0.0);
    std::vector<CurvVec3> laplacian(n, CurvVec3{0.0, 0.0, 0.0});
    std::vector<CurvVec3> windingNormal(n, CurvVec3{0.0, 0.0, 0.0});
    std::vector<char> onTriangle(n, 0);

    for (const auto& t : triangles) {
        const CurvVec3 normal = curvCross(curvSub(at(t[1]), at(t[0])), curvSub(at(t[2]), at(t[0])));
        const double twiceArea = curvNorm(normal);
        double longestSquared = 0.0;
        for (int c = 0; c < 3; ++c) {
            const CurvVec3 e = curvSub(at(t[(c + 1) % 3]), at(t[c]));
            longestSquared = std::max(longestSquared, curvDot(e, e));
        }
        // Comparing with the longest edge squared makes the test independent of the mesh's scale,
        // and the negated form also rejects NaN. The edges of a skipped triangle were still
        // counted for the rim, so skipping it does not turn its points into rim points.
        if (!(twiceArea > 1e-12 * longestSquared) || !std::isfinite(twiceArea)) {
            continue;
        }
        const double area = 0.5 * twiceArea;
        // Corner c sits between the edges to the two other corners; its cotangent weighs the
        // opposite edge.
        std::array<double, 3> cot{};
        std::array<double, 3> angle{};
        for (int c = 0; c < 3; ++c) {
            const CurvVec3 u = curvSub(at(t[(c + 1) % 3]), at(t[c]));
            const CurvVec3 v = curvSub(at(t[(c + 2) % 3]), at(t[c]));
            const double d = curvDot(u, v);
            // The dot product carries the cosine and twice the area the sine, both with the same
            // edge lengths, so their ratio is the cotangent and atan2 gives the angle from 0 to
            // pi. At a right angle d is 0, giving cotangent 0 and pi/2.
            cot[c] = d / twiceArea;
            angle[c] = std::atan2(twiceArea, d);
        }
        // At most one corner can exceed 90 degrees. An exact right angle leaves -1 and takes the
        // cotangent branch.
        const int obtuse = angle[0] > 0.5 * M_PI ? 0 : angle[1] > 0.5 * M_PI ? 1 : angle[2] > 0.5 * M_PI ? 2 : -1;
        for (int c = 0; c < 3; ++c) {
            const auto p = static_cast<std::size_t>(t[c]);
            const int q = (c + 1) % 3;
            const int r = (c + 2) % 3;
            const CurvVec3 toQ = curvSub(at(t[q]), at(t[c]));
            const CurvVec3 toR = curvSub(at(t[r]), at(t[c]));
            // The three shares add up to the triangle's area in both branches. A right triangle
            // with legs of 2 gives 1 to the right corner and 0.5 to each other corner. In an
            // obtuse triangle the circumcentre lies outside and the cotangent formula can go
            // negative, so fixed shares of a half and two quarters are used.
            if (obtuse < 0) {
                mixedArea[p] += (curvDot(toR, toR) * cot[q] + curvDot(toQ, toQ) * cot[r]) / 8.0;
            } else {
                mixedArea[p] += obtuse == c ? area / 2.0 : area / 4.0;
            }
            angleSum[p] += angle[c];
            onTriangle[p] = 1;
            for (int k = 0; k < 3; ++k) {
                // The normal keeps its length of twice the area, so larger triangles weigh more.
                windingNormal[p][k] += normal[k];
                // Edge c-q is opposite corner r, edge c-r opposite corner q.
                laplacian[p][k] += -cot[r] * toQ[k] - cot[q] * toR[k];
            }
        }
    }

    double bounds[6];
    mesh->GetBounds(bounds);
    const double centre[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                              0.5 * (bounds[4] + bounds[5])};
    double outwardBalance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        outwardBalance += curvDot(curvSub(&xyz[3 * i], centre), windingNormal[i]);
    }
    // For a closed surface the balance is proportional to the enclosed volume, signed by the
    // winding, so one sign serves the whole mesh. A balance of exactly 0 keeps the winding as it
    // is.
    const double outward = outwardBalance < 0.0 ? -1.0 : 1.0;

    auto amixed = curvNamedArray("curvatureAmixed", pointCount);
    auto gaussian = curvNamedArray("curvatureK", pointCount);
    auto mean = curvNamedArray("curvatureH", pointCount);
    auto k1 = curvNamedArray("curvatureK1", pointCount);
    auto k2 = curvNamedArray("curvatureK2", pointCount);
    for (std::size_t i = 0; i < n; ++i) {
        const auto id = static_cast<vtkIdType>(i);
        const double a = mixedArea[i];
        amixed->SetValue(id, static_cast<float>(a));
        double h = 0.0;
        double k = 0.0;
        if (onTriangle[i] && !rim[i] && a > 0.0) {
            // The cotangent Laplacian of the position is 2 H times the outward normal.
            const double halfLength = 0.5 * curvNorm(laplacian[i]) / (2.0 * a);
            // The length alone has no sign; the vector's direction against the outward normal
            // tells a bulge from a hollow.
            h = curvDot(laplacian[i], windingNormal[i]) * outward >= 0.0 ? halfLength : -halfLength;
            // Angles around a flat point add up to 2 pi and give 0; at a cube's corner three right
            // angles leave a deficit of pi/2.
            k = (2.0 * M_PI - angleSum[i]) / a;
        }
        // Discretisation can push h * h - k below 0 where both curvatures are nearly equal, and
        // the clamp keeps the root real. On a sphere of radius 10, h is 0.1 and k 0.01, so the
        // spread is 0 and both principal curvatures are 0.1.
        const double spread = std::sqrt(std::max(h * h - k, 0.0));
        gaussian->SetValue(id, static_cast<float>(k));
        mean->SetValue(id, static_cast<float>(h));
        k1->SetValue(id, static_cast<float>(h + spread));
        k2->SetValue(id, static_cast<float>(h - spread));
    }
    vtkPointData* pointData = mesh->GetPointData();
    for (vtkFloatArray* array : {amixed.Get(), gaussian.Get(), mean.Get(), k1.Get(), k2.Get()}) {
        pointData->RemoveArray(array->GetName());
        pointData->AddArray(array);
    }
    return true;
}

} // namespace fendral::geometry::head
