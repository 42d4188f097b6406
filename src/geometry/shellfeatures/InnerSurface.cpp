#include "geometry/shellfeatures/InnerSurface.h"

#include "geometry/shellfeatures/TrianglesOnly.h"
#include "mesh/geom/TriangleHitGrid.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDecimatePro.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace fendral::geometry::shellfeatures {

namespace {

using InnerWallFlags = std::vector<std::uint8_t>;

bool innerWallCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Asks a VTK filter to stop at its next progress report once the flag is set.
void abortFilterOnCancel(vtkAlgorithm* filter, const std::atomic<bool>* cancel)
{
    if (!cancel)
        return;
    vtkNew<vtkCallbackCommand> watch;
    watch->SetClientData(const_cast<std::atomic<bool>*>(cancel));
    watch->SetCallback([](vtkObject* caller, unsigned long, void* flag, void*) {
        if (static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_relaxed))
            static_cast<vtkAlgorithm*>(caller)->AbortExecuteOn();
    });
    filter->AddObserver(vtkCommand::ProgressEvent, watch);
}

vtkSmartPointer<vtkPolyData> innerWallTriangulated(vtkPolyData* shell, const std::atomic<bool>* cancel)
{
    vtkNew<vtkPolyDataNormals> normals;
    abortFilterOnCancel(normals, cancel);
    normals->SetInputData(trianglesOnly(shell));
    normals->ComputeCellNormalsOn();
    normals->ComputePointNormalsOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    if (innerWallCancelled(cancel))
        return nullptr;
    vtkPolyData* oriented = normals->GetOutput();
    if (!oriented || oriented->GetNumberOfCells() == 0 || !oriented->GetPoints())
        return nullptr;
    vtkDataArray* cellNormals = oriented->GetCellData()->GetNormals();
    if (!cellNormals || cellNormals->GetNumberOfTuples() != oriented->GetNumberOfCells())
        return nullptr;
    vtkSmartPointer<vtkPolyData> result = oriented;
    result->BuildLinks();
    return result;
}

// Connected components of flagged triangles over edge neighbours; returns the cells of the
// one with the largest area (the earliest found wins a tie) and that area. By area, not by
// triangles: a lock fused to the wall is meshed far finer than the wall itself.
std::vector<vtkIdType> innerWallLargestComponent(const InnerWallFlags& flags,
                                                 const std::vector<EdgeNeighbours>& neighbours,
                                                 const std::vector<double>& areas, double& largestArea)
{
    const vtkIdType cellCount = static_cast<vtkIdType>(flags.size());
    std::vector<int> labels(flags.size(), -1);
    std::vector<vtkIdType> best;
    largestArea = 0.0;
    std::vector<vtkIdType> current;
    std::vector<vtkIdType> stack;
    int label = 0;
    for (vtkIdType seed = 0; seed < cellCount; ++seed) {
        if (!flags[seed] || labels[seed] >= 0)
            continue;
        current.clear();
        double area = 0.0;
        stack.assign(1, seed);
        labels[seed] = label;
        while (!stack.empty()) {
            const vtkIdType cell = stack.back();
            stack.pop_back();
            current.push_back(cell);
            area += areas[cell];
            for (vtkIdType next : neighbours[cell]) {
                if (next >= 0 && flags[next] && labels[next] < 0) {
                    labels[next] = label;
                    stack.push_back(next);
                }
            }
        }
        if (best.empty() || area > largestArea) {
            best = current;
            largestArea = area;
        }
        ++label;
    }
    return best;
}

