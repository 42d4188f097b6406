/*
 * Splits a mesh into shells, groups of cells linked through shared point ids, then measures them
 * or cuts them out as meshes of their own. Both uses start the same way: the cells are flattened
 * into one list, a union-find over point ids labels them, and a counting sort gathers the cells of
 * each shell. The extraction functions feed those groups to a CellExtractor, while analyzeShells
 * sums area, bounds and centroid per shell, sorts by cell count and tests the smaller shells
 * against the largest. Shell numbers follow the order in which shells first appear among the
 * cells, so a number from one function means the same shell in another while the mesh is
 * unchanged.
 */
#include "mesh/repair/ShellAnalysis.h"

#include "core/geometry/UnionFind.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/PointWeld.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectEnclosedPoints.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace fendral::mesh {

namespace {

// Cells between two looks at the cancel flag or two progress reports.
constexpr vtkIdType kStride = vtkIdType{1} << 16;

// A null flag means the work cannot be cancelled. Relaxed order is enough because the flag only
// asks for an early return and publishes no other data.
bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// The cells of a polydata as one flat list, in cell-id order: cell c's points are
// ids[start[c]] up to ids[start[c + 1]]. Cells of kind k (vertices, lines, polygons, strips)
// end before kindEnd[k].
struct FlatCells {
    // The leading 0 lets cell 0 find its begin without a special case, and makes count() 0 for a
    // mesh without cells.
    std::vector<vtkIdType> start{0};
    std::vector<vtkIdType> ids;
    vtkIdType kindEnd[4] = {0, 0, 0, 0};

    vtkIdType count() const { return static_cast<vtkIdType>(start.size()) - 1; }
    vtkIdType size(vtkIdType cell) const { return start[cell + 1] - start[cell]; }
    const vtkIdType* points(vtkIdType cell) const { return ids.data() + start[cell]; }
    // Needs a cell below count(), since nothing else stops the walk at the fourth kind. With 2
    // vertices, no lines and 5 polygons, kindEnd is {2, 2, 7, 7}: cell 2 passes the first two ends
    // and stops at kind 2, so an empty kind is skipped.
    int kindOf(vtkIdType cell) const
    {
        int kind = 0;
        while (cell >= kindEnd[kind]) {
            ++kind;
        }
        return kind;
    }
};

// Takes the four arrays in the order in which VTK numbers cells, so a position in the flat list is
// also the index into the cell data. The sizes are summed first so that neither vector reallocates
// while it is filled.
FlatCells flattenCells(vtkPolyData* polyData)
{
    FlatCells flat;
    vtkCellArray* arrays[4] = {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()};
    vtkIdType cells = 0;
    vtkIdType corners = 0;
    for (vtkCellArray* array : arrays) {
        if (array) {
            cells += array->GetNumberOfCells();
            corners += array->GetNumberOfConnectivityIds();
        }
    }
    flat.start.reserve(static_cast<std::size_t>(cells + 1));
    flat.ids.reserve(static_cast<std::size_t>(corners));
    for (int kind = 0; kind < 4; ++kind) {
        forEachCell(arrays[kind], [&flat](vtkIdType size, const vtkIdType* ids) {
            flat.ids.insert(flat.ids.end(), ids, ids + size);
            flat.start.push_back(static_cast<vtkIdType>(flat.ids.size()));
        });
        flat.kindEnd[kind] = flat.count();
    }
    return flat;
}

// Cells are joined by point id, not by position, so two pieces that touch only through duplicated
// points remain separate shells. Triangles (0,1,2), (3,4,5) and (2,6,7) get labels 0, 1, 0,
// because the third shares point 2 with the first.
ShellLabels labelFlatCells(const FlatCells& cells, vtkIdType pointCount, const std::atomic<bool>* cancel)
{
    ShellLabels labels;
    core::UnionFind<vtkIdType> shells(static_cast<std::size_t>(pointCount));
    const auto valid = [pointCount](vtkIdType id) { return id >= 0 && id < pointCount; };
    const vtkIdType cellCount = cells.count();
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        if (cell % kStride == 0 && stopped(cancel)) {
            // The partial unions are dropped: the result has no labels and no shells, and its flag
            // tells the caller not to use it.
            return ShellLabels{{}, 0, true};
        }
        const vtkIdType* ids = cells.points(cell);
        const vtkIdType size = cells.size(cell);
        // Out-of-range ids are skipped rather than used as indices into the union-find. If a cell
        // has no valid id, first is the end of its ids and the loop below does nothing.
        const vtkIdType* first = std::find_if(ids, ids + size, valid);
        for (const vtkIdType* id = first; id < ids + size; ++id) {
            if (valid(*id)) {
                shells.unite(*first, *id);
            }
        }
    }
    labels.shellOfCell.resize(static_cast<std::size_t>(cellCount));
    // Union-find roots are arbitrary point ids, so this table turns them into consecutive shell
    // numbers, given out when a root is first met.
    std::vector<std::int32_t> shellOfRoot(static_cast<std::size_t>(pointCount), -1);
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        const vtkIdType* ids = cells.points(cell);
        const vtkIdType* first = std::find_if(ids, ids + cells.size(cell), valid);
        if (first == ids + cells.size(cell)) {
            // A cell without a valid point can't be linked to anything, so it becomes a shell of
            // its own. That way every cell has a label, which groupByShell relies on.
            labels.shellOfCell[cell] = labels.shellCount++;
            continue;
        }
        std::int32_t& shell = shellOfRoot[shells.find(*first)];
        if (shell < 0) {
            shell = labels.shellCount++;
        }
        labels.shellOfCell[cell] = shell;
    }
    return labels;
}

