/*
 * Separates a polygon mesh along the zero line of a per-point field. bandCellMask floods outwards
 * from seed cells to mark the band the line runs through, and labelWholeSides gives the cells
 * outside it a side. clipBandAndLabelSides takes that finished mask, cuts only the band with VTK,
 * and has assembleSides join the cut pieces to the untouched cells of their side. The mask, field
 * and adjacency must describe the same mesh, since they are matched by cell and point id alone.
 * surfaceNormalAt, smoothNormalsAlongLoop and buildRibbon serve a separate path that turns a line
 * and its normals into a strip of quads.
 */
#include "geometry/crop/CutBandService.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace fendral::geometry::crop {

namespace {

core::Vec3 sub(const double a[3], const double b[3])
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double norm(const core::Vec3& a)
{
    return std::sqrt(core::dot(a, a));
}

// Unit direction in which the polyline leaves its first or last point. The walk inwards skips
// points that coincide with the end, since they give no direction. With fewer than two distinct
// points the result is the zero vector, which makes any overshoot measured along it 0.
core::Vec3 outwardDirection(const std::vector<core::Vec3>& points, bool atStart)
{
    const std::size_t n = points.size();
    if (n < 2) {
        return {0.0, 0.0, 0.0};
    }
    const core::Vec3& end = atStart ? points.front() : points.back();
    for (std::size_t k = 1; k < n; ++k) {
        const core::Vec3& other = atStart ? points[k] : points[n - 1 - k];
        const core::Vec3 d{end[0] - other[0], end[1] - other[1], end[2] - other[2]};
        const double length = norm(d);
        if (length > 0.0) {
            return {d[0] / length, d[1] / length, d[2] / length};
        }
    }
    return {0.0, 0.0, 0.0};
}

// Zero counts as the non-negative side. Values 0, 1, 2 therefore do not cross, while 0, -1, -2 do,
// so a line running exactly through mesh points picks the cells on its negative side.
bool isCrossing(const PolygonAdjacency& adjacency, vtkIdType cell, const PointField& field)
{
    const vtkIdType size = adjacency.cellSize(cell);
    if (size < 3) {
        return false;
    }
    const vtkIdType* ids = adjacency.cellPoints(cell);
    bool nonNegative = false;
    bool negative = false;
    for (vtkIdType j = 0; j < size; ++j) {
        const double value = field[static_cast<std::size_t>(ids[j])];
        if (value >= 0.0) {
            nonNegative = true;
        } else {
            negative = true;
        }
    }
    return nonNegative && negative;
}

// The result is not normalised: its length is twice the polygon's area. A unit square in the xy
// plane gives (0, 0, 2) when wound counter-clockwise. vertexNormal relies on this so that large
// cells count for more in its sum.
core::Vec3 polygonNormal(vtkPoints* points, const vtkIdType* ids, vtkIdType size)
{
    // Newell's method: robust for any planar-ish polygon, area-weighted.
    core::Vec3 n{0.0, 0.0, 0.0};
    double a[3];
    double b[3];
    for (vtkIdType j = 0; j < size; ++j) {
        points->GetPoint(ids[j], a);
        points->GetPoint(ids[(j + 1) % size], b);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// Area-weighted mean of the normals of the cells around the point. The sign follows the first cell
// with a usable normal, so two neighbouring points may come back with opposite signs and callers
// must align them before blending.
core::Vec3 vertexNormal(const PolygonAdjacency& adjacency, vtkPoints* points, vtkIdType point)
{
    core::Vec3 sum{0.0, 0.0, 0.0};
    core::Vec3 first{0.0, 0.0, 0.0};
    bool haveFirst = false;
    const vtkIdType* cells = adjacency.pointCells(point);
    for (vtkIdType k = 0; k < adjacency.pointCellCount(point); ++k) {
        core::Vec3 n = polygonNormal(points, adjacency.cellPoints(cells[k]), adjacency.cellSize(cells[k]));
        // A degenerate cell has a zero normal and cannot serve as the reference, so the search for
        // one goes on until a cell with some area turns up.
        if (!haveFirst) {
            first = n;
            haveFirst = norm(n) > 0.0;
        } else if (core::dot(n, first) < 0.0) {
            n = {-n[0], -n[1], -n[2]};
        }
        sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
    }
    const double length = norm(sum);
    // A sum this short has no reliable direction and is returned unscaled, which lets callers
    // detect it by its length.
    if (length > 1e-20) {
        sum = {sum[0] / length, sum[1] / length, sum[2] / length};
    }
    return sum;
}

// Copies every array of `from` that `to` holds under the same name and width.
class TupleCopier {
public:
    // The pairs are resolved once here, so copying a tuple needs no lookup by name. An array
    // without a name, without a partner in the source or with another component count is left out.
    TupleCopier(vtkFieldData* to, vtkFieldData* from)
    {
        if (!to || !from) {
            return;
        }
        for (int i = 0; i < to->GetNumberOfArrays(); ++i) {
            vtkAbstractArray* target = to->GetAbstractArray(i);
            vtkAbstractArray* source =
                target && target->GetName() ? from->GetAbstractArray(target->GetName()) : nullptr;
            if (source && source->GetNumberOfComponents() == target->GetNumberOfComponents()) {
                pairs_.emplace_back(target, source);
            }
        }
    }
    void copy(vtkIdType targetId, vtkIdType sourceId) const
    {
        for (const auto& [target, source] : pairs_) {
            // InsertTuple grows the target as needed, so the output arrays need no final size
            // beforehand.
            target->InsertTuple(targetId, sourceId, source);
        }
    }

private:
    std::vector<std::pair<vtkAbstractArray*, vtkAbstractArray*>> pairs_;
};

} // namespace

// Copies the guide's coordinates, so later changes to the guide have no effect here. A null guide
// leaves no points, and overshoot then returns 0 everywhere.
PolylineEndFilter::PolylineEndFilter(vtkPoints* guide, double tolerance_)
    : tolerance(tolerance_)
{
    if (guide) {
        for (vtkIdType i = 0; i < guide->GetNumberOfPoints(); ++i) {
            double p[3];
            guide->GetPoint(i, p);
            points.push_back({p[0], p[1], p[2]});
        }
    }
    startDirection = outwardDirection(points, true);
    endDirection = outwardDirection(points, false);
}

// Distance by which x lies beyond an end of the guide, measured along that end's outward
// direction, or 0 when the nearest part of the guide is not an end. For a guide from (0,0,0) to
// (10,0,0), the point (12,3,0) has squared distance 13 both to the line and to the end, and
// overshoots by 2. The point (5,3,0) lies 9 from the line but 34 from either end, so it gives 0.
double PolylineEndFilter::overshoot(const double x[3]) const
{
    if (points.empty()) {
        return 0.0;
    }
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const core::Vec3& a = points[i];
        const core::Vec3& b = points[i + 1];
        const core::Vec3 ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const core::Vec3 ax = sub(x, a.data());
        const double length2 = core::dot(ab, ab);
        double t = length2 > 0.0 ? std::clamp(core::dot(ax, ab) / length2, 0.0, 1.0) : 0.0;
        const core::Vec3 d{ax[0] - t * ab[0], ax[1] - t * ab[1], ax[2] - t * ab[2]};
        best = std::min(best, core::dot(d, d));
    }
    // The nearest distance and the distance to an end come from different arithmetic and may
    // differ in the last digits even when the end is the nearest point. The relative part absorbs
    // that, and the absolute part covers a point lying on the end itself.
    const double slack = best * (1.0 + 1e-9) + 1e-30;
    double result = 0.0;
    const core::Vec3 fromStart = sub(x, points.front().data());
    if (core::dot(fromStart, fromStart) <= slack) {
        result = std::max(result, core::dot(fromStart, startDirection));
    }
    const core::Vec3 fromEnd = sub(x, points.back().data());
    if (core::dot(fromEnd, fromEnd) <= slack) {
        result = std::max(result, core::dot(fromEnd, endDirection));
    }
    return result;
}

// Breadth-first flood over shared edges. A cell joins when it crosses zero or is set in extraMask,
// and when the end filter accepts it. Crossing cells that no seed reaches through such cells stay
// unmarked, so another branch of the zero line elsewhere on the mesh is not cut.
CellMask CutBandService::bandCellMask(const PolygonAdjacency& adjacency, vtkPoints* points, const PointField& field,
                                      const std::vector<vtkIdType>& seedCells, const PolylineEndFilter* endFilter,
                                      const CellMask* extraMask)
{
    const vtkIdType cellCount = adjacency.cellCount();
    CellMask result(static_cast<std::size_t>(cellCount), 0);
    // The field is read by point id without further checks, so one shorter than the point list
    // yields an empty band.
    if (cellCount == 0 || field.size() < static_cast<std::size_t>(points ? points->GetNumberOfPoints() : 0)) {
        return result;
    }
    // An end needs a direction, which takes two guide points. With fewer, or without the mesh
    // points, the flood is not limited at all.
    const bool filtering = endFilter && endFilter->points.size() >= 2 && points;
    // Per cell: 0 not yet tested, 1 accepted, -1 rejected. A test walks the whole guide for up to
    // every corner of the cell, and a cell can be reached from several neighbours, so the answer
    // is kept.
    std::vector<std::int8_t> verdict(filtering ? static_cast<std::size_t>(cellCount) : 0, 0);
    auto candidate = [&](vtkIdType cell) {
        return isCrossing(adjacency, cell, field) || (extraMask && static_cast<std::size_t>(cell) < extraMask->size() &&
                                                      (*extraMask)[static_cast<std::size_t>(cell)]);
    };
    auto accepted = [&](vtkIdType cell) {
        if (!filtering) {
            return true;
        }
        std::int8_t& cached = verdict[static_cast<std::size_t>(cell)];
        if (cached == 0) {
            cached = -1;
            const vtkIdType* ids = adjacency.cellPoints(cell);
            for (vtkIdType j = 0; j < adjacency.cellSize(cell); ++j) {
                double x[3];
                points->GetPoint(ids[j], x);
                // One corner within the tolerance is enough, so a cell straddling the limit still
                // belongs to the band. Only a cell wholly beyond it stops the flood.
                if (endFilter->overshoot(x) <= endFilter->tolerance) {
                    cached = 1;
                    break;
                }
            }
        }
        return cached > 0;
    };
    std::deque<vtkIdType> queue;
    auto expand = [&](vtkIdType cell) {
        adjacency.forEachEdgeNeighbour(cell, [&](vtkIdType neighbour) {
            if (!result[static_cast<std::size_t>(neighbour)] && candidate(neighbour) && accepted(neighbour)) {
                // Marked on entering the queue and not on leaving it, so a cell is queued at most
                // once and the flood ends.
                result[static_cast<std::size_t>(neighbour)] = 1;
                queue.push_back(neighbour);
            }
        });
    };
    for (const vtkIdType seed : seedCells) {
        if (seed < 0 || seed >= cellCount) {
            continue;
        }
        // A seed that is no candidate itself still passes the flood on to its edge neighbours,
        // which helps when the seed lies just beside the zero line. A candidate that the end
        // filter rejects starts nothing.
        if (candidate(seed)) {
            if (!result[static_cast<std::size_t>(seed)] && accepted(seed)) {
                result[static_cast<std::size_t>(seed)] = 1;
                queue.push_back(seed);
            }
        } else {
            expand(seed);
        }
    }
    while (!queue.empty()) {
        const vtkIdType cell = queue.front();
        queue.pop_front();
        expand(cell);
    }
    return result;
}

CellMask CutBandService::bandCellMaskNearPoints(const PolygonAdjacency& adjacency, vtkPoints* points,
                                                const PointField& field, const std::vector<vtkIdType>& seedCells,
                                                vtkPoints* guidePoints, double tolerance, const CellMask* extraMask)
{
    const PolylineEndFilter filter(guidePoints, tolerance);
    return bandCellMask(adjacency, points, field, seedCells, &filter, extraMask);
}

// The corner farthest from zero decides, as small values near the line say little about the side.
// Values 0.1, -3, 0.5 give -1. On equal magnitudes the later corner wins, so -2, 2 gives 1 and 2,
// -2 gives -1. A cell without points gives 1.
std::int8_t sideOfCell(const PolygonAdjacency& adjacency, vtkIdType cell, const PointField& field)
{
    const vtkIdType* ids = adjacency.cellPoints(cell);
    double chosen = 0.0;
    double largest = -1.0;
    for (vtkIdType j = 0; j < adjacency.cellSize(cell); ++j) {
        const double value = field[static_cast<std::size_t>(ids[j])];
        if (std::abs(value) >= largest) {
            largest = std::abs(value);
            chosen = value;
        }
    }
    return chosen >= 0.0 ? 1 : -1;
}

// Labels are 1 or -1 outside the band and 0 inside it. Only cells bordering the band, and one
// starting cell in each region left over, are judged by the field. The others inherit their label
// through shared edges, so a distant change of sign in the field does not split a region that the
// band does not separate.
SideLabels CutBandService::labelWholeSides(const PolygonAdjacency& adjacency, const PointField& field,
                                           const CellMask& bandMask)
{
    const vtkIdType cellCount = adjacency.cellCount();
    SideLabels labels(static_cast<std::size_t>(cellCount), 0);
    auto inBand = [&](vtkIdType cell) {
        return static_cast<std::size_t>(cell) < bandMask.size() && bandMask[static_cast<std::size_t>(cell)];
    };
    std::deque<vtkIdType> queue;
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        if (!inBand(cell)) {
            continue;
        }
        // The cells along the band are labelled before any flooding starts. Each thus gets its
        // side from its own values and not from a flood that arrived from elsewhere.
        adjacency.forEachEdgeNeighbour(cell, [&](vtkIdType neighbour) {
            if (!inBand(neighbour) && labels[static_cast<std::size_t>(neighbour)] == 0) {
                labels[static_cast<std::size_t>(neighbour)] = sideOfCell(adjacency, neighbour, field);
                queue.push_back(neighbour);
            }
        });
    }
    auto flood = [&]() {
        while (!queue.empty()) {
            const vtkIdType cell = queue.front();
            queue.pop_front();
            const std::int8_t label = labels[static_cast<std::size_t>(cell)];
            adjacency.forEachEdgeNeighbour(cell, [&](vtkIdType neighbour) {
                if (!inBand(neighbour) && labels[static_cast<std::size_t>(neighbour)] == 0) {
                    labels[static_cast<std::size_t>(neighbour)] = label;
                    queue.push_back(neighbour);
                }
            });
        }
    };
    flood();
    // Regions that do not touch the band have no label yet. Flooding straight after the first cell
    // found makes that cell decide for its whole region. Without it, cells of one region could end
    // up on different sides.
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        if (inBand(cell) || labels[static_cast<std::size_t>(cell)] != 0) {
            continue;
        }
        labels[static_cast<std::size_t>(cell)] = sideOfCell(adjacency, cell, field);
        queue.push_back(cell);
        flood();
    }
    return labels;
}

