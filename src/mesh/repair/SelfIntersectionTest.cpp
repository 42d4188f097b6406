#include "mesh/repair/SelfIntersectionTest.h"

#include "core/geometry/GridCellKey.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/PointWeld.h"
#include "mesh/repair/TriangleContact.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>
#include <numeric>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fendral::mesh {

namespace {

constexpr double kBoxTolerance = 1e-6;
// Triangles met in their first cube per progress update: keeps the shared counters out of the
// inner loop.
constexpr std::int64_t kProgressBatch = 256;

struct Box {
    double min[3];
    double max[3];
};

// Four floats in one vector register, and the outcome of comparing two such lane by lane (all
// bits set where it holds).
using Float4 = float __attribute__((vector_size(16)));
using Lanes4 = std::int32_t __attribute__((vector_size(16)));

// The float nearest to value, beyond the float range the largest one of its sign: a rounding that
// never falls as the value rises.
float nearestFloat(double value)
{
    return static_cast<float>(std::min(std::max(value, -static_cast<double>(FLT_MAX)), static_cast<double>(FLT_MAX)));
}

// A triangle's box widened by kBoxTolerance on every side and rounded to floats, the fourth
// lanes zero. Whenever two boxes overlap in doubles, the box of either one widened, these two
// overlap as well: where a widened bound reaches a plain one, the widened bound on the same side
// of the other box reaches further, and a rounding that never falls as the value rises keeps
// that order.
struct LooseBox {
    Float4 lower;
    Float4 upper;
};

LooseBox looseBoxOf(const Box& box)
{
    LooseBox loose;
    loose.lower = Float4{nearestFloat(box.min[0] - kBoxTolerance), nearestFloat(box.min[1] - kBoxTolerance),
                         nearestFloat(box.min[2] - kBoxTolerance), 0.0f};
    loose.upper = Float4{nearestFloat(box.max[0] + kBoxTolerance), nearestFloat(box.max[1] + kBoxTolerance),
                         nearestFloat(box.max[2] + kBoxTolerance), 0.0f};
    return loose;
}

// Whether two loose boxes overlap: four lanes of each bound compared at once.
bool looseBoxesOverlap(const LooseBox& a, const LooseBox& b)
{
    const Lanes4 overlap = (a.lower <= b.upper) & (b.lower <= a.upper);
    return (overlap[0] & overlap[1] & overlap[2] & overlap[3]) != 0;
}

template <typename T> using Buffer = ParallelBuffer<T>;

// The triangles of the mesh with their corners welded by position. A record of its own rather
// than a mesh::TriangleSoup: its buffers are filled in parallel without being zeroed first, and
// it keeps the input ids beside the welded ones.
struct WeldedTriangles {
    Buffer<double> coordinates; // 3 per input point
    Buffer<std::array<vtkIdType, 3>> pointIds; // input ids, for coordinates
    Buffer<std::array<vtkIdType, 3>> cornerKeys; // welded ids, for neighbourhood
    Buffer<Box> boxes;
    Buffer<char> usable; // all corners finite, not all at one place, the first of its copies
    // How many triangles with the same three corner positions this one stands for.
    Buffer<std::int64_t> copies;

