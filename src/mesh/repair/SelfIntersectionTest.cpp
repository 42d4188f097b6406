#include "mesh/repair/SelfIntersectionTest.h"

#include "core/geometry/GridCellKey.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"
#include "mesh/repair/PointWeld.h"
#include "mesh/repair/TriangleContact.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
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
#include <cstring>
#include <memory>
#include <numeric>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fendral::mesh {

namespace {

constexpr double kBoxTolerance = 1e-6;
// Triangles met in their first cube per progress update: keeps the shared counters out of the
// inner loop.
constexpr std::int64_t kProgressBatch = 256;

template <typename T> using Buffer = ParallelBuffer<T>;

// The float next to a finite one towards minus or plus infinity.
float floatBelow(float value)
{
    if (value == 0.0f) {
        return -FLT_TRUE_MIN;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = value > 0.0f ? bits - 1 : bits + 1;
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

float floatAbove(float value)
{
    return -floatBelow(-value);
}

// The float at or below value, and the one at or above it: bounds rounded outward, so that the
// float box holds the box in doubles.
float floatAtOrBelow(double value)
{
    if (value < -static_cast<double>(FLT_MAX)) {
        return -HUGE_VALF;
    }
    const float nearest = static_cast<float>(std::min(value, static_cast<double>(FLT_MAX)));
    return static_cast<double>(nearest) > value ? floatBelow(nearest) : nearest;
}

float floatAtOrAbove(double value)
{
    if (value > static_cast<double>(FLT_MAX)) {
        return HUGE_VALF;
    }
    const float nearest = static_cast<float>(std::max(value, -static_cast<double>(FLT_MAX)));
    return static_cast<double>(nearest) < value ? floatAbove(nearest) : nearest;
}

// One triangle as the scan reads it, in one small record. Its box is widened by kBoxTolerance on
// every side in doubles and rounded outward to floats: it holds the widened box, so two
// triangles whose boxes overlap in doubles, either one widened, have overlapping record boxes,
// and those that do not are set apart in doubles before the exact test. Its corners are welded
// point ids: a welded point lies at the very position of the points it stands for, so they give
// the corner positions as well as the neighbours.
struct TriangleRecord {
    float lower[3];
    float upper[3];
    std::int32_t corners[3];
    // How many triangles with the same three corner positions it stands for; 0 for one that
    // takes no part (a corner that is no finite point, all corners at one place, or a copy of
    // another that stands for it).
    std::int32_t copies;
};

// The bounds of the usable triangles' boxes in doubles and the sum of their largest sides.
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

// The triangles of the mesh with their corners welded by position. A record of its own rather
// than a mesh::TriangleSoup: its buffers are filled in parallel without being zeroed first.
struct WeldedTriangles {
    Buffer<double> coordinates; // 3 per input point
    Buffer<TriangleRecord> records;
    // Of the triangles usable before their copies were set aside.
    Extent extent;

    std::size_t size() const { return records.size(); }
    const double* position(std::int32_t corner) const { return &coordinates[3 * static_cast<std::size_t>(corner)]; }
};

bool finitePoint(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

std::array<std::int32_t, 3> sortedCorners(const TriangleRecord& record)
{
    std::array<std::int32_t, 3> keys{record.corners[0], record.corners[1], record.corners[2]};
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Triangles with the same corner positions share all their corners, so they are never
// tested against each other, and each of them meets any other triangle as the first of them
// does: only the first stays usable and stands for all, so that a pile of copies in one grid
// cube costs one triangle's work instead of the square of the pile.
// touching (may be null): a marked copy marks the copy that stands for it.
void standForCopies(WeldedTriangles& soup, std::vector<char>* touching)
{
    // Copies share their lowest corner: the usable triangles filed under it, about two to a
    // corner, and each corner's sorted by its triangles' other two corners and their index.
    const std::size_t pointCount = soup.coordinates.size() / 3;
    const FiledItems<std::int32_t> byLowest =
        fileByBucket<std::int32_t>(soup.size(), pointCount, [&](std::size_t t, auto&& file) {
            if (soup.records[t].copies != 0) {
                file(static_cast<std::size_t>(sortedCorners(soup.records[t])[0]));
            }
        });
    struct Corners {
        std::int32_t second;
        std::int32_t third;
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
                const std::array<std::int32_t, 3> keys = sortedCorners(soup.records[static_cast<std::size_t>(*t)]);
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
                    soup.records[copy].copies = 0;
                    if (touching && (*touching)[copy]) {
                        (*touching)[standing] = 1;
                    }
                }
                soup.records[standing].copies = static_cast<std::int32_t>(end - at);
                at = end;
            }
        }
    });
}

// The cells of exactly three point ids among the cells of a polydata, in cell-id order
// (vertices, lines, polygons, strips) as forEachPolyDataCell visits them: counted by blocks of
// cells on the pool, so that a second pass hands each its place among them.
class ThreeIdCells {
public:
    explicit ThreeIdCells(vtkPolyData* polyData)
    {
        for (vtkCellArray* cells :
             {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()}) {
            if (cells && cells->GetNumberOfCells() > 0) {
                arrays_.push_back({cells, {}});
                if (cells->IsStorage64Bit()) {
                    count(cells->GetOffsetsArray64()->GetPointer(0), cells->GetNumberOfCells(), arrays_.back());
                } else {
                    count(cells->GetOffsetsArray32()->GetPointer(0), cells->GetNumberOfCells(), arrays_.back());
                }
            }
        }
    }

