#include "geometry/volume/SurfacePreparation.h"

#include "core/geometry/GridCellKey.h"
#include "geometry/volume/TriangleArrays.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdTypeArray.h>
#include <vtkMergePoints.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace fendral::geometry::volume {

namespace nearpoints {

bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Whether the merge of our own gives what VTK's cleaner gives: a surface of polygons only,
// without point or cell arrays or ghost points (the rim solid's pieces are such).
bool plainPolygons(vtkPolyData* mesh)
{
    const auto none = [](vtkCellArray* cells) { return !cells || cells->GetNumberOfCells() == 0; };
    return mesh->GetPoints() && none(mesh->GetVerts()) && none(mesh->GetLines()) && none(mesh->GetStrips()) &&
           mesh->GetPointData()->GetNumberOfArrays() == 0 && mesh->GetCellData()->GetNumberOfArrays() == 0 &&
           !mesh->HasAnyGhostPoints() && !mesh->HasAnyGhostCells();
}

// Cells a little wider than the tolerance: the points within it of a point lie in the cells its
// box reaches (one in most cases, at most eight).
struct PointGrid {
    double low[3] = {0.0, 0.0, 0.0};
    double width = 1.0;
    std::int64_t cellOf(double value, int axis) const
    {
        return static_cast<std::int64_t>(std::floor((value - low[axis]) / width));
    }
    static std::uint64_t key(std::int64_t i, std::int64_t j, std::int64_t k) { return core::gridCellKey(i, j, k); }
};

// The polygons as the merge leaves them: each corner renumbered by newId, a corner that
// repeats the one before it (or the first, at the end) dropped; a polygon left with three
// corners or more stays one, with two becomes a line where it had two or polysToLines is set,
// with one a vertex, and none is dropped. Judged and written side by side on the pool, in the
// polygons' order.
struct MergedCells {
    vtkSmartPointer<vtkCellArray> verts = vtkSmartPointer<vtkCellArray>::New();
    vtkSmartPointer<vtkCellArray> lines = vtkSmartPointer<vtkCellArray>::New();
    vtkSmartPointer<vtkCellArray> polys = vtkSmartPointer<vtkCellArray>::New();
};

template <typename NewId> MergedCells renumberedCells(vtkCellArray* inPolys, const NewId& newId, bool polysToLines)
{
    // What each polygon becomes: 0 nothing, 1 a vertex, 2 a line, 3 a polygon.
    enum Kind : std::uint8_t { none, vertex, line, polygon };
    const vtkIdType count = inPolys->GetNumberOfCells();
    std::vector<std::uint8_t> kind(static_cast<std::size_t>(count));
    MergedCells merged;
    inPolys->Visit([&](auto& state) {
        // The renumbered corners of polygon c into corners; what the polygon becomes.
        const auto reduce = [&](vtkIdType c, std::vector<vtkIdType>& corners) {
            const vtkIdType n = state.GetCellSize(c);
            const auto* ids = state.GetConnectivity()->GetPointer(state.GetBeginOffset(c));
            corners.clear();
            for (vtkIdType k = 0; k < n; ++k) {
                const vtkIdType id = newId(static_cast<vtkIdType>(ids[k]));
                if (corners.empty() || id != corners.back()) {
                    corners.push_back(id);
                }
            }
            if (corners.size() > 2 && corners.front() == corners.back()) {
                corners.pop_back();
            }
            const auto left = static_cast<vtkIdType>(corners.size());
            return left > 2 ? polygon : left == 2 && (n == 2 || polysToLines) ? line : left == 1 ? vertex : none;
        };
        // By blocks of polygons: each block's cells and ids of each kind, their running sums,
        // then each block written from its own start.
        constexpr vtkIdType kBlock = 4096;
        const vtkIdType blocks = (count + kBlock - 1) / kBlock;
        using PerKind = std::array<vtkIdType, 4>;
        std::vector<PerKind> cellsBefore(static_cast<std::size_t>(blocks) + 1, PerKind{0, 0, 0, 0});
        std::vector<PerKind> idsBefore(static_cast<std::size_t>(blocks) + 1, PerKind{0, 0, 0, 0});
        vtkSMPThreadLocal<std::vector<vtkIdType>> scratch;
        mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
            std::vector<vtkIdType>& corners = scratch.Local();
            for (vtkIdType block = first; block < last; ++block) {
                PerKind& cells = cellsBefore[static_cast<std::size_t>(block) + 1];
                PerKind& ids = idsBefore[static_cast<std::size_t>(block) + 1];
                for (vtkIdType c = block * kBlock; c < std::min(count, (block + 1) * kBlock); ++c) {
                    const auto k = reduce(c, corners);
                    kind[static_cast<std::size_t>(c)] = k;
                    ++cells[k];
                    ids[k] += static_cast<vtkIdType>(corners.size());
                }
            }
        });
        for (std::size_t block = 1; block < cellsBefore.size(); ++block) {
            for (std::size_t k = 0; k < 4; ++k) {
                cellsBefore[block][k] += cellsBefore[block - 1][k];
                idsBefore[block][k] += idsBefore[block - 1][k];
            }
        }
        const PerKind& cellsOf = cellsBefore.back();
        const PerKind& idsOf = idsBefore.back();
        std::array<vtkSmartPointer<vtkIdTypeArray>, 4> offsets;
        std::array<vtkSmartPointer<vtkIdTypeArray>, 4> connectivity;
        for (int k = vertex; k <= polygon; ++k) {
            offsets[k] = vtkSmartPointer<vtkIdTypeArray>::New();
            offsets[k]->SetNumberOfValues(cellsOf[k] + 1);
            offsets[k]->SetValue(cellsOf[k], idsOf[k]);
            connectivity[k] = vtkSmartPointer<vtkIdTypeArray>::New();
            connectivity[k]->SetNumberOfValues(idsOf[k]);
        }
        mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
            std::vector<vtkIdType>& corners = scratch.Local();
            for (vtkIdType block = first; block < last; ++block) {
                PerKind cell = cellsBefore[static_cast<std::size_t>(block)];
                PerKind id = idsBefore[static_cast<std::size_t>(block)];
                for (vtkIdType c = block * kBlock; c < std::min(count, (block + 1) * kBlock); ++c) {
                    const auto k = kind[static_cast<std::size_t>(c)];
                    if (k == none) {
                        continue;
                    }
                    reduce(c, corners);
                    offsets[k]->SetValue(cell[k]++, id[k]);
                    for (const vtkIdType corner : corners) {
                        connectivity[k]->SetValue(id[k]++, corner);
                    }
                }
            }
        });
        merged.verts->SetData(offsets[vertex], connectivity[vertex]);
        merged.lines->SetData(offsets[line], connectivity[line]);
        merged.polys->SetData(offsets[polygon], connectivity[polygon]);
    });
    return merged;
}

