#pragma once

// Closed helmet-shell solids generated in code for the shell measurement tests and benchmark.

#include <vtkCellArray.h>
#include <vtkClipClosedSurface.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

namespace fendral::test {

// A closed solid dome around the origin: an outer spherical cap of radius innerRadius + wall
// and an inner one of radius innerRadius, both from the pole (+z) down to the polar angle
// rimPolarDeg (90 puts the rim at z = 0, more gives an opening narrower than the dome), joined
// at the rim by a flat band. One part, consistently wound with outward normals;
// 4 x rings x segments triangles.
inline vtkSmartPointer<vtkPolyData> thickDomeShell(double innerRadius, double wall, double rimPolarDeg, int rings,
                                                   int segments)
{
    constexpr double pi = 3.14159265358979323846;
    const double rimPolar = rimPolarDeg * pi / 180.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // Point id of ring i (1..rings), segment j on the surface of the given layer (0 outer, 1 inner).
    const vtkIdType perLayer = 1 + static_cast<vtkIdType>(rings) * segments;
    auto id = [&](int layer, int ring, int segment) -> vtkIdType {
        return layer * perLayer + 1 + static_cast<vtkIdType>(ring - 1) * segments + (segment % segments);
    };
    for (int layer = 0; layer < 2; ++layer) {
        const double radius = layer == 0 ? innerRadius + wall : innerRadius;
        points->InsertNextPoint(0.0, 0.0, radius);
        for (int i = 1; i <= rings; ++i) {
            const double polar = rimPolar * i / rings;
            for (int j = 0; j < segments; ++j) {
                const double azimuth = 2.0 * pi * j / segments;
                points->InsertNextPoint(radius * std::sin(polar) * std::cos(azimuth),
                                        radius * std::sin(polar) * std::sin(azimuth), radius * std::cos(polar));
            }
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto triangle = [&](int layer, vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType outward[3] = {a, b, c};
        const vtkIdType inward[3] = {a, c, b};
        polys->InsertNextCell(3, layer == 0 ? outward : inward);
    };
    for (int layer = 0; layer < 2; ++layer) {
        const vtkIdType pole = layer * perLayer;
        for (int j = 0; j < segments; ++j) {
            triangle(layer, pole, id(layer, 1, j), id(layer, 1, j + 1));
        }
        for (int i = 1; i < rings; ++i) {
            for (int j = 0; j < segments; ++j) {
                triangle(layer, id(layer, i, j), id(layer, i + 1, j), id(layer, i + 1, j + 1));
                triangle(layer, id(layer, i, j), id(layer, i + 1, j + 1), id(layer, i, j + 1));
            }
        }
    }
    for (int j = 0; j < segments; ++j) {
        const vtkIdType first[3] = {id(0, rings, j + 1), id(0, rings, j), id(1, rings, j)};
        const vtkIdType second[3] = {id(0, rings, j + 1), id(1, rings, j), id(1, rings, j + 1)};
        polys->InsertNextCell(3, first);
        polys->InsertNextCell(3, second);
    }
    auto dome = vtkSmartPointer<vtkPolyData>::New();
    dome->SetPoints(points);
    dome->SetPolys(polys);
    return dome;
}

// Moves every point of the mesh by (x, y, z); returns the mesh.
inline vtkSmartPointer<vtkPolyData> translatedInPlace(vtkSmartPointer<vtkPolyData> mesh, double x, double y, double z)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        mesh->GetPoints()->SetPoint(i, p[0] + x, p[1] + y, p[2] + z);
    }
    mesh->Modified();
    return mesh;
}

// The part of a closed surface on the side of the plane y = offset that its normal (0, ±1, 0)
// points to, closed with a cap where the plane cut it: one half of a split shell.
inline vtkSmartPointer<vtkPolyData> closedPartBeyondPlaneY(vtkPolyData* mesh, double offset, double normalY)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, offset, 0.0);
    plane->SetNormal(0.0, normalY, 0.0);
    auto planes = vtkSmartPointer<vtkPlaneCollection>::New();
    planes->AddItem(plane);
    auto clip = vtkSmartPointer<vtkClipClosedSurface>::New();
    clip->SetInputData(mesh);
    clip->SetClippingPlanes(planes);
    clip->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(clip->GetOutput());
    return copy;
}

} // namespace fendral::test