    std::size_t size() const { return pointIds.size(); }
};

bool finitePoint(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Triangles with the same corner positions share all their corners, so they are never
// tested against each other, and each of them meets any other triangle as the first of them
// does: only the first stays usable and stands for all, so that a pile of copies in one grid
// cube costs one triangle's work instead of the square of the pile.
// touching (may be null): a marked copy marks the copy that stands for it.
void standForCopies(WeldedTriangles& soup, std::vector<char>* touching)
{
    soup.copies.resize(soup.size());
    forBlocks(soup.size(), [&soup](std::size_t first, std::size_t last) {
        std::fill(soup.copies.begin() + static_cast<std::ptrdiff_t>(first),
                  soup.copies.begin() + static_cast<std::ptrdiff_t>(last), 1);
    });
    // Copies share their lowest corner: the usable triangles filed under it, about two to a
    // corner, and each corner's sorted by its triangles' other two corners and their index.
    const std::size_t pointCount = soup.coordinates.size() / 3;
    const auto sortedCorners = [&soup](std::size_t t) {
        std::array<vtkIdType, 3> keys = soup.cornerKeys[t];
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const FiledItems<std::int32_t> byLowest =
        fileByBucket<std::int32_t>(soup.size(), pointCount, [&](std::size_t t, auto&& file) {
            if (soup.usable[t]) {
                file(static_cast<std::size_t>(sortedCorners(t)[0]));
            }
        });
    struct Corners {
        vtkIdType second;
        vtkIdType third;
        std::int32_t triangle;
        bool operator<(const Corners& other) const
        {
            return std::tie(second, third, triangle) < std::tie(other.second, other.third, other.triangle);
        }
    };
    constexpr std::size_t kFewAtCorner = 8;
    const auto anyCopies = [](const std::vector<Corners>& around) {
        for (std::size_t i = 0; i + 1 < around.size(); ++i) {
            for (std::size_t j = i + 1; j < around.size(); ++j) {
                if (around[i].second == around[j].second && around[i].third == around[j].third) {
                    return true;
                }
            }
        }
        return false;
    };
    vtkSMPThreadLocal<std::vector<Corners>> localCorners;
    forBlocks(pointCount, [&](std::size_t first, std::size_t last) {
        std::vector<Corners>& around = localCorners.Local();
        for (std::size_t corner = first; corner < last; ++corner) {
            if (byLowest.end(corner) - byLowest.begin(corner) < 2) {
                continue;
            }
            around.clear();
            for (const std::int32_t* t = byLowest.begin(corner); t != byLowest.end(corner); ++t) {
                const std::array<vtkIdType, 3> keys = sortedCorners(static_cast<std::size_t>(*t));
                around.push_back({keys[1], keys[2], *t});
            }
            // Copies are rare: a corner of a few triangles is looked over pair by pair, and only
            // one that has some is sorted.
            if (around.size() <= kFewAtCorner && !anyCopies(around)) {
                continue;
            }
            std::sort(around.begin(), around.end());
            for (std::size_t at = 0; at < around.size();) {
                std::size_t end = at + 1;
                while (end < around.size() && around[end].second == around[at].second &&
                       around[end].third == around[at].third) {
                    ++end;
                }
                const auto standing = static_cast<std::size_t>(around[at].triangle);
                for (std::size_t next = at + 1; next < end; ++next) {
                    const auto copy = static_cast<std::size_t>(around[next].triangle);
                    soup.usable[copy] = 0;
                    if (touching && (*touching)[copy]) {
                        (*touching)[standing] = 1;
                    }
                }
                soup.copies[standing] = static_cast<std::int64_t>(end - at);
                at = end;
            }
        }
    });
}

// Appends the point ids of every cell of exactly three ids, in cell order: counted by blocks
// of cells on the pool, then copied to their places.
template <typename Offset, typename Id>
void appendThreeIdCells(const Offset* offsets, const Id* connectivity, vtkIdType cellCount,
                        Buffer<std::array<vtkIdType, 3>>& out)
{
    if (cellCount <= 0) {
        return;
    }
    const vtkIdType blocks = std::min<vtkIdType>(cellCount, 4096);
    const auto blockStart = [cellCount, blocks](vtkIdType block) { return cellCount * block / blocks; };
    std::vector<std::size_t> before(static_cast<std::size_t>(blocks) + 1, 0);
    vtkSMPTools::For(0, blocks, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType block = first; block < last; ++block) {
            std::size_t count = 0;
            for (vtkIdType c = blockStart(block); c < blockStart(block + 1); ++c) {
                count += offsets[c + 1] - offsets[c] == 3 ? 1 : 0;
            }
            before[static_cast<std::size_t>(block) + 1] = count;
        }
    });
    before[0] = out.size();
    std::partial_sum(before.begin(), before.end(), before.begin());
    out.resize(before.back());
    vtkSMPTools::For(0, blocks, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType block = first; block < last; ++block) {
            std::size_t slot = before[static_cast<std::size_t>(block)];
            for (vtkIdType c = blockStart(block); c < blockStart(block + 1); ++c) {
                if (offsets[c + 1] - offsets[c] == 3) {
                    const Id* ids = connectivity + offsets[c];
                    out[slot++] = {static_cast<vtkIdType>(ids[0]), static_cast<vtkIdType>(ids[1]),
                                   static_cast<vtkIdType>(ids[2])};
                }
            }
        }
    });
}

// The triangle cells' point ids in cell-id order (vertices, lines, polygons, strips), as
// forEachPolyDataCell visits them.
Buffer<std::array<vtkIdType, 3>> threeIdCells(vtkPolyData* polyData)
{
    Buffer<std::array<vtkIdType, 3>> ids;
    for (vtkCellArray* cells :
         {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0) {
            continue;
        }
        if (cells->IsStorage64Bit()) {
            appendThreeIdCells(cells->GetOffsetsArray64()->GetPointer(0),
                               cells->GetConnectivityArray64()->GetPointer(0), cells->GetNumberOfCells(), ids);
        } else {
            appendThreeIdCells(cells->GetOffsetsArray32()->GetPointer(0),
                               cells->GetConnectivityArray32()->GetPointer(0), cells->GetNumberOfCells(), ids);
        }
    }
    return ids;
}

WeldedTriangles collectTriangles(vtkPolyData* polyData, std::vector<char>* touching)
{
    WeldedTriangles soup;
    soup.pointIds = threeIdCells(polyData);

    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    soup.coordinates.resize(static_cast<std::size_t>(3 * pointCount));
    vtkSMPTools::For(0, pointCount, [&soup, points](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            points->GetPoint(i, &soup.coordinates[3 * i]);
        }
    });
    const std::vector<vtkIdType> welded =
        weldPointsByPosition(soup.coordinates.data(), static_cast<std::size_t>(pointCount));

    soup.cornerKeys.resize(soup.size());
    soup.boxes.resize(soup.size());
    soup.usable.resize(soup.size());
    vtkSMPTools::For(0, static_cast<vtkIdType>(soup.size()), [&](vtkIdType begin, vtkIdType end) {
        for (auto t = static_cast<std::size_t>(begin); t < static_cast<std::size_t>(end); ++t) {
            bool usable = true;
            Box& box = soup.boxes[t];
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = 0.0;
                box.max[axis] = 0.0;
            }
            auto& keys = soup.cornerKeys[t];
            keys = {0, 0, 0};
            for (int c = 0; c < 3; ++c) {
                const vtkIdType id = soup.pointIds[t][c];
                if (id < 0 || id >= pointCount || !finitePoint(&soup.coordinates[3 * id])) {
                    usable = false;
                    break;
                }
                keys[c] = welded[id];
                const double* p = &soup.coordinates[3 * id];
                for (int axis = 0; axis < 3; ++axis) {
                    box.min[axis] = c == 0 ? p[axis] : std::min(box.min[axis], p[axis]);
                    box.max[axis] = c == 0 ? p[axis] : std::max(box.max[axis], p[axis]);
                }
            }
            // A triangle whose corners are all at one place is a point: it can meet another
            // only in that point, which is never counted.
            soup.usable[t] = usable && !(keys[0] == keys[1] && keys[1] == keys[2]) ? 1 : 0;
        }
    });
    standForCopies(soup, touching);
    return soup;
}