// The points the polygons use, in the order the corners first name them (order), and each
// point's place there (rankOf, sized for every point: -1 for those unused). Side by side on the
// pool: each point's first corner (the least of its corners' places in the connectivity, which
// holds the polygons' corners in order), then the first corners counted and placed by blocks.
void firstUseOrder(vtkCellArray* polys, std::vector<vtkIdType>& order, std::vector<vtkIdType>& rankOf)
{
    polys->Visit([&](auto& cells) {
        const auto* connectivity = cells.GetConnectivity();
        const vtkIdType corners = connectivity->GetNumberOfValues();
        const auto cornerAt = [connectivity](vtkIdType i) { return static_cast<vtkIdType>(connectivity->GetValue(i)); };
        std::vector<vtkIdType>& firstCorner = rankOf;
        vtkSMPTools::Fill(firstCorner.begin(), firstCorner.end(), std::numeric_limits<vtkIdType>::max());
        mesh::forBlocks(0, corners, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType i = first; i < last; ++i) {
                vtkIdType* at = &firstCorner[static_cast<std::size_t>(cornerAt(i))];
                vtkIdType known = __atomic_load_n(at, __ATOMIC_RELAXED);
                while (i < known &&
                       !__atomic_compare_exchange_n(at, &known, i, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) { }
            }
        });
        constexpr vtkIdType kBlock = 1 << 16;
        const vtkIdType blocks = (corners + kBlock - 1) / kBlock;
        std::vector<vtkIdType> before(static_cast<std::size_t>(blocks) + 1, 0);
        const auto isFirst = [&](vtkIdType i) { return firstCorner[static_cast<std::size_t>(cornerAt(i))] == i; };
        mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType block = first; block < last; ++block) {
                vtkIdType count = 0;
                for (vtkIdType i = block * kBlock; i < std::min(corners, (block + 1) * kBlock); ++i) {
                    count += isFirst(i) ? 1 : 0;
                }
                before[static_cast<std::size_t>(block) + 1] = count;
            }
        });
        std::partial_sum(before.begin(), before.end(), before.begin());
        order.resize(static_cast<std::size_t>(before.back()));
        mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType block = first; block < last; ++block) {
                vtkIdType rank = before[static_cast<std::size_t>(block)];
                for (vtkIdType i = block * kBlock; i < std::min(corners, (block + 1) * kBlock); ++i) {
                    if (isFirst(i)) {
                        order[static_cast<std::size_t>(rank++)] = cornerAt(i);
                    }
                }
            }
        });
        // The first corners are read no more: the places in order take their slots.
        mesh::forBlocks(0, static_cast<vtkIdType>(firstCorner.size()), [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType p = first; p < last; ++p) {
                if (firstCorner[static_cast<std::size_t>(p)] == std::numeric_limits<vtkIdType>::max()) {
                    firstCorner[static_cast<std::size_t>(p)] = -1;
                }
            }
        });
        mesh::forBlocks(0, static_cast<vtkIdType>(order.size()), [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType r = first; r < last; ++r) {
                rankOf[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = r;
            }
        });
    });
}

