/*
 * Relaxes a patch of a surface around a brush position by repeated neighbour averaging and writes
 * the moved points straight back into it. localSmoothDab takes its neighbours from the tables of
 * updateAdjacency, its patch from a locator kept between dabs, and fades the result through the
 * brush falloff. The state object carries those caches, the centre of the last accepted dab and an
 * optional running displacement per point. attachDisplacement must run on the surface before dabs
 * can add to that total; without it smoothing works but nothing is tracked.
 */
#include "geometry/brushes/LocalSmoothEngine.h"

#include "geometry/sculpt/Brush.h"

#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace fendral::geometry::brushes {

using geometry::sculpt::Brush;

namespace {

constexpr const char* kSmoothDisplacementArray = "localSmoothDisplacement";

} // namespace

// queryIds is created once here and refilled by the radius search of each dab, so the search has a
// list to write to from the start.
LocalSmoothState::LocalSmoothState()
    : queryIds(vtkSmartPointer<vtkIdList>::New())
{ }

LocalSmoothState::~LocalSmoothState() = default;

// Rebuilds the neighbour tables only when the surface pointer, point count or cell count differs
// from the last call. Positions are not part of that key, so dabs that merely move points keep the
// tables.
void LocalSmoothState::updateAdjacency(vtkPolyData* polyData, std::int64_t pointCount)
{
    // An empty surface still stores its key, with a cell count of 0; the next call with points has
    // another point count and therefore rebuilds.
    if (!polyData || pointCount <= 0) {
        adjacency = {};
        onBorder.clear();
        adjacencyPolyData = polyData;
        adjacencyPointCount = pointCount;
        adjacencyCellCount = 0;
        return;
    }
    const std::int64_t cellCount = polyData->GetNumberOfCells();
    if (polyData == adjacencyPolyData && pointCount == adjacencyPointCount && cellCount == adjacencyCellCount &&
        adjacency.pointCount() == pointCount) {
        return;
    }
    adjacency = mesh::buildPointAdjacency(polyData);
    onBorder.assign(static_cast<std::size_t>(pointCount), 0);
    // edgeUses runs parallel to neighbours. An entry of 1 is an edge with a single polygon, so the
    // point it leads to lies on an open rim.
    for (std::size_t k = 0; k < adjacency.edgeUses.size(); ++k) {
        if (adjacency.edgeUses[k] == 1) {
            onBorder[static_cast<std::size_t>(adjacency.neighbours[k])] = 1;
        }
    }
    adjacencyPolyData = polyData;
    adjacencyPointCount = pointCount;
    adjacencyCellCount = cellCount;
}

// Forgetting the last centre exempts the first dab of a stroke from the spacing test in
// localSmoothDab.
void LocalSmoothState::beginStroke(const Brush* strokeBrush)
{
    brush = strokeBrush;
    hasLastDab = false;
}

void LocalSmoothState::endStroke(const Brush* strokeBrush)
{
    hasLastDab = false;
    // The pointer is dropped only by the brush that holds it, while the last centre is forgotten
    // in either case.
    if (brush == strokeBrush) {
        brush = nullptr;
    }
}

// Resets the tracking fields before checking the surface, so a null or empty one leaves tracking
// off. The state and the surface then share one array: values written by a dab show on the surface
// at once.
void LocalSmoothState::attachDisplacement(vtkPolyData* polyData)
{
    maxDisplacement = 0.0f;
    displacement = nullptr;
    displacementPolyData = nullptr;
    if (!polyData || polyData->GetNumberOfPoints() < 1) {
        return;
    }
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(kSmoothDisplacementArray);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(polyData->GetNumberOfPoints());
    array->FillValue(0.0f);
    polyData->GetPointData()->AddArray(array);
    array->Modified();
    displacement = array;
    displacementPolyData = polyData;
}

void LocalSmoothState::detachDisplacement(vtkPolyData* polyData)
{
    maxDisplacement = 0.0f;
    if (polyData) {
        polyData->GetPointData()->RemoveArray(kSmoothDisplacementArray);
        polyData->Modified();
    }
    displacement = nullptr;
    displacementPolyData = nullptr;
}

// Strength 3.3 gives round(6.6) = 7 passes, strength 10 is capped at 16, and 0.2 rounds to 0,
// which makes a dab move nothing.
int localSmoothIterations(double strength)
{
    return static_cast<int>(std::clamp<double>(std::round(strength * 2.0), 0.0, 16.0));
}