// Buckets of a regular grid of cubes, each listing the triangles whose widened box
// reaches into it. The cube size follows the mean triangle size, so a triangle spans few
// cubes and a cube holds few triangles.
class TriangleGrid {
public:
    explicit TriangleGrid(const WeldedTriangles& soup)
    {
        const Extent extent = extentOf(soup);
        for (int axis = 0; axis < 3; ++axis) {
            origin_[axis] = extent.lower[axis] - kBoxTolerance;
        }
        cellSize_ = extent.usable > 0 ? extent.sizeSum / static_cast<double>(extent.usable) : 1.0;
        if (!(cellSize_ > 0.0)) {
            cellSize_ = 1.0;
        }
        const double cap = std::max(1024.0, 2.0 * static_cast<double>(extent.usable));
        for (;;) {
            double total = 1.0;
            for (int axis = 0; axis < 3; ++axis) {
                const double span = extent.upper[axis] - extent.lower[axis] + 2.0 * kBoxTolerance;
                dims_[axis] = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span / cellSize_)));
                total *= static_cast<double>(dims_[axis]);
            }
            if (total <= cap) {
                break;
            }
            cellSize_ *= std::max(1.01, std::cbrt(total / cap));
        }
        inverseCellSize_ = 1.0 / cellSize_;
        fill(soup);
    }

    void cellRange(const Box& box, std::int64_t lo[3], std::int64_t hi[3]) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = cellOf(box.min[axis] - kBoxTolerance, axis);
            hi[axis] = cellOf(box.max[axis] + kBoxTolerance, axis);
        }
    }

    std::int64_t cellOf(double value, int axis) const
    {
        const double cell = std::floor((value - origin_[axis]) * inverseCellSize_);
        if (!(cell > 0.0)) {
            return 0;
        }
        return std::min<std::int64_t>(dims_[axis] - 1, static_cast<std::int64_t>(cell));
    }

    std::int64_t index(std::int64_t i, std::int64_t j, std::int64_t k) const
    {
        return (k * dims_[1] + j) * dims_[0] + i;
    }

    std::int64_t cubeCount() const { return dims_[0] * dims_[1] * dims_[2]; }
    // The cube's position along each axis.
    std::array<std::int32_t, 3> position(std::int64_t cell) const
    {
        return {static_cast<std::int32_t>(cell % dims_[0]), static_cast<std::int32_t>((cell / dims_[0]) % dims_[1]),
                static_cast<std::int32_t>(cell / (dims_[0] * dims_[1]))};
    }
    const std::int32_t* begin(std::int64_t cell) const { return cubes_.begin(static_cast<std::size_t>(cell)); }
    const std::int32_t* end(std::int64_t cell) const { return cubes_.end(static_cast<std::size_t>(cell)); }
    // The first cube of triangle t's widened box along each axis: the lowest it is filed in.
    const std::int32_t* firstCell(std::size_t t) const { return ranges_[t].data(); }

private:
    // The bounds of the usable triangles' boxes and the sum of their largest sides.
    struct Extent {
        double lower[3] = {0.0, 0.0, 0.0};
        double upper[3] = {0.0, 0.0, 0.0};
        double sizeSum = 0.0;
        std::size_t usable = 0;

        void add(const Extent& other)
        {
            for (int axis = 0; axis < 3; ++axis) {
                lower[axis] = usable == 0 ? other.lower[axis] : std::min(lower[axis], other.lower[axis]);
                upper[axis] = usable == 0 ? other.upper[axis] : std::max(upper[axis], other.upper[axis]);
            }
            sizeSum += other.sizeSum;
            usable += other.usable;
        }
    };

    static Extent extentOf(const WeldedTriangles& soup)
    {
        vtkSMPThreadLocal<Extent> local;
        forBlocks(soup.size(), [&](std::size_t first, std::size_t last) {
            Extent& extent = local.Local();
            for (std::size_t t = first; t < last; ++t) {
                if (!soup.usable[t]) {
                    continue;
                }
                const Box& box = soup.boxes[t];
                Extent one;
                double largest = 0.0;
                for (int axis = 0; axis < 3; ++axis) {
                    one.lower[axis] = box.min[axis];
                    one.upper[axis] = box.max[axis];
                    largest = std::max(largest, box.max[axis] - box.min[axis]);
                }
                one.sizeSum = largest;
                one.usable = 1;
                extent.add(one);
            }
        });
        Extent whole;
        for (const Extent& extent : local) {
            if (extent.usable > 0) {
                whole.add(extent);
            }
        }
        return whole;
    }

    // The order within a cube does not matter: a scan orders each pair by index itself. Each
    // triangle's range of cubes is worked out once, for both passes of the filing.
    void fill(const WeldedTriangles& soup)
    {
        const auto cellCount = static_cast<std::size_t>(dims_[0] * dims_[1] * dims_[2]);
        ranges_.resize(soup.size());
        forBlocks(soup.size(), [&](std::size_t first, std::size_t last) {
            for (std::size_t t = first; t < last; ++t) {
                std::int64_t lo[3];
                std::int64_t hi[3];
                cellRange(soup.boxes[t], lo, hi);
                for (int axis = 0; axis < 3; ++axis) {
                    ranges_[t][axis] = static_cast<std::int32_t>(lo[axis]);
                    ranges_[t][axis + 3] = static_cast<std::int32_t>(hi[axis]);
                }
            }
        });
        cubes_ = fileByBucket<std::int32_t>(soup.size(), cellCount, [&](std::size_t t, auto&& file) {
            if (!soup.usable[t]) {
                return;
            }
            const std::array<std::int32_t, 6>& range = ranges_[t];
            for (std::int64_t k = range[2]; k <= range[5]; ++k) {
                for (std::int64_t j = range[1]; j <= range[4]; ++j) {
                    for (std::int64_t i = range[0]; i <= range[3]; ++i) {
                        file(static_cast<std::size_t>(index(i, j, k)));
                    }
                }
            }
        });
    }

    double origin_[3] = {0.0, 0.0, 0.0};
    double cellSize_ = 1.0;
    // Any rounding of the cube of a value serves as long as it never falls as the value rises:
    // a product is cheaper than a quotient.
    double inverseCellSize_ = 1.0;
    std::int64_t dims_[3] = {1, 1, 1};
    FiledItems<std::int32_t> cubes_;
    // Per triangle the first and the last cube of its widened box along each axis.
    ParallelBuffer<std::array<std::int32_t, 6>> ranges_;
};