// The cells of each shell: those of shell s are cells[start[s]] up to cells[start[s + 1]],
// in increasing id order.
struct CellsByShell {
    std::vector<vtkIdType> start;
    std::vector<vtkIdType> cells;
};

// A counting sort, linear in cells plus shells. Labels {0, 1, 0} are counted one slot to the right
// as {0, 2, 1}, summed to starts {0, 2, 3}, and give cells {0, 2, 1}.
CellsByShell groupByShell(const ShellLabels& labels)
{
    CellsByShell grouped;
    grouped.start.assign(static_cast<std::size_t>(labels.shellCount) + 1, 0);
    for (const std::int32_t shell : labels.shellOfCell) {
        ++grouped.start[static_cast<std::size_t>(shell) + 1];
    }
    std::partial_sum(grouped.start.begin(), grouped.start.end(), grouped.start.begin());
    grouped.cells.resize(labels.shellOfCell.size());
    // A separate write position per shell, so that start stays intact for the readers. Walking the
    // cells in id order keeps each group increasing.
    std::vector<vtkIdType> next(grouped.start.begin(), grouped.start.end() - 1);
    for (std::size_t cell = 0; cell < labels.shellOfCell.size(); ++cell) {
        grouped.cells[static_cast<std::size_t>(next[static_cast<std::size_t>(labels.shellOfCell[cell])]++)] =
            static_cast<vtkIdType>(cell);
    }
    return grouped;
}

// New polydata from chosen cells of a source: the points they use (in first use), their
// cells by kind, the source's point and cell data; then cleaned as vtkCleanPolyData does.
// Each extraction costs the size of what it takes, so extracting every shell is linear.
class CellExtractor {
public:
    // Keeps a reference to the cells and a bare pointer to the source, so both must outlive the
    // extractor. The map covers all source points and is filled with -1 once here, not for each
    // extraction.
    CellExtractor(vtkPolyData* source, const FlatCells& cells)
        : source_(source)
        , cells_(cells)
        , pointMap_(static_cast<std::size_t>(source->GetNumberOfPoints()), -1)
    { }