std::vector<MovedPoint> localSmoothDab(LocalSmoothState& state, vtkPolyData* polyData, const Brush* brush,
                                       const double centre[3])
{
    std::vector<MovedPoint> moved;
    if (!polyData || !brush || !(brush->size > 0.0f)) {
        return moved;
    }
    const double r = brush->size;
    // A dab with another brush starts a new stroke by itself, even if beginStroke was not called.
    if (brush != state.brush) {
        state.brush = brush;
        state.hasLastDab = false;
    }
    vtkPoints* points = polyData->GetPoints();
    if (!points) {
        return moved;
    }
    if (state.hasLastDab) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            d2 += (centre[k] - state.lastDabCentre[k]) * (centre[k] - state.lastDabCentre[k]);
        }
        // Squares are compared to avoid a root: with radius 5 the limit is 0.6, so d2 must reach
        // 0.36. A skipped dab does not update lastDabCentre, so a slow drag adds up until it
        // passes the limit.
        if (d2 < 0.12 * r * 0.12 * r) {
            return moved;
        }
    }
    const std::int64_t n = polyData->GetNumberOfPoints();
    if (n == 0) {
        return moved;
    }
    state.updateAdjacency(polyData, n);
    // The loops below read offsets[v + 1] and onBorder[v] for point ids up to n - 1, so the tables
    // must cover exactly n points.
    if (state.adjacency.pointCount() != n) {
        return moved;
    }
    // The locator sorts points into buckets by their positions at build time, while dabs keep
    // moving them. It is therefore renewed after 8 reuses, so one build serves at most nine
    // searches.
    if (state.locator && state.locatorPolyData == polyData && state.locatorPointCount == n && state.locatorReuses < 8) {
        ++state.locatorReuses;
    } else {
        state.locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        state.locator->SetDataSet(polyData);
        state.locator->BuildLocator();
        state.locatorPolyData = polyData;
        state.locatorPointCount = n;
        state.locatorReuses = 0;
    }
    const auto recordCentre = [&state, centre]() {
        state.lastDabCentre = {centre[0], centre[1], centre[2]};
        state.hasLastDab = true;
    };
    state.locator->FindPointsWithinRadius(r, centre, state.queryIds);
    const vtkIdType selectedCount = state.queryIds->GetNumberOfIds();
    const int iterations = localSmoothIterations(brush->strength);
    // A dab that finds no points or has zero passes still counts for the spacing test.
    if (selectedCount == 0 || iterations == 0) {
        recordCentre();
        return moved;
    }
    // Stopping inner at 0.99 keeps inner + 0.01 within the upper bound of the next clamp, and
    // outer stays above inner. For example, x1 = 0.995 and x2 = 0.5 become 0.99 and 1.0.
    const double inner = std::clamp(brush->x1, 0.0, 0.99);
    const double outer = std::clamp(brush->x2, inner + 0.01, 1.0);
    const double exponent = std::clamp(brush->k, 0.2, 5.0);

    std::vector<std::int64_t> selected(static_cast<std::size_t>(selectedCount));
    // Maps a point id to its index in selected, start, current and next, which all share one
    // order.
    std::unordered_map<std::int64_t, std::size_t> slot;
    slot.reserve(selected.size() * 2);
    std::vector<std::array<double, 3>> start(selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
        selected[i] = state.queryIds->GetId(static_cast<vtkIdType>(i));
        slot[selected[i]] = i;
        points->GetPoint(selected[i], start[i].data());
    }
    std::vector<std::array<double, 3>> current = start;
    std::vector<std::array<double, 3>> next(selected.size());
    // Each pass reads only current and writes only next, so the result does not depend on the
    // order of the points. Neighbours outside the radius are read from the surface, which is not
    // written until the passes are done, and so act as fixed anchors.
    for (int pass = 0; pass < iterations; ++pass) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            const auto v = static_cast<std::size_t>(selected[i]);
            const bool alongRim = state.onBorder[v] != 0;
            std::array<double, 3> sum{0.0, 0.0, 0.0};
            int count = 0;
            for (auto k = static_cast<std::size_t>(state.adjacency.offsets[v]);
                 k < static_cast<std::size_t>(state.adjacency.offsets[v + 1]); ++k) {
                // Without this, the inner neighbours would pull a rim point inwards and shrink the
                // opening.
                if (alongRim && state.adjacency.edgeUses[k] != 1) {
                    continue;
                }
                const std::int64_t u = state.adjacency.neighbours[k];
                std::array<double, 3> p{};
                const auto found = slot.find(u);
                if (found != slot.end()) {
                    p = current[found->second];
                } else {
                    points->GetPoint(u, p.data());
                }
                for (int k = 0; k < 3; ++k) {
                    sum[k] += p[k];
                }
                ++count;
            }
            // A point with no usable neighbour stays put, which also avoids a division by zero.
            if (count == 0) {
                next[i] = current[i];
            } else {
                next[i] = {sum[0] / count, sum[1] / count, sum[2] / count};
            }
        }
        current.swap(next);
    }

    // The tuple count must match, since the array is indexed by point id below.
    const bool trackDisplacement =
        state.displacement && state.displacementPolyData == polyData && state.displacement->GetNumberOfTuples() == n;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            d2 += (start[i][k] - centre[k]) * (start[i][k] - centre[k]);
        }
        // Distance is taken from the position before smoothing, as a fraction of the radius; the
        // clamp keeps the falloff argument within [0, 1].
        const double t = std::clamp(std::sqrt(d2) / r, 0.0, 1.0);
        const double w = brush->parametricFalloff(t, inner, outer, exponent);
        if (!(w > 0.0)) {
            continue;
        }
        MovedPoint point;
        point.id = selected[i];
        double shift = 0.0;
        for (int k = 0; k < 3; ++k) {
            // With w = 0.25, a coordinate going from 10 to a smoothed 14 ends at 11.
            point.position[k] = w * current[i][k] + (1.0 - w) * start[i][k];
            shift += (point.position[k] - start[i][k]) * (point.position[k] - start[i][k]);
        }
        points->SetPoint(point.id, point.position.data());
        moved.push_back(point);
        shift = std::sqrt(shift);
        if (trackDisplacement && shift > 0.0) {
            // Lengths of the single shifts are added up, not the net offset: 0.3 out and 0.3 back
            // reads 0.6.
            const float total = state.displacement->GetValue(point.id) + static_cast<float>(shift);
            state.displacement->SetValue(point.id, total);
            state.maxDisplacement = std::max(state.maxDisplacement, total);
        }
    }
    // SetPoint does not mark the points as changed, so VTK filters and mappers learn of the move
    // only through these calls.
    points->Modified();
    polyData->Modified();
    if (trackDisplacement) {
        state.displacement->Modified();
    }
    recordCentre();
    return moved;
}

} // namespace fendral::geometry::brushes
