/*
 * Flattens a VTK mesh into plain point and triangle arrays, and measures the z range of such a
 * soup. Point indices carry over unchanged, so triangles refer to points by their mesh ids.
 */
#include "mesh/geom/TriangleSoup.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <limits>

namespace fendral::mesh {

TriangleSoup triangleSoupOf(vtkPolyData* mesh)
{
    TriangleSoup soup;
    // Without points the soup stays empty; without polygons it still carries the points.
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetNumberOfPoints() == 0) {
        return soup;
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    soup.points.resize(static_cast<std::size_t>(pointCount));
    vtkDataArray* data = mesh->GetPoints()->GetData();
    // Float coordinates are read straight from the array's memory; other layouts go through
    // GetTuple, which converts to double.
    if (auto* floats = vtkFloatArray::SafeDownCast(data); floats != nullptr && floats->GetNumberOfComponents() == 3) {
        const float* raw = floats->GetPointer(0);
        for (std::size_t i = 0; i < soup.points.size(); ++i) {
            soup.points[i] = {static_cast<double>(raw[3 * i]), static_cast<double>(raw[3 * i + 1]),
                              static_cast<double>(raw[3 * i + 2])};
        }
    } else {
        for (vtkIdType i = 0; i < pointCount; ++i) {
            data->GetTuple(i, soup.points[static_cast<std::size_t>(i)].data());
        }
    }
    vtkCellArray* polys = mesh->GetPolys();
    if (polys == nullptr) {
        return soup;
    }
    soup.triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    // NewIterator hands over a reference that the smart pointer takes and releases.
    auto iter = vtk::TakeSmartPointer(polys->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(size, ids);
        // Fans each polygon from its first corner: 7, 8, 9, 10 becomes (7, 8, 9) and (7, 9, 10),
        // and fewer than three corners give nothing. Triangles with an id out of range are dropped
        // singly, so a triangle's index need not match its cell's.
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            const vtkIdType corners[3] = {ids[0], ids[k], ids[k + 1]};
            if (std::all_of(std::begin(corners), std::end(corners),
                            [&](vtkIdType id) { return id >= 0 && id < pointCount; })) {
                soup.triangles.push_back({static_cast<std::size_t>(corners[0]), static_cast<std::size_t>(corners[1]),
                                          static_cast<std::size_t>(corners[2])});
            }
        }
    }
    return soup;
}

// Covers every point, including those no triangle uses. An empty soup gives (+infinity,
// -infinity), so low > high marks the absence of points.
std::pair<double, double> heightRange(const TriangleSoup& soup)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const auto& p : soup.points) {
        low = std::min(low, p[2]);
        high = std::max(high, p[2]);
    }
    return {low, high};
}

} // namespace fendral::mesh