bool sharesCorner(const std::array<vtkIdType, 3>& a, const std::array<vtkIdType, 3>& b)
{
    for (vtkIdType p : a) {
        if (p == b[0] || p == b[1] || p == b[2]) {
            return true;
        }
    }
    return false;
}

class ProgressReporter {
public:
    ProgressReporter(const std::function<void(int)>& callback, std::int64_t totalCells)
        : callback_(callback)
        , totalCells_(std::max<std::int64_t>(1, totalCells))
    { }

    void addProcessed(std::int64_t count)
    {
        const std::int64_t processed = processed_.fetch_add(count) + count;
        if (!callback_) {
            return;
        }
        const int percent = static_cast<int>(processed * 100 / totalCells_);
        int last = lastReported_.load();
        while (last <= percent - 2) {
            if (lastReported_.compare_exchange_weak(last, percent)) {
                callback_(percent);
                return;
            }
        }
    }

    std::int64_t processed() const { return processed_.load(); }

private:
    const std::function<void(int)>& callback_;
    const std::int64_t totalCells_;
    std::atomic<std::int64_t> processed_{0};
    std::atomic<int> lastReported_{-1};
};

// The triangles filed in one cube, gathered so that the pairs among them are sorted out from
// one small array.
struct CubeMember {
    LooseBox loose;
    Box box;
    std::array<vtkIdType, 3> cornerKeys;
    std::int32_t triangle;
    // Bit a set when the cube is the triangle's first along axis a.
    std::uint8_t firstAlong;
};

// The members of a crowded cube in the order of the lower ends of their spans along one
// direction (the range of its corners' projections), so that each one's pairs end where the
// spans stop reaching it.
struct SweptCube {
    std::vector<CubeMember> members;
    std::vector<std::array<double, 2>> spans; // lower and upper end, beside each member
};

// Cubes of more triangles than this are scanned after the others, with their pairs shared out
// between the threads by rows of so many.
constexpr std::int64_t kCrowded = 256;
constexpr std::size_t kCrowdedRows = 8;

// Whether the widened boxes of a pair overlap, the box of the lower index widened: the same
// test whichever cube, thread or order meets the pair.
bool widenedBoxesOverlap(const CubeMember& lower, const CubeMember& upper)
{
    bool overlap = true;
    for (int axis = 0; axis < 3 && overlap; ++axis) {
        overlap = lower.box.min[axis] - kBoxTolerance <= upper.box.max[axis] &&
                  upper.box.min[axis] <= lower.box.max[axis] + kBoxTolerance;
    }
    return overlap;
}

// Tests the pairs of triangles filed in a range of cubes. Each unordered pair whose widened
// boxes overlap is filed together in every cube both reach; it is examined only in the lowest
// of them (along every axis the first cube of one of the two), so exactly once, and its boxes
// are compared with the lower index widened, so the answer does not depend on which cube or
// thread meets it. With touching, only pairs with a marked triangle count.
class CubePairScan {
public:
    CubePairScan(const WeldedTriangles& soup, const TriangleGrid& grid, ProgressReporter& progress, bool keepPairs,
                 const std::atomic<bool>* cancel, const std::vector<char>* touching)
        : soup_(soup)
        , grid_(grid)
        , progress_(progress)
        , keepPairs_(keepPairs)
        , cancel_(cancel)
        , touching_(touching)
    { }

    // The cubes of [firstCube, lastCube), but for the crowded ones, which wait for
    // scanCrowdedCubes.
    void operator()(vtkIdType firstCube, vtkIdType lastCube) const
    {
        if (stopped()) {
            return;
        }
        Local& local = local_.Local();
        std::int64_t pendingProcessed = 0;
        for (vtkIdType cube = firstCube; cube < lastCube; ++cube) {
            const std::int64_t filed = grid_.end(cube) - grid_.begin(cube);
            if (filed < 2) {
                pendingProcessed += filed == 1 ? firstFiledIn(cube) : 0;
            } else if (filed > kCrowded) {
                local.crowded.push_back(cube);
            } else {
                if (cube + 1 < lastCube) {
                    prefetchMembers(cube + 1);
                }
                pendingProcessed += gather(cube, local.members);
                scanRows(local.members.data(), local.members.size(), local);
            }
            if (pendingProcessed >= kProgressBatch) {
                progress_.addProcessed(pendingProcessed);
                pendingProcessed = 0;
                if (stopped()) {
                    break;
                }
            }
        }
        if (pendingProcessed > 0) {
            progress_.addProcessed(pendingProcessed);
        }
    }