// The grid the used points are filed on.
PointGrid mergeGrid(vtkPolyData* mesh, double tolerance, vtkIdType used)
{
    PointGrid grid;
    double bounds[6];
    mesh->GetBounds(bounds);
    const double extent = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4], 1e-300});
    // About a million cells a side at most, never narrower than twice the tolerance.
    grid.width = std::max({2.0 * tolerance, extent * 1e-6, 1e-300});
    const double spacing = std::sqrt(std::max(extent * extent, 1e-300) / std::max<double>(1.0, used));
    grid.width = std::max(grid.width, 0.5 * spacing);
    for (int a = 0; a < 3; ++a) {
        grid.low[a] = bounds[2 * a] - grid.width;
    }
    return grid;
}

// Each point's earlier points within the tolerance, as (point, earlier point) by rank, in
// their order; none once cancelled.
std::vector<std::pair<vtkIdType, vtkIdType>>
nearEarlierPoints(const std::vector<std::array<double, 3>>& at,
                  const std::vector<std::pair<std::uint64_t, vtkIdType>>& filed, const PointGrid& grid,
                  double tolerance, const std::atomic<bool>* cancel)
{
    const auto used = static_cast<vtkIdType>(at.size());
    const double tolerance2 = tolerance * tolerance;
    vtkSMPThreadLocal<std::vector<std::pair<vtkIdType, vtkIdType>>> nearEarlier;
    mesh::forBlocks(0, used, 4096, [&](vtkIdType first, vtkIdType last) {
        auto& found = nearEarlier.Local();
        for (vtkIdType r = first; r < last && !stopped(cancel); ++r) {
            const auto& p = at[static_cast<std::size_t>(r)];
            std::int64_t from[3];
            std::int64_t to[3];
            for (int a = 0; a < 3; ++a) {
                from[a] = grid.cellOf(p[a] - tolerance, a);
                to[a] = grid.cellOf(p[a] + tolerance, a);
            }
            for (std::int64_t i = from[0]; i <= to[0]; ++i) {
                for (std::int64_t j = from[1]; j <= to[1]; ++j) {
                    for (std::int64_t k = from[2]; k <= to[2]; ++k) {
                        const std::uint64_t key = PointGrid::key(i, j, k);
                        auto it = std::lower_bound(filed.begin(), filed.end(), std::make_pair(key, vtkIdType{0}));
                        for (; it != filed.end() && it->first == key && it->second < r; ++it) {
                            const auto& q = at[static_cast<std::size_t>(it->second)];
                            const double dx = p[0] - q[0];
                            const double dy = p[1] - q[1];
                            const double dz = p[2] - q[2];
                            if (dx * dx + dy * dy + dz * dz <= tolerance2) {
                                found.emplace_back(r, it->second);
                            }
                        }
                    }
                }
            }
        }
    });
    if (stopped(cancel)) {
        return {};
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> near;
    for (auto& found : nearEarlier) {
        near.insert(near.end(), found.begin(), found.end());
    }
    std::sort(near.begin(), near.end());
    return near;
}

// Which point each of the count points is kept as, and the kept points' new numbers; returns
// how many are kept.
vtkIdType numberKeptPoints(const std::vector<std::pair<vtkIdType, vtkIdType>>& near, std::size_t count,
                           std::vector<vtkIdType>& keptAs, std::vector<vtkIdType>& outId)
{
    // Resolved in rank order: an earlier point is settled before any later one looks at it.
    keptAs.resize(count);
    for (std::size_t r = 0; r < keptAs.size(); ++r) {
        keptAs[r] = static_cast<vtkIdType>(r);
    }
    for (std::size_t n = 0; n < near.size();) {
        const vtkIdType r = near[n].first;
        bool merged = false;
        for (; n < near.size() && near[n].first == r; ++n) {
            const vtkIdType earlier = near[n].second;
            if (!merged && keptAs[static_cast<std::size_t>(earlier)] == earlier) {
                keptAs[static_cast<std::size_t>(r)] = earlier;
                merged = true;
            }
        }
    }
    // The kept points numbered in rank order, the merged ones given their keeper's number.
    outId.resize(count);
    vtkIdType kept = 0;
    for (std::size_t r = 0; r < outId.size(); ++r) {
        outId[r] = keptAs[r] == static_cast<vtkIdType>(r) ? kept++ : outId[static_cast<std::size_t>(keptAs[r])];
    }
    return kept;
}

// VTK's cleaner as the volume step uses it, in linear passes and on the pool: the points are
// taken in the order the polygons first use them, each is merged into the first point taken
// before it that is not itself merged and lies within the tolerance (the one VTK's locator
// finds whenever only one is that near: always so on scans, whose points lie hundreds of
// tolerances apart unless they are the same), and the polygons are renumbered, losing repeated
// corners: a polygon left with two becomes a line (or is dropped), with one a vertex. Null once
// cancelled.
vtkSmartPointer<vtkPolyData> mergedInLinearPasses(vtkPolyData* mesh, bool polysToLines, const std::atomic<bool>* cancel,
                                                  const std::function<void(double)>& progress)
{
    const auto report = [&progress, cancel](double share) {
        if (progress && !stopped(cancel)) {
            progress(share);
        }
    };
    vtkPoints* inPoints = mesh->GetPoints();
    const vtkIdType pointCount = inPoints->GetNumberOfPoints();
    vtkCellArray* inPolys = mesh->GetPolys();
    // The points in the order of their first use.
    std::vector<vtkIdType> order;
    std::vector<vtkIdType> rankOf(static_cast<std::size_t>(pointCount), -1);
    firstUseOrder(inPolys, order, rankOf);
    const auto used = static_cast<vtkIdType>(order.size());
    std::vector<std::array<double, 3>> at(order.size());
    mesh::forBlocks(0, used, 4096, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType r = first; r < last; ++r) {
            inPoints->GetPoint(order[static_cast<std::size_t>(r)], at[static_cast<std::size_t>(r)].data());
        }
    });
    report(0.1);
    if (stopped(cancel)) {
        return nullptr;
    }
    const double tolerance = 1e-6 * mesh->GetLength();
    const PointGrid grid = mergeGrid(mesh, tolerance, used);
    std::vector<std::pair<std::uint64_t, vtkIdType>> filed(order.size());
    mesh::forBlocks(0, used, 4096, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType r = first; r < last; ++r) {
            const auto& p = at[static_cast<std::size_t>(r)];
            filed[static_cast<std::size_t>(r)] = {
                PointGrid::key(grid.cellOf(p[0], 0), grid.cellOf(p[1], 1), grid.cellOf(p[2], 2)), r};
        }
    });
    vtkSMPTools::Sort(filed.begin(), filed.end());
    report(0.3);
    if (stopped(cancel)) {
        return nullptr;
    }
    const std::vector<std::pair<vtkIdType, vtkIdType>> near = nearEarlierPoints(at, filed, grid, tolerance, cancel);
    if (stopped(cancel)) {
        return nullptr;
    }
    report(0.7);
    std::vector<vtkIdType> keptAs;
    std::vector<vtkIdType> outId;
    const vtkIdType kept = numberKeptPoints(near, order.size(), keptAs, outId);
    auto outPoints = vtkSmartPointer<vtkPoints>::New();
    outPoints->SetDataType(inPoints->GetDataType());
    outPoints->SetNumberOfPoints(kept);
    mesh::forBlocks(0, used, 4096, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType r = first; r < last; ++r) {
            if (keptAs[static_cast<std::size_t>(r)] == r) {
                outPoints->SetPoint(outId[static_cast<std::size_t>(r)], at[static_cast<std::size_t>(r)].data());
            }
        }
    });
    report(0.85);
    if (stopped(cancel)) {
        return nullptr;
    }
    const MergedCells cells = renumberedCells(
        inPolys, [&](vtkIdType id) { return outId[static_cast<std::size_t>(rankOf[static_cast<std::size_t>(id)])]; },
        polysToLines);
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->SetPoints(outPoints);
    if (cells.verts->GetNumberOfCells() > 0) {
        merged->SetVerts(cells.verts);
    }
    if (cells.lines->GetNumberOfCells() > 0) {
        merged->SetLines(cells.lines);
    }
    if (cells.polys->GetNumberOfCells() > 0) {
        merged->SetPolys(cells.polys);
    }
    report(1.0);
    return merged;
}

} // namespace nearpoints

