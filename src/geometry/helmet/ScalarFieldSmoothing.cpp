/*
 * Smooths a one-value-per-point field over a mesh by repeatedly moving each value towards the mean
 * of its neighbours. smoothPointScalarField first builds a compact neighbour table and the mean
 * edge length from the mesh's cells, and from that length and the requested sigma it derives the
 * number of steps. The steps then alternate between two buffers of doubles, and the result is
 * written back into the caller's array at the end. Points and cells of the mesh are only read.
 */
#include "geometry/helmet/ScalarFieldSmoothing.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::tools::helmet::geom {

namespace {

// Visits the cells of all four polydata arrays. Cells of a single point are skipped because they
// have neither a neighbour nor an edge. The ids pointer is good only during the visit, as the
// iterator may reuse its storage when it moves on.
template <typename Visit> void forEachSmoothingCell(vtkPolyData* mesh, Visit&& visit)
{
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0) {
            continue;
        }
        // NewIterator hands over a reference the caller must release; TakeSmartPointer adopts it
        // without adding another.
        auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
        for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            iterator->GetCurrentCell(size, ids);
            if (size >= 2) {
                visit(size, ids);
            }
        }
    }
}

// Neighbours of point i: entries[offsets[i] .. offsets[i + 1]), sorted, distinct.
struct SmoothingNeighbours {
    std::vector<vtkIdType> offsets;
    std::vector<vtkIdType> entries;
};

// Builds the table in two passes over the cells, counting first and filling second, so no point
// needs its own list. All points of a cell are neighbours of each other, including opposite
// corners of a quad.
SmoothingNeighbours smoothingNeighboursOf(vtkPolyData* mesh, vtkIdType pointCount)
{
    std::vector<vtkIdType> counts(static_cast<std::size_t>(pointCount) + 1, 0);
    forEachSmoothingCell(mesh, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType j = 0; j < size; ++j) {
            // This is an upper limit, since neighbours shared by several cells are counted again.
            // For triangles (0, 1, 2) and (1, 0, 3), point 0 reserves 4 slots, receives 1, 2, 1, 3
            // and ends with the 3 neighbours 1, 2 and 3.
            counts[static_cast<std::size_t>(ids[j])] += size - 1;
        }
    });
    std::vector<vtkIdType> raw(static_cast<std::size_t>(pointCount) + 1, 0);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        raw[static_cast<std::size_t>(i) + 1] = raw[static_cast<std::size_t>(i)] + counts[static_cast<std::size_t>(i)];
    }
    std::vector<vtkIdType> rawEntries(static_cast<std::size_t>(raw.back()));
    // Next free slot of each point. After the filling pass it marks where the point's entries
    // really end, which can be before the next row when a cell repeats an id.
    std::vector<vtkIdType> fill(raw.begin(), raw.end() - 1);
    forEachSmoothingCell(mesh, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType j = 0; j < size; ++j) {
            for (vtkIdType k = 0; k < size; ++k) {
                if (ids[k] != ids[j]) {
                    rawEntries[static_cast<std::size_t>(fill[static_cast<std::size_t>(ids[j])]++)] = ids[k];
                }
            }
        }
    });
    SmoothingNeighbours result;
    result.offsets.assign(static_cast<std::size_t>(pointCount) + 1, 0);
    // Inside a triangle surface each neighbour turns up twice, once from each triangle on the
    // shared edge, so about half the raw entries remain.
    result.entries.reserve(rawEntries.size() / 2);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        auto begin = rawEntries.begin() + raw[static_cast<std::size_t>(i)];
        auto end = rawEntries.begin() + fill[static_cast<std::size_t>(i)];
        // unique removes only adjacent duplicates, so the row has to be sorted first.
        std::sort(begin, end);
        end = std::unique(begin, end);
        result.entries.insert(result.entries.end(), begin, end);
        result.offsets[static_cast<std::size_t>(i) + 1] = static_cast<vtkIdType>(result.entries.size());
    }
    return result;
}