    // The crowded cubes one after the other, the rows of each one's pairs side by side: in a
    // fan of slivers round one corner every box holds that corner, so no split of the cube
    // parts them, and one thread alone would hold up the whole scan.
    void scanCrowdedCubes() const
    {
        std::vector<vtkIdType> crowded;
        for (const Local& local : local_) {
            crowded.insert(crowded.end(), local.crowded.begin(), local.crowded.end());
        }
        if (crowded.empty() || stopped()) {
            return;
        }
        std::vector<SweptCube> members(crowded.size());
        vtkSMPTools::For(0, static_cast<vtkIdType>(crowded.size()), [&](vtkIdType first, vtkIdType last) {
            std::int64_t firstHere = 0;
            for (vtkIdType c = first; c < last; ++c) {
                SweptCube& swept = members[static_cast<std::size_t>(c)];
                firstHere += gather(crowded[static_cast<std::size_t>(c)], swept.members);
                sweep(swept);
            }
            progress_.addProcessed(firstHere);
        });
        // One loop over the rows of every crowded cube, so that no thread waits for the others
        // between cubes.
        struct Rows {
            std::uint32_t cube;
            std::uint32_t firstRow;
        };
        std::vector<Rows> rows;
        for (std::size_t c = 0; c < members.size(); ++c) {
            for (std::size_t row = 0; row + 1 < members[c].members.size(); row += kCrowdedRows) {
                rows.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(row)});
            }
        }
        vtkSMPTools::For(0, static_cast<vtkIdType>(rows.size()), [&](vtkIdType first, vtkIdType last) {
            if (stopped()) {
                return;
            }
            Local& local = local_.Local();
            for (vtkIdType r = first; r < last; ++r) {
                const SweptCube& cube = members[rows[static_cast<std::size_t>(r)].cube];
                const std::size_t firstRow = rows[static_cast<std::size_t>(r)].firstRow;
                scanSweptRows(cube, firstRow, std::min(cube.members.size(), firstRow + kCrowdedRows), local);
            }
        });
    }

    std::int64_t testedPairs() const { return sum(&Local::tested); }
    std::int64_t intersectingPairs() const { return sum(&Local::intersecting); }

    // Every crossing pair found, lower position first, in no particular order.
    std::vector<std::array<std::int64_t, 2>> crossingPairs() const
    {
        std::vector<std::array<std::int64_t, 2>> all;
        for (const Local& local : local_) {
            all.insert(all.end(), local.crossing.begin(), local.crossing.end());
        }
        return all;
    }

