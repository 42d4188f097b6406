#pragma once

#include "ScanCorpus.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

namespace fendral::test {

// A head scan as design layers get it: a noisy head-sized ellipsoid away from the origin with
// holes, a pinch vertex, slivers and a loose second shell (a scanned ear piece), double points.
inline vtkSmartPointer<vtkPolyData> scanLikeLayerHead()
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 85.0, 75.0, 40, 80);
    corpus::addScanNoise(head, 0.2, 0.4, 20261218u);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + 12.5, p[1] - 4.0, p[2] + 61.0);
    }
    corpus::HoleLayout holes;
    holes.holeCount = 6;
    holes.pinchCount = 1;
    const corpus::PunchedHoles punched = corpus::punchHoles(head, holes, 7u);
    vtkSmartPointer<vtkPolyData> withSlivers = corpus::withSliversAndNeedles(punched.mesh, 5, 11u);
    vtkSmartPointer<vtkPolyData> ear = corpus::sphere(9.0, 8, 16);
    vtkPoints* earPoints = ear->GetPoints();
    for (vtkIdType i = 0; i < earPoints->GetNumberOfPoints(); ++i) {
        double p[3];
        earPoints->GetPoint(i, p);
        earPoints->SetPoint(i, p[0] + 95.0, p[1], p[2] + 55.0);
    }
    return corpus::twoShells(withSlivers, ear);
}

// The same surface with single-precision points, as surfaces read from STL files have.
inline vtkSmartPointer<vtkPolyData> withFloatPoints(vtkPolyData* surface)
{
    auto floatPoints = vtkSmartPointer<vtkPoints>::New();
    floatPoints->SetDataTypeToFloat();
    floatPoints->SetNumberOfPoints(surface->GetNumberOfPoints());
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        floatPoints->SetPoint(i, surface->GetPoint(i));
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    copy->SetPoints(floatPoints);
    return copy;
}

// Every polygon's point ids in order, for exact comparisons of connectivity.
inline std::vector<std::vector<vtkIdType>> polygonIds(vtkPolyData* surface)
{
    std::vector<std::vector<vtkIdType>> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = surface->GetPolys();
    polys->InitTraversal();
    while (polys->GetNextCell(ids)) {
        std::vector<vtkIdType> cell(ids->GetNumberOfIds());
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            cell[k] = ids->GetId(k);
        }
        cells.push_back(cell);
    }
    return cells;
}

inline std::array<double, 3> boundsCentre(vtkPolyData* surface)
{
    double b[6];
    surface->GetBounds(b);
    return {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
}

} // namespace fendral::test