    vtkSmartPointer<vtkPolyData> extract(const std::vector<vtkIdType>& chosen)
    {
        vtkPoints* sourcePoints = source_->GetPoints();
        auto points = vtkSmartPointer<vtkPoints>::New();
        if (sourcePoints) {
            // Keeps the source's precision, so double coordinates are not narrowed on the way.
            points->SetDataType(sourcePoints->GetDataType());
        }
        auto raw = vtkSmartPointer<vtkPolyData>::New();
        vtkPointData* pointData = raw->GetPointData();
        vtkCellData* cellData = raw->GetCellData();
        pointData->CopyAllocate(source_->GetPointData(), static_cast<vtkIdType>(chosen.size()));
        cellData->CopyAllocate(source_->GetCellData(), static_cast<vtkIdType>(chosen.size()));
        vtkSmartPointer<vtkCellArray> arrays[4];
        std::vector<vtkIdType> touched;
        std::vector<vtkIdType> corners;
        vtkIdType outputCell = 0;
        // One pass over the chosen cells per kind, because the output numbers its cells by kind
        // too. Only then does outputCell match the id the cell will have, and the copied cell data
        // stay with the right cell.
        for (int kind = 0; kind < 4; ++kind) {
            arrays[kind] = vtkSmartPointer<vtkCellArray>::New();
            for (const vtkIdType cell : chosen) {
                if (cells_.kindOf(cell) != kind) {
                    continue;
                }
                corners.clear();
                const vtkIdType* ids = cells_.points(cell);
                for (vtkIdType k = 0; k < cells_.size(cell); ++k) {
                    const vtkIdType id = ids[k];
                    if (id < 0 || id >= static_cast<vtkIdType>(pointMap_.size())) {
                        continue;
                    }
                    // The first use of a point copies it with its data, and later uses take the
                    // new id from the map, so cells that shared a point still share it.
                    if (pointMap_[id] < 0) {
                        pointMap_[id] = points->InsertNextPoint(sourcePoints->GetPoint(id));
                        pointData->CopyData(source_->GetPointData(), id, pointMap_[id]);
                        touched.push_back(id);
                    }
                    corners.push_back(pointMap_[id]);
                }
                // A cell that lost invalid ids is still inserted, with fewer corners, which keeps
                // the cells in step with the cell data rows.
                arrays[kind]->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
                cellData->CopyData(source_->GetCellData(), cell, outputCell++);
            }
        }
        // Only the entries used here go back to -1. Leaving them would make the next extraction
        // refer to points of this output; resetting the whole map would cost the full mesh for
        // each shell.
        for (const vtkIdType id : touched) {
            pointMap_[id] = -1;
        }
        raw->SetPoints(points);
        raw->SetVerts(arrays[0]);
        raw->SetLines(arrays[1]);
        raw->SetPolys(arrays[2]);
        raw->SetStrips(arrays[3]);
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputData(raw);
        clean->Update();
        auto cleaned = vtkSmartPointer<vtkPolyData>::New();
        // The result gets its own object that shares the filter's arrays, so it doesn't depend on
        // the filter, which ends with this call.
        cleaned->ShallowCopy(clean->GetOutput());
        return cleaned;
    }

private:
    vtkPolyData* source_;
    const FlatCells& cells_;
    std::vector<vtkIdType> pointMap_;
};

// The cells of those shells, shell after shell in the order given; numbers no shell has are passed over.
std::vector<vtkIdType> cellsOfShells(const CellsByShell& grouped, const std::vector<std::int32_t>& shells)
{
    std::vector<vtkIdType> chosen;
    const auto shellCount = static_cast<std::int32_t>(grouped.start.size()) - 1;
    for (const std::int32_t shell : shells) {
        // A shell with no match adds nothing, so a list of unknown numbers gives an empty
        // selection. A number given twice adds its cells twice.
        if (shell < 0 || shell >= shellCount) {
            continue;
        }
        chosen.insert(chosen.end(), grouped.cells.begin() + grouped.start[static_cast<std::size_t>(shell)],
                      grouped.cells.begin() + grouped.start[static_cast<std::size_t>(shell) + 1]);
    }
    return chosen;
}

