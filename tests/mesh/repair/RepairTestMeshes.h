#pragma once

#include "mesh/repair/SelfIntersectionTest.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace repairtest {

using Triangle = std::array<std::array<double, 3>, 3>;

// A closed triangulated UV sphere with shared points.
inline vtkSmartPointer<vtkPolyData> sphere(double radius, double cx = 0.0, double cy = 0.0, double cz = 0.0,
                                           int resolution = 24)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radius);
    source->SetCenter(cx, cy, cz);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(source->GetOutputPort());
    clean->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(clean->GetOutput());
    return result;
}

// Triangles given by their corners; every triangle gets points of its own.
inline vtkSmartPointer<vtkPolyData> soup(std::initializer_list<Triangle> triangles)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const Triangle& t : triangles) {
        vtkIdType ids[3];
        for (int c = 0; c < 3; ++c) {
            ids[c] = points->InsertNextPoint(t[c].data());
        }
        polys->InsertNextCell(3, ids);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

// The same surface with every triangle on points of its own (distinct ids at equal
// positions), as some scanners write it.
inline vtkSmartPointer<vtkPolyData> unwelded(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto iterator = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iterator->GetCurrentCell(size, ids);
        std::vector<vtkIdType> fresh;
        for (vtkIdType i = 0; i < size; ++i) {
            fresh.push_back(points->InsertNextPoint(mesh->GetPoint(ids[i])));
        }
        polys->InsertNextCell(size, fresh.data());
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

inline vtkSmartPointer<vtkPolyData> combined(std::initializer_list<vtkPolyData*> parts)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (vtkPolyData* part : parts) {
        append->AddInputData(part);
    }
    append->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(append->GetOutput());
    return result;
}

// A triangle soup as conversions leave it: count right triangles of legs 1 on a square grid
// of spacing 2, every one on three points of its own, so every triangle is a shell.
inline vtkSmartPointer<vtkPolyData> separateTriangles(int count)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int t = 0; t < count; ++t) {
        const double x = 2.0 * (t % perRow);
        const double y = 2.0 * (t / perRow);
        const vtkIdType ids[3] = {points->InsertNextPoint(x, y, 0.0), points->InsertNextPoint(x + 1.0, y, 0.0),
                                  points->InsertNextPoint(x, y + 1.0, 0.0)};
        polys->InsertNextCell(3, ids);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

// A flat grid of quads (no triangle at all).
inline vtkSmartPointer<vtkPolyData> quadGrid(int resolution)
{
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetResolution(resolution, resolution);
    plane->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(plane->GetOutput());
    return result;
}

// A closed spherical wall: an outer sphere facing out and an inner one facing in, both
// roughened like a scan. Every dentEvery-th outer point is pushed depth millimetres inwards,
// so its fan dips through the inner skin (a wall offset that folded into itself).
inline vtkSmartPointer<vtkPolyData> dentedWall(double depth, int dentEvery, int resolution = 48)
{
    auto outer = sphere(10.0, 0.0, 0.0, 0.0, resolution);
    auto inner = sphere(9.0, 0.0, 0.0, 0.0, resolution);
    fendral::corpus::addScanNoise(outer, 0.3, 0.05, 3u);
    fendral::corpus::addScanNoise(inner, 0.3, 0.05, 4u);
    for (vtkIdType i = 0; dentEvery > 0 && i < outer->GetNumberOfPoints(); i += dentEvery) {
        double p[3];
        outer->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double s = (r - depth) / r;
        outer->GetPoints()->SetPoint(i, s * p[0], s * p[1], s * p[2]);
    }
    auto reversed = vtkSmartPointer<vtkPolyDataNormals>::New();
    reversed->SetInputData(inner);
    reversed->FlipNormalsOn();
    reversed->ConsistencyOn();
    reversed->SplittingOff();
    auto both = vtkSmartPointer<vtkAppendPolyData>::New();
    both->AddInputData(outer);
    both->AddInputConnection(reversed->GetOutputPort());
    both->Update();
    auto wall = vtkSmartPointer<vtkPolyData>::New();
    wall->DeepCopy(both->GetOutput());
    return wall;
}

// What a mended dented wall must be: free of crossings by our own test, closed, manifold,
// and still the two spheres it was.
inline void expectTwoClosedSpheresWithoutCrossings(vtkPolyData* wall)
{
    EXPECT_EQ(fendral::mesh::detectSelfIntersections(wall, {}).intersectingPairs, 0);
    const fendral::corpus::EdgeCounts edges = fendral::corpus::countEdges(wall);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(fendral::corpus::countShells(wall), 2);
    EXPECT_EQ(fendral::corpus::eulerCharacteristic(wall), 4) << "two spheres, no handle made";
}

} // namespace repairtest
