/*
 * Raises or lowers a surface under a brush by giving each touched vertex a height along a fixed
 * direction from its rest position. A dab records rest data for vertices it meets for the first
 * time, moves the heights toward the brush profile, smooths them once and turns them into
 * positions. LocalInflateMemory carries the heights from dab to dab; PointCells supplies the
 * neighbours and must be built for the same surface beforehand. The dab writes only to the memory,
 * so applying the returned positions is left to the caller.
 */
#include "geometry/brushes/LocalInflateEngine.h"

#include "geometry/sculpt/Brush.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <unordered_set>
#include <utility>

namespace fendral::geometry::brushes {

using geometry::sculpt::smootherstep;

// The maps are emptied together because the dab looks only in restPositions to tell whether a
// vertex is new; a rest position surviving alone would leave it without its direction and height.
void LocalInflateMemory::clear()
{
    restPositions.clear();
    directions.clear();
    heights.clear();
}

void PointCells::build(vtkPolyData* polyData)
{
    source = polyData;
    pointCount = polyData ? polyData->GetNumberOfPoints() : 0;
    cellCount = polyData ? polyData->GetNumberOfCells() : 0;
    fendral::mesh::PointCellIncidence incidence =
        fendral::mesh::buildPointCellIncidence(polyData, fendral::mesh::AdjacencyCells::EveryCell);
    start = std::move(incidence.pointStart);
    cells = std::move(incidence.pointCells);
    cellStart = std::move(incidence.cellStart);
    cellPoints = std::move(incidence.cellPoints);
}

// Compares the pointer and the two counts, not the connectivity. Moving points keeps the rows
// usable, while cells rewired with unchanged counts need a new build().
bool PointCells::matches(vtkPolyData* polyData) const
{
    return polyData && polyData == source && polyData->GetNumberOfPoints() == pointCount &&
           polyData->GetNumberOfCells() == cellCount;
}

namespace {

// Area-weighted normal of the polygons around a vertex (zero when they have no area).
std::array<double, 3> vertexFaceNormal(vtkPoints* points, const PointCells& links, std::int64_t v)
{
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    for (std::int64_t k = links.start[static_cast<std::size_t>(v)]; k < links.start[static_cast<std::size_t>(v) + 1];
         ++k) {
        const std::int64_t cell = links.cells[static_cast<std::size_t>(k)];
        const std::int64_t first = links.cellStart[static_cast<std::size_t>(cell)];
        const std::int64_t end = links.cellStart[static_cast<std::size_t>(cell) + 1];
        if (end - first < 3) {
            continue;
        }
        double a[3];
        points->GetPoint(links.cellPoints[static_cast<std::size_t>(first)], a);
        // Splits the polygon into a fan from its first point. Each cross product is twice its
        // triangle's area long, so larger faces weigh more: (0,0,0), (1,0,0), (0,1,0) adds
        // (0,0,1).
        for (std::int64_t j = first + 1; j + 1 < end; ++j) {
            double b[3];
            double c[3];
            points->GetPoint(links.cellPoints[static_cast<std::size_t>(j)], b);
            points->GetPoint(links.cellPoints[static_cast<std::size_t>(j + 1)], c);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            sum[0] += u[1] * w[2] - u[2] * w[1];
            sum[1] += u[2] * w[0] - u[0] * w[2];
            sum[2] += u[0] * w[1] - u[1] * w[0];
        }
    }
    return sum;
}

} // namespace

std::vector<MovedPoint> localInflateDab(vtkPolyData* polyData, const PointCells& links,
                                        const std::vector<std::int64_t>& ids, const double hit[3], double radius,
                                        double amount, double approach, LocalInflateMemory& memory)
{
    std::vector<MovedPoint> result;
    // The negated comparisons also reject NaN. Links built for another surface give an empty
    // result, since their rows would name the wrong cells.
    if (!polyData || ids.empty() || !(radius > 0.0) || amount == 0.0 || !(approach > 0.0) ||
        polyData->GetNumberOfPoints() == 0 || !links.matches(polyData)) {
        return result;
    }
    vtkPoints* points = polyData->GetPoints();
    vtkDataArray* normals = polyData->GetPointData() ? polyData->GetPointData()->GetNormals() : nullptr;

    // Shared direction for vertices without a usable normal of their own: the sum of the dab's
    // point normals or, when these are missing or cancel out, of the offsets from hit.
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    if (normals) {
        for (std::int64_t v : ids) {
            double n[3];
            normals->GetTuple(v, n);
            for (int k = 0; k < 3; ++k) {
                sum[k] += n[k];
            }
        }
    }
    if (!normals || std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) < 1e-9) {
        sum = {0.0, 0.0, 0.0};
        for (std::int64_t v : ids) {
            double p[3];
            points->GetPoint(v, p);
            for (int k = 0; k < 3; ++k) {
                sum[k] += p[k] - hit[k];
            }
        }
    }
    const double sumLength = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    const double sign = amount > 0.0 ? 1.0 : -1.0;

