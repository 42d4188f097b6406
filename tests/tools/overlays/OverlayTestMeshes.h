#pragma once

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <vector>

namespace overlay_test {

// A strip of triangles with one point per value, carrying the values as a point array.
inline vtkSmartPointer<vtkPolyData> makeStripWithArray(const char* arrayName, const std::vector<double>& values)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t i = 0; i < values.size(); ++i) {
        points->InsertNextPoint(double(i / 2), double(i % 2), 0.0);
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType i = 0; i + 2 < vtkIdType(values.size()); ++i) {
        const vtkIdType ids[3] = {i, i + 1, i + 2};
        triangles->InsertNextCell(3, ids);
    }
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(arrayName);
    for (double v : values) {
        array->InsertNextValue(v);
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(triangles);
    polyData->GetPointData()->AddArray(array);
    return polyData;
}

// The RGBA bytes a mapper gives each point of its input, mapped directly (not through a
// texture) so the colours can be read back without rendering.
inline std::vector<std::array<int, 4>> mappedPointColours(vtkMapper* mapper)
{
    const int interpolate = mapper->GetInterpolateScalarsBeforeMapping();
    mapper->InterpolateScalarsBeforeMappingOff();
    vtkUnsignedCharArray* colours = mapper->MapScalars(1.0);
    mapper->SetInterpolateScalarsBeforeMapping(interpolate);
    std::vector<std::array<int, 4>> result;
    if (!colours) {
        return result;
    }
    for (vtkIdType i = 0; i < colours->GetNumberOfTuples(); ++i) {
        std::array<int, 4> rgba{};
        for (int k = 0; k < 4; ++k) {
            rgba[std::size_t(k)] = colours->GetComponent(i, k);
        }
        result.push_back(rgba);
    }
    return result;
}

inline std::array<int, 4> toBytes(double r, double g, double b, double a)
{
    auto byte = [](double v) { return int(v * 255.0 + 0.5); };
    return {byte(r), byte(g), byte(b), byte(a)};
}

} // namespace overlay_test