vtkSmartPointer<vtkPolyData> compactUnusedPoints(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    const vtkIdType n = surface->GetNumberOfPoints();
    std::vector<vtkIdType> newId(static_cast<std::size_t>(n), -1);
    std::vector<vtkIdType> order;
    order.reserve(static_cast<std::size_t>(n));
    mesh::forEachPolyDataCell(surface, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < size; ++k) {
            if (ids[k] >= 0 && ids[k] < n && newId[ids[k]] < 0) {
                newId[ids[k]] = static_cast<vtkIdType>(order.size());
                order.push_back(ids[k]);
            }
        }
    });
    bool identity = static_cast<vtkIdType>(order.size()) == n;
    for (std::size_t i = 0; identity && i < order.size(); ++i) {
        identity = order[i] == static_cast<vtkIdType>(i);
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (identity) {
        result->DeepCopy(surface);
        return result;
    }
    vtkPoints* oldPoints = surface->GetPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (oldPoints) {
        points->SetDataType(oldPoints->GetDataType());
    }
    points->SetNumberOfPoints(static_cast<vtkIdType>(order.size()));
    vtkPointData* inPointData = surface->GetPointData();
    vtkPointData* outPointData = result->GetPointData();
    outPointData->CopyAllocate(inPointData, static_cast<vtkIdType>(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        double p[3];
        oldPoints->GetPoint(order[i], p);
        points->SetPoint(static_cast<vtkIdType>(i), p);
        outPointData->CopyData(inPointData, order[i], static_cast<vtkIdType>(i));
    }
    result->SetPoints(points);
    const auto remapped = [&newId](vtkCellArray* cells) {
        auto copy = vtkSmartPointer<vtkCellArray>::New();
        if (!cells) {
            return copy;
        }
        copy->DeepCopy(cells);
        copy->Visit([&newId](auto& state) {
            auto* connectivity = state.GetConnectivity();
            const vtkIdType count = connectivity->GetNumberOfValues();
            for (vtkIdType i = 0; i < count; ++i) {
                const auto old = static_cast<vtkIdType>(connectivity->GetValue(i));
                connectivity->SetValue(i, newId[static_cast<std::size_t>(old)]);
            }
        });
        return copy;
    };
    result->SetVerts(remapped(surface->GetVerts()));
    result->SetLines(remapped(surface->GetLines()));
    result->SetPolys(remapped(surface->GetPolys()));
    result->SetStrips(remapped(surface->GetStrips()));
    result->GetCellData()->ShallowCopy(surface->GetCellData());
    return result;
}

namespace {

// Whether the polygons' corners, read in order, first meet every one of count points in id
// order: each corner at most one past the largest before it, the last point met. Blocks'
// largest corners first, then each block checked from the largest before it, side by side.
bool cornersFirstMeetPointsInOrder(vtkCellArray* polys, vtkIdType count)
{
    return polys->Visit([count](auto& cells) {
        const auto* connectivity = cells.GetConnectivity();
        const vtkIdType corners = connectivity->GetNumberOfValues();
        constexpr vtkIdType kBlock = 1 << 16;
        const vtkIdType blocks = (corners + kBlock - 1) / kBlock;
        std::vector<vtkIdType> largest(static_cast<std::size_t>(blocks) + 1, -1);
        const auto cornerAt = [connectivity](vtkIdType i) { return static_cast<vtkIdType>(connectivity->GetValue(i)); };
        mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType block = first; block < last; ++block) {
                vtkIdType most = -1;
                for (vtkIdType i = block * kBlock; i < std::min(corners, (block + 1) * kBlock); ++i) {
                    most = std::max(most, cornerAt(i));
                }
                largest[static_cast<std::size_t>(block) + 1] = most;
            }
        });
        for (std::size_t block = 1; block < largest.size(); ++block) {
            largest[block] = std::max(largest[block], largest[block - 1]);
        }
        if (largest.back() != count - 1) {
            return false;
        }
        std::atomic<bool> inOrder{true};
        mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType block = first; block < last && inOrder.load(std::memory_order_relaxed); ++block) {
                vtkIdType most = largest[static_cast<std::size_t>(block)];
                for (vtkIdType i = block * kBlock; i < std::min(corners, (block + 1) * kBlock); ++i) {
                    const vtkIdType id = cornerAt(i);
                    if (id < 0 || id > most + 1) {
                        inOrder.store(false, std::memory_order_relaxed);
                        return;
                    }
                    most = std::max(most, id);
                }
            }
        });
        return inOrder.load();
    });
}

} // namespace