    std::size_t size() const { return size_; }

    // visit(slot, ids, state) for every cell of three ids, ids its three point ids and slot its
    // place among them, on the pool: each run of the pool's loop starts with a State of its own
    // and hands it to done(state) at its end.
    template <typename State, typename Visit, typename Done> void visit(Visit&& visit, Done&& done) const
    {
        for (const Array& array : arrays_) {
            vtkCellArray* cells = array.cells;
            if (cells->IsStorage64Bit()) {
                visitArray<State>(cells->GetOffsetsArray64()->GetPointer(0),
                                  cells->GetConnectivityArray64()->GetPointer(0), cells->GetNumberOfCells(), array,
                                  visit, done);
            } else {
                visitArray<State>(cells->GetOffsetsArray32()->GetPointer(0),
                                  cells->GetConnectivityArray32()->GetPointer(0), cells->GetNumberOfCells(), array,
                                  visit, done);
            }
        }
    }

private:
    struct Array {
        vtkCellArray* cells;
        // Per block of cells the slot of its first three-id cell, and one past the last.
        std::vector<std::size_t> before;
    };

    static vtkIdType blocksOf(vtkIdType cellCount) { return std::min<vtkIdType>(cellCount, 4096); }
    static vtkIdType blockStart(vtkIdType cellCount, vtkIdType block)
    {
        return cellCount * block / blocksOf(cellCount);
    }

    template <typename Offset> void count(const Offset* offsets, vtkIdType cellCount, Array& array)
    {
        const vtkIdType blocks = blocksOf(cellCount);
        array.before.assign(static_cast<std::size_t>(blocks) + 1, 0);
        mesh::forBlocks(0, blocks, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType block = first; block < last; ++block) {
                std::size_t found = 0;
                for (vtkIdType c = blockStart(cellCount, block); c < blockStart(cellCount, block + 1); ++c) {
                    found += offsets[c + 1] - offsets[c] == 3 ? 1 : 0;
                }
                array.before[static_cast<std::size_t>(block) + 1] = found;
            }
        });
        array.before[0] = size_;
        std::partial_sum(array.before.begin(), array.before.end(), array.before.begin());
        size_ = array.before.back();
    }

    template <typename State, typename Offset, typename Id, typename Visit, typename Done>
    static void visitArray(const Offset* offsets, const Id* connectivity, vtkIdType cellCount, const Array& array,
                           Visit& visit, Done& done)
    {
        mesh::forBlocks(0, blocksOf(cellCount), [&](vtkIdType first, vtkIdType last) {
            State state;
            for (vtkIdType block = first; block < last; ++block) {
                std::size_t slot = array.before[static_cast<std::size_t>(block)];
                for (vtkIdType c = blockStart(cellCount, block); c < blockStart(cellCount, block + 1); ++c) {
                    if (offsets[c + 1] - offsets[c] == 3) {
                        const Id* ids = connectivity + offsets[c];
                        visit(slot++,
                              std::array<vtkIdType, 3>{static_cast<vtkIdType>(ids[0]), static_cast<vtkIdType>(ids[1]),
                                                       static_cast<vtkIdType>(ids[2])},
                              state);
                    }
                }
            }
            done(state);
        });
    }

    std::vector<Array> arrays_;
    std::size_t size_ = 0;
};

