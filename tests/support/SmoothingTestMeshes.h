/*
 * Makes meshes of known shape and reduces a mesh to numbers that can be compared before and after
 * smoothing. A test typically builds a sphere or a grid, roughens the sphere in place, and
 * measures it again once it has been processed. The radial measures take distances from the
 * origin, so they mean something only for a surface centred there. Noise overwrites the mesh it is
 * given, so a test that still needs the clean one copies it first.
 */
#pragma once

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPlatonicSolidSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <random>
#include <vector>

namespace smoothing_test {

// Each subdivision splits a triangle into four, so the 20 faces become 20 * 4^n: two subdivisions
// give 320 triangles on 162 shared points.
inline vtkSmartPointer<vtkPolyData> icosphere(double radius, int subdivisions)
{
    auto solid = vtkSmartPointer<vtkPlatonicSolidSource>::New();
    solid->SetSolidTypeToIcosahedron();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(solid->GetOutputPort());
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputConnection(triangles->GetOutputPort());
    subdivide->SetNumberOfSubdivisions(subdivisions);
    subdivide->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    // A copy of its own, so moving the points below leaves the filter's output alone.
    sphere->DeepCopy(subdivide->GetOutput());
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Linear subdivision leaves the new points on the flat faces, inside the sphere; this
        // pushes them out. A point at distance 0.8 with radius 50 is scaled by 62.5.
        points->SetPoint(i, p[0] * radius / length, p[1] * radius / length, p[2] * radius / length);
    }
    return sphere;
}

// Moves every point of a sphere centred at the origin along its radius by a uniform random
// amount in [-amplitude, amplitude].
inline void addRadialNoise(vtkPolyData* sphere, double amplitude, unsigned seed = 7)
{
    // A fixed seed and a fixed point order repeat the same noise on each run, though the
    // distribution's values may differ between standard libraries.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-amplitude, amplitude);
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // At length 50 an offset of 0.5 gives a scale of 1.01. A point at the origin has no
        // direction and would divide by zero.
        const double scale = (length + offset(random)) / length;
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    // vtkPoints::SetPoint does not raise the modification time, so without this a filter that has
    // already run on the mesh would keep its old result.
    sphere->Modified();
}

// Absolute differences keep inward and outward errors from cancelling: radii 49 and 51 against 50
// give 1, not 0. The mesh needs at least one point.
inline double meanRadialError(vtkPolyData* sphere, double radius)
{
    double sum = 0.0;
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        sum += std::abs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - radius);
    }
    return sum / static_cast<double>(sphere->GetNumberOfPoints());
}

// Standard deviation of the points' distances from the origin: how far a surface around the
// origin is from being a sphere, whatever its size.
inline double radialSpread(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<double> radii;
    double mean = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        radii.push_back(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        mean += radii.back() / static_cast<double>(n);
    }
    double variance = 0.0;
    for (double r : radii) {
        // Divides by n, not n - 1: radii 49 and 51 have mean 50, variance 1 and spread 1. With no
        // points the loops are skipped and the result is 0.
        variance += (r - mean) * (r - mean) / static_cast<double>(n);
    }
    return std::sqrt(variance);
}

// Shows shrinkage, which radialSpread cannot: a sphere shrunk evenly from 50 to 49 keeps a spread
// of 0 but lowers this mean.
inline double meanRadius(vtkPolyData* mesh)
{
    double sum = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        sum += std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
    return sum / static_cast<double>(mesh->GetNumberOfPoints());
}

// A square grid of side `cells` x spacing mm in the plane z = height, split into triangles;
// point (i, j) has id j * (cells + 1) + i.
inline vtkSmartPointer<vtkPolyData> triangleGrid(int cells, double spacing, double height = 0.0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            // vtkPoints stores floats by default, so a spacing such as 0.1 reads back rounded;
            // compare with a tolerance.
            points->InsertNextPoint(i * spacing, j * spacing, height);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType row = cells + 1;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const vtkIdType a = j * row + i;
            // Both triangles run counter-clockwise seen from +z and cross their shared diagonal in
            // opposite directions, so the grid is consistently wound. With cells = 2, a = 1 gives
            // {1, 2, 5} and {1, 5, 4}.
            const vtkIdType first[3] = {a, a + 1, a + row + 1};
            const vtkIdType second[3] = {a, a + row + 1, a + row};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetPolys(polys);
    return grid;
}

// Flat x, y, z in point order, so point i starts at 3 * i and two meshes of equal point count
// compare entry by entry. A null mesh or one without points gives an empty vector.
inline std::vector<double> coordinates(vtkPolyData* mesh)
{
    std::vector<double> xyz;
    if (!mesh || !mesh->GetPoints()) {
        return xyz;
    }
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        xyz.insert(xyz.end(), p, p + 3);
    }
    return xyz;
}

inline std::vector<double> unitNormals(vtkPolyData* mesh)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, and the normals would no longer line up
    // with the mesh's point ids.
    normals->SplittingOff();
    normals->ConsistencyOn();
    // Orienting outwards presumes a closed surface, which a grid is not; the direction follows the
    // winding instead.
    normals->AutoOrientNormalsOff();
    normals->Update();
    vtkDataArray* array = normals->GetOutput()->GetPointData()->GetNormals();
    std::vector<double> result;
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i) {
        double v[3];
        array->GetTuple(i, v);
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double c : v) {
            // A point without a usable normal gives zeros instead of a division by zero.
            result.push_back(length > 1e-12 ? c / length : 0.0);
        }
    }
    return result;
}

inline vtkSmartPointer<vtkPolyData> deepCopy(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

} // namespace smoothing_test