vtkSmartPointer<vtkPolyData> withUnusedPointsDropped(vtkSmartPointer<vtkPolyData> surface)
{
    if (!surface) {
        return nullptr;
    }
    const auto none = [](vtkCellArray* cells) { return !cells || cells->GetNumberOfCells() == 0; };
    if (surface->GetPoints() && surface->GetNumberOfPoints() > 0 && none(surface->GetVerts()) &&
        none(surface->GetLines()) && none(surface->GetStrips()) && !none(surface->GetPolys()) &&
        cornersFirstMeetPointsInOrder(surface->GetPolys(), surface->GetNumberOfPoints())) {
        return surface;
    }
    return compactUnusedPoints(surface);
}

vtkSmartPointer<vtkPolyData> mergedByVtk(vtkPolyData* mesh, bool polysToLines, const std::atomic<bool>* cancel,
                                         const std::function<void(double)>& progress)
{
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(mesh);
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    clean->PointMergingOn();
    clean->SetConvertPolysToLines(polysToLines);
    clean->SetLocator(surfaceSizedPointLocator(mesh, false));
    abortWhenCancelled(clean, cancel);
    reportFilterProgress(clean, progress);
    clean->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->ShallowCopy(clean->GetOutput());
    return merged;
}

vtkSmartPointer<vtkPointLocator> surfaceSizedPointLocator(vtkPolyData* mesh, bool exactMerge)
{
    // The cleaner's default locator has 50 bins a side; a scan's points lie on a surface, so
    // most of those bins stay empty and the rest hold hundreds of points each. Bins sized for
    // a few points of the surface keep each merge query short.
    double bounds[6];
    mesh->GetBounds(bounds);
    const double extent[3] = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    const double boxArea = 2.0 * (extent[0] * extent[1] + extent[1] * extent[2] + extent[2] * extent[0]);
    const double points = static_cast<double>(std::max<vtkIdType>(mesh->GetNumberOfPoints(), 1));
    double bin = 2.0 * std::sqrt(boxArea / points);
    int divisions[3] = {1, 1, 1};
    for (int pass = 0; pass < 8 && bin > 0.0; ++pass) {
        for (int axis = 0; axis < 3; ++axis) {
            divisions[axis] = static_cast<int>(std::clamp(std::ceil(extent[axis] / bin), 1.0, 1000.0));
        }
        if (static_cast<double>(divisions[0]) * divisions[1] * divisions[2] <= 8e6) {
            break;
        }
        bin *= 1.5;
    }
    vtkSmartPointer<vtkPointLocator> locator;
    if (exactMerge) {
        locator = vtkSmartPointer<vtkMergePoints>::New();
    } else {
        locator = vtkSmartPointer<vtkPointLocator>::New();
    }
    locator->AutomaticOff();
    locator->SetDivisions(divisions);
    return locator;
}

