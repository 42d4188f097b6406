/*
 * Finds which way a splint shell's palm faces, from the spread of its points and the facing of its
 * cells. The direction of least spread gives an axis whose sense is arbitrary, and an
 * area-weighted vote of the oriented cells then picks the sign. Axis and sign stay separate in the
 * estimate, so a flip can be applied later without computing anything again.
 */
#include "geometry/splint/PalmarAxis.h"

#include "mesh/geom/OrientedCellNormals.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <cmath>

namespace fendral::geometry::splint {

namespace {

// Sums the triangles fanned out from the first corner, which is the area of a flat convex polygon:
// a unit square gives 0.5 + 0.5 = 1. Cells of fewer than three corners weigh nothing in the vote.
double fanArea(vtkPolyData* mesh, vtkIdList* ids)
{
    const vtkIdType n = ids->GetNumberOfIds();
    if (n < 3) {
        return 0.0;
    }
    double a[3];
    mesh->GetPoint(ids->GetId(0), a);
    double area = 0.0;
    for (vtkIdType j = 1; j + 1 < n; ++j) {
        double b[3];
        double c[3];
        mesh->GetPoint(ids->GetId(j), b);
        mesh->GetPoint(ids->GetId(j + 1), c);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double w[3];
        vtkMath::Cross(u, v, w);
        area += 0.5 * vtkMath::Norm(w);
    }
    return area;
}

} // namespace

vtkSmartPointer<vtkPolyData> withOrientedCellNormals(vtkPolyData* polyData)
{
    vtkSmartPointer<vtkPolyData> output = mesh::geom::orientedWithCellNormals(polyData);
    if (!output || !output->GetCellData()->GetNormals()) {
        return nullptr;
    }
    return output;
}

PalmarAxisEstimate estimatePalmarAxis(vtkPolyData* polyData)
{
    PalmarAxisEstimate estimate;
    if (!polyData || polyData->GetNumberOfPoints() < 3) {
        return estimate;
    }
    const vtkIdType count = polyData->GetNumberOfPoints();
    double c[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            c[k] += p[k];
        }
    }
    for (double& v : c) {
        v /= static_cast<double>(count);
    }
    // The products are summed but not divided by the point count. That scales all three
    // eigenvalues alike, so neither the axis nor the ratio changes.
    double row0[3] = {0, 0, 0};
    double row1[3] = {0, 0, 0};
    double row2[3] = {0, 0, 0};
    double* covariance[3] = {row0, row1, row2};
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        for (int r = 0; r < 3; ++r) {
            for (int s = 0; s < 3; ++s) {
                covariance[r][s] += d[r] * d[s];
            }
        }
    }
    double values[3];
    double v0[3];
    double v1[3];
    double v2[3];
    double* vectors[3] = {v0, v1, v2};
    vtkMath::Jacobi(covariance, values, vectors);
    // Jacobi sorts the eigenvalues in falling order and stores the eigenvectors as columns, so the
    // least one is element 2 of each row, not row 2.
    double axis[3] = {vectors[0][2], vectors[1][2], vectors[2][2]};
    const double length = vtkMath::Norm(axis);
    if (length > 1e-12) {
        for (double& a : axis) {
            a /= length;
        }
    }
    estimate.axis = {axis[0], axis[1], axis[2]};
    estimate.ratio = std::abs(values[1]) > 1e-12 ? values[2] / values[1] : 1.0;

    vtkSmartPointer<vtkPolyData> oriented = withOrientedCellNormals(polyData);
    vtkDataArray* cellNormals = oriented ? oriented->GetCellData()->GetNormals() : nullptr;
    if (cellNormals) {
        double positive = 0.0;
        double negative = 0.0;
        vtkNew<vtkIdList> ids;
        for (vtkIdType cell = 0; cell < oriented->GetNumberOfCells(); ++cell) {
            oriented->GetCellPoints(cell, ids);
            const double area = fanArea(oriented, ids);
            double n[3];
            cellNormals->GetTuple(cell, n);
            // The weight is the cell's area projected along the axis: area 4 with a normal 60
            // degrees off adds 2, and an edge-on cell adds nothing.
            const double u = vtkMath::Dot(n, axis);
            if (u > 0.0) {
                positive += area * u;
            } else {
                negative += area * (-u);
            }
        }
        // A tie gives +1. Without cell normals the default sign stays, and the estimate still
        // counts as found.
        estimate.sign = positive >= negative ? 1.0 : -1.0;
    }
    estimate.found = true;
    return estimate;
}

std::array<double, 3> palmarDirection(const PalmarAxisEstimate& estimate, bool flip)
{
    const double s = estimate.sign * (flip ? -1.0 : 1.0);
    return {estimate.axis[0] * s, estimate.axis[1] * s, estimate.axis[2] * s};
}

} // namespace fendral::geometry::splint