private:
    struct Local {
        std::vector<CubeMember> members;
        // The members whose boxes overlap the one of the row being scanned.
        std::vector<std::uint32_t> reaching;
        std::vector<vtkIdType> crowded;
        std::vector<std::array<std::int64_t, 2>> crossing;
        std::int64_t tested = 0;
        std::int64_t intersecting = 0;
    };

    bool stopped() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

    std::int64_t sum(std::int64_t Local::*field) const
    {
        std::int64_t total = 0;
        for (const Local& local : local_) {
            total += local.*field;
        }
        return total;
    }

    std::uint8_t firstAlong(std::size_t t, const std::array<std::int32_t, 3>& at) const
    {
        const std::int32_t* first = grid_.firstCell(t);
        return static_cast<std::uint8_t>((first[0] == at[0] ? 1 : 0) | (first[1] == at[1] ? 2 : 0) |
                                         (first[2] == at[2] ? 4 : 0));
    }

    // Asks for the records gather reads of the cube's triangles, and their point ids the exact
    // test reads, while this cube's pairs are scanned: the triangles of neighbouring cubes lie
    // far apart in the arrays, so each record read would otherwise wait for memory.
    void prefetchMembers(vtkIdType cube) const
    {
        const std::int32_t* end = grid_.end(cube);
        for (const std::int32_t* it = grid_.begin(cube); it != end; ++it) {
            const auto t = static_cast<std::size_t>(*it);
            __builtin_prefetch(&soup_.boxes[t]);
            __builtin_prefetch(&soup_.cornerKeys[t]);
            __builtin_prefetch(grid_.firstCell(t));
            __builtin_prefetch(&soup_.pointIds[t]);
        }
    }

    // 1 when the one triangle filed in the cube is filed there first.
    std::int64_t firstFiledIn(vtkIdType cube) const
    {
        return firstAlong(static_cast<std::size_t>(*grid_.begin(cube)), grid_.position(cube)) == 7 ? 1 : 0;
    }

    // The cube's triangles as members, or none when the test is limited to marked triangles
    // and it holds none, in the order the filing left them (whatever order the threads placed
    // them in); returns how many of them are filed there first.
    std::int64_t gather(vtkIdType cube, std::vector<CubeMember>& members) const
    {
        const std::int32_t* begin = grid_.begin(cube);
        const std::int32_t* end = grid_.end(cube);
        const bool anyMarked = !touching_ || std::any_of(begin, end, [this](std::int32_t t) {
            return (*touching_)[static_cast<std::size_t>(t)] != 0;
        });
        const std::array<std::int32_t, 3> at = grid_.position(cube);
        members.clear();
        std::int64_t firstHere = 0;
        for (const std::int32_t* it = begin; it != end; ++it) {
            const auto t = static_cast<std::size_t>(*it);
            const std::uint8_t along = firstAlong(t, at);
            firstHere += along == 7 ? 1 : 0;
            if (anyMarked) {
                members.push_back({looseBoxOf(soup_.boxes[t]), soup_.boxes[t], soup_.cornerKeys[t], *it, along});
            }
        }
        return firstHere;
    }

    // The pairs of members p < q (by position) examined in this cube: along every axis one of
    // the two is filed first in it, and their boxes overlap. The tests of a row are made on the
    // loose boxes, four lanes at once and without a branch, their outcomes collected, and only
    // the pairs that pass them looked at further, in doubles, the box of the lower index
    // widened as everywhere else: which pairs pass follows no pattern a branch could predict.
    void scanRows(const CubeMember* members, std::size_t count, Local& local) const
    {
        local.reaching.resize(count);
        std::uint32_t* reaching = local.reaching.data();
        for (std::size_t p = 0; p + 1 < count; ++p) {
            const CubeMember& mp = members[p];
            const unsigned missing = 7u & ~static_cast<unsigned>(mp.firstAlong);
            std::size_t found = 0;
            for (std::size_t q = p + 1; q < count; ++q) {
                const CubeMember& mq = members[q];
                const bool here = (static_cast<unsigned>(mq.firstAlong) & missing) == missing;
                reaching[found] = static_cast<std::uint32_t>(q);
                found += static_cast<std::size_t>(here & looseBoxesOverlap(mp.loose, mq.loose));
            }
            for (std::size_t f = 0; f < found; ++f) {
                const CubeMember& mq = members[reaching[f]];
                const bool pLower = mp.triangle < mq.triangle;
                const CubeMember& lower = pLower ? mp : mq;
                const CubeMember& upper = pLower ? mq : mp;
                if (widenedBoxesOverlap(lower, upper) && !sharesCorner(lower.cornerKeys, upper.cornerKeys)) {
                    examine(static_cast<std::size_t>(lower.triangle), static_cast<std::size_t>(upper.triangle), local);
                }
            }
        }
    }

    // Orders a crowded cube's members along the direction where their spans stand furthest
    // apart for their sizes: round the pole of a scan, slivers of rings further out reach the
    // ones of the inner rings only where the rings pass each other, and slivers that run
    // slantwise to the axes lie apart only along a diagonal. The directions are the three axes,
    // where a span is the triangle's box, and the six diagonals x+y, x-y, x+z, x-z, y+z, y-z,
    // where it is the range of its corners' projections widened by more than any rounding of
    // them: triangles whose spans stand apart along a diagonal cannot meet, and those along an
    // axis are the pairs whose boxes do not overlap. Coordinates so large or small that the
    // widening itself could misround keep to the axes.
    void sweep(SweptCube& cube) const
    {
        std::vector<CubeMember>& members = cube.members;
        if (members.empty()) {
            return;
        }
        constexpr int kDirections = 9;
        constexpr int kDiagonals[6][2] = {{0, 1}, {0, 1}, {0, 2}, {0, 2}, {1, 2}, {1, 2}};
        double largest = 0.0;
        for (const CubeMember& member : members) {
            for (int axis = 0; axis < 3; ++axis) {
                largest = std::max({largest, std::abs(member.box.min[axis]), std::abs(member.box.max[axis])});
            }
        }
        const bool diagonals = largest >= 1e-280 && largest <= 1e150;
        const double margin = 1e-12 * largest;
        const auto spanOf = [&](const CubeMember& member, int direction) -> std::array<double, 2> {
            if (direction < 3) {
                return {member.box.min[direction], member.box.max[direction]};
            }
            const int i = kDiagonals[direction - 3][0];
            const int j = kDiagonals[direction - 3][1];
            const double sign = direction % 2 == 1 ? 1.0 : -1.0;
            double low = HUGE_VAL;
            double high = -HUGE_VAL;
            for (const vtkIdType id : soup_.pointIds[static_cast<std::size_t>(member.triangle)]) {
                const double* p = &soup_.coordinates[3 * static_cast<std::size_t>(id)];
                const double along = p[i] + sign * p[j];
                low = std::min(low, along);
                high = std::max(high, along);
            }
            return {low - margin, high + margin};
        };
        double best = -1.0;
        int bestDirection = 0;
        for (int direction = 0; direction < (diagonals ? kDirections : 3); ++direction) {
            double low = HUGE_VAL;
            double high = -HUGE_VAL;
            double widths = 0.0;
            for (const CubeMember& member : members) {
                const std::array<double, 2> span = spanOf(member, direction);
                low = std::min(low, span[0]);
                high = std::max(high, span[1]);
                widths += span[1] - span[0];
            }
            // Spans all flat along the direction stand apart by any spread of theirs.
            const double apart = widths > 0.0 ? (high - low) / widths : (high > low ? HUGE_VAL : 0.0);
            if (apart > best) {
                best = apart;
                bestDirection = direction;
            }
        }
        std::vector<std::pair<std::array<double, 2>, CubeMember>> ordered;
        ordered.reserve(members.size());
        for (const CubeMember& member : members) {
            ordered.emplace_back(spanOf(member, bestDirection), member);
        }
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.first[0] != b.first[0] ? a.first[0] < b.first[0] : a.second.triangle < b.second.triangle;
        });
        cube.spans.resize(ordered.size());
        for (std::size_t m = 0; m < ordered.size(); ++m) {
            cube.spans[m] = ordered[m].first;
            members[m] = ordered[m].second;
        }
    }

    // The pairs of a swept cube's members p < q for p in [firstRow, lastRow) examined in it.
    // The members after p come with rising lower ends of their spans: once one starts beyond
    // p's span widened either way, so do all after it.
    void scanSweptRows(const SweptCube& cube, std::size_t firstRow, std::size_t lastRow, Local& local) const
    {
        const CubeMember* members = cube.members.data();
        const std::array<double, 2>* spans = cube.spans.data();
        const std::size_t count = cube.members.size();
        for (std::size_t p = firstRow; p < lastRow; ++p) {
            const CubeMember& mp = members[p];
            for (std::size_t q = p + 1; q < count; ++q) {
                const CubeMember& mq = members[q];
                if (spans[q][0] > spans[p][1] + kBoxTolerance && spans[q][0] - kBoxTolerance > spans[p][1]) {
                    break;
                }
                if ((mp.firstAlong | mq.firstAlong) != 7) {
                    continue;
                }
                const bool pLower = mp.triangle < mq.triangle;
                const CubeMember& lower = pLower ? mp : mq;
                const CubeMember& upper = pLower ? mq : mp;
                if (widenedBoxesOverlap(lower, upper) && !sharesCorner(lower.cornerKeys, upper.cornerKeys)) {
                    examine(static_cast<std::size_t>(lower.triangle), static_cast<std::size_t>(upper.triangle), local);
                }
            }
        }
    }

    // Two triangles that share no corner and whose widened boxes overlap.
    void examine(std::size_t a, std::size_t t, Local& local) const
    {
        if (touching_ && !(*touching_)[a] && !(*touching_)[t]) {
            return;
        }
        const std::int64_t pairs = soup_.copies[a] * soup_.copies[t];
        local.tested += pairs;
        double triangleA[3][3];
        double triangleT[3][3];
        corners(a, triangleA);
        corners(t, triangleT);
        if (contactHasExtent(classifyTriangleContact(triangleA, triangleT))) {
            local.intersecting += pairs;
            if (keepPairs_) {
                local.crossing.push_back({static_cast<std::int64_t>(a), static_cast<std::int64_t>(t)});
            }
        }
    }

    void corners(std::size_t t, double (&out)[3][3]) const
    {
        for (int c = 0; c < 3; ++c) {
            const double* p = &soup_.coordinates[3 * soup_.pointIds[t][c]];
            out[c][0] = p[0];
            out[c][1] = p[1];
            out[c][2] = p[2];
        }
    }

    const WeldedTriangles& soup_;
    const TriangleGrid& grid_;
    ProgressReporter& progress_;
    const bool keepPairs_;
    const std::atomic<bool>* cancel_ = nullptr;
    const std::vector<char>* touching_ = nullptr;
    mutable vtkSMPThreadLocal<Local> local_;
};

} // namespace