// |(b - a) x (c - a)| / 2.
double triangleArea(const double* a, const double* b, const double* c)
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// A polygon's area (its vector area, exact for planar polygons, convex or not) or a strip's
// (the sum of its triangles); vertices and lines have none.
double cellArea(int kind, const vtkIdType* ids, vtkIdType size, const std::vector<double>& coordinates)
{
    // Indexes without a check, so the caller must make sure that all ids of the cell are valid.
    const auto at = [&coordinates](vtkIdType id) { return &coordinates[3 * static_cast<std::size_t>(id)]; };
    if (kind == 3) {
        double area = 0.0;
        // Each corner from the third on closes one triangle with the two before it, so 4 corners
        // make 2 triangles. The alternating winding of a strip doesn't matter, since each area is
        // unsigned.
        for (vtkIdType k = 0; k + 2 < size; ++k) {
            area += triangleArea(at(ids[k]), at(ids[k + 1]), at(ids[k + 2]));
        }
        return area;
    }
    if (kind != 2 || size < 3) {
        return 0.0;
    }
    if (size == 3) {
        return triangleArea(at(ids[0]), at(ids[1]), at(ids[2]));
    }
    // Sums the cross products of the corners along each edge, the modulo closing the loop. For the
    // unit square (0,0), (1,0), (1,1), (0,1) the z terms are 0, 1, 1, 0, so the area is 2 / 2 = 1.
    // Because the terms are signed, the notch of a concave polygon is subtracted.
    double n[3] = {0.0, 0.0, 0.0};
    for (vtkIdType k = 0; k < size; ++k) {
        const double* p = at(ids[k]);
        const double* q = at(ids[(k + 1) % size]);
        n[0] += p[1] * q[2] - p[2] * q[1];
        n[1] += p[2] * q[0] - p[0] * q[2];
        n[2] += p[0] * q[1] - p[1] * q[0];
    }
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

std::vector<double> pointCoordinates(vtkPolyData* polyData)
{
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    std::vector<double> coordinates(static_cast<std::size_t>(3 * count));
    mesh::forBlocks(0, count, [&coordinates, points](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            // This form of GetPoint writes into the caller's memory; the one that returns a
            // pointer uses a buffer shared between calls, which parallel blocks would overwrite.
            // Each block fills its own range of the vector.
            points->GetPoint(i, &coordinates[3 * static_cast<std::size_t>(i)]);
        }
    });
    return coordinates;
}

// Expects the shells sorted with the largest first, as it skips entry 0. A shell counts as
// enclosed when its centroid lies inside the largest one, so one probe point stands for the whole
// shell.
void markEnclosedShells(vtkPolyData* largest, ShellReport& report)
{
    if (!largest || largest->GetNumberOfCells() == 0) {
        return;
    }
    auto centroids = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        centroids->InsertNextPoint(report.shells[i].centroid);
    }
    auto probe = vtkSmartPointer<vtkPolyData>::New();
    probe->SetPoints(centroids);
    auto select = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
    select->SetInputData(probe);
    select->SetSurfaceData(largest);
    select->SetTolerance(1e-6);
    select->Update();
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        // Probe points were added from shell 1 on, so shell i is point i - 1.
        report.shells[i].enclosed = select->IsInside(static_cast<vtkIdType>(i - 1)) != 0;
        report.hasEnclosedShells = report.hasEnclosedShells || report.shells[i].enclosed;
    }
}

} // namespace

ShellLabels labelShells(vtkPolyData* polyData, const std::atomic<bool>* cancel)
{
    if (!polyData) {
        return {};
    }
    return labelFlatCells(flattenCells(polyData), polyData->GetNumberOfPoints(), cancel);
}

