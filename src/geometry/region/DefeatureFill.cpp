#include "geometry/region/DefeatureFill.h"

#include "mesh/holes/FairedHoleFill.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace fendral::geometry::region {

namespace {

constexpr int kTaubinIterations = 5;
constexpr double kTaubinShrink = 0.5;
constexpr double kTaubinInflate = -0.53;

// One cell of the output: its corners (input point ids) and the input cell it comes from.
struct KeptCell {
    vtkIdType source = 0;
    std::vector<vtkIdType> corners;
};

// The kept surface cells as output cells: polygons as they are (a pixel as the quad it
// draws), a strip as its triangles; vertices and lines are no surface.
void appendSurfaceCells(vtkIdType source, int type, vtkIdList* ids, std::vector<KeptCell>& out)
{
    const vtkIdType n = ids->GetNumberOfIds();
    switch (type) {
    case VTK_TRIANGLE:
    case VTK_QUAD:
    case VTK_POLYGON:
        if (n >= 3) {
            out.push_back({source, std::vector<vtkIdType>(ids->begin(), ids->end())});
        }
        break;
    case VTK_PIXEL:
        if (n == 4) {
            out.push_back({source, {ids->GetId(0), ids->GetId(1), ids->GetId(3), ids->GetId(2)}});
        }
        break;
    case VTK_TRIANGLE_STRIP:
        for (vtkIdType i = 0; i + 2 < n; ++i) {
            vtkIdType a = ids->GetId(i);
            vtkIdType b = ids->GetId(i + 1);
            const vtkIdType c = ids->GetId(i + 2);
            if (i % 2 == 1) {
                std::swap(a, b);
            }
            if (a != b && b != c && a != c) {
                out.push_back({source, {a, b, c}});
            }
        }
        break;
    default:
        break;
    }
}

// How far around the hole's rim the hole filling sees the surface, in rings of cells: the
// refinement reads the rim's edges, the smoothest fairing (continuity 2) a stencil three
// rings of points wide, and its weights the cells around the third ring. The cost of the
// filling then follows the hole, not the surface.
constexpr int kRimRings = 4;

// The kept cells (indices into `kept`) within kRimRings rings of the border the region's cut
// leaves, in order. That border is followed from the region's points along every edge one kept
// cell alone bounds, so a hole or open rim the region touches is seen whole.
std::vector<std::size_t> cellsAroundRim(const std::vector<KeptCell>& kept, const std::vector<char>& regionPoint)
{
    const std::size_t pointCount = regionPoint.size();
    std::vector<std::size_t> offsets(pointCount + 1, 0);
    for (const KeptCell& cell : kept) {
        for (vtkIdType p : cell.corners) {
            ++offsets[static_cast<std::size_t>(p) + 1];
        }
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
        offsets[i + 1] += offsets[i];
    }
    std::vector<std::size_t> cellsOf(offsets.back());
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t c = 0; c < kept.size(); ++c) {
        for (vtkIdType p : kept[c].corners) {
            cellsOf[fill[static_cast<std::size_t>(p)]++] = c;
        }
    }
    std::vector<char> reached(pointCount, 0);
    std::vector<char> taken(kept.size(), 0);
    std::vector<vtkIdType> frontier;
    for (std::size_t p = 0; p < pointCount; ++p) {
        if (regionPoint[p] && offsets[p + 1] > offsets[p]) {
            reached[p] = 1;
            frontier.push_back(static_cast<vtkIdType>(p));
        }
    }
    // Along the border: q is a border neighbour of p when the edge p-q bounds one kept cell.
    std::vector<vtkIdType> ends;
    for (std::size_t i = 0; i < frontier.size(); ++i) {
        const vtkIdType p = frontier[i];
        ends.clear();
        for (std::size_t k = offsets[static_cast<std::size_t>(p)]; k < offsets[static_cast<std::size_t>(p) + 1]; ++k) {
            const std::vector<vtkIdType>& corners = kept[cellsOf[k]].corners;
            const std::size_t n = corners.size();
            for (std::size_t j = 0; j < n; ++j) {
                if (corners[j] == p) {
                    ends.push_back(corners[(j + 1) % n]);
                    ends.push_back(corners[(j + n - 1) % n]);
                }
            }
        }
        std::sort(ends.begin(), ends.end());
        for (std::size_t j = 0; j < ends.size();) {
            std::size_t same = j + 1;
            while (same < ends.size() && ends[same] == ends[j]) {
                ++same;
            }
            const vtkIdType q = ends[j];
            if (same - j == 1 && !reached[static_cast<std::size_t>(q)]) {
                reached[static_cast<std::size_t>(q)] = 1;
                frontier.push_back(q);
            }
            j = same;
        }
    }
    for (int ring = 0; ring < kRimRings && !frontier.empty(); ++ring) {
        std::vector<vtkIdType> next;
        for (vtkIdType p : frontier) {
            for (std::size_t k = offsets[static_cast<std::size_t>(p)]; k < offsets[static_cast<std::size_t>(p) + 1];
                 ++k) {
                const std::size_t c = cellsOf[k];
                if (taken[c]) {
                    continue;
                }
                taken[c] = 1;
                for (vtkIdType q : kept[c].corners) {
                    if (!reached[static_cast<std::size_t>(q)]) {
                        reached[static_cast<std::size_t>(q)] = 1;
                        next.push_back(q);
                    }
                }
            }
        }
        frontier.swap(next);
    }
    std::vector<std::size_t> around;
    for (std::size_t c = 0; c < kept.size(); ++c) {
        if (taken[c]) {
            around.push_back(c);
        }
    }
    return around;
}

