/*
 * Collects the corner-to-corner distances of the cells into one list and picks the middle one by
 * partial selection, falling back to 1.0 so that the result is always above zero.
 */
#include "mesh/holes/MedianEdgeLength.h"

#include "mesh/holes/CellPointIteration.h"

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::mesh {

double medianEdgeLength(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints()) {
        return 1.0;
    }
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    std::vector<double> lengths;
    forEachPolyDataCell(polyData, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType i = 0; i < size; ++i) {
            const vtkIdType a = ids[i];
            // The modulo closes the cell: with size 3 the edges are 0-1, 1-2 and 2-0.
            const vtkIdType b = ids[(i + 1) % size];
            if (a < 0 || b < 0 || a >= pointCount || b >= pointCount) {
                continue;
            }
            double p[3];
            double q[3];
            points->GetPoint(a, p);
            points->GetPoint(b, q);
            lengths.push_back(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                        (p[2] - q[2]) * (p[2] - q[2])));
        }
    });
    if (lengths.empty()) {
        return 1.0;
    }
    // Index size / 2 is the upper middle of an even count: lengths 1, 2, 3, 4 give index 2, so 3.
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    return *middle > 1e-9 ? *middle : 1.0;
}

} // namespace fendral::mesh
