/*
 * Turns a list of positions into a vtkPolyData that holds points alone, so the id of a point is
 * its index in the list.
 */
#pragma once

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

namespace fendral::test {

// Points without cells, in the order given.
inline vtkSmartPointer<vtkPolyData> pointCloud(const std::vector<std::array<double, 3>>& positions)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : positions) {
        points->InsertNextPoint(p.data());
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

} // namespace fendral::test