// The triangle cells' point ids in cell-id order.
Buffer<std::array<vtkIdType, 3>> threeIdCells(vtkPolyData* polyData)
{
    const ThreeIdCells cells(polyData);
    Buffer<std::array<vtkIdType, 3>> ids(cells.size());
    struct Nothing { };
    cells.visit<Nothing>(
        [&ids](std::size_t slot, const std::array<vtkIdType, 3>& corners, Nothing&) { ids[slot] = corners; },
        [](Nothing&) {});
    return ids;
}

// The points' coordinates, 3 per point, read straight from a float or double array.
Buffer<double> coordinatesOf(vtkPoints* points)
{
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    Buffer<double> coordinates(static_cast<std::size_t>(3 * pointCount));
    if (pointCount == 0) {
        return coordinates;
    }
    const auto copy = [&coordinates, pointCount](const auto* values) {
        forBlocks(static_cast<std::size_t>(3 * pointCount), [&](std::size_t first, std::size_t last) {
            std::copy(values + first, values + last, coordinates.begin() + static_cast<std::ptrdiff_t>(first));
        });
    };
    if (vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData())) {
        copy(floats->GetPointer(0));
    } else if (vtkDoubleArray* doubles = vtkDoubleArray::FastDownCast(points->GetData())) {
        copy(doubles->GetPointer(0));
    } else {
        mesh::forBlocks(0, pointCount, [&coordinates, points](vtkIdType begin, vtkIdType end) {
            for (vtkIdType i = begin; i < end; ++i) {
                points->GetPoint(i, &coordinates[static_cast<std::size_t>(3 * i)]);
            }
        });
    }
    return coordinates;
}

WeldedTriangles collectTriangles(vtkPolyData* polyData, std::vector<char>* touching)
{
    WeldedTriangles soup;
    soup.coordinates = coordinatesOf(polyData->GetPoints());
    const std::size_t pointCount = soup.coordinates.size() / 3;
    const std::vector<vtkIdType> welded = weldPointsByPosition(soup.coordinates.data(), pointCount);

    const ThreeIdCells cells(polyData);
    soup.records.resize(cells.size());
    vtkSMPThreadLocal<Extent> localExtent;
    cells.visit<Extent>(
        [&](std::size_t slot, const std::array<vtkIdType, 3>& ids, Extent& extent) {
            TriangleRecord& record = soup.records[slot];
            double lower[3] = {0.0, 0.0, 0.0};
            double upper[3] = {0.0, 0.0, 0.0};
            bool usable = true;
            for (int c = 0; c < 3; ++c) {
                const vtkIdType id = ids[c];
                if (id < 0 || static_cast<std::size_t>(id) >= pointCount ||
                    !finitePoint(&soup.coordinates[3 * static_cast<std::size_t>(id)])) {
                    usable = false;
                    record.corners[c] = 0;
                    continue;
                }
                record.corners[c] = static_cast<std::int32_t>(welded[static_cast<std::size_t>(id)]);
                const double* p = &soup.coordinates[3 * static_cast<std::size_t>(id)];
                for (int axis = 0; axis < 3; ++axis) {
                    lower[axis] = c == 0 ? p[axis] : std::min(lower[axis], p[axis]);
                    upper[axis] = c == 0 ? p[axis] : std::max(upper[axis], p[axis]);
                }
            }
            // A triangle whose corners are all at one place is a point: it can meet another only
            // in that point, which is never counted.
            usable = usable && !(record.corners[0] == record.corners[1] && record.corners[1] == record.corners[2]);
            record.copies = usable ? 1 : 0;
            for (int axis = 0; axis < 3; ++axis) {
                record.lower[axis] = floatAtOrBelow(lower[axis] - kBoxTolerance);
                record.upper[axis] = floatAtOrAbove(upper[axis] + kBoxTolerance);
            }
            if (usable) {
                Extent one;
                double largest = 0.0;
                for (int axis = 0; axis < 3; ++axis) {
                    one.lower[axis] = lower[axis];
                    one.upper[axis] = upper[axis];
                    largest = std::max(largest, upper[axis] - lower[axis]);
                }
                one.sizeSum = largest;
                one.usable = 1;
                extent.add(one);
            }
        },
        [&localExtent](const Extent& extent) {
            if (extent.usable > 0) {
                localExtent.Local().add(extent);
            }
        });
    for (const Extent& extent : localExtent) {
        if (extent.usable > 0) {
            soup.extent.add(extent);
        }
    }
    standForCopies(soup, touching);
    return soup;
}

