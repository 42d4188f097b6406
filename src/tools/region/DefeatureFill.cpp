/*
 * Cuts a set of cells out of a surface and closes the gap with a smooth patch. defeatureRegion
 * splits the mesh into removed and kept cells, gives the kept part to the hole filler as
 * triangles, then builds a new polydata from the kept cells and the patch, relaxes the seam and
 * computes normals. Three point numberings are in play: input ids, compact soup indices and output
 * ids, linked by soupIndex, soupToInput and outputId. New points come after all kept ones in the
 * output, which is how relaxPatch recognises the patch. The input's points, cells and arrays are
 * only read.
 */
#include "tools/region/DefeatureFill.h"

#include "mesh/holes/FairedHoleFill.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace fendral::tools {

namespace {

// A positive factor pulls a point towards the mean of its neighbours and a negative one pushes it
// away, so each pair smooths with less shrinking than plain averaging. If the mean stood still, a
// point at distance 1 would go to 0.5 and then to 0.5 * 1.53 = 0.765.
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
            // A pixel lists its corners row by row, so the last two are swapped to walk round the
            // outline; in stored order the quad would cross itself.
            out.push_back({source, {ids->GetId(0), ids->GetId(1), ids->GetId(3), ids->GetId(2)}});
        }
        break;
    case VTK_TRIANGLE_STRIP:
        for (vtkIdType i = 0; i + 2 < n; ++i) {
            vtkIdType a = ids->GetId(i);
            vtkIdType b = ids->GetId(i + 1);
            const vtkIdType c = ids->GetId(i + 2);
            // Every second triangle of a strip runs the other way round, so two corners are
            // swapped to keep one facing. The strip 5, 6, 7, 8 gives 5 6 7 and then 7 6 8.
            if (i % 2 == 1) {
                std::swap(a, b);
            }
            // Strips may repeat a point, which yields triangles without area; these are dropped.
            if (a != b && b != c && a != c) {
                out.push_back({source, {a, b, c}});
            }
        }
        break;
    default:
        break;
    }
}