// Unit normal at x, blended from the vertex normals of the cell's first three points, also for
// larger polygons. Invalid input or a vanishing sum gives (0, 0, 1). The sign follows the cell's
// first point and may flip from one cell to the next, which smoothNormalsAlongLoop evens out along
// a line.
core::Vec3 CutBandService::surfaceNormalAt(const PolygonAdjacency& adjacency, vtkPoints* points, vtkIdType cellId,
                                           const double x[3])
{
    const core::Vec3 fallback{0.0, 0.0, 1.0};
    if (!points || cellId < 0 || cellId >= adjacency.cellCount() || adjacency.cellSize(cellId) == 0) {
        return fallback;
    }
    const vtkIdType size = adjacency.cellSize(cellId);
    const vtkIdType* ids = adjacency.cellPoints(cellId);
    // A vertex or line cell spans no area to interpolate over, so the normals of its points are
    // simply averaged.
    if (size < 3) {
        core::Vec3 sum{0.0, 0.0, 0.0};
        for (vtkIdType j = 0; j < size; ++j) {
            const core::Vec3 n = vertexNormal(adjacency, points, ids[j]);
            sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
        }
        const double length = norm(sum);
        return length > 1e-20 ? core::Vec3{sum[0] / length, sum[1] / length, sum[2] / length} : fallback;
    }
    double p0[3];
    double p1[3];
    double p2[3];
    points->GetPoint(ids[0], p0);
    points->GetPoint(ids[1], p1);
    points->GetPoint(ids[2], p2);
    const core::Vec3 e0 = sub(p1, p0);
    const core::Vec3 e1 = sub(p2, p0);
    const core::Vec3 v = sub(x, p0);
    const double d00 = core::dot(e0, e0);
    const double d01 = core::dot(e0, e1);
    const double d11 = core::dot(e1, e1);
    const double d20 = core::dot(v, e0);
    const double d21 = core::dot(v, e1);
    const double den = d00 * d11 - d01 * d01;
    double w0 = 1.0;
    double w1 = 0.0;
    double w2 = 0.0;
    // Barycentric weights of x. With corners (0,0,0), (1,0,0), (0,1,0) and x = (0.25, 0.25, 0), w1
    // and w2 are 0.25 and w0 is 0.5. The weights are not clamped, so a point outside the triangle
    // extrapolates. For a triangle with next to no area the first corner keeps the full weight.
    if (std::abs(den) >= 1e-20) {
        w1 = (d11 * d20 - d01 * d21) / den;
        w2 = (d00 * d21 - d01 * d20) / den;
        w0 = 1.0 - w1 - w2;
    }
    core::Vec3 n0 = vertexNormal(adjacency, points, ids[0]);
    core::Vec3 n1 = vertexNormal(adjacency, points, ids[1]);
    core::Vec3 n2 = vertexNormal(adjacency, points, ids[2]);
    // Scans are not always consistently oriented: make the three agree before blending.
    if (core::dot(n1, n0) < 0.0) {
        n1 = {-n1[0], -n1[1], -n1[2]};
    }
    if (core::dot(n2, n0) < 0.0) {
        n2 = {-n2[0], -n2[1], -n2[2]};
    }
    core::Vec3 n{w0 * n0[0] + w1 * n1[0] + w2 * n2[0], w0 * n0[1] + w1 * n1[1] + w2 * n2[1],
                 w0 * n0[2] + w1 * n1[2] + w2 * n2[2]};
    const double length = norm(n);
    return length > 1e-20 ? core::Vec3{n[0] / length, n[1] / length, n[2] / length} : fallback;
}