namespace {

// The test of every pair, or with touching (one flag per triangle cell) of the pairs in which
// a marked triangle takes part.
SelfIntersectionReport scanPairs(vtkPolyData* polyData, const std::function<void(int)>& progress,
                                 std::vector<std::int64_t>* crossingPairs, const std::atomic<bool>* cancel,
                                 std::vector<char>* touching)
{
    if (crossingPairs) {
        crossingPairs->clear();
    }
    SelfIntersectionReport report;
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return report;
    }
    const auto started = std::chrono::steady_clock::now();

    // Reading the triangles and filing them in the grid take a second or two each on a wall
    // of millions of triangles: a stop is looked at after each.
    const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const WeldedTriangles soup = collectTriangles(polyData, touching);
    if (stopped()) {
        return report;
    }
    const TriangleGrid grid(soup);
    if (stopped()) {
        return report;
    }
    ProgressReporter reporter(progress, static_cast<std::int64_t>(soup.size()));
    const CubePairScan scan(soup, grid, reporter, crossingPairs != nullptr, cancel, touching);
    vtkSMPTools::For(0, grid.cubeCount(), scan);
    scan.scanCrowdedCubes();
    if (crossingPairs) {
        // The threads find their pairs in whatever order they run: sorted, the repairs that
        // group them into patches give the same surface on every run.
        std::vector<std::array<std::int64_t, 2>> sorted = scan.crossingPairs();
        vtkSMPTools::Sort(sorted.begin(), sorted.end());
        crossingPairs->resize(2 * sorted.size());
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            (*crossingPairs)[2 * i] = sorted[i][0];
            (*crossingPairs)[2 * i + 1] = sorted[i][1];
        }
    }

    const auto elapsed = std::chrono::steady_clock::now() - started;
    report.intersectingPairs = scan.intersectingPairs();
    report.testedPairs = scan.testedPairs();
    // A scan that ran to its end examined every triangle's candidates; a stopped one those of
    // the triangles whose first cube it reached.
    report.processedCells = stopped() ? reporter.processed() : static_cast<std::int64_t>(soup.size());
    report.hasIntersections = report.intersectingPairs > 0;
    report.elapsedMs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e6;
    if (progress) {
        progress(100);
    }
    return report;
}

} // namespace

SelfIntersectionReport detectSelfIntersections(vtkPolyData* polyData, const std::function<void(int)>& progress,
                                               std::vector<std::int64_t>* crossingPairs,
                                               const std::atomic<bool>* cancel)
{
    return scanPairs(polyData, progress, crossingPairs, cancel, nullptr);
}

namespace {

// Cubes a triangle's box may reach and still be looked up cube by cube: a larger box counts as
// reaching every cube.
constexpr std::int64_t kMostCubesReached = 64;

// Calls visit(key) for each cube of side `side` (as gridCellKey keys; far cubes may share one)
// that the box round the corners reaches, until it returns true; false, none visited, for a box
// that reaches more than `most` cubes or lies too far out to number.
template <typename Visit>
bool forEachCubeReached(const std::array<const double*, 3>& corners, double side, std::int64_t most, Visit&& visit)
{
    constexpr double kFarthest = 1e15;
    std::array<std::int64_t, 3> from{};
    std::array<std::int64_t, 3> to{};
    std::int64_t cubes = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = std::min({corners[0][axis], corners[1][axis], corners[2][axis]}) / side;
        const double high = std::max({corners[0][axis], corners[1][axis], corners[2][axis]}) / side;
        if (!(std::fabs(low) < kFarthest) || !(std::fabs(high) < kFarthest) || high - low > static_cast<double>(most)) {
            return false;
        }
        from[axis] = static_cast<std::int64_t>(std::floor(low));
        to[axis] = static_cast<std::int64_t>(std::floor(high));
        cubes *= to[axis] - from[axis] + 1;
    }
    if (cubes > most) {
        return false;
    }
    for (std::int64_t i = from[0]; i <= to[0]; ++i) {
        for (std::int64_t j = from[1]; j <= to[1]; ++j) {
            for (std::int64_t k = from[2]; k <= to[2]; ++k) {
                if (visit(core::gridCellKey(i, j, k))) {
                    return true;
                }
            }
        }
    }
    return true;
}