// Five Taubin passes pairs over the patch's new points and their one-ring; the other points
// stay and serve as neighbours.
void relaxPatch(vtkPolyData* surface, vtkIdType firstNewPoint)
{
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    // A patch can consist of triangles between existing points alone; then there is nothing to
    // relax.
    if (firstNewPoint >= pointCount) {
        return;
    }
    vtkCellArray* polys = surface->GetPolys();
    std::vector<char> relaxed(static_cast<std::size_t>(pointCount), 0);
    vtkNew<vtkIdList> ids;
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        const bool touchesPatch =
            std::any_of(ids->begin(), ids->end(), [&](vtkIdType p) { return p >= firstNewPoint; });
        // One new corner frees the whole cell, so the kept points along the seam move too. With
        // firstNewPoint 100, the triangle 98, 99, 100 also frees 98 and 99.
        if (touchesPatch) {
            for (vtkIdType p : *ids) {
                relaxed[static_cast<std::size_t>(p)] = 1;
            }
        }
    }
    std::vector<std::vector<vtkIdType>> neighbours(static_cast<std::size_t>(pointCount));
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        const vtkIdType n = ids->GetNumberOfIds();
        for (vtkIdType i = 0; i < n; ++i) {
            const vtkIdType p = ids->GetId(i);
            if (!relaxed[static_cast<std::size_t>(p)]) {
                continue;
            }
            for (vtkIdType j = 0; j < n; ++j) {
                if (j != i && ids->GetId(j) != p) {
                    neighbours[static_cast<std::size_t>(p)].push_back(ids->GetId(j));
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
        // Two triangles sharing an edge each list the same neighbour; without removing repeats it
        // would count twice in the mean. Points with no neighbours were skipped above, so the
        // division below never meets an empty list.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        moving.push_back(p);
    }
    vtkPoints* points = surface->GetPoints();
    // New positions are collected here and written back only after the whole pass, so each point
    // sees its neighbours' old positions and the result does not depend on point order.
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
    surface->Modified();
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
        // Ids outside the mesh are skipped and repeated ones do no harm; the call fails only when
        // no valid id is left.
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

    // The kept surface, and the triangle soup the hole filling sees (polygons as fans).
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
    // Gives a point its soup index on first use and records the way back. If the first triangle
    // uses input points 40, 41 and 57, they become 0, 1 and 2. Points used by no kept cell stay at
    // -1.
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
    for (const KeptCell& cell : kept) {
        // The fan starts at the first corner: 4, 5, 6, 7 becomes 4 5 6 and 4 6 7. Only the soup is
        // split this way; the output keeps the polygon whole.
        for (std::size_t k = 1; k + 1 < cell.corners.size(); ++k) {
            soup.triangles.push_back(
                {indexOf(cell.corners[0]), indexOf(cell.corners[k]), indexOf(cell.corners[k + 1])});
        }
    }
    // Nothing is left around the region, so there is no edge to fill from.
    if (soup.triangles.empty()) {
        return DefeatureResult::failure(kDefeatureNoRimKey);
    }
    std::array<double, 3> rimCentre{0.0, 0.0, 0.0};
    std::size_t rimPoints = 0;
    for (vtkIdType p = 0; p < inputPoints; ++p) {
        // A rim point belongs to both a removed cell and a kept one. Looping over points rather
        // than cells counts each once, however many cells share it. A region that is a whole
        // separate piece has no such point and fails below.
        if (regionPoint[static_cast<std::size_t>(p)] && soupIndex[static_cast<std::size_t>(p)] >= 0) {
            const auto& x = soup.points[static_cast<std::size_t>(soupIndex[static_cast<std::size_t>(p)])];
            for (int k = 0; k < 3; ++k) {
                rimCentre[k] += x[k];
            }
            ++rimPoints;
        }
    }
    if (rimPoints == 0) {
        return DefeatureResult::failure(kDefeatureNoRimKey);
    }
    for (double& v : rimCentre) {
        v /= static_cast<double>(rimPoints);
    }

    const std::optional<mesh::FairedHolePatch> patch = mesh::fillHoleNearest(soup, rimCentre, continuity);
    if (!patch) {
        return DefeatureResult::failure(kDefeatureFillFailedKey);
    }

    // Kept points in their order, then the patch's.
    std::vector<vtkIdType> outputId(static_cast<std::size_t>(inputPoints), -1);
    // First marks the used points with 0, then the loop over the input replaces each mark with the
    // final id. Kept points 2, 5 and 6 become 0, 1 and 2, and dropped points stay at -1.
    for (const KeptCell& cell : kept) {
        for (vtkIdType p : cell.corners) {
            outputId[static_cast<std::size_t>(p)] = 0;
        }
    }
    vtkNew<vtkPoints> points;
    // Using the input's coordinate type keeps the kept points from being rounded, for example from
    // double to float.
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
        // Patch points have no source values, but they still need an entry so that each copied
        // array stays as long as the point list.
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
        // The output holds polygons only, so the id returned here is also the index into the cell
        // data. Triangles cut from one strip all copy that strip's values.
        const vtkIdType id = polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
        outCells->CopyData(inCells, cell.source, id);
    }
    const std::size_t soupPoints = soup.points.size();
    for (const auto& triangle : patch->triangles) {
        vtkIdType t[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t c = triangle[k];
            // Patch corners below soupPoints are existing points and go back through the input id,
            // because soup order and output order differ. Higher ones are new: with 100 soup
            // points, corner 103 is firstNewPoint + 3.
            t[k] = c < soupPoints ? outputId[static_cast<std::size_t>(soupToInput[c])]
                                  : firstNewPoint + static_cast<vtkIdType>(c - soupPoints);
        }
        const vtkIdType id = polys->InsertNextCell(3, t);
        outCells->NullData(id);
    }
    surface->SetPoints(points);
    surface->SetPolys(polys);

    // Relaxing comes before the normals, which would otherwise describe the positions from before
    // the move.
    relaxPatch(surface, firstNewPoint);

    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, which would change the point numbering
    // and open the surface there.
    normals->SplittingOff();
    normals->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    return DefeatureResult::success(result);
}

} // namespace fendral::tools