// Replaces each normal by the normalised sum of itself and its two neighbours, in place and in a
// single pass. The entries must follow the order of the line, because the signs are aligned from
// one to the next.
void CutBandService::smoothNormalsAlongLoop(std::vector<core::Vec3>& normals, bool closed)
{
    const std::size_t n = normals.size();
    if (n < 2) {
        return;
    }
    // Aligning comes before averaging, since opposite normals would cancel. Each entry is compared
    // with its already corrected predecessor, so the sign of the first normal carries along the
    // line.
    for (std::size_t k = 1; k < n; ++k) {
        if (core::dot(normals[k], normals[k - 1]) < 0.0) {
            normals[k] = {-normals[k][0], -normals[k][1], -normals[k][2]};
        }
    }
    std::vector<core::Vec3> smoothed(n);
    for (std::size_t i = 0; i < n; ++i) {
        // At an open end the missing neighbour is the entry itself, so the end normal counts twice
        // against one share for the next.
        const std::size_t prev = closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
        const std::size_t next = closed ? (i + 1) % n : (i + 1 == n ? i : i + 1);
        const core::Vec3 s{normals[prev][0] + normals[i][0] + normals[next][0],
                           normals[prev][1] + normals[i][1] + normals[next][1],
                           normals[prev][2] + normals[i][2] + normals[next][2]};
        const double length = norm(s);
        // Normals that cancel out leave no direction, and the entry then keeps its own.
        smoothed[i] = length > 1e-20 ? core::Vec3{s[0] / length, s[1] / length, s[2] / length} : normals[i];
    }
    normals.swap(smoothed);
}

