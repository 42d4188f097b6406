#pragma once

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <array>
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

} // namespace repairtest
