/*
 * Moves the vertices a brush marked, on a copy of the input, either along z or along their
 * normals. The regions are first merged into one sorted selection. A Smooth brush then pulls each
 * selected vertex towards its neighbours; other types get a depth per vertex, counted in rings
 * from the selection's edge, which sets the weight of its offset, and a closing smoothing over the
 * selection and a band around it. Normals, directions and depths are settled before the first
 * vertex moves, while neighbour look-ups stay valid throughout because only positions change.
 */
#include "geometry/sculpt/SculptRegionReshaping.h"

#include "core/geometry/Vec3.h"
#include "geometry/sculpt/SculptNeighbourhood.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/geom/PointNormals.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fendral::geometry::sculpt {

namespace {

enum class Direction { Vertical, AlongNormals };

// (int)value, with NaN as 0 and values beyond int's range held at its ends.
int truncatedToInt(double value)
{
    // Converting NaN or an out-of-range double to int is undefined in C++, so both are dealt with
    // before the cast.
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Vectors of length 1e-4 or less stay as they are: normals that nearly cancel out give almost no
// movement instead of a full step in an arbitrary direction.
core::Vec3 unitIfLong(const core::Vec3& v)
{
    const double l = core::length(v);
    if (l > 1e-4) {
        return {v[0] / l, v[1] / l, v[2] / l};
    }
    return v;
}

// Point normals of the unmoved copy, by its own point ids; empty when the filter gives none.
core::Vec3 normalAt(vtkFloatArray* normals, vtkIdType v)
{
    float n[3];
    normals->GetTypedTuple(v, n);
    return {n[0], n[1], n[2]};
}

// On the open border the direction is summed from the normals of neighbours off the border, as a
// rim vertex has cells on one side only. A border vertex without such neighbours, as in a lone
// triangle, falls back on its own normal.
core::Vec3 regionDirection(SculptNeighbourhood& neighbourhood, vtkFloatArray* normals, vtkIdType v)
{
    if (neighbourhood.isOpenBorder(v)) {
        core::Vec3 sum{0.0, 0.0, 0.0};
        int count = 0;
        for (vtkIdType w : neighbourhood.cellNeighbours(v)) {
            if (w == v || neighbourhood.isOpenBorder(w)) {
                continue;
            }
            const core::Vec3 n = normalAt(normals, w);
            for (int c = 0; c < 3; ++c) {
                sum[c] += n[c];
            }
            ++count;
        }
        if (count > 0) {
            return unitIfLong(sum);
        }
    }
    return unitIfLong(normalAt(normals, v));
}

core::Vec3 pointAt(vtkPoints* points, vtkIdType v)
{
    core::Vec3 p;
    points->GetPoint(v, p.data());
    return p;
}

// Mean position of the listed points other than `skip`; false when there are none.
bool meanOf(vtkPoints* points, const std::vector<vtkIdType>& ids, vtkIdType skip, core::Vec3& mean)
{
    mean = {0.0, 0.0, 0.0};
    int count = 0;
    for (vtkIdType w : ids) {
        if (w == skip) {
            continue;
        }
        const core::Vec3 p = pointAt(points, w);
        for (int c = 0; c < 3; ++c) {
            mean[c] += p[c];
        }
        ++count;
    }
    if (count == 0) {
        return false;
    }
    for (double& c : mean) {
        c /= count;
    }
    return true;
}

core::Vec3 blend(const core::Vec3& p, const core::Vec3& target, double weight)
{
    return {(1.0 - weight) * p[0] + weight * target[0], (1.0 - weight) * p[1] + weight * target[1],
            (1.0 - weight) * p[2] + weight * target[2]};
}

// The Smooth type: one in-place pass over the selection, later vertices seeing earlier results.
void smoothSelectionOnce(vtkPoints* points, SculptNeighbourhood& neighbourhood, const std::vector<vtkIdType>& selection,
                         double weight)
{
    for (vtkIdType v : selection) {
        // Border vertices average along the border only, which keeps the rim from being drawn into
        // the surface.
        const auto& ring =
            neighbourhood.isOpenBorder(v) ? neighbourhood.borderNeighbours(v) : neighbourhood.cellNeighbours(v);
        // No id is -1, so nothing is skipped below and an interior vertex counts in its own mean:
        // with six neighbours, it has a share of 1/7.
        core::Vec3 mean;
        // A vertex that no cell uses has no neighbours and stays.
        if (meanOf(points, ring, -1, mean)) {
            points->SetPoint(v, blend(pointAt(points, v), mean, weight).data());
        }
    }
}

// Rings outward from the border ring, at most maxRings of them, through unvisited vertices.
std::vector<vtkIdType> smoothingBand(SculptNeighbourhood& neighbourhood, const std::vector<vtkIdType>& borderRing,
                                     std::vector<char>& visited, int maxRings)
{
    std::vector<vtkIdType> band;
    std::vector<vtkIdType> front = borderRing;
    for (int ring = 0; ring < maxRings && !front.empty(); ++ring) {
        std::vector<vtkIdType> next;
        for (vtkIdType v : front) {
            for (vtkIdType w : neighbourhood.cellNeighbours(v)) {
                // visited needs one entry per mesh point, with the selection already marked, so
                // that the rings grow outward only. Marking a vertex when it is found keeps it
                // from entering the band twice through two neighbours.
                if (!visited[static_cast<std::size_t>(w)]) {
                    visited[static_cast<std::size_t>(w)] = 1;
                    next.push_back(w);
                }
            }
        }
        band.insert(band.end(), next.begin(), next.end());
        front.swap(next);
    }
    return band;
}

void closingSmoothing(vtkPoints* points, SculptNeighbourhood& neighbourhood, const std::vector<vtkIdType>& region,
                      int passes)
{
    // New positions are collected here and written back after the full sweep, so within a pass
    // every vertex sees the old positions and the order of the region does not matter.
    std::vector<core::Vec3> moved(region.size());
    for (int pass = 0; pass < passes; ++pass) {
        const double lambda = closingSmoothingFactor(pass);
        for (std::size_t i = 0; i < region.size(); ++i) {
            const vtkIdType v = region[i];
            const bool border = neighbourhood.isOpenBorder(v);
            const auto& ring = border ? neighbourhood.borderNeighbours(v) : neighbourhood.cellNeighbours(v);
            core::Vec3 mean;
            const core::Vec3 p = pointAt(points, v);
            // Here v is left out of its own mean, so lambda is the exact share of the way to its
            // neighbours' centre. A vertex without neighbours keeps its place.
            moved[i] = meanOf(points, ring, v, mean) ? blend(p, mean, lambda) : p;
        }
        for (std::size_t i = 0; i < region.size(); ++i) {
            points->SetPoint(region[i], moved[i].data());
        }
        points->Modified();
    }
}

vtkSmartPointer<vtkPolyData> sculptRegions(vtkPolyData* input, const Brush& brush, Direction direction)
{
    vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(input);
    const vtkIdType n = copy->GetNumberOfPoints();
    if (brush.regions.empty() || n == 0) {
        return copy;
    }

    // One flag per point. It drops vertices that several regions share, which would otherwise be
    // moved once for each, and later tells selectionDepths where the selection ends.
    std::vector<char> selected(static_cast<std::size_t>(n), 0);
    std::vector<vtkIdType> selection;
    for (const Brush::Region& region : brush.regions) {
        for (vtkIdType id : region.ids) {
            if (id >= 0 && id < n && !selected[static_cast<std::size_t>(id)]) {
                selected[static_cast<std::size_t>(id)] = 1;
                selection.push_back(id);
            }
        }
    }
    if (selection.empty()) {
        return copy;
    }
    // Smoothing in place depends on the visiting order; sorting makes the result independent of
    // how the regions list their ids.
    std::sort(selection.begin(), selection.end());

    vtkSmartPointer<vtkFloatArray> normals;
    if (direction == Direction::AlongNormals) {
        normals = mesh::consistentPointNormals(copy);
        // Without normals there is no direction to move in, so the copy goes back unmoved.
        if (!normals) {
            return copy;
        }
    }

    SculptNeighbourhood neighbourhood(copy);
    vtkPoints* points = copy->GetPoints();

    if (brush.type == Brush::Smooth) {
        // The strength counts in tenths here: 3 moves a vertex 30% of the way to the mean, 10 puts
        // it on the mean.
        smoothSelectionOnce(points, neighbourhood, selection, brush.strength / 10.0);
    } else {
        const double sign = brush.type == Brush::Raise ? 1.0 : -1.0;
        // Starts as +z throughout; the vertical mode uses it unchanged.
        std::vector<core::Vec3> directions(selection.size(), core::Vec3{0.0, 0.0, 1.0});
        if (direction == Direction::AlongNormals) {
            for (std::size_t i = 0; i < selection.size(); ++i) {
                directions[i] = regionDirection(neighbourhood, normals, selection[i]);
            }
        }

        const SelectionDepths depths = selectionDepths(neighbourhood, selection, selected);
        const int plateau = plateauDepth(depths.deepest, brush.transitionMultiplier);
        for (std::size_t i = 0; i < selection.size(); ++i) {
            // A Carve brush of strength 2 at weight 0.5 gives an offset of -1, which in vertical
            // mode lowers the vertex by 1.
            const double offset = sign * brush.strength * displacementWeight(depths.depth[i], plateau, brush);
            core::Vec3 p = pointAt(points, selection[i]);
            for (int c = 0; c < 3; ++c) {
                p[c] += offset * directions[i][c];
            }
            points->SetPoint(selection[i], p.data());
        }

        if (brush.smoothingPasses > 0) {
            // The band is measured in rings of cells, not in length: a multiplier of 1.5 and a
            // size of 10 give at most 15 rings, however fine the mesh.
            const int maxRings = truncatedToInt(static_cast<double>(brush.bandMultiplier * brush.size));
            std::vector<char> visited = selected;
            std::vector<vtkIdType> region = selection;
            const std::vector<vtkIdType> band = smoothingBand(neighbourhood, depths.borderRing, visited, maxRings);
            // The band holds no selected vertex, since the walk began with those flagged, so the
            // joined list has no duplicates.
            region.insert(region.end(), band.begin(), band.end());
            closingSmoothing(points, neighbourhood, region, brush.smoothingPasses);
        }
    }

    points->Modified();
    copy->Modified();
    return copy;
}

} // namespace

// Measures depth by a breadth-first walk inward. Selected vertices with an unselected neighbour
// form ring 0, and each further ring lies one cell step deeper; five selected vertices in the
// middle of a row get 0, 1, 2, 1, 0 and deepest is 2. The flags in selected must cover every mesh
// point and agree with selection.
SelectionDepths selectionDepths(SculptNeighbourhood& neighbourhood, const std::vector<vtkIdType>& selection,
                                const std::vector<char>& selected)
{
    SelectionDepths result;
    result.depth.assign(selection.size(), 0);
    std::vector<int> depthOf(selected.size(), -1);
    for (vtkIdType v : selection) {
        for (vtkIdType w : neighbourhood.cellNeighbours(v)) {
            if (!selected[static_cast<std::size_t>(w)]) {
                result.borderRing.push_back(v);
                depthOf[static_cast<std::size_t>(v)] = 0;
                break;
            }
        }
    }
    std::vector<vtkIdType> front = result.borderRing;
    for (int depth = 1; !front.empty(); ++depth) {
        std::vector<vtkIdType> next;
        for (vtkIdType v : front) {
            for (vtkIdType w : neighbourhood.cellNeighbours(v)) {
                const auto wi = static_cast<std::size_t>(w);
                if (selected[wi] && depthOf[wi] < 0) {
                    depthOf[wi] = depth;
                    next.push_back(w);
                }
            }
        }
        // The last round finds nothing and must not raise the deepest ring.
        if (!next.empty()) {
            result.deepest = depth;
        }
        front.swap(next);
    }
    for (std::size_t i = 0; i < selection.size(); ++i) {
        // A vertex the walk never reached still holds -1 and becomes 0. This happens on a
        // connected piece selected as a whole, which has no edge to start from; if the entire
        // selection is like that, deepest stays 0, the plateau is 0 and displacementWeight gives
        // full weight.
        result.depth[i] = std::max(depthOf[static_cast<std::size_t>(selection[i])], 0);
    }
    return result;
}

// The ring from which vertices move by the full strength. The product is cut, not rounded: deepest
// 10 with a multiplier of 0.25 gives 7.5 and so 7, and with the default 0.001 it gives 9.
int plateauDepth(int deepest, float transitionMultiplier)
{
    return truncatedToInt((1.0f - transitionMultiplier) * static_cast<float>(deepest));
}

double displacementWeight(int depth, int plateau, const Brush& brush)
{
    if (depth >= plateau) {
        return 1.0;
    }
    const double span = plateau < 2 ? 1.0 : static_cast<double>(plateau);
    // Runs from 1 at the selection's edge towards 0 at the plateau. With plateau 4, depth 1 gives
    // d = 0.75 and, for x1 = 0, x2 = 1 and k = 1, a weight of about 0.10; depth 0 gives weight 0,
    // so the edge stays in place.
    const double d = 1.0 - static_cast<double>(depth) / span;
    // Calling an empty std::function throws, so a brush without a curve of its own uses the
    // standard one.
    return brush.parametricFalloff ? brush.parametricFalloff(d, brush.x1, brush.x2, brush.k)
                                   : parametricFalloff(d, brush.x1, brush.x2, brush.k);
}

// Early passes smooth most: 0.4, 0.34, 0.28, 0.22 and 0.16, then 0.1 from pass 5 on. The floor
// keeps the factor from reaching zero or turning negative in long runs.
double closingSmoothingFactor(int pass)
{
    return std::max(0.4 - 0.06 * pass, 0.1);
}

// Never asks for normals, so it can still move vertices where sculptRegionsAlongNormals would
// return the copy unmoved.
vtkSmartPointer<vtkPolyData> sculptRegionsVertical(vtkPolyData* input, const Brush& brush)
{
    return sculptRegions(input, brush, Direction::Vertical);
}

vtkSmartPointer<vtkPolyData> sculptRegionsAlongNormals(vtkPolyData* input, const Brush& brush)
{
    return sculptRegions(input, brush, Direction::AlongNormals);
}

} // namespace fendral::geometry::sculpt