// Strip of quads reaching halfWidth to either side of the line along the normals, so it is twice
// that wide. A missing or too short line, or a count of normals that differs from the points,
// gives an empty mesh and not null.
vtkSmartPointer<vtkPolyData> CutBandService::buildRibbon(vtkPoints* points, const std::vector<core::Vec3>& normals,
                                                         double halfWidth, bool closed)
{
    auto ribbon = vtkSmartPointer<vtkPolyData>::New();
    if (!points || points->GetNumberOfPoints() < 2 ||
        normals.size() != static_cast<std::size_t>(points->GetNumberOfPoints())) {
        return ribbon;
    }
    const vtkIdType n = points->GetNumberOfPoints();
    auto corners = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round the corners.
    corners->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        const core::Vec3& nrm = normals[static_cast<std::size_t>(i)];
        // Line point i owns corner 2i on the side of its normal and 2i + 1 on the opposite side.
        // The quads below rely on this numbering.
        corners->InsertNextPoint(p[0] + halfWidth * nrm[0], p[1] + halfWidth * nrm[1], p[2] + halfWidth * nrm[2]);
        corners->InsertNextPoint(p[0] - halfWidth * nrm[0], p[1] - halfWidth * nrm[1], p[2] - halfWidth * nrm[2]);
    }
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType quadCount = closed ? n : n - 1;
    for (vtkIdType j = 0; j < quadCount; ++j) {
        const vtkIdType b = (j + 1) % n;
        // Runs down one rung and up the next, so the outline does not cross itself. In a closed
        // line of 4 points, j = 3 has b = 0 and gives 6, 7, 1, 0, joining the end to the start.
        const vtkIdType quad[4] = {2 * j, 2 * j + 1, 2 * b + 1, 2 * b};
        quads->InsertNextCell(4, quad);
    }
    ribbon->SetPoints(corners);
    ribbon->SetPolys(quads);
    return ribbon;
}