// Buckets of a regular grid of cubes, each listing the triangles whose record box reaches into
// it. The cube size follows the mean triangle size, so a triangle spans few cubes and a cube
// holds few triangles.
class TriangleGrid {
public:
    explicit TriangleGrid(const WeldedTriangles& soup)
    {
        const Extent& extent = soup.extent;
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

    // The cube of a value along an axis. Any rounding serves as long as it never falls as the
    // value rises: a product is cheaper than a quotient.
    std::int32_t cellOf(float value, int axis) const
    {
        const double cell = (static_cast<double>(value) - origin_[axis]) * inverseCellSize_;
        if (!(cell > 0.0)) {
            return 0;
        }
        const double last = static_cast<double>(dims_[axis] - 1);
        return static_cast<std::int32_t>(cell < last ? cell : last);
    }

    // The first cube of a record's box along each axis: the lowest it is filed in.
    std::array<std::int32_t, 3> firstCell(const TriangleRecord& record) const
    {
        return {cellOf(record.lower[0], 0), cellOf(record.lower[1], 1), cellOf(record.lower[2], 2)};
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

private:
    // The order within a cube does not matter: a scan orders each pair by index itself.
    void fill(const WeldedTriangles& soup)
    {
        const auto cellCount = static_cast<std::size_t>(cubeCount());
        cubes_ = fileByBucket<std::int32_t>(soup.size(), cellCount, [&](std::size_t t, auto&& file) {
            const TriangleRecord& record = soup.records[t];
            if (record.copies == 0) {
                return;
            }
            const std::array<std::int32_t, 3> first = firstCell(record);
            const std::array<std::int32_t, 3> last = {cellOf(record.upper[0], 0), cellOf(record.upper[1], 1),
                                                      cellOf(record.upper[2], 2)};
            for (std::int64_t k = first[2]; k <= last[2]; ++k) {
                for (std::int64_t j = first[1]; j <= last[1]; ++j) {
                    for (std::int64_t i = first[0]; i <= last[0]; ++i) {
                        file(static_cast<std::size_t>(index(i, j, k)));
                    }
                }
            }
        });
    }

    double origin_[3] = {0.0, 0.0, 0.0};
    double cellSize_ = 1.0;
    double inverseCellSize_ = 1.0;
    std::int64_t dims_[3] = {1, 1, 1};
    FiledItems<std::int32_t> cubes_;
};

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

// Four floats or four integers in one vector register; comparing two vectors gives all bits set
// in the lanes where the comparison holds.
using Float4 = float __attribute__((vector_size(16)));
using Lanes4 = std::int32_t __attribute__((vector_size(16)));

Float4 loadFloat4(const float* at)
{
    Float4 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

Lanes4 loadLanes4(const std::int32_t* at)
{
    Lanes4 value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Bit i set where lane i holds.
unsigned laneBits(Lanes4 lanes)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(lanes)));
#else
    return (lanes[0] & 1u) | (lanes[1] & 2u) | (lanes[2] & 4u) | (lanes[3] & 8u);
#endif
}

// The triangles filed in one cube side by side, field by field, so that one of them is compared
// with four others at once: the bounds of their record boxes, which axes the cube is their first
// cube along (bit a for axis a), their corners and their triangles. Each field holds four
// entries more than the members, so that the last members are read four at a time too.
struct CubeMembers {
    std::vector<float> lower[3];
    std::vector<float> upper[3];
    std::vector<std::int32_t> firstAlong;
    std::vector<std::int32_t> corners[3];
    std::vector<std::int32_t> copies;
    std::vector<std::int32_t> triangle;
    std::size_t count = 0;