// The cells of `allowed` edge-connected to `kept`, kept included, with the gaps a grow pass
// fills among them. The shrink passes take the rows along the wall's border with the strips
// they are meant for; on a coarse wall those rows are millimetres of the template.
std::vector<vtkIdType> innerWallRestoredBorder(const std::vector<vtkIdType>& kept, const InnerWallFlags& allowed,
                                               const InnerWallFlags& isTriangle,
                                               const std::vector<EdgeNeighbours>& neighbours)
{
    InnerWallFlags taken(allowed.size(), 0);
    std::vector<vtkIdType> stack = kept;
    for (vtkIdType cell : kept)
        taken[cell] = 1;
    while (!stack.empty()) {
        const vtkIdType cell = stack.back();
        stack.pop_back();
        for (vtkIdType next : neighbours[cell]) {
            if (next >= 0 && allowed[next] && !taken[next]) {
                taken[next] = 1;
                stack.push_back(next);
            }
        }
    }
    taken = growFacingSet(taken, isTriangle, neighbours);
    std::vector<vtkIdType> restored;
    for (std::size_t c = 0; c < taken.size(); ++c)
        if (taken[c])
            restored.push_back(static_cast<vtkIdType>(c));
    return restored;
}

// How far around a triangle its normal is averaged before it is judged: a scan's noise tilts
// the facets of an unsmoothed skin by tens of degrees, so that, judged one by one, half of a
// finely meshed inner wall found no wall behind it facing the other way and the wall fell
// apart into crumbs. Wider than such a scan's facets, narrower than a coarse mesh's, whose
// triangles keep their own normals.
constexpr double kNormalSpreadMm = 1.0;

// Each triangle's normal averaged by area over the triangles edge-connected to it whose
// centroids lie within kNormalSpreadMm of its own (itself included), as a unit vector; its own
// normal where that average vanishes. Every triangle is computed on its own, so the result
// does not depend on the thread count.
std::vector<std::array<double, 3>> spreadCellNormals(const std::vector<std::array<double, 3>>& normals,
                                                     const std::vector<std::array<double, 3>>& centroids,
                                                     const std::vector<double>& areas,
                                                     const std::vector<EdgeNeighbours>& neighbours)
{
    const vtkIdType cellCount = static_cast<vtkIdType>(normals.size());
    std::vector<std::array<double, 3>> spread(normals);
    const double reach2 = kNormalSpreadMm * kNormalSpreadMm;
    // Per thread: the cell whose neighbourhood last reached each cell, plus one.
    vtkSMPThreadLocal<std::vector<vtkIdType>> reachedBy;
    mesh::forBlocks(0, cellCount, [&](vtkIdType begin, vtkIdType end) {
        std::vector<vtkIdType>& seen = reachedBy.Local();
        if (seen.size() != normals.size())
            seen.assign(normals.size(), 0);
        std::vector<vtkIdType> stack;
        for (vtkIdType c = begin; c < end; ++c) {
            double sum[3] = {0.0, 0.0, 0.0};
            stack.assign(1, c);
            seen[c] = c + 1;
            while (!stack.empty()) {
                const vtkIdType cell = stack.back();
                stack.pop_back();
                for (int a = 0; a < 3; ++a)
                    sum[a] += areas[cell] * normals[cell][a];
                for (vtkIdType next : neighbours[cell]) {
                    if (next < 0 || seen[next] == c + 1)
                        continue;
                    const double dx = centroids[next][0] - centroids[c][0];
                    const double dy = centroids[next][1] - centroids[c][1];
                    const double dz = centroids[next][2] - centroids[c][2];
                    if (dx * dx + dy * dy + dz * dz > reach2)
                        continue;
                    seen[next] = c + 1;
                    stack.push_back(next);
                }
            }
            const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
            if (length > 1e-12)
                spread[c] = {sum[0] / length, sum[1] / length, sum[2] / length};
        }
    });
    return spread;
}