vtkSmartPointer<vtkPolyData> mergeNearPoints(vtkPolyData* mesh, bool polysToLines, const std::atomic<bool>* cancel,
                                             const std::function<void(double)>& progress)
{
    if (!mesh) {
        return nullptr;
    }
    if (nearpoints::plainPolygons(mesh)) {
        vtkSmartPointer<vtkPolyData> merged = nearpoints::mergedInLinearPasses(mesh, polysToLines, cancel, progress);
        return merged ? merged : vtkSmartPointer<vtkPolyData>::New();
    }
    return mergedByVtk(mesh, polysToLines, cancel, progress);
}

std::vector<mesh::geom::Edge> collectBoundaryEdges(vtkPolyData* mesh)
{
    // A surface of triangles alone is read side by side on the pool: each edge use as one key
    // (smaller id, larger id, whether it runs upwards), the keys sorted (equal keys are the same
    // use, so the order is the same on any thread count) and the edges used once taken in
    // key order. A triangle the edge table refuses (an id outside the points or repeated)
    // adds no use.
    const vtkIdType n = mesh && mesh->GetPoints() ? mesh->GetNumberOfPoints() : 0;
    const bool noStrips = mesh && (!mesh->GetStrips() || mesh->GetStrips()->GetNumberOfCells() == 0);
    const auto polys = static_cast<std::size_t>(mesh && mesh->GetPolys() ? mesh->GetPolys()->GetNumberOfCells() : 0);
    using Triangle = std::array<vtkIdType, 3>;
    mesh::ParallelBuffer<Triangle> triangles(noStrips && n > 0 && n < (vtkIdType{1} << 31) ? polys : 0);
    if (triangles.empty() || !copyTriangles(mesh->GetPolys(), triangles.data())) {
        return mesh::geom::boundaryEdges(mesh, false);
    }
    constexpr std::uint64_t kRefused = std::numeric_limits<std::uint64_t>::max();
    mesh::ParallelBuffer<std::uint64_t> uses(3 * triangles.size());
    mesh::forBlocks(triangles.size(), [&](std::size_t first, std::size_t last) {
        for (std::size_t t = first; t < last; ++t) {
            const Triangle& ids = triangles[t];
            const bool accepted = ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2] &&
                                  std::all_of(ids.begin(), ids.end(), [n](vtkIdType id) { return id >= 0 && id < n; });
            for (std::size_t k = 0; k < 3; ++k) {
                const auto from = static_cast<std::uint64_t>(ids[k]);
                const auto to = static_cast<std::uint64_t>(ids[(k + 1) % 3]);
                uses[3 * t + k] =
                    accepted ? (std::min(from, to) << 33) | (std::max(from, to) << 1) | (from < to ? 1 : 0) : kRefused;
            }
        }
    });
    vtkSMPTools::Sort(uses.begin(), uses.end());
    std::vector<mesh::geom::Edge> result;
    for (std::size_t begin = 0; begin < uses.size() && uses[begin] != kRefused;) {
        std::size_t end = begin + 1;
        while (end < uses.size() && (uses[end] >> 1) == (uses[begin] >> 1)) {
            ++end;
        }
        if (end - begin == 1) {
            const auto low = static_cast<mesh::geom::PointId>(uses[begin] >> 33);
            const auto high = static_cast<mesh::geom::PointId>((uses[begin] >> 1) & ((std::uint64_t{1} << 32) - 1));
            result.push_back((uses[begin] & 1) != 0 ? mesh::geom::Edge{low, high} : mesh::geom::Edge{high, low});
        }
        begin = end;
    }
    return result;
}

} // namespace fendral::geometry::volume