// Walks each cell as a closed ring, so an edge shared by two polygons enters the mean twice.
double smoothingMeanEdgeLength(vtkPolyData* mesh)
{
    double sum = 0.0;
    long long count = 0;
    forEachSmoothingCell(mesh, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType j = 0; j < size; ++j) {
            double a[3];
            double b[3];
            mesh->GetPoint(ids[j], a);
            mesh->GetPoint(ids[(j + 1) % size], b);
            sum += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                             (a[2] - b[2]) * (a[2] - b[2]));
        }
        count += size;
    });
    // The result is used as a divisor, so it is kept at 1e-6 or more, and it is 1.0 for a mesh
    // without edges.
    return count == 0 ? 1.0 : std::max(sum / static_cast<double>(count), 1e-6);
}

} // namespace

ScalarFieldSmoothReport smoothPointScalarField(vtkPolyData* mesh, vtkFloatArray* field,
                                               const ScalarFieldSmoothParams& params)
{
    ScalarFieldSmoothReport report;
    // A rejected call leaves the field untouched and the report's valid flag unset.
    if (!mesh || !field || field->GetNumberOfComponents() != 1 ||
        field->GetNumberOfTuples() != mesh->GetNumberOfPoints()) {
        return report;
    }
    report.valid = true;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    if (pointCount == 0) {
        return report;
    }
    if (mesh->NeedToBuildCells()) {
        mesh->BuildCells();
    }
    const SmoothingNeighbours neighbours = smoothingNeighboursOf(mesh, pointCount);
    const double h = smoothingMeanEdgeLength(mesh);
    report.meanEdgeLengthMm = h;
    // Steps needed are (sigma / h) squared over lambda, rounded up: sigma 6, edge length 2 and
    // lambda 0.5 give 9 / 0.5 = 18. Halving the edge length takes four times as many steps.
    const double wanted = std::ceil((params.sigmaMm / h) * (params.sigmaMm / h) / params.lambda);
    report.iterationsCapped = wanted > static_cast<double>(params.maxIterations);
    // The count is limited while still a double, so a huge value cannot overflow the integer. The
    // lower limit of 1 means that a sigma of 0 still runs one step.
    report.iterations =
        static_cast<std::int32_t>(std::max(1.0, std::min(wanted, static_cast<double>(params.maxIterations))));
    if (neighbours.entries.empty()) {
        return report;
    }

    // The steps run in double precision, so rounding to float happens once at the end and does not
    // build up from step to step.
    std::vector<double> current(static_cast<std::size_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        current[static_cast<std::size_t>(i)] = field->GetValue(i);
    }
    std::vector<double> next(current.size());
    const double lambda = params.lambda;
    for (std::int32_t step = 0; step < report.iterations; ++step) {
        // Every value is computed from current and stored in next at its own index, so the result
        // does not depend on how the points are split into blocks or in which order these run.
        mesh::forBlocks(0, pointCount, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType a = first; a < last; ++a) {
                const auto begin = neighbours.offsets[static_cast<std::size_t>(a)];
                const auto end = neighbours.offsets[static_cast<std::size_t>(a) + 1];
                const double old = current[static_cast<std::size_t>(a)];
                // A point without neighbours has no mean to move to. Its value must still be
                // copied, because next becomes current after the swap.
                if (begin == end) {
                    next[static_cast<std::size_t>(a)] = old;
                    continue;
                }
                double sum = 0.0;
                for (auto k = begin; k < end; ++k) {
                    sum += current[static_cast<std::size_t>(neighbours.entries[static_cast<std::size_t>(k)])];
                }
                // Lambda is the share of the way to the neighbours' mean: a value of 10 with a
                // mean of 14 and lambda 0.5 becomes 12.
                next[static_cast<std::size_t>(a)] = old + lambda * (sum / static_cast<double>(end - begin) - old);
            }
        });
        // Swapping exchanges the buffers without copying and leaves the newest values in current,
        // where the write-back below reads them.
        current.swap(next);
    }
    for (vtkIdType i = 0; i < pointCount; ++i) {
        field->SetValue(i, static_cast<float>(current[static_cast<std::size_t>(i)]));
    }
    // SetValue does not update the array's modification time, so without this call VTK filters
    // downstream could keep showing old results.
    field->Modified();
    return report;
}

} // namespace fendral::tools::helmet::geom