std::vector<vtkSmartPointer<vtkPolyData>> extractRegions(vtkPolyData* polyData,
                                                         const std::vector<std::int32_t>& regionIds)
{
    std::vector<vtkSmartPointer<vtkPolyData>> regions;
    if (!polyData) {
        // One null pointer per requested id, so the result lines up with regionIds here as well.
        regions.resize(regionIds.size());
        return regions;
    }
    const FlatCells cells = flattenCells(polyData);
    const CellsByShell grouped = groupByShell(labelFlatCells(cells, polyData->GetNumberOfPoints(), nullptr));
    // One extractor serves all regions, so its point map is allocated once.
    CellExtractor extractor(polyData, cells);
    for (const std::int32_t regionId : regionIds) {
        regions.push_back(extractor.extract(cellsOfShells(grouped, {regionId})));
    }
    return regions;
}

vtkSmartPointer<vtkPolyData> extractRegion(vtkPolyData* polyData, std::int32_t regionId)
{
    // One id in always gives one entry out, so front() is valid even for a null mesh, where it is
    // a null pointer.
    return extractRegions(polyData, {regionId}).front();
}

// Unlike extractRegions, puts all the chosen shells into a single mesh. A null mesh gives null,
// while ids that match no shell give an empty mesh.
vtkSmartPointer<vtkPolyData> extractRegionsTogether(vtkPolyData* polyData, const std::vector<std::int32_t>& regionIds)
{
    if (!polyData) {
        return nullptr;
    }
    const FlatCells cells = flattenCells(polyData);
    const CellsByShell grouped = groupByShell(labelFlatCells(cells, polyData->GetNumberOfPoints(), nullptr));
    return CellExtractor(polyData, cells).extract(cellsOfShells(grouped, regionIds));
}