// Triangles with consistent winding and point normals, independent of the input. Null when there
// is no input or when triangulation leaves no cells.
vtkSmartPointer<vtkPolyData> CutBandService::triangulatedCopy(vtkPolyData* polyData)
{
    if (!polyData) {
        return nullptr;
    }
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    triangles->Update();
    if (!triangles->GetOutput() || triangles->GetOutput()->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(triangles->GetOutputPort());
    // Neighbouring triangles are made to wind the same way. Automatic outward orientation stays
    // off because it presumes a closed surface. Splitting stays off because it duplicates points
    // along sharp edges, and cells would then no longer be neighbours through shared point ids.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    normals->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(normals->GetOutput());
    return copy;
}

// The band cells as a small mesh of their own, with the field as active scalars. meshIds maps a
// compact point back to its mesh point, which assembleSides needs to stitch the cut pieces to the
// rest. The field must hold one value per mesh point.
CompactBand extractCompactBand(vtkPolyData* mesh, const CellMask& bandMask, const PointField& field)
{
    CompactBand band;
    vtkSmartPointer<vtkCellArray> polys;
    std::vector<vtkIdType> sourceIds;
    selectMarkedPolys(mesh, bandMask, polys, sourceIds);
    auto shared = buildPolyDataFromPolys(mesh, polys, sourceIds);
    auto scalars = vtkSmartPointer<vtkDoubleArray>::New();
    scalars->SetName("kerf");
    scalars->SetNumberOfValues(static_cast<vtkIdType>(field.size()));
    for (std::size_t i = 0; i < field.size(); ++i) {
        scalars->SetValue(static_cast<vtkIdType>(i), field[i]);
    }
    auto withIds = vtkSmartPointer<vtkPolyData>::New();
    withIds->ShallowCopy(shared);
    withIds->GetPointData()->AddArray(scalars);
    // Original ids ride along as a point array through the compaction.
    auto originalIds = vtkSmartPointer<vtkIdTypeArray>::New();
    originalIds->SetName("cropOriginalPointId");
    originalIds->SetNumberOfValues(mesh->GetNumberOfPoints());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        // Written before compaction, while position and mesh id are still the same number. If mesh
        // point 40 becomes compact point 2, the array afterwards holds 40 at position 2.
        originalIds->SetValue(i, i);
    }
    withIds->GetPointData()->AddArray(originalIds);
    band.polyData = removeUnusedPoints(withIds);
    auto* compactIds = vtkIdTypeArray::SafeDownCast(band.polyData->GetPointData()->GetArray("cropOriginalPointId"));
    band.meshIds.resize(static_cast<std::size_t>(band.polyData->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < band.polyData->GetNumberOfPoints(); ++i) {
        band.meshIds[static_cast<std::size_t>(i)] = compactIds->GetValue(i);
    }
    // Its values are in meshIds by now. Left in place, the array would go through the clipper,
    // which interpolates point data along cut edges, and blended ids mean nothing.
    band.polyData->GetPointData()->RemoveArray("cropOriginalPointId");
    // vtkClipPolyData cuts by the active scalars when it is given no clip function, so the field
    // must be the active array.
    band.polyData->GetPointData()->SetActiveScalars("kerf");
    return band;
}

// Builds one mesh holding the sides in the given order. Within a side, whole cells and the cut
// piece share points, so the surface is continuous. Between sides nothing is shared, so the result
// comes apart along the cut.
vtkSmartPointer<vtkPolyData> assembleSides(vtkPolyData* mesh, const CompactBand& band,
                                           const std::vector<AssembledSide>& sides, double mergeTolerance)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkPointData* outPoints = result->GetPointData();
    vtkCellData* outCells = result->GetCellData();
    outPoints->CopyAllocate(mesh->GetPointData());
    outCells->CopyAllocate(mesh->GetCellData());
    const bool haveBandPoints = band.polyData && band.polyData->GetNumberOfPoints() > 0;
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    if (haveBandPoints) {
        locator->SetDataSet(band.polyData);
        locator->BuildLocator();
    }
    std::vector<vtkIdType> meshToOut(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    std::vector<vtkIdType> mapped;
    vtkIdType nextPoint = 0;
    vtkIdType nextCell = 0;
    for (const AssembledSide& side : sides) {
        // Forgetting the mapping for each side gives a mesh point used by two sides a separate
        // copy in each. Keeping it would weld the sides together again.
        std::fill(meshToOut.begin(), meshToOut.end(), -1);
        auto meshPoint = [&](vtkIdType id) {
            vtkIdType& slot = meshToOut[static_cast<std::size_t>(id)];
            if (slot < 0) {
                // A point is copied on first use only, so unused mesh points do not reach the
                // output. Coordinates and point data go in under the same number and must stay in
                // step.
                slot = nextPoint++;
                points->InsertNextPoint(mesh->GetPoint(id));
                outPoints->CopyData(mesh->GetPointData(), id, slot);
            }
            return slot;
        };
        for (const vtkIdType cell : side.meshCells) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            mesh->GetPolys()->GetCellAtId(cell, size, ids);
            mapped.resize(static_cast<std::size_t>(size));
            for (vtkIdType j = 0; j < size; ++j) {
                mapped[static_cast<std::size_t>(j)] = meshPoint(ids[j]);
            }
            polys->InsertNextCell(size, mapped.data());
            outCells->CopyData(mesh->GetCellData(), cell, nextCell++);
        }
        vtkPolyData* piece = side.piece;
        if (!piece || piece->GetNumberOfCells() == 0 || !piece->GetPolys()) {
            continue;
        }
        const TupleCopier pointCopier(outPoints, piece->GetPointData());
        const TupleCopier cellCopier(outCells, piece->GetCellData());
        std::vector<vtkIdType> pieceToOut(static_cast<std::size_t>(piece->GetNumberOfPoints()), -1);
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            double x[3];
            piece->GetPoint(i, x);
            double dist2 = 0.0;
            // A piece point close to a band point is taken to be that mesh point and reuses its
            // output copy, which closes the seam to the whole cells. Points created on cut edges
            // usually find no match and are appended with their own data. A cut point within
            // mergeTolerance of a mesh point snaps onto it, so the tolerance should be small
            // against the edge lengths.
            const vtkIdType near =
                haveBandPoints ? locator->FindClosestPointWithinRadius(mergeTolerance, x, dist2) : vtkIdType{-1};
            if (near >= 0) {
                pieceToOut[static_cast<std::size_t>(i)] = meshPoint(band.meshIds[static_cast<std::size_t>(near)]);
            } else {
                const vtkIdType id = nextPoint++;
                points->InsertNextPoint(x);
                pointCopier.copy(id, i);
                pieceToOut[static_cast<std::size_t>(i)] = id;
            }
        }
        vtkIdType pieceCell = 0;
        auto cells = vtk::TakeSmartPointer(piece->GetPolys()->NewIterator());
        // pieceCell advances in the loop header, so it keeps counting when a cell is skipped below
        // and still points at the right cell data.
        for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell(), ++pieceCell) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells->GetCurrentCell(size, ids);
            if (size < 3) {
                continue;
            }
            mapped.resize(static_cast<std::size_t>(size));
            bool degenerate = false;
            for (vtkIdType j = 0; j < size && !degenerate; ++j) {
                mapped[static_cast<std::size_t>(j)] = pieceToOut[static_cast<std::size_t>(ids[j])];
                // Snapping can put two corners on the same output point. A triangle mapped to 7,
                // 7, 12 has no area left and is dropped.
                for (vtkIdType k = 0; k < j; ++k) {
                    degenerate =
                        degenerate || mapped[static_cast<std::size_t>(k)] == mapped[static_cast<std::size_t>(j)];
                }
            }
            if (degenerate) {
                continue;
            }
            polys->InsertNextCell(size, mapped.data());
            // vtkPolyData numbers its vertices first, then lines, then polygons, so the polygon's
            // position is shifted by both counts to find its cell data. nextCell advances only for
            // cells really added, which keeps the output data aligned with the polygons.
            cellCopier.copy(nextCell++, pieceCell + piece->GetNumberOfVerts() + piece->GetNumberOfLines());
        }
    }
    result->SetPoints(points);
    result->SetPolys(polys);
    // Makes the array that was active on the input active on the result too, looked up by name.
    vtkDataArray* active = mesh->GetPointData()->GetScalars();
    if (active && active->GetName()) {
        outPoints->SetActiveScalars(active->GetName());
    }
    return result;
}