// The triangle cells (positions among them, ascending) that can cross a marked one: those whose
// boxes reach a cube (as wide as the widest marked box) that a marked one's box reaches, marked
// ones and those with a corner that is not a finite point among them. Empty when that is more
// than half of them, or a marked box cannot be looked up cube by cube.
std::vector<std::int64_t> trianglesNearMarked(vtkPolyData* polyData, const std::vector<char>& touching,
                                              const Buffer<std::array<vtkIdType, 3>>& ids)
{
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    std::vector<std::int64_t> near;
    if (pointCount == 0) {
        return near;
    }
    const auto cornersOf = [&](std::size_t t, std::array<std::array<double, 3>, 3>& at) {
        for (int c = 0; c < 3; ++c) {
            const vtkIdType id = ids[t][c];
            if (id < 0 || id >= pointCount) {
                return false;
            }
            points->GetPoint(id, at[c].data());
        }
        return finitePoint(at[0].data()) && finitePoint(at[1].data()) && finitePoint(at[2].data());
    };
    const auto pointersOf = [](const std::array<std::array<double, 3>, 3>& at) {
        return std::array<const double*, 3>{at[0].data(), at[1].data(), at[2].data()};
    };
    double side = 0.0;
    std::size_t marked = 0;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        std::array<std::array<double, 3>, 3> at{};
        if (!touching[t]) {
            continue;
        }
        ++marked;
        if (cornersOf(t, at)) {
            for (int axis = 0; axis < 3; ++axis) {
                side = std::max(side, std::max({at[0][axis], at[1][axis], at[2][axis]}) -
                                          std::min({at[0][axis], at[1][axis], at[2][axis]}));
            }
        }
    }
    if (marked == 0 || 2 * marked > ids.size()) {
        return near;
    }
    side = std::max(side, 1e-9);
    std::unordered_set<std::uint64_t> reached;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        std::array<std::array<double, 3>, 3> at{};
        if (touching[t] && cornersOf(t, at) &&
            !forEachCubeReached(pointersOf(at), side, 8, [&reached](std::uint64_t key) {
                reached.insert(key);
                return false;
            })) {
            return near;
        }
    }
    std::vector<char> reaches(ids.size(), 0);
    vtkSMPTools::For(0, static_cast<vtkIdType>(ids.size()), [&](vtkIdType first, vtkIdType last) {
        for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(last); ++t) {
            std::array<std::array<double, 3>, 3> at{};
            bool found = touching[t] != 0 || !cornersOf(t, at);
            if (!found && !forEachCubeReached(pointersOf(at), side, kMostCubesReached, [&](std::uint64_t key) {
                    found = reached.count(key) > 0;
                    return found;
                })) {
                found = true;
            }
            reaches[t] = found ? 1 : 0;
        }
    });
    for (std::size_t t = 0; t < ids.size(); ++t) {
        if (reaches[t]) {
            near.push_back(static_cast<std::int64_t>(t));
        }
    }
    if (2 * near.size() > ids.size()) {
        near.clear();
    }
    return near;
}

// The given triangle cells alone as polygons, over the points they use (in order of first use;
// an id outside the points stays outside them).
vtkSmartPointer<vtkPolyData> trianglesAlone(vtkPolyData* polyData, const Buffer<std::array<vtkIdType, 3>>& ids,
                                            const std::vector<std::int64_t>& triangles)
{
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    std::vector<vtkIdType> local(static_cast<std::size_t>(pointCount), -1);
    auto used = vtkSmartPointer<vtkPoints>::New();
    used->SetDataType(points->GetDataType());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(static_cast<vtkIdType>(triangles.size()), static_cast<vtkIdType>(3 * triangles.size()));
    for (const std::int64_t t : triangles) {
        vtkIdType corners[3];
        for (int c = 0; c < 3; ++c) {
            const vtkIdType id = ids[static_cast<std::size_t>(t)][c];
            if (id < 0 || id >= pointCount) {
                corners[c] = -1;
                continue;
            }
            vtkIdType& mapped = local[static_cast<std::size_t>(id)];
            if (mapped < 0) {
                double p[3];
                points->GetPoint(id, p);
                mapped = used->InsertNextPoint(p);
            }
            corners[c] = mapped;
        }
        polys->InsertNextCell(3, corners);
    }
    auto alone = vtkSmartPointer<vtkPolyData>::New();
    alone->SetPoints(used);
    alone->SetPolys(polys);
    return alone;
}

} // namespace

SelfIntersectionReport detectSelfIntersectionsTouching(vtkPolyData* polyData, const std::vector<char>& touching,
                                                       std::vector<std::int64_t>* crossingPairs,
                                                       const std::function<void(int)>& progress,
                                                       const std::atomic<bool>* cancel)
{
    if (crossingPairs) {
        crossingPairs->clear();
    }
    std::int64_t triangles = 0;
    if (polyData) {
        forEachPolyDataCell(polyData,
                            [&triangles](vtkIdType size, const vtkIdType*) { triangles += size == 3 ? 1 : 0; });
    }
    if (static_cast<std::int64_t>(touching.size()) != triangles) {
        return scanPairs(polyData, progress, crossingPairs, cancel, nullptr);
    }
    // Only triangles whose boxes reach the marked ones' surroundings can cross them: where those
    // are a small part of the mesh they are tested alone, in their order, so the pairs are the
    // same and numbered back to their places.
    const Buffer<std::array<vtkIdType, 3>> ids = threeIdCells(polyData);
    const std::vector<std::int64_t> near = trianglesNearMarked(polyData, touching, ids);
    if (near.empty()) {
        std::vector<char> marked = touching;
        return scanPairs(polyData, progress, crossingPairs, cancel, &marked);
    }
    std::vector<char> marked(near.size());
    for (std::size_t i = 0; i < near.size(); ++i) {
        marked[i] = touching[static_cast<std::size_t>(near[i])];
    }
    const SelfIntersectionReport report =
        scanPairs(trianglesAlone(polyData, ids, near), progress, crossingPairs, cancel, &marked);
    if (crossingPairs) {
        for (std::int64_t& t : *crossingPairs) {
            t = near[static_cast<std::size_t>(t)];
        }
    }
    return report;
}

} // namespace fendral::mesh
