/*
 * Bins a surface's points into an angle-by-height grid around the torso axis, and separately
 * evaluates the brace's trim band at a given angle. Sampling adds each point to its cell's sum and
 * count, divides once at the end, then closes small gaps from neighbouring cells. The trim
 * functions do not touch the grid: both edges pass through the same periodic interpolation, and
 * the distance is taken to the nearer one. Nothing is kept between calls.
 */
#include "torso/design/UnrolledTorso.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::scoliosis {

namespace {

constexpr int kFillPasses = 3;

// Reads only the incoming grid and writes into a copy, so a cell filled in this pass cannot feed
// its neighbours until the next one. Each pass therefore grows at most one cell into a gap.
std::vector<float> filled(const std::vector<float>& grid, int rows, int columns)
{
    std::vector<float> next = grid;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
            if (!std::isnan(grid[at]))
                continue;
            double sum = 0.0;
            int count = 0;
            for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, rows - 1); ++rr)
                for (int dc = -1; dc <= 1; ++dc) {
                    // Columns wrap and rows do not. Adding columns keeps the operand of %
                    // non-negative: with 36 columns, c = 0 and dc = -1 give 35.
                    const int cc = (c + dc + columns) % columns;
                    const float v = grid[std::size_t(rr) * std::size_t(columns) + std::size_t(cc)];
                    if (!std::isnan(v)) {
                        sum += v;
                        ++count;
                    }
                }
            if (count > 2)
                next[at] = float(sum / count);
        }
    return next;
}

} // namespace

UnrolledGrid sampleUnrolledGrid(vtkPolyData* surface, const TorsoAxis& axis, const char* arrayName, int columns,
                                double rowHeight, double zMin, double zMax)
{
    UnrolledGrid grid;
    if (surface == nullptr || surface->GetPoints() == nullptr || columns <= 7 || !(rowHeight > 0.0) || !(zMin < zMax))
        return grid;
    vtkDataArray* values = nullptr;
    if (arrayName != nullptr) {
        values = surface->GetPointData()->GetArray(arrayName);
        if (values == nullptr)
            return grid;
    }
    // Rounding up covers the whole range: 0 to 95 with 10 mm rows gives 10 rows and a top of 100,
    // so points from 95 to below 100 count too and grid.zMax becomes 100.
    const int rows = std::max(1, int(std::ceil((zMax - zMin) / rowHeight)));
    const double top = zMin + rows * rowHeight;
    const std::size_t cells = std::size_t(rows) * std::size_t(columns);
    std::vector<double> sums(cells, 0.0);
    std::vector<int> counts(cells, 0);
    const vtkIdType n = surface->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        surface->GetPoint(i, p);
        if (!(p[2] >= zMin && p[2] < top))
            continue;
        const int row = std::clamp(int((p[2] - zMin) / rowHeight), 0, rows - 1);
        const auto centre = axis.centerAt(p[2]);
        const double dx = p[0] - centre[0];
        const double dy = p[1] - centre[1];
        const double angle = std::atan2(dy, dx) * kDegPerRad;
        // With 36 columns, 0 degrees falls in column 18. Exactly +180 would give 36, which the
        // clamp puts in column 35.
        const int column = std::clamp(int((angle + 180.0) / 360.0 * columns), 0, columns - 1);
        const double sample = values != nullptr ? values->GetComponent(i, 0) : std::hypot(dx, dy) - axis.radiusAt(p[2]);
        const std::size_t at = std::size_t(row) * std::size_t(columns) + std::size_t(column);
        sums[at] += sample;
        ++counts[at];
    }
    std::vector<float> cellValues(cells, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t k = 0; k < cells; ++k)
        if (counts[k] > 0)
            cellValues[k] = float(sums[k] / counts[k]);
    for (int pass = 0; pass < kFillPasses; ++pass)
        cellValues = filled(cellValues, rows, columns);
    grid.columns = columns;
    grid.rows = rows;
    grid.zMin = zMin;
    grid.zMax = top;
    grid.values = std::move(cellValues);
    return grid;
}

double sectorOffsetAt(const std::array<double, 8>& v, double angleDeg)
{
    double x = std::fmod(angleDeg, 360.0);
    if (x < 0.0)
        x += 360.0;
    x /= 45.0;
    const double f = std::floor(x);
    // -45 degrees becomes 315, then 7.0, so i = 7 and t = 0. The % 8 also covers a tiny negative
    // angle that rounds up to 360 and would give 8.
    const int i = int(f) % 8;
    const double t = x - f;
    const double p0 = v[std::size_t((i + 7) % 8)];
    const double p1 = v[std::size_t(i)];
    const double p2 = v[std::size_t((i + 1) % 8)];
    const double p3 = v[std::size_t((i + 2) % 8)];
    // The curve can overshoot its inputs: p0..p3 = 0, 10, 10, 0 at t = 0.5 gives 11.25.
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}

TrimLine trimLineAt(double angleDeg, const TrimHeights& trim)
{
    return {sectorOffsetAt(trim.upper, angleDeg), sectorOffsetAt(trim.lower, angleDeg)};
}

double trimDistance(double angleDeg, double z, const TrimHeights& trim)
{
    const TrimLine line = trimLineAt(angleDeg, trim);
    return std::min(line.upper - z, z - line.lower);
}

} // namespace fendral::scoliosis