ShellReport analyzeShells(vtkPolyData* polyData, const std::function<void(int)>& progress,
                          const std::atomic<bool>* cancel)
{
    ShellReport report;
    const auto tell = [&progress](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    // Every cancelled exit returns a fresh report, so no half-filled numbers reach the caller.
    const auto cancelled = [] {
        ShellReport stoppedReport;
        stoppedReport.cancelled = true;
        return stoppedReport;
    };
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return report;
    }
    const FlatCells cells = flattenCells(polyData);
    const ShellLabels labels = labelFlatCells(cells, polyData->GetNumberOfPoints(), cancel);
    if (labels.cancelled) {
        return cancelled();
    }
    tell(25);
    report.shellCount = labels.shellCount;
    const CellsByShell grouped = groupByShell(labels);
    const std::vector<double> coordinates = pointCoordinates(polyData);
    if (stopped(cancel)) {
        return cancelled();
    }
    // Points at the same position get one representative id, used below to count positions once.
    // The shells themselves were already fixed by point id and are not merged by this.
    const std::vector<vtkIdType> welded = weldPointsByPosition(coordinates);
    if (stopped(cancel)) {
        return cancelled();
    }
    tell(50);

    const vtkIdType meshCellCount = cells.count();
    const vtkIdType pointCount = polyData->GetNumberOfPoints();
    // Holds the last shell that counted each position. Shells are handled one after another, so
    // comparing with the current number replaces clearing the table per shell, and a position used
    // by two shells counts in both.
    std::vector<std::int32_t> seenIn(static_cast<std::size_t>(pointCount), -1);
    vtkIdType visited = 0;
    vtkIdType nextLook = kStride;
    report.shells.reserve(static_cast<std::size_t>(labels.shellCount));
    for (std::int32_t shell = 0; shell < labels.shellCount; ++shell) {
        ShellInfo info;
        info.regionId = shell;
        double sum[3] = {0.0, 0.0, 0.0};
        for (vtkIdType at = grouped.start[shell]; at < grouped.start[shell + 1]; ++at) {
            const vtkIdType cell = grouped.cells[static_cast<std::size_t>(at)];
            const vtkIdType* ids = cells.points(cell);
            const vtkIdType size = cells.size(cell);
            const bool complete =
                std::all_of(ids, ids + size, [pointCount](vtkIdType id) { return id >= 0 && id < pointCount; });
            // cellArea reads every corner, so a cell with an invalid id adds no area. Its valid
            // points still count towards bounds and centroid below.
            if (complete) {
                info.surfaceArea += cellArea(cells.kindOf(cell), ids, size, coordinates);
            }
            for (vtkIdType k = 0; k < size; ++k) {
                if (ids[k] < 0 || ids[k] >= pointCount) {
                    continue;
                }
                const vtkIdType position = welded[static_cast<std::size_t>(ids[k])];
                if (seenIn[static_cast<std::size_t>(position)] == shell) {
                    continue;
                }
                seenIn[static_cast<std::size_t>(position)] = shell;
                const double* p = &coordinates[3 * static_cast<std::size_t>(position)];
                for (int axis = 0; axis < 3; ++axis) {
                    // A pointCount of 0 marks the shell's first position, which sets the bounds
                    // instead of being compared with their initial values. The count must
                    // therefore rise only after all three axes are done.
                    info.bounds[2 * axis] = info.pointCount == 0 ? p[axis] : std::min(info.bounds[2 * axis], p[axis]);
                    info.bounds[2 * axis + 1] =
                        info.pointCount == 0 ? p[axis] : std::max(info.bounds[2 * axis + 1], p[axis]);
                    sum[axis] += p[axis];
                }
                ++info.pointCount;
            }
        }
        info.cellCount = grouped.start[shell + 1] - grouped.start[shell];
        visited += info.cellCount;
        // Looked at only between shells, so one large shell is finished before a cancel takes
        // effect. The share of visited cells maps to 50 to 90 percent: 65536 of 131072 cells
        // reports 70.
        if (visited >= nextLook) {
            nextLook = visited + kStride;
            if (stopped(cancel)) {
                return cancelled();
            }
            tell(50 + static_cast<int>(40 * visited / std::max<vtkIdType>(1, meshCellCount)));
        }
        // The centroid is the plain mean of the distinct positions, not weighted by area. A shell
        // without valid points skips the division by zero.
        if (info.pointCount > 0) {
            for (int axis = 0; axis < 3; ++axis) {
                info.centroid[axis] = sum[axis] / static_cast<double>(info.pointCount);
            }
        }
        info.cellFraction =
            static_cast<double>(info.cellCount) / static_cast<double>(std::max<vtkIdType>(1, meshCellCount));
        report.shells.push_back(info);
    }

    // From here on a shell's index is its rank, and only regionId still leads back to its cells.
    // Shells of equal size keep their numbering order, so the choice of the largest is repeatable.
    std::stable_sort(report.shells.begin(), report.shells.end(),
                     [](const ShellInfo& a, const ShellInfo& b) { return a.cellCount > b.cellCount; });
    report.largestShellPercent = 100.0 * report.shells.front().cellFraction;
    double others = 0.0;
    // Shares are of cells, not of area. Shells of 980, 15 and 5 cells give 98 percent for the
    // largest and 2 for the others, and the 15-cell shell, at 0.015, reaches the 0.01 limit.
    for (std::size_t i = 1; i < report.shells.size(); ++i) {
        others += report.shells[i].cellFraction;
        report.hasSignificantExtraShells = report.hasSignificantExtraShells || report.shells[i].cellFraction >= 0.01;
    }
    report.otherShellsPercent = 100.0 * others;

    // The enclosure test needs a second shell to probe, so a mesh in one piece avoids the
    // extraction. This is the last look at the cancel flag; the test then runs to its end.
    if (report.shells.size() >= 2) {
        if (stopped(cancel)) {
            return cancelled();
        }
        const vtkSmartPointer<vtkPolyData> largest =
            CellExtractor(polyData, cells).extract(cellsOfShells(grouped, {report.shells.front().regionId}));
        markEnclosedShells(largest, report);
    }
    tell(100);
    return report;
}

} // namespace fendral::mesh