    for (std::int64_t v : ids) {
        // Rest data is taken once per vertex, so later dabs measure from the same base and not
        // from the surface already raised.
        if (memory.restPositions.find(v) == memory.restPositions.end()) {
            std::array<double, 3> rest{};
            points->GetPoint(v, rest.data());
            memory.restPositions[v] = rest;
            std::array<double, 3> direction{0.0, 0.0, 0.0};
            if (sumLength > 1e-9) {
                direction = {sum[0] / sumLength, sum[1] / sumLength, sum[2] / sumLength};
            }
            double n[3] = {0.0, 0.0, 0.0};
            if (normals) {
                normals->GetTuple(v, n);
            } else {
                // Without point normals the vertex's own face normal: the shared direction
                // alone points into a convex surface, so an inflating dab would dent it.
                const std::array<double, 3> faceNormal = vertexFaceNormal(points, links, v);
                n[0] = faceNormal[0];
                n[1] = faceNormal[1];
                n[2] = faceNormal[2];
            }
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 1e-9) {
                direction = {n[0] / length, n[1] / length, n[2] / length};
            }
            // With neither an own normal nor a shared direction this is zero, and the vertex stays
            // at rest whatever its height.
            memory.directions[v] = direction;
            memory.heights[v] = 0.0;
        }
        const std::array<double, 3>& rest = memory.restPositions[v];
        // Measured from the rest position, so the falloff at a vertex does not change as it rises.
        const double d = std::sqrt((rest[0] - hit[0]) * (rest[0] - hit[0]) + (rest[1] - hit[1]) * (rest[1] - hit[1]) +
                                   (rest[2] - hit[2]) * (rest[2] - hit[2]));
        double h = 0.0;
        if (d < radius) {
            const double t = d / radius;
            h = t <= 0.0 ? 1.0 : 1.0 - smootherstep(t);
        }
        const double target = h * amount;
        double& current = memory.heights[v];
        // A height moves only the way amount points. With amount 2 and approach 0.2 a vertex at
        // the hit goes from 0 to 0.4, then to 0.72, smoothing aside; one already at 3 is left
        // alone. An approach above 1 would overshoot the target, and an id listed twice would take
        // two steps.
        if ((sign > 0.0 && target > current) || (sign < 0.0 && target < current)) {
            current += (target - current) * approach;
        }
    }

    // One pass of height smoothing inside the dab; vertices on its border keep their height.
    const std::unordered_set<std::int64_t> inDab(ids.begin(), ids.end());
    // Kept apart from memory.heights so that each average reads the heights from before this pass,
    // whatever the order of ids.
    std::vector<double> smoothed(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int64_t v = ids[i];
        const double own = memory.heights[v];
        double total = 0.0;
        int counted = 0;
        bool onDabBorder = false;
        for (std::int64_t k = links.start[static_cast<std::size_t>(v)];
             k < links.start[static_cast<std::size_t>(v) + 1]; ++k) {
            const std::int64_t cell = links.cells[static_cast<std::size_t>(k)];
            for (std::int64_t j = links.cellStart[static_cast<std::size_t>(cell)];
                 j < links.cellStart[static_cast<std::size_t>(cell) + 1]; ++j) {
                // Neighbours are the other points of the cells around v, so one met in two cells
                // counts twice.
                const std::int64_t u = links.cellPoints[static_cast<std::size_t>(j)];
                if (u == v) {
                    continue;
                }
                if (inDab.count(u)) {
                    const auto found = memory.heights.find(u);
                    total += found != memory.heights.end() ? found->second : 0.0;
                    ++counted;
                } else {
                    onDabBorder = true;
                }
            }
        }
        // Goes half way to the neighbours' mean: 1.0 among neighbours averaging 0.4 becomes 0.7.
        // The test on counted also avoids a division by zero.
        smoothed[i] = (onDabBorder || counted == 0) ? own : own + (total / counted - own) * 0.5;
    }
    result.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int64_t v = ids[i];
        // The smoothed height is what the next dab continues from.
        memory.heights[v] = smoothed[i];
        const std::array<double, 3>& rest = memory.restPositions[v];
        const std::array<double, 3>& direction = memory.directions[v];
        MovedPoint moved;
        moved.id = v;
        for (int k = 0; k < 3; ++k) {
            // Computed from the rest position and the total height, so rounding does not build up
            // over many dabs.
            moved.position[k] = rest[k] + smoothed[i] * direction[k];
        }
        result.push_back(moved);
    }
    return result;
}

} // namespace fendral::geometry::brushes