// Cuts the band at field value 0 and returns both sides as one mesh with separate points, the
// positive side first. bandMask must hold an entry for each cell, as it is read without a bounds
// check. Null when the result has no cells.
vtkSmartPointer<vtkPolyData> clipBandAndLabelSides(vtkPolyData* mesh, const PolygonAdjacency& adjacency,
                                                   const PointField& field, const CellMask& bandMask,
                                                   double mergeTolerance, const ProgressCallback& progress)
{
    const CompactBand band = extractCompactBand(mesh, bandMask, field);
    auto positive = vtkSmartPointer<vtkPolyData>::New();
    auto negative = vtkSmartPointer<vtkPolyData>::New();
    // With an empty band both pieces stay empty, assembleSides skips them, and the sides consist
    // of whole cells only.
    if (band.polyData->GetNumberOfCells() > 0) {
        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(band.polyData);
        clip->SetValue(0.0);
        clip->GenerateClipScalarsOff();
        // The clipper's normal output is the part above 0. The part below is produced only on
        // request.
        clip->GenerateClippedOutputOn();
        clip->Update();
        positive->DeepCopy(clip->GetOutput());
        negative->DeepCopy(clip->GetClippedOutput());
    }
    if (progress) {
        progress(62);
    }
    const SideLabels labels = CutBandService::labelWholeSides(adjacency, field, bandMask);
    AssembledSide positiveSide;
    AssembledSide negativeSide;
    for (vtkIdType cell = 0; cell < adjacency.cellCount(); ++cell) {
        // Band cells are already present as cut pieces, and adding them whole would cover the same
        // surface twice. Cells with fewer than three points are not surface and are dropped.
        if (bandMask[static_cast<std::size_t>(cell)] || adjacency.cellSize(cell) < 3) {
            continue;
        }
        (labels[static_cast<std::size_t>(cell)] == -1 ? negativeSide : positiveSide).meshCells.push_back(cell);
    }
    positiveSide.piece = positive;
    negativeSide.piece = negative;
    if (progress) {
        progress(76);
    }
    auto result = assembleSides(mesh, band, {positiveSide, negativeSide}, mergeTolerance);
    if (result->GetNumberOfCells() == 0) {
        return nullptr;
    }
    if (progress) {
        progress(85);
    }
    return result;
}

} // namespace fendral::geometry::crop
