/*
 * Builds small triangle meshes and picks out their points, so that tests can compare positions
 * before and after an operation. Points are addressed by id throughout: gridId and pointsWithin
 * yield ids, and pointOf turns one into coordinates that distanceBetween can measure.
 */
#pragma once

#include "ScanCorpus.h"

#include <vtkCellArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPlatonicSolidSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <cmath>
#include <vector>

namespace sculpt_test {

// A flat square of (cells + 1)^2 points at z = 0, centred on the origin, normals +Z.
using fendral::corpus::flatGrid;

inline vtkIdType gridId(int cells, int i, int j)
{
    // Row by row with i running fastest, both from 0 to cells: with cells = 4, (2, 1) gives 1 * 5
    // + 2 = 7.
    return static_cast<vtkIdType>(j * (cells + 1) + i);
}

// Unit-radius icosphere scaled to `radius`, triangles facing outwards.
inline vtkSmartPointer<vtkPolyData> icosphere(double radius, int subdivisions)
{
    auto solid = vtkSmartPointer<vtkPlatonicSolidSource>::New();
    solid->SetSolidTypeToIcosahedron();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(solid->GetOutputPort());
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputConnection(triangles->GetOutputPort());
    // Each subdivision cuts a triangle into four, so 2 turn the 20 faces into 320; the new points
    // still lie on the flat faces.
    subdivide->SetNumberOfSubdivisions(subdivisions);
    // Orders every triangle counter-clockwise seen from outside, so normals point outwards.
    auto orient = vtkSmartPointer<vtkPolyDataNormals>::New();
    orient->SetInputConnection(subdivide->GetOutputPort());
    // Splitting would duplicate points along the icosahedron's sharp edges and break the surface's
    // connectivity there.
    orient->SplittingOff();
    orient->AutoOrientNormalsOn();
    orient->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    sphere->DeepCopy(orient->GetOutput());
    // Drops the normals computed on the flat faces, which no longer fit once the points move.
    sphere->GetPointData()->Initialize();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        points->InsertNextPoint(p[0] * radius / length, p[1] * radius / length, p[2] * radius / length);
    }
    // The points were added in id order, so the triangles copied above remain valid.
    sphere->SetPoints(points);
    return sphere;
}

// Ids of the points within `radius` of `centre`, ascending.
inline std::vector<vtkIdType> pointsWithin(vtkPolyData* mesh, const std::array<double, 3>& centre, double radius)
{
    std::vector<vtkIdType> ids;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        // Compares squares to spare the root; a point exactly at the radius counts as within.
        if (dx * dx + dy * dy + dz * dz <= radius * radius) {
            ids.push_back(i);
        }
    }
    return ids;
}

inline std::array<double, 3> pointOf(vtkPolyData* mesh, vtkIdType id)
{
    std::array<double, 3> p;
    // The id must exist in the mesh, as nothing here checks it.
    mesh->GetPoint(id, p.data());
    return p;
}

inline double distanceBetween(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace sculpt_test
