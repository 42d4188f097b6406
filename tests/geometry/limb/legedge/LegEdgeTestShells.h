#pragma once

// Leg shells for the leg edge curl tests, built in code: a tube along z with a radius that may
// change along it, closed at the foot by a fan or open at both ends, and the plain arrays
// the geometry kernel reads.

#include "geometry/limb/legedge/LegEdgeMesh.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <vector>

namespace legedgetest {

struct LegShellShape {
    double footRadius = 40.0; // at z = 0
    double rimRadius = 40.0; // at z = length
    double length = 120.0;
    int rings = 120;
    int sides = 96;
    bool closedFoot = true; // a fan at z = 0; else a second open edge there
};

// Outward-facing triangles; the rim at z = length is an open edge.
inline vtkSmartPointer<vtkPolyData> legShell(const LegShellShape& shellShape)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int r = 0; r <= shellShape.rings; ++r) {
        const double f = double(r) / shellShape.rings;
        const double radius = shellShape.footRadius + (shellShape.rimRadius - shellShape.footRadius) * f;
        for (int s = 0; s < shellShape.sides; ++s) {
            const double a = 2.0 * M_PI * s / shellShape.sides;
            points->InsertNextPoint(radius * std::cos(a), radius * std::sin(a), shellShape.length * f);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int r = 0; r < shellShape.rings; ++r) {
        for (int s = 0; s < shellShape.sides; ++s) {
            const vtkIdType a = r * shellShape.sides + s, b = r * shellShape.sides + (s + 1) % shellShape.sides;
            const vtkIdType lower[3] = {a, b, b + shellShape.sides};
            const vtkIdType upper[3] = {a, b + shellShape.sides, a + shellShape.sides};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    if (shellShape.closedFoot) {
        const vtkIdType pole = points->InsertNextPoint(0.0, 0.0, -0.3 * shellShape.footRadius);
        for (int s = 0; s < shellShape.sides; ++s) {
            const vtkIdType fan[3] = {pole, vtkIdType((s + 1) % shellShape.sides), vtkIdType(s)};
            polys->InsertNextCell(3, fan);
        }
    }
    auto shell = vtkSmartPointer<vtkPolyData>::New();
    shell->SetPoints(points);
    shell->SetPolys(polys);
    return shell;
}

// The mesh without the triangles whose centroid lies within `radius` of one of the centres:
// small holes where the caller wants them (unused points stay).
inline vtkSmartPointer<vtkPolyData> withHolesAt(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& centres,
                                                double radius)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        double centroid[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = mesh->GetPoint(ids->GetId(k));
            for (int a = 0; a < 3; ++a)
                centroid[a] += p[a] / double(ids->GetNumberOfIds());
        }
        bool removed = false;
        for (const auto& centre : centres)
            removed = removed ||
                      std::hypot(centroid[0] - centre[0], centroid[1] - centre[1], centroid[2] - centre[2]) < radius;
        if (!removed)
            polys->InsertNextCell(ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(mesh->GetPoints());
    out->SetPolys(polys);
    return out;
}

// The arrays of a triangle polydata, and a view over them.
struct MeshArrays {
    std::vector<double> positions;
    std::vector<int> triangles;

    explicit MeshArrays(vtkPolyData* mesh)
    {
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            positions.insert(positions.end(), p, p + 3);
        }
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
            mesh->GetCellPoints(c, ids);
            for (vtkIdType k = 2; k < ids->GetNumberOfIds(); ++k) {
                triangles.push_back(int(ids->GetId(0)));
                triangles.push_back(int(ids->GetId(k - 1)));
                triangles.push_back(int(ids->GetId(k)));
            }
        }
    }
    MeshArrays(std::vector<double> p, std::vector<int> t)
        : positions(std::move(p))
        , triangles(std::move(t))
    { }

    fendral::geometry::legedge::LegEdgeMeshView view() const
    {
        return fendral::geometry::legedge::meshViewOf(positions, triangles);
    }
};

} // namespace legedgetest