    // Empties it, with room for count members.
    void clear(std::size_t members)
    {
        count = 0;
        if (triangle.size() < members + 4) {
            const std::size_t room = std::max(members + 4, 2 * triangle.size());
            for (int axis = 0; axis < 3; ++axis) {
                lower[axis].resize(room);
                upper[axis].resize(room);
                corners[axis].resize(room);
            }
            firstAlong.resize(room);
            copies.resize(room);
            triangle.resize(room);
        }
    }

    void add(const TriangleRecord& record, std::int32_t along, std::int32_t t)
    {
        for (int axis = 0; axis < 3; ++axis) {
            lower[axis][count] = record.lower[axis];
            upper[axis][count] = record.upper[axis];
            corners[axis][count] = record.corners[axis];
        }
        firstAlong[count] = along;
        copies[count] = record.copies;
        triangle[count] = t;
        ++count;
    }

    // examine(p, q) for the members q in [from, to) whose record boxes overlap member p's, that
    // share no corner with it, and for which along every axis the cube is the first of one of
    // the two. Four at once and without a branch, their outcomes collected in found, and only
    // those that pass are examined: which do follows no pattern a branch could predict.
    template <typename Examine>
    void pairsOf(std::size_t p, std::size_t from, std::size_t to, std::vector<std::uint32_t>& found,
                 Examine&& examine) const
    {
        if (from >= to) {
            return;
        }
        const Float4 pLower[3] = {Float4{} + lower[0][p], Float4{} + lower[1][p], Float4{} + lower[2][p]};
        const Float4 pUpper[3] = {Float4{} + upper[0][p], Float4{} + upper[1][p], Float4{} + upper[2][p]};
        const Lanes4 missing = Lanes4{} + (7 & ~firstAlong[p]);
        const Lanes4 pCorners[3] = {Lanes4{} + corners[0][p], Lanes4{} + corners[1][p], Lanes4{} + corners[2][p]};
        if (found.size() < to - from + 4) {
            found.resize(std::max(to - from + 4, 2 * found.size()));
        }
        std::uint32_t* out = found.data();
        std::size_t passed = 0;
        for (std::size_t q = from; q < to; q += 4) {
            Lanes4 pass = (loadLanes4(&firstAlong[q]) & missing) == missing;
            Lanes4 shared{};
            for (int axis = 0; axis < 3; ++axis) {
                pass &= (loadFloat4(&lower[axis][q]) <= pUpper[axis]) & (pLower[axis] <= loadFloat4(&upper[axis][q]));
                const Lanes4 corner = loadLanes4(&corners[axis][q]);
                shared |= (corner == pCorners[0]) | (corner == pCorners[1]) | (corner == pCorners[2]);
            }
            const unsigned bits = laneBits(pass & ~shared);
            for (unsigned lane = 0; lane < 4; ++lane) {
                out[passed] = static_cast<std::uint32_t>(q + lane);
                passed += (bits >> lane) & 1u;
            }
        }
        // The last block may reach past the members.
        while (passed > 0 && out[passed - 1] >= to) {
            --passed;
        }
        for (std::size_t f = 0; f < passed; ++f) {
            examine(p, out[f]);
        }
    }
};

// The members of a crowded cube in the order of the lower ends of their spans along one
// direction (the range of its corners' projections), so that each one's pairs end where the
// spans stop reaching it.
struct SweptCube {
    CubeMembers members;
    std::vector<std::array<double, 2>> spans; // lower and upper end, beside each member
    // The corner positions beside each member: its rows are scanned from them while they stay
    // in the cache, where a crowded cube's corners lie far apart among the mesh's points.
    std::vector<std::array<std::array<double, 3>, 3>> positions;
};

// Cubes of more triangles than this are scanned after the others, with their pairs shared out
// between the threads by rows of so many.
constexpr std::int64_t kCrowded = 256;
constexpr std::size_t kCrowdedRows = 8;

// Tests the pairs of triangles filed in a range of cubes. Each unordered pair whose record
// boxes overlap is filed together in every cube both reach; it is examined only in the lowest
// of them (along every axis the first cube of one of the two), so exactly once, and its boxes
// are compared in doubles with the lower index widened, so the answer does not depend on which
// cube or thread meets it. With touching, only pairs with a marked triangle count.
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
                scanRows(local.members, local);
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
        std::vector<SweptCube> swept(crowded.size());
        mesh::forBlocks(0, static_cast<vtkIdType>(crowded.size()), [&](vtkIdType first, vtkIdType last) {
            std::int64_t firstHere = 0;
            for (vtkIdType c = first; c < last; ++c) {
                firstHere += sweep(crowded[static_cast<std::size_t>(c)], swept[static_cast<std::size_t>(c)]);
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
        for (std::size_t c = 0; c < swept.size(); ++c) {
            for (std::size_t row = 0; row + 1 < swept[c].members.count; row += kCrowdedRows) {
                rows.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(row)});
            }
        }
        mesh::forBlocks(0, static_cast<vtkIdType>(rows.size()), [&](vtkIdType first, vtkIdType last) {
            if (stopped()) {
                return;
            }
            Local& local = local_.Local();
            for (vtkIdType r = first; r < last; ++r) {
                const SweptCube& cube = swept[rows[static_cast<std::size_t>(r)].cube];
                const std::size_t firstRow = rows[static_cast<std::size_t>(r)].firstRow;
                scanSweptRows(cube, firstRow, std::min(cube.members.count, firstRow + kCrowdedRows), local);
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
        CubeMembers members;
        // The members that pass the tests of a row, for examining after it.
        std::vector<std::uint32_t> found;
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

    std::int32_t firstAlong(const TriangleRecord& record, const std::array<std::int32_t, 3>& at) const
    {
        const std::array<std::int32_t, 3> first = grid_.firstCell(record);
        return (first[0] == at[0] ? 1 : 0) | (first[1] == at[1] ? 2 : 0) | (first[2] == at[2] ? 4 : 0);
    }

    // Asks for the records of the cube's triangles while this cube's pairs are scanned: the
    // triangles of neighbouring cubes lie far apart in the records, so each record read would
    // otherwise wait for memory.
    void prefetchMembers(vtkIdType cube) const
    {
        const std::int32_t* end = grid_.end(cube);
        for (const std::int32_t* it = grid_.begin(cube); it != end; ++it) {
            __builtin_prefetch(&soup_.records[static_cast<std::size_t>(*it)]);
        }
    }

    // 1 when the one triangle filed in the cube is filed there first.
    std::int64_t firstFiledIn(vtkIdType cube) const
    {
        return firstAlong(soup_.records[static_cast<std::size_t>(*grid_.begin(cube))], grid_.position(cube)) == 7 ? 1
                                                                                                                  : 0;
    }

    // The cube's triangles as members, or none when the test is limited to marked triangles
    // and it holds none, in the order the filing left them (whatever order the threads placed
    // them in); returns how many of them are filed there first.
    std::int64_t gather(vtkIdType cube, CubeMembers& members) const
    {
        const std::int32_t* begin = grid_.begin(cube);
        const std::int32_t* end = grid_.end(cube);
        const bool anyMarked = !touching_ || std::any_of(begin, end, [this](std::int32_t t) {
            return (*touching_)[static_cast<std::size_t>(t)] != 0;
        });
        const std::array<std::int32_t, 3> at = grid_.position(cube);
        members.clear(static_cast<std::size_t>(end - begin));
        std::int64_t firstHere = 0;
        for (const std::int32_t* it = begin; it != end; ++it) {
            const TriangleRecord& record = soup_.records[static_cast<std::size_t>(*it)];
            const std::int32_t along = firstAlong(record, at);
            firstHere += along == 7 ? 1 : 0;
            if (anyMarked) {
                members.add(record, along, *it);
                for (const std::int32_t corner : record.corners) {
                    __builtin_prefetch(soup_.position(corner));
                }
            }
        }
        return firstHere;
    }

    // The pairs of members p < q (by position) examined in this cube.
    void scanRows(const CubeMembers& members, Local& local) const
    {
        for (std::size_t p = 0; p + 1 < members.count; ++p) {
            members.pairsOf(p, p + 1, members.count, local.found, [&](std::size_t a, std::size_t b) {
                examine(members, a, b, local, [&](std::size_t m, double(&out)[3][3]) { corners(members, m, out); });
            });
        }
    }

    // Gathers a crowded cube's members ordered along the direction where their spans stand
    // furthest apart for their sizes: round the pole of a scan, slivers of rings further out
    // reach the ones of the inner rings only where the rings pass each other, and slivers that
    // run slantwise to the axes lie apart only along a diagonal. The directions are the three
    // axes, where a span is the triangle's box in doubles, and the six diagonals x+y, x-y, x+z,
    // x-z, y+z, y-z, where it is the range of its corners' projections widened by more than any
    // rounding of them: triangles whose spans stand apart along a diagonal cannot meet, and
    // those along an axis are the pairs whose boxes do not overlap. Coordinates so large or
    // small that the widening itself could misround keep to the axes. Returns how many of them
    // are filed there first.
    std::int64_t sweep(vtkIdType cubeId, SweptCube& cube) const
    {
        struct Member {
            std::int32_t triangle;
            std::int32_t along;
        };
        const std::int32_t* begin = grid_.begin(cubeId);
        const std::int32_t* end = grid_.end(cubeId);
        const bool anyMarked = !touching_ || std::any_of(begin, end, [this](std::int32_t t) {
            return (*touching_)[static_cast<std::size_t>(t)] != 0;
        });
        const std::array<std::int32_t, 3> at = grid_.position(cubeId);
        std::vector<Member> members;
        std::int64_t firstHere = 0;
        for (const std::int32_t* it = begin; it != end; ++it) {
            const std::int32_t along = firstAlong(soup_.records[static_cast<std::size_t>(*it)], at);
            firstHere += along == 7 ? 1 : 0;
            if (anyMarked) {
                members.push_back({*it, along});
            }
        }
        cube.members.clear(members.size());
        if (members.empty()) {
            return firstHere;
        }
        constexpr int kDirections = 9;
        constexpr int kDiagonals[6][2] = {{0, 1}, {0, 1}, {0, 2}, {0, 2}, {1, 2}, {1, 2}};
        const auto cornersOf = [this](const Member& member) {
            const TriangleRecord& record = soup_.records[static_cast<std::size_t>(member.triangle)];
            return std::array<const double*, 3>{soup_.position(record.corners[0]), soup_.position(record.corners[1]),
                                                soup_.position(record.corners[2])};
        };
        double largest = 0.0;
        for (const Member& member : members) {
            for (const double* p : cornersOf(member)) {
                largest = std::max({largest, std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
            }
        }
        const bool diagonals = largest >= 1e-280 && largest <= 1e150;
        const double margin = 1e-12 * largest;
        const auto spanOf = [&](const Member& member, int direction) -> std::array<double, 2> {
            const std::array<const double*, 3> corners = cornersOf(member);
            if (direction < 3) {
                return {std::min({corners[0][direction], corners[1][direction], corners[2][direction]}),
                        std::max({corners[0][direction], corners[1][direction], corners[2][direction]})};
            }
            const int i = kDiagonals[direction - 3][0];
            const int j = kDiagonals[direction - 3][1];
            const double sign = direction % 2 == 1 ? 1.0 : -1.0;
            double low = HUGE_VAL;
            double high = -HUGE_VAL;
            for (const double* p : corners) {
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
            for (const Member& member : members) {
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
        std::vector<std::pair<std::array<double, 2>, Member>> ordered;
        ordered.reserve(members.size());
        for (const Member& member : members) {
            ordered.emplace_back(spanOf(member, bestDirection), member);
        }
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.first[0] != b.first[0] ? a.first[0] < b.first[0] : a.second.triangle < b.second.triangle;
        });
        cube.spans.resize(ordered.size());
        cube.positions.resize(ordered.size());
        for (std::size_t m = 0; m < ordered.size(); ++m) {
            cube.spans[m] = ordered[m].first;
            const Member& member = ordered[m].second;
            cube.members.add(soup_.records[static_cast<std::size_t>(member.triangle)], member.along, member.triangle);
            const std::array<const double*, 3> corners = cornersOf(member);
            for (int c = 0; c < 3; ++c) {
                cube.positions[m][c] = {corners[c][0], corners[c][1], corners[c][2]};
            }
        }
        return firstHere;
    }

    // The pairs of a swept cube's members p < q for p in [firstRow, lastRow) examined in it.
    // The members after p come with rising lower ends of their spans: once one starts beyond
    // p's span widened either way, so do all after it.
    void scanSweptRows(const SweptCube& cube, std::size_t firstRow, std::size_t lastRow, Local& local) const
    {
        const auto spansBegin = cube.spans.begin();
        for (std::size_t p = firstRow; p < lastRow; ++p) {
            const double reach = cube.spans[p][1];
            const auto beyond =
                std::partition_point(spansBegin + static_cast<std::ptrdiff_t>(p + 1), cube.spans.end(),
                                     [reach](const std::array<double, 2>& span) {
                                         return !(span[0] > reach + kBoxTolerance && span[0] - kBoxTolerance > reach);
                                     });
            cube.members.pairsOf(p, p + 1, static_cast<std::size_t>(beyond - spansBegin), local.found,
                                 [&](std::size_t a, std::size_t b) {
                                     examine(cube.members, a, b, local, [&cube](std::size_t m, double(&out)[3][3]) {
                                         for (int c = 0; c < 3; ++c) {
                                             for (int axis = 0; axis < 3; ++axis) {
                                                 out[c][axis] = cube.positions[m][c][axis];
                                             }
                                         }
                                     });
                                 });
        }
    }

    // Members a and b of a cube, which share no corner and whose record boxes overlap: tested
    // exactly when their boxes overlap in doubles, the box of the lower index widened.
    // cornersOf(member, out) gives a member's corner positions.
    template <typename CornersOf>
    void examine(const CubeMembers& members, std::size_t a, std::size_t b, Local& local, CornersOf&& cornersOf) const
    {
        if (members.triangle[a] > members.triangle[b]) {
            std::swap(a, b);
        }
        const auto lower = static_cast<std::size_t>(members.triangle[a]);
        const auto upper = static_cast<std::size_t>(members.triangle[b]);
        if (touching_ && !(*touching_)[lower] && !(*touching_)[upper]) {
            return;
        }
        double triangleLower[3][3];
        double triangleUpper[3][3];
        cornersOf(a, triangleLower);
        cornersOf(b, triangleUpper);
        if (!widenedBoxesOverlap(triangleLower, triangleUpper)) {
            return;
        }
        const std::int64_t pairs = static_cast<std::int64_t>(members.copies[a]) * members.copies[b];
        local.tested += pairs;
        if (contactHasExtent(classifyTriangleContact(triangleLower, triangleUpper))) {
            local.intersecting += pairs;
            if (keepPairs_) {
                local.crossing.push_back({static_cast<std::int64_t>(lower), static_cast<std::int64_t>(upper)});
            }
        }
    }

    // Whether the boxes of two triangles overlap, the first one's widened by kBoxTolerance: the
    // same test whichever cube, thread or order meets the pair.
    static bool widenedBoxesOverlap(const double (&widened)[3][3], const double (&other)[3][3])
    {
        for (int axis = 0; axis < 3; ++axis) {
            const double widenedLow = std::min({widened[0][axis], widened[1][axis], widened[2][axis]});
            const double widenedHigh = std::max({widened[0][axis], widened[1][axis], widened[2][axis]});
            const double otherLow = std::min({other[0][axis], other[1][axis], other[2][axis]});
            const double otherHigh = std::max({other[0][axis], other[1][axis], other[2][axis]});
            if (!(widenedLow - kBoxTolerance <= otherHigh && otherLow <= widenedHigh + kBoxTolerance)) {
                return false;
            }
        }
        return true;
    }

    void corners(const CubeMembers& members, std::size_t m, double (&out)[3][3]) const
    {
        for (int c = 0; c < 3; ++c) {
            const double* p = soup_.position(members.corners[c][m]);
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
    mesh::forBlocks(0, static_cast<vtkIdType>(ids.size()), [&](vtkIdType first, vtkIdType last) {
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
