#include "geometry/region/DefeatureFill.h"

#include "mesh/holes/FairedHoleFill.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace fendral::geometry::region {

namespace {

constexpr int kTaubinIterations = 5;
constexpr double kTaubinShrink = 0.5;
constexpr double kTaubinInflate = -0.53;

// Cells as corner lists (point ids) in one array: cell c has corners[start[c]] up to
// corners[start[c + 1]].
struct CellList {
    std::vector<vtkIdType> start{0};
    std::vector<vtkIdType> corners;

    std::size_t size() const { return start.size() - 1; }
    const vtkIdType* begin(std::size_t c) const { return corners.data() + start[c]; }
    const vtkIdType* end(std::size_t c) const { return corners.data() + start[c + 1]; }
    std::size_t count(std::size_t c) const { return static_cast<std::size_t>(start[c + 1] - start[c]); }
    void add(const vtkIdType* first, const vtkIdType* last)
    {
        corners.insert(corners.end(), first, last);
        start.push_back(static_cast<vtkIdType>(corners.size()));
    }
};

// The kept surface cells as output cells, each with the input cell it comes from.
struct KeptCells {
    CellList cells;
    std::vector<vtkIdType> source;
};

// Appends one input cell's surface: polygons as they are (a pixel as the quad it draws), a
// strip as its triangles; vertices and lines are no surface.
void appendSurfaceCells(vtkIdType source, int type, vtkIdType n, const vtkIdType* ids, KeptCells& out)
{
    const auto add = [&](const vtkIdType* first, const vtkIdType* last) {
        out.cells.add(first, last);
        out.source.push_back(source);
    };
    switch (type) {
    case VTK_TRIANGLE:
    case VTK_QUAD:
    case VTK_POLYGON:
        if (n >= 3) {
            add(ids, ids + n);
        }
        break;
    case VTK_PIXEL:
        if (n == 4) {
            const vtkIdType quad[4] = {ids[0], ids[1], ids[3], ids[2]};
            add(quad, quad + 4);
        }
        break;
    case VTK_TRIANGLE_STRIP:
        for (vtkIdType i = 0; i + 2 < n; ++i) {
            vtkIdType a = ids[i];
            vtkIdType b = ids[i + 1];
            const vtkIdType c = ids[i + 2];
            if (i % 2 == 1) {
                std::swap(a, b);
            }
            if (a != b && b != c && a != c) {
                const vtkIdType triangle[3] = {a, b, c};
                add(triangle, triangle + 3);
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
std::vector<std::size_t> cellsAroundRim(const CellList& kept, const std::vector<char>& regionPoint)
{
    const std::size_t pointCount = regionPoint.size();
    std::vector<std::size_t> offsets(pointCount + 1, 0);
    for (vtkIdType p : kept.corners) {
        ++offsets[static_cast<std::size_t>(p) + 1];
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
        offsets[i + 1] += offsets[i];
    }
    std::vector<std::size_t> cellsOf(offsets.back());
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    for (std::size_t c = 0; c < kept.size(); ++c) {
        for (const vtkIdType* p = kept.begin(c); p != kept.end(c); ++p) {
            cellsOf[fill[static_cast<std::size_t>(*p)]++] = c;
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
            const vtkIdType* corners = kept.begin(cellsOf[k]);
            const std::size_t n = kept.count(cellsOf[k]);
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
                for (const vtkIdType* corner = kept.begin(c); corner != kept.end(c); ++corner) {
                    const vtkIdType q = *corner;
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
void relaxPatch(vtkPoints* points, vtkIdType firstNewPoint, const CellList& cells)
{
    const vtkIdType pointCount = points->GetNumberOfPoints();
    if (firstNewPoint >= pointCount) {
        return;
    }
    // Per point: 0 in no cell, 1 in a cell, 2 relaxed; then each point of a cell is numbered in
    // ascending id order, so that neighbours sorted by number are sorted by id.
    constexpr char kInCell = 1;
    constexpr char kRelaxed = 2;
    std::vector<char> state(static_cast<std::size_t>(pointCount), 0);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const char mark = std::any_of(cells.begin(c), cells.end(c), [&](vtkIdType p) { return p >= firstNewPoint; })
                              ? kRelaxed
                              : kInCell;
        for (const vtkIdType* p = cells.begin(c); p != cells.end(c); ++p) {
            char& s = state[static_cast<std::size_t>(*p)];
            s = std::max(s, mark);
        }
    }
    std::vector<std::int32_t> number(static_cast<std::size_t>(pointCount), -1);
    std::vector<vtkIdType> idOf;
    for (vtkIdType p = 0; p < pointCount; ++p) {
        if (state[static_cast<std::size_t>(p)] != 0) {
            number[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(idOf.size());
            idOf.push_back(p);
        }
    }
    // Each relaxed point's neighbours (with repeats first), in one array.
    std::vector<std::size_t> start(idOf.size() + 1, 0);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        for (const vtkIdType* p = cells.begin(c); p != cells.end(c); ++p) {
            if (state[static_cast<std::size_t>(*p)] == kRelaxed) {
                start[static_cast<std::size_t>(number[static_cast<std::size_t>(*p)]) + 1] += cells.count(c) - 1;
            }
        }
    }
    for (std::size_t i = 0; i < idOf.size(); ++i) {
        start[i + 1] += start[i];
    }
    std::vector<std::int32_t> neighbours(start.back());
    std::vector<std::size_t> end(start.begin(), start.end() - 1);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        for (const vtkIdType* p = cells.begin(c); p != cells.end(c); ++p) {
            if (state[static_cast<std::size_t>(*p)] != kRelaxed) {
                continue;
            }
            const auto i = static_cast<std::size_t>(number[static_cast<std::size_t>(*p)]);
            for (const vtkIdType* q = cells.begin(c); q != cells.end(c); ++q) {
                if (*q != *p) {
                    neighbours[end[i]++] = number[static_cast<std::size_t>(*q)];
                }
            }
        }
    }
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < idOf.size(); ++i) {
        const auto first = neighbours.begin() + static_cast<std::ptrdiff_t>(start[i]);
        const auto last = neighbours.begin() + static_cast<std::ptrdiff_t>(end[i]);
        std::sort(first, last);
        end[i] = static_cast<std::size_t>(std::unique(first, last) - neighbours.begin());
        if (end[i] > start[i]) {
            moving.push_back(i);
        }
    }
    // The points as the point array gives them back, so that every pass reads what the one
    // before stored (rounded to the array's type).
    std::vector<std::array<double, 3>> position(idOf.size());
    for (std::size_t i = 0; i < idOf.size(); ++i) {
        points->GetPoint(idOf[i], position[i].data());
    }
    std::vector<std::array<double, 3>> next(moving.size());
    for (int iteration = 0; iteration < kTaubinIterations; ++iteration) {
        for (double factor : {kTaubinShrink, kTaubinInflate}) {
            for (std::size_t m = 0; m < moving.size(); ++m) {
                const std::size_t i = moving[m];
                const std::array<double, 3>& p = position[i];
                double mean[3] = {0.0, 0.0, 0.0};
                for (std::size_t n = start[i]; n < end[i]; ++n) {
                    for (int k = 0; k < 3; ++k) {
                        mean[k] += position[static_cast<std::size_t>(neighbours[n])][k];
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    mean[k] /= static_cast<double>(end[i] - start[i]);
                    next[m][k] = p[k] + factor * (mean[k] - p[k]);
                }
            }
            for (std::size_t m = 0; m < moving.size(); ++m) {
                points->SetPoint(idOf[moving[m]], next[m].data());
                points->GetPoint(idOf[moving[m]], position[moving[m]].data());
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
        const double unit[3] = {n[0] / length, n[1] / length, n[2] / length};
        for (vtkIdType k = 0; k < count; ++k) {
            auto& sum = sums[static_cast<std::size_t>(ids[k])];
            for (int axis = 0; axis < 3; ++axis) {
                sum[axis] += unit[axis];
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

// The region's cells to remove and the points they touch; empty when no id names a cell.
struct MarkedRegion {
    std::vector<char> removed;
    std::vector<char> regionPoint;
    bool any = false;
};

MarkedRegion markRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells)
{
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    MarkedRegion marked;
    marked.removed.assign(static_cast<std::size_t>(cellCount), 0);
    marked.regionPoint.assign(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0);
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell : regionCells) {
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        marked.any = true;
        marked.removed[static_cast<std::size_t>(cell)] = 1;
        mesh->GetCellPoints(cell, ids);
        for (vtkIdType p : *ids) {
            marked.regionPoint[static_cast<std::size_t>(p)] = 1;
        }
    }
    return marked;
}

// The kept surface: every cell outside the region, polygons as they are and strips as triangles.
KeptCells keptSurfaceCells(vtkPolyData* mesh, const std::vector<char>& removed)
{
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    KeptCells kept;
    kept.source.reserve(static_cast<std::size_t>(cellCount));
    kept.cells.start.reserve(static_cast<std::size_t>(cellCount) + 1);
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        if (!removed[static_cast<std::size_t>(cell)]) {
            // Through a list of our own: the overload handing out a pointer may fill a buffer
            // the mesh shares with every reader.
            mesh->GetCellPoints(cell, ids);
            appendSurfaceCells(cell, mesh->GetCellType(cell), ids->GetNumberOfIds(), ids->GetPointer(0), kept);
        }
    }
    return kept;
}

// The triangle soup the hole filling sees: the kept cells around the rim (polygons as fans),
// over the input points they use, numbered in the order they are met.
struct RimSoup {
    mesh::TriangleSoup soup;
    std::vector<vtkIdType> soupIndex;
    std::vector<vtkIdType> soupToInput;
    std::vector<std::size_t> around;
};

RimSoup rimSoupOf(vtkPolyData* mesh, const KeptCells& kept, const std::vector<char>& regionPoint)
{
    RimSoup rim;
    rim.soupIndex.assign(static_cast<std::size_t>(mesh->GetNumberOfPoints()), -1);
    auto indexOf = [&](vtkIdType p) {
        vtkIdType& slot = rim.soupIndex[static_cast<std::size_t>(p)];
        if (slot < 0) {
            slot = static_cast<vtkIdType>(rim.soup.points.size());
            double x[3];
            mesh->GetPoint(p, x);
            rim.soup.points.push_back({x[0], x[1], x[2]});
            rim.soupToInput.push_back(p);
        }
        return static_cast<std::size_t>(slot);
    };
    rim.around = cellsAroundRim(kept.cells, regionPoint);
    for (std::size_t c : rim.around) {
        const vtkIdType* corners = kept.cells.begin(c);
        for (std::size_t k = 1; k + 1 < kept.cells.count(c); ++k) {
            rim.soup.triangles.push_back({indexOf(corners[0]), indexOf(corners[k]), indexOf(corners[k + 1])});
        }
    }
    return rim;
}

// The region's points the soup holds (the hole's rim, as soup indices) and their centre.
struct HoleRim {
    std::vector<std::size_t> points;
    std::array<double, 3> centre{0.0, 0.0, 0.0};
};

HoleRim holeRimOf(const RimSoup& rimSoup, const std::vector<char>& regionPoint)
{
    HoleRim rim;
    for (std::size_t p = 0; p < regionPoint.size(); ++p) {
        if (regionPoint[p] && rimSoup.soupIndex[p] >= 0) {
            rim.points.push_back(static_cast<std::size_t>(rimSoup.soupIndex[p]));
            const auto& x = rimSoup.soup.points[rim.points.back()];
            for (int k = 0; k < 3; ++k) {
                rim.centre[k] += x[k];
            }
        }
    }
    for (double& v : rim.centre) {
        v /= static_cast<double>(std::max<std::size_t>(rim.points.size(), 1));
    }
    return rim;
}

// The output points: the kept cells' points in their input order with their point data, then
// the patch's new points with empty data. outputId maps an input point to its output id (-1 for
// a point no kept cell uses).
struct WrittenPoints {
    vtkSmartPointer<vtkPoints> points;
    std::vector<vtkIdType> outputId;
    vtkIdType firstNewPoint = 0;
};

WrittenPoints writePoints(vtkPolyData* mesh, const KeptCells& kept, const mesh::FairedHolePatch& patch,
                          vtkPointData* outPoints)
{
    const vtkIdType inputPoints = mesh->GetNumberOfPoints();
    WrittenPoints written;
    written.outputId.assign(static_cast<std::size_t>(inputPoints), -1);
    for (vtkIdType p : kept.cells.corners) {
        written.outputId[static_cast<std::size_t>(p)] = 0;
    }
    written.points = vtkSmartPointer<vtkPoints>::New();
    vtkPoints* points = written.points;
    points->SetDataType(mesh->GetPoints()->GetDataType());
    vtkPointData* inPoints = mesh->GetPointData();
    outPoints->CopyAllocate(inPoints, inputPoints + static_cast<vtkIdType>(patch.newPoints.size()));
    vtkIdType keptPoints = 0;
    for (vtkIdType& id : written.outputId) {
        if (id == 0) {
            id = keptPoints++;
        }
    }
    written.firstNewPoint = keptPoints;
    points->SetNumberOfPoints(keptPoints + static_cast<vtkIdType>(patch.newPoints.size()));
    // Coordinates copied as they are stored when both arrays hold doubles (the points keep
    // the input's type), else through doubles as the arrays give and take them.
    vtkDataArray* from = mesh->GetPoints()->GetData();
    vtkDataArray* to = points->GetData();
    auto* fromDoubles = vtkDoubleArray::FastDownCast(from);
    auto* toDoubles = vtkDoubleArray::FastDownCast(to);
    const bool pointData = inPoints->GetNumberOfArrays() > 0;
    for (vtkIdType p = 0; p < inputPoints; ++p) {
        const vtkIdType id = written.outputId[static_cast<std::size_t>(p)];
        if (id < 0) {
            continue;
        }
        if (fromDoubles && toDoubles) {
            std::copy_n(fromDoubles->GetPointer(3 * p), 3, toDoubles->GetPointer(3 * id));
        } else {
            double x[3];
            from->GetTuple(p, x);
            to->SetTuple(id, x);
        }
        if (pointData) {
            outPoints->CopyData(inPoints, p, id);
        }
    }
    for (std::size_t i = 0; i < patch.newPoints.size(); ++i) {
        const vtkIdType id = written.firstNewPoint + static_cast<vtkIdType>(i);
        points->SetPoint(id, patch.newPoints[i].data());
        if (pointData) {
            outPoints->NullData(id);
        }
    }
    return written;
}

// The kept cells with output point ids and their cell data, then the patch's triangles with
// empty data, handed to the surface as its polygons. Returns the cells the relaxation may
// touch: those around the rim and the patch's.
CellList writeCells(vtkPolyData* mesh, const KeptCells& kept, const RimSoup& rimSoup,
                    const mesh::FairedHolePatch& patch, const WrittenPoints& written, vtkPolyData* surface)
{
    const std::vector<vtkIdType>& outputId = written.outputId;
    const std::size_t keptCount = kept.cells.size();
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(static_cast<vtkIdType>(keptCount + patch.triangles.size() + 1));
    connectivity->SetNumberOfValues(static_cast<vtkIdType>(kept.cells.corners.size() + 3 * patch.triangles.size()));
    vtkIdType* offset = offsets->GetPointer(0);
    vtkIdType* corner = connectivity->GetPointer(0);
    std::copy(kept.cells.start.begin(), kept.cells.start.end(), offset);
    for (std::size_t i = 0; i < kept.cells.corners.size(); ++i) {
        corner[i] = outputId[static_cast<std::size_t>(kept.cells.corners[i])];
    }
    vtkCellData* inCells = mesh->GetCellData();
    vtkCellData* outCells = surface->GetCellData();
    outCells->CopyAllocate(inCells, static_cast<vtkIdType>(keptCount + patch.triangles.size()));
    const bool cellData = inCells->GetNumberOfArrays() > 0;
    for (std::size_t c = 0; c < keptCount && cellData; ++c) {
        outCells->CopyData(inCells, kept.source[c], static_cast<vtkIdType>(c));
    }
    CellList aroundPatch;
    for (std::size_t c : rimSoup.around) {
        aroundPatch.add(corner + kept.cells.start[c], corner + kept.cells.start[c + 1]);
    }
    const std::size_t soupPoints = rimSoup.soup.points.size();
    vtkIdType at = offset[keptCount];
    for (std::size_t i = 0; i < patch.triangles.size(); ++i) {
        const auto& triangle = patch.triangles[i];
        vtkIdType t[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t c = triangle[k];
            t[k] = c < soupPoints ? outputId[static_cast<std::size_t>(rimSoup.soupToInput[c])]
                                  : written.firstNewPoint + static_cast<vtkIdType>(c - soupPoints);
            corner[at++] = t[k];
        }
        offset[keptCount + i + 1] = at;
        if (cellData) {
            outCells->NullData(static_cast<vtkIdType>(keptCount + i));
        }
        aroundPatch.add(t, t + 3);
    }
    vtkNew<vtkCellArray> polys;
    polys->SetData(offsets, connectivity);
    surface->SetPolys(polys);
    return aroundPatch;
}

} // namespace

DefeatureResult defeatureRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells, int continuity)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return DefeatureResult::failure(kDefeatureNoRegionKey);
    }
    const MarkedRegion marked = markRegion(mesh, regionCells);
    if (!marked.any) {
        return DefeatureResult::failure(kDefeatureNoRegionKey);
    }
    const KeptCells kept = keptSurfaceCells(mesh, marked.removed);
    const RimSoup rimSoup = rimSoupOf(mesh, kept, marked.regionPoint);
    if (rimSoup.soup.triangles.empty()) {
        return DefeatureResult::failure(kDefeatureNoRimKey);
    }
    const HoleRim rim = holeRimOf(rimSoup, marked.regionPoint);
    if (rim.points.empty()) {
        return DefeatureResult::failure(kDefeatureNoRimKey);
    }
    const std::optional<mesh::FairedHolePatch> patch =
        mesh::fillRimHole(rimSoup.soup, rim.points, rim.centre, continuity);
    if (!patch) {
        return DefeatureResult::failure(kDefeatureFillFailedKey);
    }

    auto surface = vtkSmartPointer<vtkPolyData>::New();
    const WrittenPoints written = writePoints(mesh, kept, *patch, surface->GetPointData());
    const CellList aroundPatch = writeCells(mesh, kept, rimSoup, *patch, written, surface);
    surface->SetPoints(written.points);

    relaxPatch(written.points, written.firstNewPoint, aroundPatch);
    surface->Modified();

    setPointNormals(surface);
    return DefeatureResult::success(surface);
}

} // namespace fendral::geometry::region