// Five Taubin passes over the patch's new points and their one-ring (points from
// firstNewPoint on are new); the other points stay and serve as neighbours. `cells` are the
// output cells that may touch them (the patch and the kept cells around its rim), as corner
// lists of output point ids.
void relaxPatch(vtkPoints* points, vtkIdType firstNewPoint, const std::vector<std::vector<vtkIdType>>& cells)
{
    const vtkIdType pointCount = points->GetNumberOfPoints();
    if (firstNewPoint >= pointCount) {
        return;
    }
    std::vector<char> relaxed(static_cast<std::size_t>(pointCount), 0);
    for (const auto& cell : cells) {
        if (std::any_of(cell.begin(), cell.end(), [&](vtkIdType p) { return p >= firstNewPoint; })) {
            for (vtkIdType p : cell) {
                relaxed[static_cast<std::size_t>(p)] = 1;
            }
        }
    }
    std::vector<std::vector<vtkIdType>> neighbours(static_cast<std::size_t>(pointCount));
    for (const auto& cell : cells) {
        for (vtkIdType p : cell) {
            if (!relaxed[static_cast<std::size_t>(p)]) {
                continue;
            }
            for (vtkIdType q : cell) {
                if (q != p) {
                    neighbours[static_cast<std::size_t>(p)].push_back(q);
                }
            }
        }
    }
    std::vector<vtkIdType> moving;
    for (vtkIdType p = 0; p < pointCount; ++p) {
        auto& list = neighbours[static_cast<std::size_t>(p)];
        if (!relaxed[static_cast<std::size_t>(p)] || list.empty()) {
            continue;
        }
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        moving.push_back(p);
    }
    std::vector<std::array<double, 3>> next(moving.size());
    for (int iteration = 0; iteration < kTaubinIterations; ++iteration) {
        for (double factor : {kTaubinShrink, kTaubinInflate}) {
            for (std::size_t i = 0; i < moving.size(); ++i) {
                const auto& list = neighbours[static_cast<std::size_t>(moving[i])];
                double p[3];
                points->GetPoint(moving[i], p);
                double mean[3] = {0.0, 0.0, 0.0};
                for (vtkIdType q : list) {
                    double x[3];
                    points->GetPoint(q, x);
                    for (int k = 0; k < 3; ++k) {
                        mean[k] += x[k];
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    mean[k] /= static_cast<double>(list.size());
                    next[i][k] = p[k] + factor * (mean[k] - p[k]);
                }
            }
            for (std::size_t i = 0; i < moving.size(); ++i) {
                points->SetPoint(moving[i], next[i].data());
            }
        }
    }
    points->Modified();
}

// Point normals as a normals filter without splitting gives them: the mean of the unit normals
// of the polygons around each point (Newell's normal of each polygon), made unit. The patch is
// oriented like its rim already, and the kept cells keep their corner order.
void setPointNormals(vtkPolyData* surface)
{
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    std::vector<std::array<double, 3>> sums(static_cast<std::size_t>(pointCount), {0.0, 0.0, 0.0});
    vtkPoints* points = surface->GetPoints();
    vtkCellArray* polys = surface->GetPolys();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        double n[3] = {0.0, 0.0, 0.0};
        double a[3], b[3];
        points->GetPoint(ids[count - 1], a);
        for (vtkIdType k = 0; k < count; ++k) {
            points->GetPoint(ids[k], b);
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            a[0] = b[0];
            a[1] = b[1];
            a[2] = b[2];
        }
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length <= 0.0) {
            continue;
        }
        for (vtkIdType k = 0; k < count; ++k) {
            auto& sum = sums[static_cast<std::size_t>(ids[k])];
            for (int axis = 0; axis < 3; ++axis) {
                sum[axis] += n[axis] / length;
            }
        }
    }
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(pointCount);
    for (vtkIdType p = 0; p < pointCount; ++p) {
        auto& n = sums[static_cast<std::size_t>(p)];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0) {
            n = {n[0] / length, n[1] / length, n[2] / length};
        }
        normals->SetTuple(p, n.data());
    }
    surface->GetPointData()->SetNormals(normals);
}

} // namespace

