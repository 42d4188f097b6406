/*
 * Converts between plain triangle arrays and VTK's cell storage, and packs edges into sortable
 * integer keys. Cells are read block by block on the pool, each triangle landing in the slot of
 * its own cell number, so order survives on any thread count. The way back fills VTK's arrays
 * serially. Corner ids pass through unchecked in both directions.
 */
#include "geometry/volume/TriangleArrays.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <atomic>

namespace fendral::geometry::volume {

std::uint64_t undirectedEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    // Edges 7-3 and 3-7 both give (3 << 32) | 7, so sorted keys run by smaller id, then larger. A
    // larger id past 32 bits would spill into the smaller one's half.
    return (lo << 32) | hi;
}

bool copyTriangles(vtkCellArray* cells, std::array<vtkIdType, 3>* triangles)
{
    return cells->Visit([triangles](auto& state) {
        std::atomic<bool> allTriangles{true};
        mesh::forBlocks(0, state.GetNumberOfCells(), [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType c = first; c < last; ++c) {
                if (state.GetCellSize(c) != 3) {
                    allTriangles.store(false);
                    // Leaves this block only; the other blocks run on, hence the shared atomic
                    // flag.
                    return;
                }
                // The pointer's type follows the array's own id width, which Visit resolves; the
                // corners are widened one by one below.
                const auto* ids = state.GetConnectivity()->GetPointer(state.GetBeginOffset(c));
                triangles[c] = {ids[0], ids[1], ids[2]};
            }
        });
        return allTriangles.load();
    });
}

vtkSmartPointer<vtkPolyData> polyDataFromTriangles(const std::vector<core::Vec3>& points,
                                                   const std::vector<std::array<vtkIdType, 3>>& triangles)
{
    // Filled through raw pointers: a million-triangle shell is assembled in a few tens of
    // milliseconds, so a stop request is never kept waiting on it.
    vtkNew<vtkDoubleArray> coordinates;
    // Set before the tuple count, which sizes the buffer as tuples times components.
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(points.size()));
    double* xyz = coordinates->GetPointer(0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::copy(points[i].begin(), points[i].end(), xyz + 3 * i);
    }
    vtkNew<vtkPoints> vtkPts;
    vtkPts->SetData(coordinates);
    vtkNew<vtkIdTypeArray> offsets;
    offsets->SetNumberOfTuples(static_cast<vtkIdType>(triangles.size() + 1));
    vtkNew<vtkIdTypeArray> connectivity;
    connectivity->SetNumberOfTuples(static_cast<vtkIdType>(3 * triangles.size()));
    vtkIdType* offset = offsets->GetPointer(0);
    vtkIdType* ids = connectivity->GetPointer(0);
    // One offset more than triangles, the last closing the final cell: two triangles give 0, 3, 6,
    // none gives a single 0.
    for (std::size_t t = 0; t <= triangles.size(); ++t) {
        offset[t] = static_cast<vtkIdType>(3 * t);
    }
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        std::copy(triangles[t].begin(), triangles[t].end(), ids + 3 * t);
    }
    vtkNew<vtkCellArray> polys;
    polys->SetData(offsets, connectivity);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(vtkPts);
    result->SetPolys(polys);
    return result;
}

} // namespace fendral::geometry::volume