// The kept wall with the holes in it that no opening made: each patch of other triangles that
// borders the kept ones and nothing else (no border, no other triangle) and is smaller than
// `largestHole` is taken into the wall. A scan's folded facets, and facets whose segment met a
// fold, fail the checks in crumbs, and the crumbs would be cut as holes into the template. An
// opening's bore leads on to the outer wall, so its patch is the outer wall's and far larger.
std::vector<vtkIdType> innerWallHolesClosed(const std::vector<vtkIdType>& kept,
                                            const std::vector<EdgeNeighbours>& neighbours,
                                            const std::vector<double>& areas, double largestHole)
{
    std::vector<int> state(neighbours.size(), 0); // 1 kept, 2 looked at
    for (vtkIdType cell : kept)
        state[cell] = 1;
    std::vector<vtkIdType> closed = kept;
    std::vector<vtkIdType> patch;
    std::vector<vtkIdType> stack;
    for (std::size_t seed = 0; seed < neighbours.size(); ++seed) {
        if (state[seed] != 0)
            continue;
        patch.clear();
        stack.assign(1, static_cast<vtkIdType>(seed));
        state[seed] = 2;
        double area = 0.0;
        bool enclosed = true;
        bool inWall = false;
        while (!stack.empty()) {
            const vtkIdType cell = stack.back();
            stack.pop_back();
            patch.push_back(cell);
            area += areas[cell];
            for (vtkIdType next : neighbours[cell]) {
                if (next < 0) {
                    enclosed = false;
                } else if (state[next] == 1) {
                    inWall = true;
                } else if (state[next] == 0) {
                    state[next] = 2;
                    stack.push_back(next);
                }
            }
        }
        if (enclosed && inWall && area < largestHole)
            closed.insert(closed.end(), patch.begin(), patch.end());
    }
    std::sort(closed.begin(), closed.end());
    return closed;
}

} // namespace

InnerWallFlags growFacingSet(const InnerWallFlags& flags, const InnerWallFlags& isTriangle,
                             const std::vector<EdgeNeighbours>& neighbours)
{
    InnerWallFlags grown = flags;
    for (std::size_t c = 0; c < flags.size(); ++c) {
        if (flags[c] || !isTriangle[c])
            continue;
        int flaggedNeighbours = 0;
        for (vtkIdType n : neighbours[c])
            if (n >= 0 && flags[n])
                ++flaggedNeighbours;
        if (flaggedNeighbours >= 2)
            grown[c] = 1;
    }
    return grown;
}

InnerWallFlags shrinkFacingSet(const InnerWallFlags& flags, const InnerWallFlags& isTriangle,
                               const std::vector<EdgeNeighbours>& neighbours)
{
    InnerWallFlags shrunk = flags;
    for (std::size_t c = 0; c < flags.size(); ++c) {
        if (!isTriangle[c]) {
            shrunk[c] = 0;
            continue;
        }
        if (!flags[c])
            continue;
        int existing = 0;
        int flagged = 0;
        for (vtkIdType n : neighbours[c]) {
            if (n < 0)
                continue;
            ++existing;
            if (flags[n])
                ++flagged;
        }
        if (flagged < existing)
            shrunk[c] = 0;
    }
    return shrunk;
}

