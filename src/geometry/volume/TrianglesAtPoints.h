#pragma once

// The triangles at each point of a triangle surface, for the passes over walls of millions
// of triangles (the orientation pass, the finding of fold patches).

#include "mesh/repair/ParallelPasses.h"

#include <vtkType.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace fendral::geometry::volume {

// The triangles at each point in ascending order (as VTK's cell links hold them), a triangle
// that repeats a corner listed there twice: filed side by side on the pool, then each point's
// few sorted, so the lists are the same on any thread count. Corners must lie in
// [0, pointCount).
class TrianglesAtPoints {
public:
    struct Range {
        const vtkIdType* first;
        const vtkIdType* last;
        const vtkIdType* begin() const { return first; }
        const vtkIdType* end() const { return last; }
    };
    TrianglesAtPoints(vtkIdType pointCount, const std::array<vtkIdType, 3>* triangles, std::size_t triangleCount)
        : filed_(mesh::fileByBucket<vtkIdType>(triangleCount, static_cast<std::size_t>(pointCount),
                                               [triangles](std::size_t t, auto&& file) {
                                                   for (const vtkIdType p : triangles[t]) {
                                                       file(static_cast<std::size_t>(p));
                                                   }
                                               }))
    {
        mesh::forBlocks(static_cast<std::size_t>(pointCount), [this](std::size_t first, std::size_t last) {
            for (std::size_t p = first; p < last; ++p) {
                std::sort(filed_.begin(p), filed_.end(p));
            }
        });
    }
    const vtkIdType* begin(vtkIdType p) const { return filed_.begin(static_cast<std::size_t>(p)); }
    const vtkIdType* end(vtkIdType p) const { return filed_.end(static_cast<std::size_t>(p)); }
    Range operator[](vtkIdType p) const { return {begin(p), end(p)}; }

private:
    mesh::FiledItems<vtkIdType> filed_;
};

} // namespace fendral::geometry::volume