DefeatureResult defeatureRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells, int continuity)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return DefeatureResult::failure(kDefeatureNoRegionKey);
    }
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    const vtkIdType inputPoints = mesh->GetNumberOfPoints();
    std::vector<char> removed(static_cast<std::size_t>(cellCount), 0);
    std::vector<char> regionPoint(static_cast<std::size_t>(inputPoints), 0);
    bool anyRegionCell = false;
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell : regionCells) {
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        anyRegionCell = true;
        removed[static_cast<std::size_t>(cell)] = 1;
        mesh->GetCellPoints(cell, ids);
        for (vtkIdType p : *ids) {
            regionPoint[static_cast<std::size_t>(p)] = 1;
        }
    }
    if (!anyRegionCell) {
        return DefeatureResult::failure(kDefeatureNoRegionKey);
    }

    // The kept surface, and the triangle soup the hole filling sees (the cells around the rim,
    // polygons as fans).
    std::vector<KeptCell> kept;
    kept.reserve(static_cast<std::size_t>(cellCount));
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        if (!removed[static_cast<std::size_t>(cell)]) {
            mesh->GetCellPoints(cell, ids);
            appendSurfaceCells(cell, mesh->GetCellType(cell), ids, kept);
        }
    }
    mesh::TriangleSoup soup;
    std::vector<vtkIdType> soupIndex(static_cast<std::size_t>(inputPoints), -1);
    std::vector<vtkIdType> soupToInput;
    auto indexOf = [&](vtkIdType p) {
        vtkIdType& slot = soupIndex[static_cast<std::size_t>(p)];
        if (slot < 0) {
            slot = static_cast<vtkIdType>(soup.points.size());
            double x[3];
            mesh->GetPoint(p, x);
            soup.points.push_back({x[0], x[1], x[2]});
            soupToInput.push_back(p);
        }
        return static_cast<std::size_t>(slot);
    };
    const std::vector<std::size_t> around = cellsAroundRim(kept, regionPoint);
    for (std::size_t c : around) {
        const KeptCell& cell = kept[c];
        for (std::size_t k = 1; k + 1 < cell.corners.size(); ++k) {
            soup.triangles.push_back(
                {indexOf(cell.corners[0]), indexOf(cell.corners[k]), indexOf(cell.corners[k + 1])});
        }
    }
    if (soup.triangles.empty()) {
        return DefeatureResult::failure(kDefeatureNoRimKey);
    }
    std::array<double, 3> rimCentre{0.0, 0.0, 0.0};
    std::vector<std::size_t> rim;
    for (vtkIdType p = 0; p < inputPoints; ++p) {
        if (regionPoint[static_cast<std::size_t>(p)] && soupIndex[static_cast<std::size_t>(p)] >= 0) {
            rim.push_back(static_cast<std::size_t>(soupIndex[static_cast<std::size_t>(p)]));
            const auto& x = soup.points[rim.back()];
            for (int k = 0; k < 3; ++k) {
                rimCentre[k] += x[k];
            }
        }
    }
    const std::size_t rimPoints = rim.size();
    if (rimPoints == 0) {
        return DefeatureResult::failure(kDefeatureNoRimKey);
    }
    for (double& v : rimCentre) {
        v /= static_cast<double>(rimPoints);
    }

    const std::optional<mesh::FairedHolePatch> patch = mesh::fillRimHole(soup, rim, rimCentre, continuity);
    if (!patch) {
        return DefeatureResult::failure(kDefeatureFillFailedKey);
    }

    // Kept points in their order, then the patch's.
    std::vector<vtkIdType> outputId(static_cast<std::size_t>(inputPoints), -1);
    for (const KeptCell& cell : kept) {
        for (vtkIdType p : cell.corners) {
            outputId[static_cast<std::size_t>(p)] = 0;
        }
    }
    vtkNew<vtkPoints> points;
    points->SetDataType(mesh->GetPoints()->GetDataType());
    vtkPointData* inPoints = mesh->GetPointData();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    vtkPointData* outPoints = surface->GetPointData();
    outPoints->CopyAllocate(inPoints, inputPoints + static_cast<vtkIdType>(patch->newPoints.size()));
    for (vtkIdType p = 0; p < inputPoints; ++p) {
        if (outputId[static_cast<std::size_t>(p)] == 0) {
            double x[3];
            mesh->GetPoint(p, x);
            const vtkIdType id = points->InsertNextPoint(x);
            outputId[static_cast<std::size_t>(p)] = id;
            outPoints->CopyData(inPoints, p, id);
        }
    }
    const vtkIdType firstNewPoint = points->GetNumberOfPoints();
    for (const auto& x : patch->newPoints) {
        const vtkIdType id = points->InsertNextPoint(x.data());
        outPoints->NullData(id);
    }

    vtkNew<vtkCellArray> polys;
    vtkCellData* inCells = mesh->GetCellData();
    vtkCellData* outCells = surface->GetCellData();
    outCells->CopyAllocate(inCells, static_cast<vtkIdType>(kept.size() + patch->triangles.size()));
    std::vector<vtkIdType> corners;
    for (const KeptCell& cell : kept) {
        corners.clear();
        for (vtkIdType p : cell.corners) {
            corners.push_back(outputId[static_cast<std::size_t>(p)]);
        }
        const vtkIdType id = polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
        outCells->CopyData(inCells, cell.source, id);
    }
    std::vector<std::vector<vtkIdType>> aroundPatch;
    aroundPatch.reserve(around.size() + patch->triangles.size());
    for (std::size_t c : around) {
        std::vector<vtkIdType>& cell = aroundPatch.emplace_back();
        for (vtkIdType p : kept[c].corners) {
            cell.push_back(outputId[static_cast<std::size_t>(p)]);
        }
    }
    const std::size_t soupPoints = soup.points.size();
    for (const auto& triangle : patch->triangles) {
        vtkIdType t[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t c = triangle[k];
            t[k] = c < soupPoints ? outputId[static_cast<std::size_t>(soupToInput[c])]
                                  : firstNewPoint + static_cast<vtkIdType>(c - soupPoints);
        }
        const vtkIdType id = polys->InsertNextCell(3, t);
        outCells->NullData(id);
        aroundPatch.push_back({t[0], t[1], t[2]});
    }
    surface->SetPoints(points);
    surface->SetPolys(polys);

    relaxPatch(points, firstNewPoint, aroundPatch);
    surface->Modified();

    setPointNormals(surface);
    return DefeatureResult::success(surface);
}

} // namespace fendral::geometry::region