core::Result<vtkSmartPointer<vtkPolyData>> extractInnerSurface(vtkPolyData* shell, double facingThreshold,
                                                               const std::atomic<bool>* cancel)
{
    using Outcome = core::Result<vtkSmartPointer<vtkPolyData>>;
    if (!shell || shell->GetNumberOfCells() == 0 || innerWallCancelled(cancel))
        return Outcome::failure(kFlattenNoInnerKey);
    vtkSmartPointer<vtkPolyData> surface = innerWallTriangulated(shell, cancel);
    if (!surface)
        return Outcome::failure(kFlattenNoInnerKey);

    vtkPoints* points = surface->GetPoints();
    vtkDataArray* cellNormals = surface->GetCellData()->GetNormals();
    const vtkIdType cellCount = surface->GetNumberOfCells();
    std::vector<std::array<vtkIdType, 3>> corners(cellCount, {-1, -1, -1});
    InnerWallFlags isTriangle(cellCount, 0);
    InnerWallFlags flags(cellCount, 0);
    std::vector<std::array<double, 3>> centroids(cellCount, {0.0, 0.0, 0.0});
    std::vector<double> areas(cellCount, 0.0);
    double totalArea = 0.0;
    // The middle of the shell by area: a finely meshed part (a lock fused to the wall) would
    // pull a mean of the points towards itself.
    std::array<double, 3> shellCentre{0.0, 0.0, 0.0};
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < cellCount; ++c) {
        surface->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() != 3)
            continue;
        isTriangle[c] = 1;
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            corners[c][k] = ids->GetId(k);
            points->GetPoint(corners[c][k], p[k]);
        }
        for (int a = 0; a < 3; ++a)
            centroids[c][a] = (p[0][a] + p[1][a] + p[2][a]) / 3.0;
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        areas[c] = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        totalArea += areas[c];
        for (int a = 0; a < 3; ++a)
            shellCentre[a] += areas[c] * centroids[c][a];
    }
    if (!(totalArea > 0.0))
        return Outcome::failure(kFlattenNoInnerKey);
    for (double& a : shellCentre)
        a /= totalArea;

    std::vector<EdgeNeighbours> neighbours(cellCount, {-1, -1, -1});
    vtkNew<vtkIdList> sharing;
    for (vtkIdType c = 0; c < cellCount; ++c) {
        if ((c & 0xffff) == 0 && innerWallCancelled(cancel))
            return Outcome::failure(kFlattenNoInnerKey);
        if (!isTriangle[c])
            continue;
        for (int e = 0; e < 3; ++e) {
            surface->GetCellEdgeNeighbors(c, corners[c][e], corners[c][(e + 1) % 3], sharing);
            if (sharing->GetNumberOfIds() == 1)
                neighbours[c][e] = sharing->GetId(0);
        }
    }

    std::vector<std::array<double, 3>> ownNormals(cellCount);
    for (vtkIdType c = 0; c < cellCount; ++c)
        cellNormals->GetTuple(c, ownNormals[c].data());
    const std::vector<std::array<double, 3>> normals = spreadCellNormals(ownNormals, centroids, areas, neighbours);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        if (!isTriangle[c])
            continue;
        const std::array<double, 3>& centroid = centroids[c];
        double d[3] = {shellCentre[0] - centroid[0], shellCentre[1] - centroid[1], shellCentre[2] - centroid[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length < 1e-9)
            continue;
        const std::array<double, 3>& n = normals[c];
        if ((n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / length > facingThreshold)
            flags[c] = 1;
    }

    using mesh::TriangleHitGrid;
    // A candidate keeps its flag only when the wall behind it faces the other way: the
    // outer surface of the shell, not an open sheet or a fold of the same wall.
    std::vector<TriangleHitGrid::Point> gridPoints(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        points->GetPoint(i, gridPoints[i].data());
    std::vector<TriangleHitGrid::Triangle> gridTriangles(cellCount);
    for (vtkIdType c = 0; c < cellCount; ++c)
        gridTriangles[c] = {corners[c][0], corners[c][1], corners[c][2]};
    const TriangleHitGrid grid(gridPoints, gridTriangles);
    const double reach = 0.25 * surface->GetLength();
    mesh::forBlocks(0, cellCount, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType c = begin; c < end; ++c) {
            if (!flags[c])
                continue;
            if ((c & 0x3ff) == 0 && innerWallCancelled(cancel))
                return;
            const std::array<double, 3>& n = normals[c];
            TriangleHitGrid::Point p0;
            TriangleHitGrid::Point p1;
            for (int a = 0; a < 3; ++a) {
                p0[a] = centroids[c][a] - 0.001 * n[a];
                p1[a] = p0[a] - reach * n[a];
            }
            // A facet folded against the averaged normal starts the segment on its own front.
            const std::int64_t hit = grid.firstHit(p0, p1, 1e-9);
            if (hit < 0 || hit == c) {
                flags[c] = 0;
                continue;
            }
            const std::array<double, 3>& m = normals[hit];
            if (m[0] * n[0] + m[1] * n[1] + m[2] * n[2] > -0.9)
                flags[c] = 0;
        }
    });

    if (innerWallCancelled(cancel))
        return Outcome::failure(kFlattenNoInnerKey);
    flags = growFacingSet(flags, isTriangle, neighbours);
    const InnerWallFlags gapsFilled = flags;
    flags = shrinkFacingSet(flags, isTriangle, neighbours);
    flags = shrinkFacingSet(flags, isTriangle, neighbours);
    flags = growFacingSet(flags, isTriangle, neighbours);

    double keptArea = 0.0;
    const std::vector<vtkIdType> cleaned = innerWallLargestComponent(flags, neighbours, areas, keptArea);
    if (cleaned.empty() || keptArea < totalArea / 20.0)
        return Outcome::failure(kFlattenNoInnerKey);
    const std::vector<vtkIdType> kept = innerWallHolesClosed(
        innerWallRestoredBorder(cleaned, gapsFilled, isTriangle, neighbours), neighbours, areas, totalArea / 20.0);

    vtkNew<vtkPoints> keptPoints;
    keptPoints->SetDataType(shell->GetPoints() ? shell->GetPoints()->GetDataType() : points->GetDataType());
    vtkNew<vtkCellArray> triangles;
    triangles->AllocateExact(static_cast<vtkIdType>(kept.size()), static_cast<vtkIdType>(3 * kept.size()));
    std::unordered_map<vtkIdType, vtkIdType> newIds;
    newIds.reserve(kept.size());
    for (vtkIdType c : kept) {
        vtkIdType triangle[3];
        for (int k = 0; k < 3; ++k) {
            const auto [it, inserted] = newIds.try_emplace(corners[c][k], keptPoints->GetNumberOfPoints());
            if (inserted)
                keptPoints->InsertNextPoint(points->GetPoint(corners[c][k]));
            triangle[k] = it->second;
        }
        triangles->InsertNextCell(3, triangle);
    }
    vtkNew<vtkPolyData> inner;
    inner->SetPoints(keptPoints);
    inner->SetPolys(triangles);
    return Outcome::success(vtkSmartPointer<vtkPolyData>(inner.GetPointer()));
}

core::Result<vtkSmartPointer<vtkPolyData>> limitPointCount(vtkPolyData* surface, vtkIdType budget,
                                                           const std::atomic<bool>* cancel)
{
    using Outcome = core::Result<vtkSmartPointer<vtkPolyData>>;
    if (!surface || surface->GetNumberOfPoints() == 0)
        return Outcome::failure(kFlattenNoInnerKey);
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    if (budget > 0 && budget < pointCount) {
        vtkNew<vtkDecimatePro> decimate;
        decimate->SetInputData(surface);
        decimate->SetTargetReduction(1.0 - static_cast<double>(budget) / static_cast<double>(pointCount));
        decimate->PreserveTopologyOn();
        decimate->BoundaryVertexDeletionOff();
        decimate->SplittingOff();
        decimate->SetFeatureAngle(60.0);
        abortFilterOnCancel(decimate, cancel);
        decimate->Update();
        if (innerWallCancelled(cancel))
            return Outcome::failure(kFlattenNoInnerKey);
        if (decimate->GetOutput()->GetNumberOfCells() > 0) {
            vtkNew<vtkCleanPolyData> clean;
            clean->SetInputConnection(decimate->GetOutputPort());
            clean->PointMergingOn();
            clean->ToleranceIsAbsoluteOn();
            clean->SetAbsoluteTolerance(1e-9);
            clean->Update();
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(clean->GetOutput());
            return Outcome::success(copy);
        }
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    return Outcome::success(copy);
}

} // namespace fendral::geometry::shellfeatures
